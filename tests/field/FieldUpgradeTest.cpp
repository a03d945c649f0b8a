// A pharmacy's database as an older program left it at schema version 8 (made by isql from
// tests/data/field-version8, with names of its own for everything the schema leaves open and no
// index besides the keys), brought up by the program and then used as a pharmacy uses it:
// two receptions of the price list, an order opened, given quantities and sent to the
// distributor simulator, a second start. Every step runs the real `orvik` in its own process,
// so the test holds no connection while the program works on the file.

#include "../database/DbFixture.h"
#include "../orders/DistributorProcess.h"
#include "CatalogueGenerator.h"
#include "CliRun.h"
#include "IsqlDatabase.h"
#include "TestSupport.h"
#include "ZipWriter.h"

#include <gtest/gtest.h>
#include <QProcess>

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& lines, std::ostream* os)
{
    *os << "\n  " << lines.join(QStringLiteral("\n  ")).toStdString();
}

namespace {

namespace fielddb = testsupport::fielddb;

class FieldDatabaseTest : public ::testing::Test {
protected:
    void install(const QStringList& scripts) { file = testsupport::InstallIsqlDatabase(home, scripts); }

    CliRun orvik(const QStringList& args, const QString& server = QString())
    {
        QStringList all{QStringLiteral("--home"), home.path()};
        if (!server.isEmpty()) all << QStringLiteral("--server") << server;
        QProcess p;
        p.start(testsupport::binDir() + QStringLiteral("/orvik"), all + args);
        CliRun r;
        if (!p.waitForFinished(300000)) {
            p.kill();
            p.waitForFinished(5000);
            return r;
        }
        r.code = p.exitCode();
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // A short look at the file between two runs of the program.
    QVariant value(const QString& sql)
    {
        dbtest::Db db(file);
        return db.value(sql);
    }
    QList<QVariantList> rows(const QString& sql)
    {
        dbtest::Db db(file);
        return db.rows(sql);
    }
    QStringList columnsOf(const QString& table)
    {
        QStringList names;
        for (const QVariantList& r :
             rows(QStringLiteral(
                      "SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = "
                      "'%1' ORDER BY RDB$FIELD_POSITION")
                      .arg(table)))
            names << r.value(0).toString();
        return names;
    }
    bool exists(const QString& sql) { return value(sql).toInt() > 0; }

    // Everything a start could change: the schema objects, the generators and the data. (An index
    // is active when its flag is 0 or NULL, as a restore leaves it.)
    QStringList snapshot()
    {
        dbtest::Db db(file);
        QStringList lines;
        auto add = [&](const QString& what, const QString& sql) {
            for (const QVariantList& r : db.rows(sql)) {
                QStringList cells;
                for (const QVariant& v : r) cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
                lines << what + QStringLiteral(": ") + cells.join(QLatin1Char('|'));
            }
        };
        add(QStringLiteral("version"), QStringLiteral("SELECT VERID FROM TBLVERSIONS"));
        add(QStringLiteral("column"),
            QStringLiteral(
                "SELECT TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, "
                "F.RDB$FIELD_LENGTH, F.RDB$FIELD_SCALE, RF.RDB$NULL_FLAG FROM RDB$RELATION_FIELDS RF "
                "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                "WHERE COALESCE(RF.RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1, 2"));
        add(QStringLiteral("procedure"),
            QStringLiteral("SELECT TRIM(RDB$PROCEDURE_NAME), HASH(RDB$PROCEDURE_SOURCE) FROM RDB$PROCEDURES "
                           "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1"));
        add(QStringLiteral("trigger"),
            QStringLiteral(
                "SELECT TRIM(RDB$TRIGGER_NAME), TRIM(RDB$RELATION_NAME), RDB$TRIGGER_TYPE, "
                "RDB$TRIGGER_SEQUENCE, RDB$TRIGGER_INACTIVE, HASH(RDB$TRIGGER_SOURCE) FROM RDB$TRIGGERS "
                "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1"));
        add(QStringLiteral("index"),
            QStringLiteral(
                "SELECT TRIM(I.RDB$INDEX_NAME), TRIM(I.RDB$RELATION_NAME), I.RDB$UNIQUE_FLAG, "
                "COALESCE(I.RDB$INDEX_INACTIVE, 0), (SELECT CAST(LIST(TRIM(S.RDB$FIELD_NAME)) AS "
                "VARCHAR(500)) "
                "FROM RDB$INDEX_SEGMENTS S WHERE S.RDB$INDEX_NAME = I.RDB$INDEX_NAME) FROM RDB$INDICES I "
                "WHERE COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1"));
        for (const QVariantList& g :
             db.rows(QStringLiteral("SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS "
                                    "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1")))
            add(QStringLiteral("generator ") + g.value(0).toString(),
                QStringLiteral("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE").arg(g.value(0).toString()));
        add(QStringLiteral("price"),
            QStringLiteral("SELECT COUNT(*), SUM(INVITEMID), SUM(REMSTOCK), SUM(REMEXTRA), SUM(DRUGOCOSTR), "
                           "SUM(ISLIMITLIFE), MIN(OUTDATEMIN), MAX(OUTDATEMAX) FROM TBLINVITEMS"));
        add(QStringLiteral("orders"),
            QStringLiteral("SELECT ORDERID, ORDERDATE, ORDERNO, ISSENT, ISFULLPRICE, SUMMAR, DESCRIPTION "
                           "FROM TBLORDERS ORDER BY ORDERID"));
        add(QStringLiteral("line"),
            QStringLiteral("SELECT ORDERITEMID, ORDERID, INVITEMID, DRUGCOUNT, DRUGOCOSTR FROM TBLORDERITEMS "
                           "ORDER BY ORDERITEMID"));
        add(QStringLiteral("references"),
            QStringLiteral("SELECT (SELECT COUNT(*) FROM TBLDRUGS), (SELECT COUNT(*) FROM TBLOUTFORMS), "
                           "(SELECT COUNT(*) FROM TBLMAKERS), (SELECT COUNT(*) FROM TBLTMPINVITEMS) "
                           "FROM RDB$DATABASE"));
        add(QStringLiteral("settings"), QStringLiteral("SELECT * FROM TBLSETTINGS"));
        return lines;
    }

    // Runs the program's start on the file and expects it at the current version, silently.
    bool upgraded()
    {
        const CliRun r = orvik({QStringLiteral("upgrade")});
        EXPECT_EQ(r.code, 0) << r;
        if (r.code != 0) return false;
        EXPECT_EQ(r.out.trimmed(), QStringLiteral("14"));
        EXPECT_EQ(r.err, QString()) << "a start must show no upgrade message";
        const int version = value(QStringLiteral("SELECT VERID FROM TBLVERSIONS")).toInt();
        EXPECT_EQ(version, 14);
        return version == 14;
    }

    testsupport::TempProgramFolder home;
    QString file;
};

// The fixture is what the tests take it for: version 8, its own names, no index but the keys.
TEST_F(FieldDatabaseTest, FixturesHoldTheStatesTheyStandFor)
{
    struct Case {
        const char* name;
        QStringList scripts;
        int version;
        bool goodsId, lifeDrug, special;
    };
    const Case cases[] = {
        {"version 8", fielddb::Version8(), 8, false, false, true},
        {"version 8, goods code already added", fielddb::Version8WithGoodsId(), 8, true, false, true},
        {"version 10, life-drug flag already added", fielddb::Version10WithLifeDrug(), 10, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        install(c.scripts);
        EXPECT_EQ(value(QStringLiteral("SELECT VERID FROM TBLVERSIONS")).toInt(), c.version);
        const QStringList price = columnsOf(QStringLiteral("TBLINVITEMS"));
        EXPECT_EQ(price.contains(QStringLiteral("GOODSID")), c.goodsId);
        EXPECT_EQ(price.contains(QStringLiteral("ISLIFEDRUG")), c.lifeDrug);
        EXPECT_FALSE(price.contains(QStringLiteral("MARGINPERCENT")));
        EXPECT_EQ(columnsOf(QStringLiteral("TBLTMPINVITEMS")).value(0), QStringLiteral("ROWNUMBER"));
        EXPECT_EQ(exists(QStringLiteral(
                      "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'TBLSPECIAL'")),
                  c.special);
        EXPECT_EQ(exists(QStringLiteral(
                      "SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'SP_CLEAR'")),
                  c.special);
        EXPECT_EQ(
            value(QStringLiteral("SELECT CAST(LIST(TRIM(RDB$TRIGGER_NAME)) AS VARCHAR(500)) FROM (SELECT "
                                 "RDB$TRIGGER_NAME FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                                 "ORDER BY 1)"))
                .toString(),
            QStringLiteral("TRG_INVITEMS_KEY,TRG_ORDERITEMS_KEY,TRG_ORDERS_KEY,TRG_TMPROWS_KEY"));
        // Only the keys (and the goods code index the version-9 step makes) are indexed.
        EXPECT_EQ(
            value(QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                                 "AND RDB$INDEX_NAME NOT STARTING WITH 'KEY_' "
                                 "AND RDB$INDEX_NAME <> 'IDX_TBLINVITEMS_GOODSID_NU'"))
                .toInt(),
            0);
        EXPECT_EQ(
            rows(QStringLiteral("SELECT COUNT(*), MIN(INVITEMID), MAX(INVITEMID) FROM TBLINVITEMS")).value(0),
            (QVariantList{qlonglong(fielddb::kPriceRows), fielddb::kFirstPriceKey, fielddb::kLastPriceKey}));
        EXPECT_EQ(value(QStringLiteral("SELECT DRUGTITLE FROM TBLDRUGS WHERE DRUGID = 1008")).toString(),
                  QStringLiteral("Ёлочка бальзам"));
        EXPECT_EQ(value(QStringLiteral("SELECT CAST(LIST(ORDERID) AS VARCHAR(100)) FROM (SELECT ORDERID FROM "
                                       "TBLORDERS ORDER BY 1)"))
                      .toString(),
                  QStringLiteral("701,702,703,704"));
        // Every order total is its lines' sum.
        EXPECT_EQ(
            value(QStringLiteral("SELECT COUNT(*) FROM TBLORDERS O WHERE ABS(O.SUMMAR - COALESCE((SELECT "
                                 "SUM(L.DRUGCOUNT * L.DRUGOCOSTR) FROM TBLORDERITEMS L WHERE L.ORDERID = "
                                 "O.ORDERID), 0)) > 0.001"))
                .toInt(),
            0);
    }
}

TEST_F(FieldDatabaseTest, UpgradesToTheCurrentVersionKeepingItsDataAndASecondStartChangesNothing)
{
    install(fielddb::Version8());
    const QStringList before = snapshot();
    ASSERT_TRUE(upgraded());

    for (const char* table : {"TBLINVITEMS", "TBLTMPINVITEMS"}) {
        const QStringList columns = columnsOf(QString::fromLatin1(table));
        for (const char* column : {"GOODSID", "ISLIFEDRUG", "MARGINPERCENT", "MAKERCOST", "REESTRCOST",
                                   "CURRENCYID", "REESTRCOSTR"})
            EXPECT_TRUE(columns.contains(QString::fromLatin1(column))) << table << "." << column;
    }
    const QStringList settings = columnsOf(QStringLiteral("TBLSETTINGS"));
    for (const char* column :
         {"EXPORTPRICE_USEDEFAULT", "EXPORTPRICE_FORMAT", "EXPORTPRICE_FOLDER", "EXPORTPRICE_FILENAME"})
        EXPECT_TRUE(settings.contains(QString::fromLatin1(column))) << column;
    EXPECT_TRUE(exists(QStringLiteral(
        "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IDX_TBLINVITEMS_GOODSID_NU'")));
    EXPECT_FALSE(
        exists(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'TBLSPECIAL'")));
    EXPECT_FALSE(
        exists(QStringLiteral("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'SP_CLEAR'")));

    // The data came along: the price list, its life-drug flags, the orders and their lines.
    const QStringList after = snapshot();
    auto only = [](const QStringList& lines, const QString& prefix) {
        QStringList kept;
        for (const QString& l : lines)
            if (l.startsWith(prefix)) kept << l;
        return kept;
    };
    EXPECT_EQ(only(after, QStringLiteral("orders: ")), only(before, QStringLiteral("orders: ")));
    EXPECT_EQ(only(after, QStringLiteral("line: ")), only(before, QStringLiteral("line: ")));
    EXPECT_EQ(only(after, QStringLiteral("price: ")), only(before, QStringLiteral("price: ")));
    EXPECT_EQ(
        value(QStringLiteral("SELECT COUNT(*) FROM TBLINVITEMS I JOIN TBLDRUGS D ON D.DRUGID = I.DRUGID "
                             "WHERE I.ISLIFEDRUG IS DISTINCT FROM D.ISLIFEDRUG"))
            .toInt(),
        0);
    EXPECT_EQ(value(QStringLiteral("SELECT CLIENT_CODE FROM TBLSETTINGS")).toString(),
              QStringLiteral("217-229-394-263-434-483-267-304-316-247"));

    // A second start finds nothing to do.
    ASSERT_TRUE(upgraded());
    EXPECT_EQ(snapshot(), after);
}

// The older program's file keeps its pages of 4 KiB through the upgrade; a backup restored by
// the program gives it the pages and the cache of a new database, with everything in it as it
// was, and the program starts on it without a step to take.
TEST_F(FieldDatabaseTest, ARestoredBackupTakesTheNewDatabasesPagesKeepingEverything)
{
    install(fielddb::Version8());
    ASSERT_TRUE(upgraded());
    EXPECT_EQ(value(QStringLiteral("SELECT MON$PAGE_SIZE FROM MON$DATABASE")).toInt(), 4096);
    const QStringList before = snapshot();

    const QString backup = home.file(QStringLiteral("saved.fbk"));
    CliRun r = orvik({QStringLiteral("backup"), backup});
    ASSERT_EQ(r.code, 0) << r;
    r = orvik({QStringLiteral("restore"), backup});
    ASSERT_EQ(r.code, 0) << r;
    r = orvik({QStringLiteral("database-info")});
    ASSERT_EQ(r.code, 0) << r;
    EXPECT_TRUE(r.out.contains(QStringLiteral("Размер страницы: 16384 байт"))) << r;
    EXPECT_TRUE(r.out.contains(QStringLiteral("Кэш страниц: 1024"))) << r;
    EXPECT_EQ(snapshot(), before);
    ASSERT_TRUE(upgraded());
    EXPECT_EQ(snapshot(), before);
}

// Two receptions, an order opened, given a quantity and sent; new keys go on above the field's.
TEST_F(FieldDatabaseTest, ReceivesOrdersAndSendsAfterTheUpgrade)
{
    install(fielddb::Version8());
    ASSERT_TRUE(upgraded());

    distributor::CatalogueOptions options;
    options.positions = 400;
    options.drugs = 30;  // the field's own drug, form and maker ids, so positions meet old ones
    options.forms = 25;
    options.makers = 15;
    options.seed = 3;
    const distributor::Catalogue catalogue = distributor::buildCatalogue(options);
    const QString archive = home.file(QStringLiteral("data2.zip"));
    distributor::writeZip(archive, distributor::data2Members(catalogue, 23));
    home.write(QStringLiteral("0042.cfg"),
               distributor::customerConfig(
                   {QStringLiteral("0042"), QStringLiteral("secret12"), false, QStringLiteral("3"), 1}));
    const QStringList import{QStringLiteral("import-archive"), archive, QStringLiteral("--config"),
                             home.file(QStringLiteral("0042.cfg"))};

    CliRun r = orvik(import);
    ASSERT_EQ(r.code, 0) << r;
    const int rowsAfterFirst = value(QStringLiteral("SELECT COUNT(*) FROM TBLINVITEMS")).toInt();
    EXPECT_GT(rowsAfterFirst, fielddb::kPriceRows);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TBLINVITEMS WHERE INVITEMID > %1")
                        .arg(fielddb::kLastPriceKey))
                  .toInt(),
              rowsAfterFirst - fielddb::kPriceRows)
        << "new price rows must be keyed above the field's highest key";
    // Every ordinary position of the catalogue is there once, with the catalogue's stock.
    int checked = 0;
    for (const distributor::PriceRecord& rec : catalogue.records) {
        if (rec.IsLimitLife != 0) continue;
        const auto found =
            rows(QStringLiteral("SELECT REMSTOCK FROM TBLINVITEMS WHERE DRUGID = %1 AND OUTFORMID = "
                                "%2 AND MAKERID = %3 AND ISLIMITLIFE = 0")
                     .arg(rec.DrugID)
                     .arg(rec.OutFormID)
                     .arg(rec.MakerID));
        ASSERT_EQ(found.size(), 1) << rec.DrugID << "/" << rec.OutFormID << "/" << rec.MakerID;
        EXPECT_EQ(found[0][0].toInt(), rec.RemStock);
        if (++checked == 40) break;
    }

    // The same price list again changes nothing: no row is added (short-life lots included, each
    // lot keeping its own expiry date), no value changes.
    const QString priceTable = QStringLiteral(
        "SELECT INVITEMID, DRUGOCOSTR, REMSTOCK, REMEXTRA, OUTDATEMIN, OUTDATEMAX, MARGINPERCENT FROM "
        "TBLINVITEMS "
        "ORDER BY INVITEMID");
    const auto before = rows(priceTable);
    ASSERT_EQ(before.size(), rowsAfterFirst);
    r = orvik(import);
    ASSERT_EQ(r.code, 0) << r;
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TBLINVITEMS")).toInt(), rowsAfterFirst);
    EXPECT_TRUE(rows(priceTable) == before);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TBLINVITEMS WHERE INVITEMID <= %1")
                        .arg(fielddb::kLastPriceKey))
                  .toInt(),
              fielddb::kPriceRows);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TBLTMPINVITEMS")).toInt(), 0);

    // The oldest unsent order opens; its lines are brought in line with the new stock.
    r = orvik({QStringLiteral("order"), QStringLiteral("open"), QStringLiteral("0")});
    ASSERT_EQ(r.code, 0) << r;
    EXPECT_EQ(r.out.trimmed().toInt(), fielddb::kOldestUnsentOrder);
    EXPECT_EQ(
        value(QStringLiteral("SELECT COUNT(*) FROM TBLORDERITEMS L JOIN TBLINVITEMS I ON I.INVITEMID = "
                             "L.INVITEMID WHERE L.ORDERID = 703 AND L.DRUGCOUNT > I.REMSTOCK + I.REMEXTRA"))
            .toInt(),
        0);

    // A quantity on a new position of the maker the order page starts with.
    const int firstMaker =
        value(QStringLiteral(
                  "SELECT FIRST 1 M.MAKERID FROM TBLMAKERS M WHERE M.MAKERID = 0 OR EXISTS (SELECT 1 "
                  "FROM TBLINVITEMS I WHERE I.MAKERID = M.MAKERID) ORDER BY M.MAKERTITLE"))
            .toInt();
    const int highestLine = value(QStringLiteral("SELECT MAX(ORDERITEMID) FROM TBLORDERITEMS")).toInt();
    const int position =
        value(QStringLiteral(
                  "SELECT FIRST 1 INVITEMID FROM TBLINVITEMS WHERE INVITEMID > %1 AND REMSTOCK >= 3 AND "
                  "(%2 = 0 OR MAKERID = %2) AND NOT EXISTS (SELECT 1 FROM TBLORDERITEMS L WHERE "
                  "L.ORDERID = 703 AND L.INVITEMID = TBLINVITEMS.INVITEMID) ORDER BY INVITEMID")
                  .arg(fielddb::kLastPriceKey)
                  .arg(firstMaker))
            .toInt();
    ASSERT_GT(position, 0);
    r = orvik({QStringLiteral("order"), QStringLiteral("set"), QStringLiteral("703"),
               QString::number(position), QStringLiteral("3")});
    ASSERT_EQ(r.code, 0) << r;
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("3\t"))) << r;
    const auto line =
        rows(QStringLiteral("SELECT ORDERITEMID, DRUGCOUNT FROM TBLORDERITEMS WHERE ORDERID = 703 "
                            "AND INVITEMID = %1")
                 .arg(position));
    ASSERT_EQ(line.size(), 1);
    EXPECT_GT(line[0][0].toInt(), std::max(highestLine, fielddb::kLastOrderLineKey))
        << "a new order line must be keyed above the field's lines";
    EXPECT_EQ(line[0][1].toInt(), 3);
    EXPECT_NEAR(value(QStringLiteral("SELECT SUMMAR - (SELECT SUM(DRUGCOUNT * DRUGOCOSTR) FROM TBLORDERITEMS "
                                     "WHERE ORDERID = 703) FROM TBLORDERS WHERE ORDERID = 703"))
                    .toDouble(),
                0.0, 0.001);

    // Sent to the distributor simulator; the next new order is keyed above the field's orders.
    {
        DistributorProcess server({QStringLiteral("0042:secret12")});
        r = orvik({QStringLiteral("send"), QStringLiteral("703")}, server.address());
        ASSERT_EQ(r.code, 0) << r;
        EXPECT_EQ(server.uploads(QStringLiteral("0042")).size(), 1);
    }
    EXPECT_EQ(value(QStringLiteral("SELECT ISSENT FROM TBLORDERS WHERE ORDERID = 703")).toInt(), 1);
    // A successful send opens the next unsent order, which the new stock may have emptied; "Новый
    // заказ" reuses an empty order, so give it a line first.
    auto openNew = [&] {
        const CliRun opened = orvik({QStringLiteral("order"), QStringLiteral("open"), QStringLiteral("-1")});
        EXPECT_EQ(opened.code, 0) << opened;
        return opened.out.trimmed().toInt();
    };
    int fresh = openNew();
    if (fresh <= fielddb::kLastOrderId) {
        EXPECT_EQ(
            value(QStringLiteral("SELECT COUNT(*) FROM TBLORDERITEMS WHERE ORDERID = %1").arg(fresh)).toInt(),
            0);
        r = orvik({QStringLiteral("order"), QStringLiteral("set"), QString::number(fresh),
                   QString::number(position), QStringLiteral("1")});
        ASSERT_EQ(r.code, 0) << r;
        fresh = openNew();
    }
    EXPECT_GT(fresh, fielddb::kLastOrderId) << "a new order must be keyed above the field's orders";

    // And a later start changes nothing.
    const QStringList settled = snapshot();
    ASSERT_TRUE(upgraded());
    EXPECT_EQ(snapshot(), settled);
}

// A step that died after its first statement is completed at the next start.
TEST_F(FieldDatabaseTest, AnInterruptedStepCompletesAtTheNextStart)
{
    struct Case {
        const char* name;
        QStringList scripts;
    };
    const Case cases[] = {
        {"version 8 with the goods code", fielddb::Version8WithGoodsId()},
        {"version 10 with the life-drug flag", fielddb::Version10WithLifeDrug()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        install(c.scripts);
        if (!upgraded()) continue;
        const QStringList columns = columnsOf(QStringLiteral("TBLINVITEMS"));
        for (const char* column : {"GOODSID", "ISLIFEDRUG", "MARGINPERCENT", "REESTRCOSTR"})
            EXPECT_EQ(columns.count(QString::fromLatin1(column)), 1) << column;
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TBLINVITEMS")).toInt(), fielddb::kPriceRows);
        EXPECT_EQ(
            value(QStringLiteral("SELECT COUNT(*) FROM TBLINVITEMS I JOIN TBLDRUGS D ON D.DRUGID = I.DRUGID "
                                 "WHERE I.ISLIFEDRUG IS DISTINCT FROM D.ISLIFEDRUG"))
                .toInt(),
            0);
    }
}

}  // namespace
