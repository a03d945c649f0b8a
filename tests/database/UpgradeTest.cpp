/*
 * Tests the upgrade that TdmlMain runs at start-up, using databases copied at known schema
 * versions. Each test starts the data module on a file, then checks its failure flag, its message,
 * the version it reports, the messages it shows and what the file holds afterwards. start()
 * gathers one start-up into a StartResult; shapeOf() reduces a database to a sorted list of its
 * own objects, so an upgraded file can be compared with a copy made at version 14. Each helper
 * opens its own Db and so reads only what earlier steps committed. One test runs this binary again
 * as a child process, which holds the database open while a start tries to use it.
 */
#include "DbFixture.h"

#include "database/SchemaKeeper.h"
#include "database/datMain.h"
#include "database/fb/FbStatement.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

using namespace dbtest;

namespace {

// Prefix of every upgrade-failure message. The open-failure test checks that its trimmed form is
// absent, which tells a failed upgrade apart from a file that could not be opened.
const QString kLead =
    QStringLiteral("При обновлении структуры базы произошли ошибки, обратитесь к Вашему менеджеру\r\n");

// The shape of a database: columns with their types, procedures with their parameters,
// indexes, triggers and generators of the program's own objects.
QStringList shapeOf(const QString& file)
{
    Db db(file);
    QStringList shape;
    // Runs one query and adds a line "kind v1|v2|…" for each row. Each value is trimmed, so padded
    // names from the system tables compare equal between the two files.
    const auto add = [&](const QString& kind, const QString& sql) {
        for (const QVariantList& r : db.rows(sql)) {
            QStringList parts;
            for (const QVariant& v : r) parts << v.toString().trimmed();
            shape << kind + QLatin1Char(' ') + parts.join(QLatin1Char('|'));
        }
    };
    add(QStringLiteral("column"),
        QStringLiteral(
            // By name: a column the every-start check adds again lands after those added since,
            // and every statement names its columns.
            "SELECT RF.RDB$RELATION_NAME, RF.RDB$FIELD_NAME, F.RDB$FIELD_TYPE, "
            "F.RDB$FIELD_LENGTH, F.RDB$FIELD_SCALE, F.RDB$FIELD_PRECISION, COALESCE(RF.RDB$NULL_FLAG, 0) "
            "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
            "WHERE RF.RDB$SYSTEM_FLAG = 0 ORDER BY 1, 2"));
    // Parameters are ordered by procedure, then input/output kind, then position, so a moved or
    // retyped parameter changes the shape.
    add(QStringLiteral("param"),
        QStringLiteral("SELECT P.RDB$PROCEDURE_NAME, P.RDB$PARAMETER_TYPE, P.RDB$PARAMETER_NUMBER, "
                       "P.RDB$PARAMETER_NAME, "
                       "F.RDB$FIELD_TYPE, F.RDB$FIELD_LENGTH FROM RDB$PROCEDURE_PARAMETERS P "
                       "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = P.RDB$FIELD_SOURCE "
                       "WHERE P.RDB$SYSTEM_FLAG = 0 ORDER BY 1, 2, 3"));
    add(QStringLiteral("procedure"),
        QStringLiteral("SELECT RDB$PROCEDURE_NAME FROM RDB$PROCEDURES WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1"));
    // Each index gives one line per segment, in field position order. Indexes whose names start
    // with RDB$ are left out.
    add(QStringLiteral("index"),
        QStringLiteral(
            "SELECT I.RDB$INDEX_NAME, I.RDB$RELATION_NAME, COALESCE(I.RDB$UNIQUE_FLAG, 0), "
            "S.RDB$FIELD_POSITION, "
            "S.RDB$FIELD_NAME FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = "
            "I.RDB$INDEX_NAME "
            "WHERE I.RDB$SYSTEM_FLAG = 0 AND I.RDB$INDEX_NAME NOT STARTING WITH 'RDB$' ORDER BY 1, 4"));
    // The trigger body is compared as text, so a trigger that keeps its name but has a different
    // body still shows as a difference.
    add(QStringLiteral("trigger"),
        QStringLiteral("SELECT RDB$TRIGGER_NAME, RDB$RELATION_NAME, RDB$TRIGGER_TYPE, "
                       "CAST(RDB$TRIGGER_SOURCE AS VARCHAR(30000) CHARACTER SET WIN1251) FROM RDB$TRIGGERS "
                       "WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1"));
    // Generators are compared by name only, not by value, so a generator that was set back still
    // matches.
    add(QStringLiteral("generator"),
        QStringLiteral("SELECT RDB$GENERATOR_NAME FROM RDB$GENERATORS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1"));
    return shape;
}

// True when the system tables list exactly one field with this name in this table. Names are
// matched as given, so callers pass them upper-case.
bool hasColumn(const QString& file, const QString& table, const QString& column)
{
    Db db(file);
    return db.value(
                 QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :T AND "
                                "RDB$FIELD_NAME = :C"),
                 {{"T", table}, {"C", column}})
               .toInt() == 1;
}

// The version recorded in the file itself, read apart from what TdmlMain reports.
int storedVersion(const QString& file)
{
    Db db(file);
    return db.value(QStringLiteral("SELECT VERID FROM TBLVERSIONS")).toInt();
}

// failed, message and version are copied from the data module right after it is built; shown
// collects every message passed to its callback, in order.
struct StartResult {
    bool failed;
    QString message;
    int version;
    QStringList shown;
};

// Building TdmlMain runs the whole start-up, including any upgrade. The result is read before dm
// is destroyed at the end of this function, and the file is released before the caller opens it
// again.
StartResult start(const QString& file)
{
    StartResult r;
    // The callback captures r by reference, so every message shown to the user lands in r.shown.
    TdmlMain dm(paramsFor(file), [&](const QString& m) { r.shown << m; });
    r.failed = dm.UpgradeFailed();
    r.message = dm.UpgradeMessage();
    r.version = dm.SchemaVersion();
    // The connection and the prepared queries are demanded only after a successful start.
    if (!r.failed) {
        EXPECT_TRUE(dm.dbsOrvikClient.Connected());
        for (Query* q : {&dm.qryOrders, &dm.qryOImLst, &dm.qryDrugList, &dm.qryMakerList,
                         &dm.qryTmpPriceInsert, &dm.qryGetCost, &dm.qryGetRem})
            EXPECT_TRUE(q->Prepared()) << q->Name().toStdString();
    }
    return r;
}

// Each test gets a fresh temporary program folder. file is declared after folder, and members are
// set up in declaration order, so the folder exists when its path is taken.
class UpgradeTest : public ::testing::Test {
protected:
    testsupport::TempProgramFolder folder;
    QString file = folder.file(QStringLiteral("Data/DB.gdb"));
};

}  // namespace

// Starting from version 8 must store 14, show nothing, and leave the same shape as a copy made at
// 14.
TEST_F(UpgradeTest, Version8RunsEveryScriptAndMatchesANewDatabase)
{
    copyDatabaseAtVersion(file, 8);
    const StartResult r = start(file);
    ASSERT_FALSE(r.failed) << r.message.toStdString();
    EXPECT_TRUE(r.shown.isEmpty());
    EXPECT_EQ(storedVersion(file), 14);

    const QString fresh = folder.file(QStringLiteral("fresh.gdb"));
    copyDatabaseAtVersion(fresh, 14);
    EXPECT_EQ(shapeOf(file), shapeOf(fresh));
}

TEST_F(UpgradeTest, Version8DataSurvivesAndIsCarriedForward)
{
    // Rows are committed and the connection closed before the start, so the upgrade finds them in
    // the file.
    copyDatabaseAtVersion(file, 8);
    {
        Db db(file);
        db.exec(
            QStringLiteral("INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (5, 'Анальгин', 1)"));
        db.exec(QStringLiteral("INSERT INTO TBLOUTFORMS (OUTFORMID, OUTFORMTITLE) VALUES (5, 'табл.')"));
        db.exec(QStringLiteral("INSERT INTO TBLMAKERS (MAKERID, MAKERTITLE) VALUES (5, 'Фармак')"));
        db.exec(QStringLiteral(
            "INSERT INTO TBLINVITEMS (DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, ISLIMITLIFE) "
            "VALUES (5, 5, 5, 12.5, 10, 3, 0)"));
        db.commit();
    }
    ASSERT_FALSE(start(file).failed);
    Db db(file);
    // first() takes the single price row inserted above.
    const auto row =
        db.rows(QStringLiteral("SELECT ISLIFEDRUG, MARGINPERCENT, REESTRCOSTR, DRUGOCOSTR FROM TBLINVITEMS"))
            .first();
    EXPECT_EQ(row[0].toInt(), 1) << "version 11 copies the drug's flag";
    // A price row that existed before the upgrade gets MARGINPERCENT 0, gets no REESTRCOSTR, and
    // keeps its own cost.
    EXPECT_DOUBLE_EQ(row[1].toDouble(), 0);
    EXPECT_TRUE(row[2].isNull());
    EXPECT_DOUBLE_EQ(row[3].toDouble(), 12.5);
}

TEST_F(UpgradeTest, Version12RunsOnlyTheLaterScripts)
{
    // Running any script up to 12 again would fail on its existing columns.
    copyDatabaseAtVersion(file, 12);
    const StartResult r = start(file);
    ASSERT_FALSE(r.failed) << r.message.toStdString();
    EXPECT_EQ(storedVersion(file), 14);
    // The version 14 step adds REESTRCOSTR (see the interrupted-step cases below), so finding it
    // shows that step ran.
    EXPECT_TRUE(hasColumn(file, QStringLiteral("TBLINVITEMS"), QStringLiteral("REESTRCOSTR")));
}

// Nothing is left to upgrade, but start() still checks that the connection is open and the queries
// are prepared.
TEST_F(UpgradeTest, Version14RunsNoScriptButIsReconnectedAndPrepared)
{
    copyDatabaseAtVersion(file, 14);
    const StartResult r = start(file);
    ASSERT_FALSE(r.failed) << r.message.toStdString();
    EXPECT_EQ(r.version, 14);
    EXPECT_EQ(storedVersion(file), 14);
}

TEST_F(UpgradeTest, FailingVersion11ScriptLeavesVersion10)
{
    copyDatabaseAtVersion(file, 10);
    {
        // A trigger that refuses updates of the price list makes statement 6 of the script fail,
        // after its new columns were committed.
        Db db(file);
        // The SET TERM lines switch the statement terminator, so the semicolon inside the trigger
        // body does not end the statement early.
        ScriptRunner(db.tr).Run(
            QStringLiteral("CREATE EXCEPTION E_REFUSED 'обновление запрещено';\n"
                           "SET TERM ^ ;\n"
                           "CREATE TRIGGER TBLINVITEMS_REFUSE FOR TBLINVITEMS ACTIVE BEFORE UPDATE AS BEGIN "
                           "EXCEPTION E_REFUSED; END^\n"
                           "SET TERM ; ^\n"));
        // One price row is needed, because the trigger fires only when the script's update
        // actually touches a row.
        db.exec(QStringLiteral("INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (1, 'А', 0)"));
        db.exec(QStringLiteral(
            "INSERT INTO TBLINVITEMS (DRUGID, OUTFORMID, MAKERID, NDS, ISLIMITLIFE) VALUES (1, 1, 1, 0, 0)"));
        db.tr.Commit();
    }
    const StartResult r = start(file);
    EXPECT_TRUE(r.failed);
    EXPECT_TRUE(r.message.startsWith(kLead)) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains(QStringLiteral("обновление запрещено"))) << r.message.toStdString();
    // The failure is shown to the user exactly once, in the same words it is reported with.
    ASSERT_EQ(r.shown, QStringList{r.message});
    EXPECT_EQ(storedVersion(file), 10);
    // MAKERCOST belongs to a later step, so it must still be missing.
    EXPECT_FALSE(hasColumn(file, QStringLiteral("TBLINVITEMS"), QStringLiteral("MAKERCOST")))
        << "no later script ran";
    Db db(file);
    EXPECT_TRUE(db.value(QStringLiteral("SELECT MARGINPERCENT FROM TBLINVITEMS")).isNull())
        << "the failed step's uncommitted work is rolled back";
}

TEST_F(UpgradeTest, VersionBelow8IsRefusedAndLeftAlone)
{
    // The file is a version-8 copy marked as version 7, so it is refused by its stored number
    // alone.
    copyDatabaseAtVersion(file, 8);
    {
        Db db(file);
        db.exec(QStringLiteral("UPDATE TBLVERSIONS SET VERID = 7"));
        db.commit();
    }
    const StartResult r = start(file);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.message,
              kLead + QStringLiteral("Обновление базы версии ниже \"VerID < 8\" не поддерживается"));
    // The version stays 7, and GOODSID, which the version 9 step adds, is not added.
    EXPECT_EQ(storedVersion(file), 7);
    EXPECT_FALSE(hasColumn(file, QStringLiteral("TBLINVITEMS"), QStringLiteral("GOODSID")));
}

// A file that cannot be opened never got as far as its structure: the message says which
// database could not be opened and why, without the upgrade's words.
TEST_F(UpgradeTest, MissingOrForeignFileIsReportedAndNotTouched)
{
    // Content and reason encode each case: empty content means no file is written at all, and a
    // null reason means only the length of the engine's text is checked.
    struct Case {
        const char* name;
        QByteArray content;  // empty: no file at all
        const char* reason;  // the whole reason; null: the engine's own words
    } cases[] = {
        {"missing", QByteArray(), "файл базы данных не найден"},
        {"foreign", QByteArray("PK\x03\x04 this is a zip archive, not a database").repeated(200), nullptr},
    };
    const QString lead = QStringLiteral("Не удалось открыть базу данных (файл %1):\r\n").arg(file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed before each case, so the missing case really has no file and the foreign case
        // starts from nothing.
        QFile::remove(file);
        if (!c.content.isEmpty()) folder.write(QStringLiteral("Data/DB.gdb"), c.content);
        const StartResult r = start(file);
        EXPECT_TRUE(r.failed);
        EXPECT_TRUE(r.message.startsWith(lead)) << qPrintable(r.message);
        EXPECT_FALSE(r.message.contains(kLead.trimmed())) << qPrintable(r.message);
        if (c.reason)
            EXPECT_EQ(r.message, lead + QString::fromUtf8(c.reason));
        else
            EXPECT_GT(r.message.size(), lead.size() + 10) << "the engine's text follows";
        // The missing case must not create the file, and the foreign file must keep its exact
        // bytes.
        if (c.content.isEmpty())
            EXPECT_FALSE(QFile::exists(file)) << "nothing is created";
        else
            EXPECT_EQ(folder.read(QStringLiteral("Data/DB.gdb")), c.content);
    }
}

// Run in a child process by the next test: holds a database open until its input closes.
TEST(HoldDatabase, HoldsTheFileNamedInTheEnvironment)
{
    const QString file = qEnvironmentVariable("ORVIK_TEST_HOLD_DB");
    // Without the variable, the helper skips, so an ordinary test run passes over it.
    if (file.isEmpty()) GTEST_SKIP() << "helper for DatabaseHeldByAnotherProgram";
    Db db(file);
    // A query is run before signalling, so the database is in use while the parent tries it.
    db.value(QStringLiteral("SELECT VERID FROM TBLVERSIONS"));
    std::fputs("ready\n", stdout);
    // Flushed because stdout to a pipe is buffered, and the parent waits for this line.
    std::fflush(stdout);
    char buffer[16];
    // Reads until end of input, which comes when the parent closes its write channel; then the
    // database is released.
    while (std::fgets(buffer, sizeof buffer, stdin)) {
    }
}

TEST_F(UpgradeTest, DatabaseHeldByAnotherProgramIsReported)
{
    copyDatabaseAtVersion(file, 14);
    QProcess holder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORVIK_TEST_HOLD_DB"), file);
    holder.setProcessEnvironment(env);
    // Runs this same test binary again through /proc/self/exe, filtered down to the helper test.
    holder.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                 {QStringLiteral("--gtest_filter=HoldDatabase.*")});
    ASSERT_TRUE(holder.waitForStarted());
    QByteArray out;
    while (!out.contains("ready") && holder.waitForReadyRead(20000)) out += holder.readAllStandardOutput();
    ASSERT_TRUE(out.contains("ready")) << out.toStdString();

    const StartResult r = start(file);
    // The holder's input is closed only after start() has run, so the file stays held for the
    // whole attempt.
    holder.closeWriteChannel();
    holder.waitForFinished(20000);
    EXPECT_TRUE(r.failed);
    EXPECT_TRUE(
        r.message.startsWith(QStringLiteral("Не удалось открыть базу данных (файл %1):\r\n").arg(file)))
        << r.message.toStdString();
    EXPECT_EQ(storedVersion(file), 14);
}

TEST_F(UpgradeTest, StepInterruptedAfterItsFirstStatementsCompletesAtTheNextStart)
{
    // The program died after some statements of a step had run and been committed (DDL commits
    // at once), before the step's version was stored.
    struct Case {
        // version is the stored version before the step; alreadyRun lists the first statements of
        // the next step, each committed on its own.
        const char* name;
        int version;
        QStringList alreadyRun;
    };
    const QList<Case> cases = {
        {"version 9, first column", 8, {"ALTER TABLE TBLINVITEMS ADD GOODSID INTEGER"}},
        {"version 9, column and index",
         8,
         {"ALTER TABLE TBLINVITEMS ADD GOODSID INTEGER",
          "CREATE INDEX IDX_TBLINVITEMS_GOODSID_NU ON TBLINVITEMS(GOODSID)"}},
        {"version 11, three columns",
         10,
         {"ALTER TABLE TBLINVITEMS ADD ISLIFEDRUG SMALLINT",
          "ALTER TABLE TBLINVITEMS ADD MARGINPERCENT DECIMAL(10, 4)",
          "ALTER TABLE TBLTMPINVITEMS ADD ISLIFEDRUG SMALLINT"}},
        {"version 14, both columns",
         13,
         {"ALTER TABLE TBLINVITEMS ADD REESTRCOSTR DECIMAL(10, 4)",
          "ALTER TABLE TBLTMPINVITEMS ADD REESTRCOSTR DECIMAL(10, 4)"}},
    };
    const QString fresh = folder.file(QStringLiteral("fresh.gdb"));
    // One reference copy serves all cases.
    copyDatabaseAtVersion(fresh, 14);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the file with a clean copy at its version.
        copyDatabaseAtVersion(file, c.version);
        {
            Db db(file);
            for (const QString& s : c.alreadyRun) {
                db.exec(s);
                // Each statement is committed on its own, like the DDL that was cut short.
                db.commit();
            }
        }
        const StartResult r = start(file);
        ASSERT_FALSE(r.failed) << r.message.toStdString();
        EXPECT_EQ(storedVersion(file), 14);
        EXPECT_EQ(shapeOf(file), shapeOf(fresh));
    }
}

TEST_F(UpgradeTest, MissingAndForeignPartsAreMadeGoodAtEveryStart)
{
    copyDatabaseAtVersion(file, 14);
    {
        Db db(file);
        // Keys written by another program's generator, our own objects gone or changed, and a
        // staging table of another form.
        db.exec(QStringLiteral("INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (1, 'ёж', 0)"));
        db.exec(QStringLiteral("INSERT INTO TBLOUTFORMS (OUTFORMID, OUTFORMTITLE) VALUES (1, 'табл.')"));
        db.exec(QStringLiteral("INSERT INTO TBLMAKERS (MAKERID, MAKERTITLE) VALUES (1, 'Ёлкин')"));
        db.exec(
            QStringLiteral("INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, "
                           "REMSTOCK, ISLIMITLIFE) VALUES (5000, 1, 1, 1, 10, 10, 1, 0)"));
        db.commit();
        // Placed by an earlier form of the program, which kept a dense place per position and no
        // search title.
        for (const char* s :
             {"ALTER PROCEDURE SP_PRICEIMPORT AS BEGIN EXIT; END",
              "DROP INDEX IDX_TBLINVITEMS_POSITION",
              "DROP INDEX IDX_TBLINVITEMS_MAKER",
              "DROP TRIGGER TBLINVITEMS_BI",
              "DROP TRIGGER TBLDRUGS_TITLEKEY",
              "DROP TRIGGER TBLMAKERS_TITLEKEY",
              "DROP TRIGGER TBLMAKERS_TITLEORDER",
              "DROP PROCEDURE SP_TITLEORDER",
              "DROP TRIGGER TBLINVITEMS_TITLEORDER",
              "ALTER TABLE TBLMAKERS DROP MAKERTITLEKEY",
              "CREATE OR ALTER TRIGGER TBLDRUGS_TITLEORDER FOR TBLDRUGS ACTIVE AFTER INSERT OR UPDATE "
              "POSITION 0 AS BEGIN END",
              "CREATE OR ALTER TRIGGER TBLOUTFORMS_TITLEORDER FOR TBLOUTFORMS ACTIVE AFTER INSERT OR UPDATE "
              "POSITION 0 AS BEGIN END",
              "ALTER TABLE TBLINVITEMS DROP SEARCHTITLE",
              "ALTER TABLE TBLINVITEMS DROP GRIDTITLE",
              "ALTER TABLE TBLINVITEMS DROP GRIDMAKER",
              "DROP INDEX IDX_TBLINVITEMS_TITLESORTKEY",
              "ALTER TABLE TBLINVITEMS DROP TITLESORTKEY",
              "ALTER TABLE TBLINVITEMS ADD TITLEORDER INTEGER",
              "CREATE INDEX IDX_TBLINVITEMS_TITLEORDER ON TBLINVITEMS (TITLEORDER)",
              "CREATE TRIGGER TBLINVITEMS_TITLEORDER FOR TBLINVITEMS ACTIVE BEFORE INSERT OR UPDATE POSITION "
              "1 "
              "AS BEGIN IF (INSERTING) THEN NEW.TITLEORDER = NULL; END",
              "CREATE PROCEDURE SP_TITLEORDER AS BEGIN UPDATE TBLINVITEMS SET TITLEORDER = 1; END",
              "UPDATE TBLINVITEMS SET TITLEORDER = 1",
              "SET GENERATOR GEN_INVITEMID TO 7",
              "DROP PROCEDURE SP_PRICECHANGES",
              "DROP TABLE TBLPRICECHANGES",
              "DROP TABLE TBLTMPINVITEMS",
              "CREATE TABLE TBLTMPINVITEMS (ROWNO INTEGER NOT NULL, DRUGID INTEGER, OUTFORMID INTEGER, "
              "MAKERID INTEGER, DRUGOCOSTR FLOAT, REMSTOCK INTEGER, REMEXTRA INTEGER, OUTDATEMIN DATE, "
              "OUTDATEMAX DATE, PACK VARCHAR(10), NDS SMALLINT, ISLIMITLIFE SMALLINT, GOODSID INTEGER, "
              "ISLIFEDRUG SMALLINT, MARGINPERCENT DECIMAL(10, 4), MAKERCOST DECIMAL(10, 4), "
              "REESTRCOST DECIMAL(10, 4), CURRENCYID SMALLINT, REESTRCOSTR DECIMAL(10, 4))"}) {
            fb::Statement st(db.tr, QString::fromUtf8(s), fb::Statement::RawText);
            st.Execute();
            db.commit();
        }
        // Emptied keys must be filled in again at the next start.
        db.exec(QStringLiteral("UPDATE TBLDRUGS SET DRUGTITLEKEY = NULL"));
        db.commit();
    }
    const QString fresh = folder.file(QStringLiteral("fresh.gdb"));
    copyDatabaseAtVersion(fresh, 14);

    // Two starts: the first repairs, and the second must also succeed and leave the same shape, so
    // the repair can be repeated.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const StartResult r = start(file);
        ASSERT_FALSE(r.failed) << r.message.toStdString();
        EXPECT_EQ(shapeOf(file), shapeOf(fresh));
    }
    Db db(file);
    SchemaKeeper keeper(db.tr);
    keeper.EnsureProgramObjects();
    // Once the database is back in form, the check finds nothing to repair.
    EXPECT_EQ(keeper.Repaired(), QStringList()) << "a database in form costs only a look";
    // The drug key is the title upper-cased with Ё folded to Е, so 'ёж' gives 'ЕЖ'. The search
    // title keeps Ё, and the grid title keeps the original case.
    EXPECT_EQ(db.value(QStringLiteral("SELECT DRUGTITLEKEY FROM TBLDRUGS")).toString(), QStringLiteral("ЕЖ"));
    EXPECT_EQ(db.value(QStringLiteral("SELECT MAKERTITLEKEY FROM TBLMAKERS WHERE MAKERID = 1")).toString(),
              QStringLiteral("ЕЛКИН"));
    EXPECT_EQ(
        db.value(QStringLiteral("SELECT SEARCHTITLE FROM TBLINVITEMS WHERE INVITEMID = 5000")).toString(),
        QStringLiteral("ЁЖ ТАБЛ."));
    EXPECT_EQ(db.value(QStringLiteral("SELECT GRIDTITLE FROM TBLINVITEMS WHERE INVITEMID = 5000")).toString(),
              QStringLiteral("ёж табл."));
    EXPECT_EQ(db.value(QStringLiteral("SELECT GRIDMAKER FROM TBLINVITEMS WHERE INVITEMID = 5000")).toString(),
              QStringLiteral("Ёлкин"));
    EXPECT_TRUE(db.value(QStringLiteral("SELECT TITLESORTKEY FROM TBLINVITEMS WHERE INVITEMID = 5000"))
                    .toString()
                    .startsWith(QStringLiteral("ЕЖ \x02")));
    // New keys continue above the highest one, and the merge works on the rebuilt staging table.
    db.exec(
        QStringLiteral("INSERT INTO TBLTMPINVITEMS (DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, REMSTOCK, NDS, "
                       "ISLIMITLIFE) VALUES (1, 1, 1, 11, 2, 10, 1)"));
    // The staged row has the same drug, form and maker as row 5000 but is short-life, so it gets a
    // new key of 5001 (one above 5000, not 8 from the generator). Row 5000 is not in the list, so
    // its stock drops to 0.
    db.exec(QStringLiteral("EXECUTE PROCEDURE SP_PRICEIMPORT"));
    EXPECT_EQ(db.value(QStringLiteral("SELECT MAX(INVITEMID) FROM TBLINVITEMS")).toInt(), 5001);
    EXPECT_EQ(db.value(QStringLiteral("SELECT REMSTOCK FROM TBLINVITEMS WHERE INVITEMID = 5000")).toInt(), 0);
}
