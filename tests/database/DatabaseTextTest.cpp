/*
 * Checks how text and values travel between Qt strings and the database through the fb wrapper and
 * the Db helper. Cyrillic text is stored one byte per letter and upper-cased by the engine's own
 * case rules. Characters the character set lacks become question marks, and text too long for a
 * column is refused and leaves the row as it was. Each column kind comes back as the QVariant type
 * the tests expect, and named parameters and scripts are split as the engine needs them. Finally,
 * CommitRetaining must let the oldest snapshot advance unless an open cursor holds the
 * transaction.
 */
#include "DbFixture.h"

#include "database/fb/FbApi.h"

using namespace dbtest;

namespace {

// Builds the 64 letters from U+0410 (А) through U+044F (я) in code order and appends Ё and ё,
// which lie outside that range, for 66 characters in all; the byte checks below read positions 1,
// 64, 65 and 66 of this order.
QString everyCyrillicLetter()
{
    QString s;
    // The bound is inclusive, and char16_t holds 0x044F and the value after it without wrapping,
    // so the loop stops right after я.
    for (char16_t c = 0x0410; c <= 0x044F; ++c) s += QChar(c);
    return s + QStringLiteral("Ёё");
}

}  // namespace

TEST_F(DatabaseTest, EveryCyrillicLetterRoundTripsAsCp1251)
{
    Db db(file);
    const QString text = everyCyrillicLetter();
    // The text is bound as a named parameter, so it reaches the column through the connection's
    // character conversion and not as part of the SQL text.
    db.exec(QStringLiteral("UPDATE TBLSETTINGS SET EXPORTPRICE_FOLDER = :T"), {{"T", text}});
    // CommitRetaining keeps the same transaction, so the reads below still run on db.tr and see
    // the written value.
    db.commit();
    EXPECT_EQ(db.value(QStringLiteral("SELECT EXPORTPRICE_FOLDER FROM TBLSETTINGS")).toString(), text);
    // Stored one byte per letter, as Windows-1251: А = C0, я = FF, Ё = A8, ё = B8.
    EXPECT_EQ(db.value(QStringLiteral("SELECT OCTET_LENGTH(EXPORTPRICE_FOLDER) FROM TBLSETTINGS")).toInt(),
              66);
    // Casting to CHARACTER SET OCTETS exposes the stored bytes, and ASCII_VAL of a one-character
    // substring gives the byte at that 1-based position, so this single row holds the bytes of А,
    // я, Ё and ё in that order.
    const auto bytes = db.rows(QStringLiteral("SELECT ASCII_VAL(SUBSTRING(CAST(EXPORTPRICE_FOLDER AS "
                                              "VARCHAR(255) CHARACTER SET OCTETS) FROM 1 FOR 1)), "
                                              "ASCII_VAL(SUBSTRING(CAST(EXPORTPRICE_FOLDER AS VARCHAR(255) "
                                              "CHARACTER SET OCTETS) FROM 64 FOR 1)), "
                                              "ASCII_VAL(SUBSTRING(CAST(EXPORTPRICE_FOLDER AS VARCHAR(255) "
                                              "CHARACTER SET OCTETS) FROM 65 FOR 1)), "
                                              "ASCII_VAL(SUBSTRING(CAST(EXPORTPRICE_FOLDER AS VARCHAR(255) "
                                              "CHARACTER SET OCTETS) FROM 66 FOR 1)) "
                                              "FROM TBLSETTINGS"))
                           .first();
    EXPECT_EQ(bytes[0].toInt(), 0xC0);
    EXPECT_EQ(bytes[1].toInt(), 0xFF);
    EXPECT_EQ(bytes[2].toInt(), 0xA8);
    EXPECT_EQ(bytes[3].toInt(), 0xB8);
    // The engine's own case rules know Cyrillic (the searches compare upper-cased titles).
    EXPECT_EQ(db.value(QStringLiteral("SELECT UPPER(EXPORTPRICE_FOLDER) FROM TBLSETTINGS")).toString(),
              text.toUpper());
}

// ✓ and 中 have no single-byte form and come back as question marks while € survives; the other
// columns of the same row are read back unchanged, so the replacement neither aborts nor disturbs
// the insert.
TEST_F(DatabaseTest, CharactersOutsideCp1251NeverCorruptARow)
{
    Db db(file);
    db.exec(QStringLiteral("INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (:I, :T, 1)"),
            {{"I", 7}, {"T", QStringLiteral("Аспирин ✓ 中 €")}});
    const auto row = db.rows(QStringLiteral("SELECT DRUGID, DRUGTITLE, ISLIFEDRUG FROM TBLDRUGS")).first();
    EXPECT_EQ(row[0].toInt(), 7);
    EXPECT_EQ(row[1].toString(), QStringLiteral("Аспирин ? ? €"));
    EXPECT_EQ(row[2].toInt(), 1);
}

TEST_F(DatabaseTest, OverlongTextIsRefusedWithTheServersMessage)
{
    Db db(file);
    // The old title is written first, so the refused update has a value it must leave in place.
    db.exec(QStringLiteral("INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (1, 'Старое', 0)"));
    try {
        // 51 copies of Ж (U+0416); the test expects this length to be refused with an fb::FbError
        // whose message mentions truncation.
        db.exec(QStringLiteral("UPDATE TBLDRUGS SET DRUGTITLE = :T WHERE DRUGID = 1"),
                {{"T", QString(51, QChar(0x0416))}});
        // Reached only if the update returned normally; an exception of any type other than
        // fb::FbError is not caught here and fails the test on its own.
        FAIL() << "no error";
    } catch (const fb::FbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("truncation"))) << e.message().toStdString();
    }
    // The refused update changed nothing: the row still holds the title from the insert.
    EXPECT_EQ(db.value(QStringLiteral("SELECT DRUGTITLE FROM TBLDRUGS")).toString(),
              QStringLiteral("Старое"));
}

TEST_F(DatabaseTest, ValuesOfEveryColumnKindRoundTrip)
{
    Db db(file);
    const QDate date(2027, 2, 28);
    const QDateTime stamp(QDate(2026, 12, 12), QTime(21, 30, 15, 250));
    const QTime time(23, 59, 58, 120);
    // Covers a fractional price, an integer, a date, a four-decimal margin and two NULLs, one
    // bound from an empty QVariant (REESTRCOSTR) and one written as the literal NULL (PACK).
    db.exec(
        QStringLiteral(
            "INSERT INTO TBLINVITEMS (DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, ISLIMITLIFE, OUTDATEMIN, "
            "MARGINPERCENT, REESTRCOSTR, PACK) VALUES (1, 2, 3, :P, :N, 0, :D, :M, :R, NULL)"),
        {{"P", 123.45}, {"N", 18}, {"D", date}, {"M", 12.3456}, {"R", QVariant()}});
    // EXETIME takes a QTime with milliseconds and EXEDATE a full QDateTime, of which only the date
    // part is compared below.
    db.exec(QStringLiteral("UPDATE TBLSETTINGS SET EXETIME = :T, EXEDATE = :D"), {{"T", time}, {"D", stamp}});
    db.exec(
        QStringLiteral("INSERT INTO TBLORDERS (ORDERDATE, ORDERNO, PAYTYPE, PAYDELAY, SUMMAR, ISFULLPRICE) "
                       "VALUES (:S, '1', 1, 0, 0, 1)"),
        {{"S", stamp}});
    const auto item =
        db.rows(QStringLiteral("SELECT DRUGOCOSTR, NDS, OUTDATEMIN, MARGINPERCENT, REESTRCOSTR, PACK, "
                               "CAST(7 AS BIGINT) FROM TBLINVITEMS"))
            .first();
    // Compared at float precision: any stored value that rounds to the same float as 123.45
    // passes, while MARGINPERCENT must match as a double.
    EXPECT_FLOAT_EQ(float(item[0].toDouble()), 123.45f);
    // An integer column comes back as QMetaType::Int, whereas the BIGINT cast in the same row
    // comes back as LongLong.
    EXPECT_EQ(item[1].typeId(), QMetaType::Int);
    EXPECT_EQ(item[1].toInt(), 18);
    EXPECT_EQ(item[2].toDate(), date);
    EXPECT_DOUBLE_EQ(item[3].toDouble(), 12.3456);
    EXPECT_TRUE(item[4].isNull());
    EXPECT_TRUE(item[5].isNull());
    EXPECT_EQ(item[6].typeId(), QMetaType::LongLong);
    const auto settings = db.rows(QStringLiteral("SELECT EXETIME, EXEDATE FROM TBLSETTINGS")).first();
    EXPECT_EQ(settings[0].toTime(), time);
    EXPECT_EQ(settings[1].toDate(), stamp.date());
    // ORDERDATE keeps the whole timestamp, milliseconds included.
    EXPECT_EQ(db.value(QStringLiteral("SELECT ORDERDATE FROM TBLORDERS")).toDateTime(), stamp);
}

TEST(NamedParameters, AreMatchedWithoutRegardToCaseAndBoundAtEveryPlace)
{
    const fb::ParsedSql p =
        fb::parseNamedParams(QStringLiteral("SELECT ':NotAParam', \"A:B\" FROM T -- :comment\n WHERE A = "
                                            ":FullPrice /* :x */ OR B = :FULLPRICE AND C = :Id;"));
    // names holds one entry per name regardless of case, in the spelling first met, so FULLPRICE
    // is not listed a second time.
    EXPECT_EQ(p.names, (QStringList{QStringLiteral("FullPrice"), QStringLiteral("Id")}));
    // positions holds one upper-cased entry per place, so FULLPRICE appears twice.
    EXPECT_EQ(p.positions,
              (QStringList{QStringLiteral("FULLPRICE"), QStringLiteral("FULLPRICE"), QStringLiteral("ID")}));
    // Each place becomes ? and the trailing semicolon is dropped, so the text ends right after the
    // last placeholder.
    EXPECT_TRUE(p.sql.endsWith(QStringLiteral("C = ?"))) << p.sql.toStdString();
    EXPECT_TRUE(p.sql.contains(QStringLiteral("':NotAParam'")));
}

// Split must yield five statements. A terminator inside a comment or a quoted string does not
// split, and the SET TERM lines switch the terminator to ^ and back without becoming statements
// themselves. Each statement comes back without its terminator.
TEST(ScriptRunnerSplit, HonoursTerminatorSwitchAndQuotes)
{
    const QStringList s =
        ScriptRunner::Split(QStringLiteral("CREATE TABLE T (A INTEGER);\n"
                                           "-- a comment; with a terminator\n"
                                           "INSERT INTO T VALUES (1); COMMIT;\n"
                                           "SET TERM ^ ;\n"
                                           "CREATE PROCEDURE P AS BEGIN INSERT INTO T VALUES (';'); END^\n"
                                           "SET TERM ; ^\n"
                                           "DROP TABLE T;"));
    ASSERT_EQ(s.size(), 5);
    EXPECT_EQ(s[0], QStringLiteral("CREATE TABLE T (A INTEGER)"));
    EXPECT_EQ(s[2], QStringLiteral("COMMIT"));
    EXPECT_EQ(s[3], QStringLiteral("CREATE PROCEDURE P AS BEGIN INSERT INTO T VALUES (';'); END"));
    EXPECT_EQ(s[4], QStringLiteral("DROP TABLE T"));
}

// The program keeps one connection and its transaction open all day and commits with
// CommitRetaining after each change. The engine's commit retaining keeps the transaction's
// first oldest snapshot, so nothing written since could be collected: every receive's updated
// prices and every typed line left a record version behind and made the next one slower.
TEST_F(DatabaseTest, CommitRetainingLetsOldRecordVersionsBeCollectedUnlessACursorIsOpen)
{
    // work plays the program's all-day transaction. Each oldestSnapshot call opens and commits its
    // own short transaction, so the reader's own snapshot is gone before the next check.
    fb::Database db(paramsFor(file));
    fb::Transaction work(db);
    const auto value = [](fb::Transaction& tr, const char* sql) {
        fb::Statement st(tr, QString::fromLatin1(sql));
        return st.FetchAll().value(0).value(0).toLongLong();
    };
    const auto oldestSnapshot = [&] {
        fb::Transaction look(db);
        const qint64 oldest = value(look, "SELECT MON$OLDEST_SNAPSHOT FROM MON$DATABASE");
        look.Commit();
        return oldest;
    };
    // first is the id of the transaction work started with; an oldest snapshot above it shows that
    // first snapshot is no longer held.
    const qint64 first = value(work, "SELECT CURRENT_TRANSACTION FROM RDB$DATABASE");
    for (int change = 0; change < 5; ++change) {
        // Five changes, each followed by CommitRetaining, as the program does after every change.
        fb::Statement(work, QStringLiteral("UPDATE TBLSETTINGS SET CLIENT_CODE = 'x'")).Execute();
        work.CommitRetaining();
    }
    const qint64 now = value(work, "SELECT CURRENT_TRANSACTION FROM RDB$DATABASE");
    EXPECT_GT(now, first);
    EXPECT_GT(oldestSnapshot(), first) << "the retained transaction still holds its first snapshot";
    fb::Statement(work, QStringLiteral("UPDATE TBLSETTINGS SET CLIENT_CODE = 'y'")).Execute();
    // RollbackRetaining discards the 'y' change and must likewise let the oldest snapshot move
    // past the current transaction.
    work.RollbackRetaining();
    EXPECT_GT(oldestSnapshot(), now);

    // A cursor read row by row lives on through the commit, as the engine's retaining keeps it.
    fb::Statement rows(work, QStringLiteral("SELECT RDB$RELATION_ID FROM RDB$RELATIONS ORDER BY 1"));
    // The cursor is opened and one row fetched, so it is still open at the commit below, which
    // must leave it usable.
    rows.Open();
    QVariantList row;
    ASSERT_TRUE(rows.Fetch(row));
    fb::Statement(work, QStringLiteral("UPDATE TBLSETTINGS SET CLIENT_CODE = 'z'")).Execute();
    work.CommitRetaining();
    int more = 0;
    while (rows.Fetch(row)) ++more;
    // More than ten further rows show the cursor kept reading after the commit.
    EXPECT_GT(more, 10);
    // Once it is closed, the next commit ends the transaction again.
    const qint64 beforeEnd = value(work, "SELECT CURRENT_TRANSACTION FROM RDB$DATABASE");
    // The cursor was read to its end before this commit, so nothing keeps the transaction alive
    // and CommitRetaining ends it.
    work.CommitRetaining();
    EXPECT_FALSE(work.InTransaction());
    // The test expects a statement on work to run after that end and to see the committed 'z'.
    fb::Statement code(work, QStringLiteral("SELECT CLIENT_CODE FROM TBLSETTINGS"));
    EXPECT_EQ(code.FetchAll().value(0).value(0).toString(), QStringLiteral("z"));
    EXPECT_GT(oldestSnapshot(), beforeEnd);

    // A cursor whose fetch failed gives nothing more and holds nothing: the rollback after the
    // failure ends the transaction.
    fb::Statement failing(work, QStringLiteral("SELECT 1 / (RDB$RELATION_ID - 5) FROM RDB$RELATIONS "
                                               "ORDER BY RDB$RELATION_ID"));
    // 1 / (RDB$RELATION_ID - 5) divides by zero at relation id 5, so the loop fetches the earlier
    // rows and then throws.
    failing.Open();
    EXPECT_THROW(
        {
            while (failing.Fetch(row)) {
            }
        },
        fb::FbError);
    // After the failure the cursor yields no further row instead of throwing again.
    EXPECT_FALSE(failing.Fetch(row));
    work.RollbackRetaining();
    EXPECT_FALSE(work.InTransaction());
}
