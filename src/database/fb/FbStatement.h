#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace Firebird {
class IStatement;
class IResultSet;
class IMessageMetadata;
}  // namespace Firebird

namespace fb {

class Database;
class Transaction;

// The kinds of value the program's schema uses.
enum class ColumnKind {
    SmallInt,
    Integer,
    BigInt,
    Float,
    Double,
    Decimal,
    Date,
    Time,
    Timestamp,
    Text,
    Boolean,
    Other
};

struct Column {
    QString name;  // the alias as the statement gives it (upper case for plain columns)
    ColumnKind kind = ColumnKind::Other;
    int size = 0;   // characters for text
    int scale = 0;  // decimal places for DECIMAL/NUMERIC
};

// SQL with ":Name" parameters turned into positional markers. Names match without
// regard to case; a name used twice is one value bound at both places.
struct ParsedSql {
    QString sql;            // with '?' markers
    QStringList positions;  // upper-cased name per marker
    QStringList written;    // the name per marker as written
    QStringList names;      // distinct names in order of first use, as written
};
ParsedSql parseNamedParams(const QString& text);

// A prepared statement on one transaction. Values are QVariant: int (SMALLINT, INTEGER),
// qlonglong (BIGINT), double (FLOAT, DOUBLE, DECIMAL), QDate, QTime, QDateTime, QString;
// a null QVariant is NULL.
class Statement {
public:
    // RawText sends the text as it is (procedure bodies, whose ":name" are PSQL variables).
    enum Mode { NamedParams, RawText };
    Statement(Transaction& transaction, const QString& sql, Mode mode = NamedParams);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    const QString& sql() const { return text_; }
    void Prepare();
    void Unprepare();
    bool Prepared() const { return statement_ != nullptr; }
    bool IsSelect() const;  // gives rows through a cursor
    bool IsDdl() const;
    // The engine's plan of the statement, as isql's SET PLAN shows it (prepares when needed).
    QString Plan();

    const QStringList& ParamNames() const { return parsed_.names; }
    bool HasParam(const QString& name) const;
    void SetParam(const QString& name, const QVariant& value);  // throws for an unknown name
    QVariant Param(const QString& name) const;
    void ClearParams();

    const QList<Column>& Columns();  // prepares when needed

    // Runs a statement without a cursor; a procedure's output row (EXECUTE PROCEDURE)
    // is returned, otherwise an empty list.
    QVariantList Execute();

    // Cursor use: Open, then Fetch until it returns false; Close is implied at the end.
    void Open();
    // `spareColumns`: room kept in each row for values the caller appends (a dataset's
    // calculated fields), so that appending them does not move the row.
    bool Fetch(QVariantList& row, int spareColumns = 0);
    void CloseCursor();

    // Convenience: open, fetch all rows, close.
    QList<QVariantList> FetchAll(int spareColumns = 0);

private:
    QByteArray buildInput(Firebird::IMessageMetadata*& meta);
    QVariantList decodeRow(const unsigned char* buffer, int spareColumns) const;
    void onDatabaseClosing();

    Transaction& transaction_;
    QString text_;
    ParsedSql parsed_;
    QVariantList values_;  // one per distinct name (by upper-case)
    QStringList upperNames_;
    Firebird::IStatement* statement_ = nullptr;
    Firebird::IMessageMetadata* inMeta_ = nullptr;
    Firebird::IMessageMetadata* outMeta_ = nullptr;
    Firebird::IResultSet* cursor_ = nullptr;  // listed in the transaction's open cursors
    void forgetCursor();
    // Closes the cursor without a word: one that failed, or one whose transaction ends whole.
    void dropCursor();
    friend class Transaction;
    QList<Column> columns_;
    struct OutputSlot {
        unsigned type;  // SQL_ type without the nullable bit
        int scale;
        unsigned offset, nullOffset, length;
    };
    std::vector<OutputSlot> outSlots_;
    std::vector<unsigned char> outBuffer_;
    unsigned type_ = 0;
    int listener_ = 0;
};

}  // namespace fb
