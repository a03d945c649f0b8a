#include "DbFixture.h"

#include "database/fb/FbRowBatch.h"

using namespace dbtest;

namespace {

// A table with a column of every kind the batch writes, and a row number that shows the order.
void makeTable(Db& db)
{
    db.exec(
        QStringLiteral("CREATE TABLE BATCHROWS (N INTEGER NOT NULL, S SMALLINT, F FLOAT, D DECIMAL(10, 4), "
                       "DT DATE, T VARCHAR(10))"));
    db.commit();
}

QList<fb::RowBatch::Value> columns()
{
    return {{QStringLiteral("N"), QStringLiteral("INTEGER")},
            {QStringLiteral("S"), QStringLiteral("SMALLINT")},
            {QStringLiteral("F"), QStringLiteral("FLOAT")},
            {QStringLiteral("D"), QStringLiteral("DECIMAL(10, 4)")},
            {QStringLiteral("DT"), QStringLiteral("DATE")},
            {QStringLiteral("T"), QStringLiteral("VARCHAR(20)")}};
}

const QString kInsert =
    QStringLiteral("INSERT INTO BATCHROWS (N, S, F, D, DT, T) VALUES (:N, :S, :F, :D, :DT, :T)");

}  // namespace

// Rows go in the order given, whole blocks and the shorter last one alike; every kind of value
// arrives as a single statement's parameter would (a scaled decimal rounded half away from zero,
// Cyrillic text in the database's encoding); a value left unset is NULL, in every row of a block,
// not only the first.
TEST_F(DatabaseTest, RowBatchWritesEveryRowInOrderWithItsValuesAndNulls)
{
    Db db(file);
    makeTable(db);
    for (const int rows : {1, 5, 16, 37}) {
        SCOPED_TRACE(rows);
        db.exec(QStringLiteral("DELETE FROM BATCHROWS"));
        fb::RowBatch batch(db.tr, columns(), kInsert, 5);
        for (int n = 1; n <= rows; ++n) {
            batch.SetInt(0, n);
            if (n % 2 == 0) {
                batch.SetInt(1, -n);
                batch.SetDouble(2, 12.5 + n);
                batch.SetDouble(3, n % 4 == 0 ? 1.00005 : -2.71825);
                batch.SetDate(4, QDate(2027, 1, n % 28 + 1));
                batch.SetText(5, QStringLiteral("уп. №%1 Ёё").arg(n));
            }
            batch.EndRow();
        }
        batch.Flush();
        const QList<QVariantList> got =
            db.rows(QStringLiteral("SELECT N, S, F, D, DT, T, OCTET_LENGTH(T) FROM BATCHROWS ORDER BY N"));
        ASSERT_EQ(got.size(), rows);
        for (int n = 1; n <= rows; ++n) {
            const QVariantList& r = got[n - 1];
            EXPECT_EQ(r[0].toInt(), n);
            if (n % 2 == 0) {
                const QString text = QStringLiteral("уп. №%1 Ёё").arg(n);
                EXPECT_EQ(r[1].toInt(), -n);
                EXPECT_FLOAT_EQ(r[2].toFloat(), 12.5f + float(n));
                EXPECT_DOUBLE_EQ(r[3].toDouble(), n % 4 == 0 ? 1.0001 : -2.7183);
                EXPECT_EQ(r[4].toDate(), QDate(2027, 1, n % 28 + 1));
                EXPECT_EQ(r[5].toString(), text);
                EXPECT_EQ(r[6].toInt(), text.size()) << "one byte per letter";
            } else {
                for (int c = 1; c <= 5; ++c) EXPECT_TRUE(r[c].isNull()) << "row " << n << " column " << c;
            }
        }
    }
}

// A step that fails fails its whole block, with the engine's own message, and nothing of that
// block stays; the blocks run before it are the caller's unit of work to keep or undo.
TEST_F(DatabaseTest, RowBatchBlockThatFailsLeavesNoneOfItsRows)
{
    Db db(file);
    makeTable(db);
    struct Case {
        const char* what;
        int badRow;         // the row that fails (1-based)
        QString badText;    // its text
        const char* error;  // part of the message
    } cases[] = {
        {"text longer than its column", 8, QStringLiteral("длинная строка!"), "string right truncation"},
        {"text longer than the block's value", 8, QStringLiteral("x").repeated(30), "длиннее 20 символов"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db.exec(QStringLiteral("DELETE FROM BATCHROWS"));
        fb::RowBatch batch(db.tr, columns(), kInsert, 5);
        QString message;
        try {
            for (int n = 1; n <= 12; ++n) {
                batch.SetInt(0, n);
                batch.SetText(5, n == c.badRow ? c.badText : QStringLiteral("ok"));
                batch.EndRow();
            }
            batch.Flush();
        } catch (const std::exception& e) {
            message = QString::fromUtf8(e.what());
        }
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.error))) << message.toStdString();
        // Rows 1-5 were one block and ran; rows 6-10 failed together.
        QList<int> kept;
        for (const QVariantList& r : db.rows(QStringLiteral("SELECT N FROM BATCHROWS ORDER BY N")))
            kept << r[0].toInt();
        EXPECT_EQ(kept, (QList<int>{1, 2, 3, 4, 5}));
    }
}

// The step's names are replaced whole: a value whose name begins another's keeps its own place.
TEST_F(DatabaseTest, RowBatchBlockNamesEachRowsValues)
{
    Db db(file);
    fb::RowBatch batch(
        db.tr,
        {{QStringLiteral("A"), QStringLiteral("INTEGER")}, {QStringLiteral("AB"), QStringLiteral("INTEGER")}},
        QStringLiteral("X = :AB + :A"), 2, QStringLiteral("BEGIN END"), QString());
    const QString text = batch.BlockText(2);
    EXPECT_TRUE(text.contains(QStringLiteral("X = :R0_AB + :R0_A;"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("X = :R1_AB + :R1_A;"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("R1_AB INTEGER = ?"))) << text.toStdString();
}
