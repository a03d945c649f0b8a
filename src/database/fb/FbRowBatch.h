#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <map>
#include <memory>

namespace Firebird {
class IStatement;
class IMessageMetadata;
}  // namespace Firebird

namespace fb {

class Transaction;

// Runs one PSQL step for many rows with few calls into the engine: the rows are gathered into the
// input of an EXECUTE BLOCK that runs the step once per row, in the order the rows were given.
// Each row's values are written straight into the block's input message, without a variant or a
// name lookup per value, so a loop over tens of thousands of rows costs the engine's work and
// little else.
//
// The step names a row's values as :NAME (for example "EXECUTE PROCEDURE SP_X(:A, :B)"); the
// block declares each as its given SQL type. A block that fails fails whole, as one statement:
// the unit of work it belongs to decides what happens next.
class RowBatch {
public:
    struct Value {
        QString name;  // as the step refers to it
        QString type;  // its SQL type in the block's declaration, e.g. "INTEGER", "VARCHAR(10)"
    };
    // `prologue` and `epilogue` run at the start and the end of every block (may be empty).
    RowBatch(Transaction& transaction, QList<Value> values, QString step, int rowsPerBlock = 16,
             QString prologue = {}, QString epilogue = {});
    ~RowBatch();
    RowBatch(const RowBatch&) = delete;
    RowBatch& operator=(const RowBatch&) = delete;

    // The values of the row under way, by their place in `values`; a value not set is NULL.
    void SetNull(int value);
    void SetInt(int value, qint32 x);
    void SetDouble(int value, double x);  // FLOAT, DOUBLE PRECISION or a scaled DECIMAL
    void SetDate(int value, const QDate& date);
    void SetText(int value, const QString& text);
    void SetBytes(int value, const QByteArray& win1251);  // text already in the database's encoding
    // Ends the row; a full block is run.
    void EndRow();
    // Runs the rows not yet run.
    void Flush();

    // The statement a block of `rows` rows runs (for tests and plans).
    QString BlockText(int rows) const;

private:
    struct Block;
    Block& blockFor(int rows);
    Block& fullBlock();  // the block of rowsPerBlock_ rows, its input message ready for values
    unsigned char* slot(int value, unsigned& type, int& scale, unsigned& length);
    void run();
    void clearMessage(const Block& full);

    Transaction& transaction_;
    QList<Value> values_;
    QString step_, prologue_, epilogue_;
    int rowsPerBlock_;
    std::map<int, std::unique_ptr<Block>> blocks_;  // by row count: the full one and the last
    QByteArray message_;                            // the full block's input, rows so far
    int rows_ = 0;                                  // rows ended and not yet run
    int listener_ = 0;
};

}  // namespace fb
