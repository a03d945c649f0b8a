// The distributor's whole catalogue (30,000 positions, 12,000 drugs, 15,000 forms, 2,000 makers)
// received as the program receives it, with 500 orders of 30 lines: the statements the pages
// run use the indexes of the large tables, the grid shows the price a typed quantity stores,
// titles come in Russian dictionary order, and a second receive of the same list changes
// nothing.

#include "ReceptionFixture.h"

#include "common/Cp1251.h"
#include "database/Query.h"
#include "database/ScriptRunner.h"
#include "database/SqlScripts.h"
#include "database/fb/FbDatabase.h"
#include "database/fb/FbStatement.h"
#include "reception/ArchiveImport.h"

#include "CatalogueGenerator.h"

#include <QRegularExpression>

#include <cmath>
#include <cstdio>

namespace reception_test {
namespace {

// Russian dictionary order of titles: letter case ignored, Ё taken as Е, then the code page.
QByteArray russianKey(const QString& title)
{
    QString t = title;
    t.replace(QChar(0x0401), QChar(0x0415)).replace(QChar(0x0451), QChar(0x0435));
    return ToCp1251(t.toUpper());
}

class RealSize : public DatabaseFixture {
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        distributor::CatalogueOptions options;
        options.positions = 30000;
        options.drugs = 12000;
        options.forms = 15000;
        options.makers = 2000;
        catalogue = distributor::buildCatalogue(options);
        std::vector<std::pair<QString, QByteArray>> members;
        for (const distributor::ZipMember& m : distributor::data2Members(catalogue, 23))
            members.push_back({m.name, m.data});
        archive = writeArchive(members);
        // A customer's discount that gives prices with fractions of a kopeck everywhere.
        exec("UPDATE TBLSETTINGS SET CUSTOMERDISCOUNT = 3.7");
        receive();
        fb::Statement orders(
            dm->tranOrvikClient,
            QStringLiteral(
                "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE J INTEGER; DECLARE O INTEGER; BEGIN "
                "WHILE (I < 500) DO BEGIN "
                "INSERT INTO TBLORDERS (ORDERDATE, ORDERNO, PAYTYPE, PAYDELAY, SUMMAR, ISSENT, ISFULLPRICE) "
                "VALUES (CURRENT_TIMESTAMP, 'N', 0, 0, 0, IIF(:I < 450, 1, 0), 1) RETURNING ORDERID INTO :O; "
                "J = 0; WHILE (J < 30) DO BEGIN "
                "INSERT INTO TBLORDERITEMS (ORDERID, INVITEMID, DRUGCOUNT, DRUGOCOSTR) "
                "SELECT :O, INVITEMID, 1 + MOD(:J, 5), 10.5 FROM TBLINVITEMS "
                "WHERE INVITEMID = (SELECT MIN(INVITEMID) FROM TBLINVITEMS) + MOD(:I * 97 + :J * 991, "
                "30000); "
                "J = J + 1; END I = I + 1; END END"),
            fb::Statement::RawText);
        orders.Execute();
        dm->tranOrvikClient.CommitRetaining();
    }

    void receive()
    {
        QStringList summary;
        ImportPriceArchive(archive, nullptr, false, ui, *db, summary);
    }

    distributor::Catalogue catalogue;
    QString archive;
};

TEST_F(RealSize, EveryPageStatementReadsTheLargeTablesThroughIndexes)
{
    // The price grid and its search list every available row: one table drives (read whole,
    // in storage order, with the titles it keeps, none looked up per row) and the open order's
    // lines are reached by their key. Everything else touches a few rows of a large table through an index,
    // never by reading it whole. (The one-row settings table and the cost procedure's output are read as they
    // are.)
    struct Case {
        Query NamedQueries::*statement;
        QStringList wanted;
        QStringList unwanted;
        int naturalReads;
    };
    const QList<Case> cases = {
        {&NamedQueries::qryMakerList, {"INDEX (IDX_TBLINVITEMS_MAKER)"}, {"I NATURAL"}, 1},
        {&NamedQueries::qryOImLst,
         {"OI INDEX (IDX_TBLORDERITEMS_ORDER)", "ORDER IDX_TBLINVITEMS_TITLESORTKEY"},
         {"OI NATURAL", "SORT (", "PK_TBLDRUGS", "PK_TBLOUTFORMS", "PK_TBLMAKERS"},
         1},
        {&NamedQueries::qryDrugSearch,
         {"INDEX (IDX_TBLORDERITEMS_ORDER)", "ORDER IDX_TBLINVITEMS_TITLESORTKEY"},
         {"OI NATURAL", "SORT (", "PK_TBLDRUGS", "PK_TBLOUTFORMS", "PK_TBLMAKERS"},
         1},
        {&NamedQueries::qryDrugList, {}, {}, 1},
        {&NamedQueries::qryOrderDetail, {"INDEX (IDX_TBLORDERITEMS_ORDER)"}, {}, 0},
        {&NamedQueries::qryOImLstSend, {"INDEX (IDX_TBLORDERITEMS_ORDER)"}, {}, 0},
        {&NamedQueries::qryPrtOrderItems, {"INDEX (IDX_TBLORDERITEMS_ORDER)"}, {}, 0},
        {&NamedQueries::qryGetRem, {"INDEX"}, {}, 0},
        {&NamedQueries::qryGetOrderSum, {"INDEX"}, {}, 0},
        {&NamedQueries::qryFindEmptyOrder, {"INDEX (IDX_TBLORDERITEMS_ORDER"}, {"OI NATURAL"}, 1},
        {&NamedQueries::qryCheckForNotSent, {"INDEX (IDX_TBLORDERITEMS_ORDER"}, {"OI NATURAL"}, 1},
        {&NamedQueries::qryCheckDrug, {"INDEX"}, {}, 0},
        {&NamedQueries::qryCheckOutForm, {"INDEX"}, {}, 0},
        {&NamedQueries::qryCheckMaker, {"INDEX"}, {}, 0},
        // What a receive changed: one receive's rows and the open order's changed lines by
        // index; the ten kept receives and the settings row are read whole.
        {&NamedQueries::qryPriceChanges, {"C INDEX (IDX_TBLPRICECHANGES_RECEIVE)"}, {"C NATURAL"}, 0},
        // A new position's least key among its few rows, not by walking the primary key from
        // its start ("I ORDER PK"), which made a whole new list quadratic.
        {&NamedQueries::qryPriceChangesNewItems,
         {"INDEX (IDX_TBLPRICECHANGES_RECEIVE)", "INDEX (IDX_TBLINVITEMS_POSITION)"},
         {"I ORDER"},
         0},
        {&NamedQueries::qryOrderPriceChanges,
         {"INDEX (IDX_TBLPRICECHANGES_RECEIVE)", "INDEX (IDX_TBLORDERITEMS_ORDER"},
         {"OI NATURAL", "C NATURAL"},
         2},
    };
    for (const Case& c : cases) {
        Query& q = (*dm).*c.statement;
        const std::string name = q.Name().toStdString();
        QString p = q.Plan();
        for (const QString& w : c.wanted) EXPECT_TRUE(p.contains(w)) << name << ": " << p.toStdString();
        for (const QString& u : c.unwanted) EXPECT_FALSE(p.contains(u)) << name << ": " << p.toStdString();
        p.remove(QStringLiteral("TBLSETTINGS NATURAL")).remove(QStringLiteral("G NATURAL"));
        EXPECT_LE(p.count(QStringLiteral("NATURAL")), c.naturalReads) << name << ": " << p.toStdString();
    }
    // A typed fragment: one pass over the price list, then its matches sorted; the titles are
    // looked up for the matches only.
    Query& search = dm->qryDrugSearch;
    search.SetParam(QStringLiteral("Title"), QStringLiteral("%АМО%"));
    search.Open();
    const QString fragment = search.Plan();
    search.Close();
    search.SetParam(QStringLiteral("Title"), QStringLiteral("%"));
    EXPECT_TRUE(fragment.contains(QStringLiteral("SORT (JOIN (I NATURAL"))) << fragment.toStdString();
    EXPECT_FALSE(fragment.contains(QStringLiteral("TITLESORTKEY"))) << fragment.toStdString();
}

TEST_F(RealSize, GridShowsThePriceATypedQuantityStoresInRussianOrder)
{
    Query& grid = dm->qryOImLst;
    grid.Close();
    grid.SetParam(QStringLiteral("OrderID"), 0);
    grid.Open();
    ASSERT_GT(grid.RecordCount(), 20000);

    fb::Statement cost(dm->tranOrvikClient,
                       QStringLiteral("SELECT DRUGOCOSTR FROM SP_GETCOST(0, 0, 0, 0, 1, :I)"));
    auto keyOf = [](const QStringList& titles, int index) { return russianKey(titles.value(index)); };
    QByteArray previousDrug;
    int checked = 0;
    for (grid.First(); !grid.Eof(); grid.Next()) {
        // Sorted by drug title first, in dictionary order.
        const QByteArray drug =
            keyOf(catalogue.drugTitles,
                  grid.FieldByName(QStringLiteral("DRUGID")).AsInteger() - distributor::kFirstDrugId);
        ASSERT_LE(previousDrug, drug) << grid.FieldByName(QStringLiteral("TITLE")).AsString().toStdString();
        previousDrug = drug;
        // Every 7th row: the shown price is SP_GETCOST's whole-kopeck price.
        if (grid.RecNo() % 7 != 0) continue;
        const double shown = grid.FieldByName(QStringLiteral("IDRUGOCOSTR")).AsFloat();
        cost.SetParam(QStringLiteral("I"), grid.FieldByName(QStringLiteral("INVITEMID")).AsInteger());
        const double stored = cost.FetchAll().first().first().toDouble();
        ASSERT_NEAR(shown, stored, 0.0005)
            << grid.FieldByName(QStringLiteral("TITLE")).AsString().toStdString();
        ASSERT_NEAR(shown * 100, std::floor(shown * 100 + 0.5), 0.05) << "whole kopecks: " << shown;
        ++checked;
    }
    EXPECT_GT(checked, 3000);

    // The maker list: every maker of the price list once, and "all makers", in the same order.
    Query& makers = dm->qryMakerList;
    makers.Close();
    makers.Open();
    EXPECT_EQ(makers.RecordCount(), scalar("SELECT COUNT(DISTINCT MAKERID) FROM TBLINVITEMS").toInt() + 1);
    QByteArray previousMaker;
    for (makers.First(); !makers.Eof(); makers.Next()) {
        const QByteArray key = russianKey(makers.FieldByName(QStringLiteral("MAKERTITLE")).AsString());
        ASSERT_LE(previousMaker, key);
        previousMaker = key;
    }
}

TEST_F(RealSize, ReceivingTheSameListAgainChangesNothingAndRecountsTheIndexes)
{
    auto snapshot = [&] {
        return rows(
                   "SELECT INVITEMID, DRUGOCOSTR, REMSTOCK, REMEXTRA, OUTDATEMIN, OUTDATEMAX, MARGINPERCENT "
                   "FROM TBLINVITEMS ORDER BY INVITEMID") +
               rows("SELECT ORDERITEMID, DRUGOCOSTR FROM TBLORDERITEMS ORDER BY ORDERITEMID") +
               rows("SELECT ORDERID, SUMMAR FROM TBLORDERS ORDER BY ORDERID");
    };
    receive();  // the first receive re-prices the unsent lines written above
    // An index another program made under a delimited name: the recount must name it as the
    // catalogue spells it (unquoted, the statement fails after the price list is stored).
    exec("CREATE INDEX \"ix stock\" ON TBLINVITEMS (REMSTOCK)");
    const auto before = snapshot();
    ui.log.clear();
    receive();
    EXPECT_TRUE(snapshot() == before);
    EXPECT_FALSE(ui.log.join(QLatin1Char('\n')).contains(QStringLiteral("не обновлена")))
        << ui.log.join('\n').toStdString();
    // Counted on the list as it is: the same list again needs no recount. One that is asked
    // for names every index as the catalogue spells it.
    EXPECT_FALSE(dm->IndexStatisticsOutdated());
    EXPECT_NO_THROW(dm->RecomputeIndexStatistics());
    EXPECT_GT(
        scalar("SELECT RDB$STATISTICS FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IDX_TBLINVITEMS_POSITION'")
            .toDouble(),
        0.0)
        << "counted on the received list, not on the empty table of a new database";
}

// The statements a procedure or trigger of the creation script runs, each as a statement of its
// own: its variables, inputs and NEW/OLD columns become parameters, a SELECT loses its INTO. An
// INSERT of values has no plan and is left out, as are the conditions of IF.
QStringList statementsOf(const QString& object)
{
    QString body;
    const QRegularExpression header(QStringLiteral("^CREATE\\s+(PROCEDURE|TRIGGER)\\s+%1\\b").arg(object));
    for (const QString& s : ScriptRunner::Split(CreateDatabaseScript()))
        if (header.match(s).hasMatch()) body = s;
    body = body.mid(body.indexOf(QRegularExpression(QStringLiteral("\\n\\s*AS\\s*\\n"))));
    body.remove(
        QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
    body.replace(QRegularExpression(QStringLiteral("\\b(NEW|OLD)\\.(\\w+)")), QStringLiteral(":\\1_\\2"));
    QStringList out;
    const QRegularExpression start(QStringLiteral("\\G(SELECT|UPDATE|DELETE)\\b"));
    const QRegularExpression into(QStringLiteral("\\GINTO\\b"));
    int depth = 0;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        if (c == QLatin1Char('\'')) {
            i = body.indexOf(QLatin1Char('\''), i + 1);
            continue;
        }
        if (c == QLatin1Char('(')) ++depth;
        if (c == QLatin1Char(')')) --depth;
        const bool wordStart = i == 0 || !(body[i - 1].isLetterOrNumber() || body[i - 1] == QLatin1Char('_'));
        if (depth != 0 || !wordStart) continue;
        const auto m = start.match(body, i);
        if (!m.hasMatch()) continue;
        const bool select = m.captured(1) == QLatin1String("SELECT");
        int d = 0;
        qsizetype j = i;
        for (; j < body.size(); ++j) {
            const QChar e = body[j];
            if (e == QLatin1Char('\'')) {
                j = body.indexOf(QLatin1Char('\''), j + 1);
                continue;
            }
            if (e == QLatin1Char('(')) ++d;
            if (e == QLatin1Char(')')) --d;
            if (d == 0 && (e == QLatin1Char(';') || (select && into.match(body, j).hasMatch()))) break;
        }
        out << body.mid(i, j - i).simplified();
        i = j;
    }
    return out;
}

// Record writes of this connection on a table so far (a fresh snapshot of the monitoring
// tables: its own transaction).
struct TableWrites {
    qint64 inserts = 0, updates = 0;
};
TableWrites writesOn(fb::Database& database, const char* table)
{
    fb::Transaction tr(database);
    fb::Statement s(
        tr, QStringLiteral("SELECT R.MON$RECORD_INSERTS, R.MON$RECORD_UPDATES FROM MON$TABLE_STATS T "
                           "JOIN MON$RECORD_STATS R ON R.MON$STAT_ID = T.MON$RECORD_STAT_ID "
                           "JOIN MON$ATTACHMENTS A ON A.MON$STAT_ID = T.MON$STAT_ID "
                           "WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION AND T.MON$TABLE_NAME = :T"));
    s.SetParam(QStringLiteral("T"), QString::fromLatin1(table));
    const QList<QVariantList> rows = s.FetchAll();
    tr.Rollback();
    if (rows.isEmpty()) return {};
    return {rows.first().value(0).toLongLong(), rows.first().value(1).toLongLong()};
}

// The daily receive at the distributor's sizes: the list received, then the next day's list
// (1 % gone, 1 % new all through the alphabet, 10 % at another price).
class DailyReceive : public DatabaseFixture, public ::testing::WithParamInterface<int> {
protected:
    void receive(const distributor::Catalogue& c)
    {
        std::vector<std::pair<QString, QByteArray>> members;
        for (const distributor::ZipMember& m : distributor::data2Members(c, 23))
            members.push_back({m.name, m.data});
        QStringList summary;
        ImportPriceArchive(writeArchive(members), nullptr, false, ui, *db, summary);
    }
};

TEST_P(DailyReceive, WritesWhatChangedReadsNoSortedListAndKeepsTheGridOrder)
{
    const int positions = GetParam();
    distributor::CatalogueOptions options;
    options.positions = positions;
    options.drugs = positions * 2 / 5;
    options.forms = positions / 2;
    options.makers = positions / 15;
    const distributor::Catalogue first = distributor::buildCatalogue(options);
    const distributor::Catalogue next = distributor::dailyVariant(first);
    receive(first);
    const qint64 listed = scalar("SELECT COUNT(*) FROM TBLINVITEMS").toLongLong();

    // The receive's statements on the received list: no sort, and at most one table read
    // whole by any of them; what runs per position or per renamed title reads by index only.
    for (const char* object : {"SP_PRICECHANGES", "SP_PRICEIMPORT", "SP_PRICEORDERLINES", "SP_TITLEORDER",
                               "TBLDRUGS_TITLEORDER", "TBLOUTFORMS_TITLEORDER", "TBLMAKERS_TITLEORDER"}) {
        const QStringList statements = statementsOf(QString::fromLatin1(object));
        ASSERT_FALSE(statements.isEmpty()) << object;
        const bool perRow = QByteArray(object).endsWith("TITLEORDER");
        for (const QString& sql : statements) {
            fb::Statement st(dm->tranOrvikClient, sql);
            const QString plan = st.Plan();
            SCOPED_TRACE(std::string(object) + ": " + sql.toStdString() + "\n" + plan.toStdString());
            // (The ten receives kept are sorted among the eleven there can be; the positions
            // without a key, read through the key's index, are sorted to be keyed in order; the
            // first receive, into an empty price list, writes the list in the grid's order.)
            const bool firstReceive =
                sql.contains(QStringLiteral("LEFT JOIN TBLDRUGS D ON D.DRUGID = T.DRUGID"));
            // The merge finds the changed, the gone and the new rows first and writes them after,
            // the changed and gone ones in the table's order: the sort holds only these (the
            // tests for a difference, a gone or a new position are conditions of each part, taken
            // before the sort), and each part reads one table whole, the other through an index.
            const bool mergeStatement = sql.startsWith(QStringLiteral("SELECT 1, I.RDB$DB_KEY"));
            if (mergeStatement) {
                EXPECT_TRUE(sql.endsWith(QStringLiteral("ORDER BY 1, 2, 3")));
                EXPECT_TRUE(
                    plan.contains(QStringLiteral("PLAN SORT (JOIN (T NATURAL, I INDEX "
                                                 "(IDX_TBLINVITEMS_POSITION)), I NATURAL, T NATURAL)")));
            }
            if (!plan.contains(QStringLiteral("TBLPRICERECEIVES")) && !firstReceive && !mergeStatement &&
                !plan.contains(
                    QStringLiteral("SORT (JOIN (JOIN (JOIN (I INDEX (IDX_TBLINVITEMS_TITLESORTKEY)"))) {
                EXPECT_FALSE(plan.contains(QRegularExpression(QStringLiteral("\\bSORT\\b"))));
            }
            if (qEnvironmentVariableIsSet("ORVIK_SHOW_PLANS"))
                std::printf("%s\n  %s\n", sql.toUtf8().constData(), plan.toUtf8().constData());
            EXPECT_LE(plan.count(QStringLiteral("NATURAL")), perRow ? 0 : mergeStatement ? 3 : 1);
            if (firstReceive) {
                EXPECT_TRUE(plan.contains(QStringLiteral("PLAN SORT (JOIN (JOIN (JOIN (T NATURAL")));
            }
        }
    }

    // The next day's list writes the positions it changes, never the whole list.
    const TableWrites before = writesOn(dm->dbsOrvikClient, "TBLINVITEMS");
    receive(next);
    const TableWrites after = writesOn(dm->dbsOrvikClient, "TBLINVITEMS");
    const qint64 added = scalar("SELECT COUNT(*) FROM TBLINVITEMS").toLongLong() - listed;
    EXPECT_EQ(after.inserts - before.inserts, added);
    EXPECT_GE(added, positions / 100 * 9 / 10);
    EXPECT_LE(added, positions / 100);
    // Changed prices (10 %) and gone positions (1 %, their stock and their listing) at most,
    // and the keys of the new positions.
    EXPECT_LE(after.updates - before.updates, positions / 10 + 2 * (positions / 100) + added + 50);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TBLINVITEMS WHERE TITLESORTKEY IS NULL").toInt(), 0);

    // The grid shows the list in the order of its joined, sorted titles.
    Query& grid = dm->qryOImLst;
    grid.Close();
    grid.SetParam(QStringLiteral("OrderID"), 0);
    grid.SetParam(QStringLiteral("FullPrice"), 1);
    grid.Open();
    QList<int> shown;
    for (grid.First(); !grid.Eof(); grid.Next())
        shown << grid.FieldByName(QStringLiteral("INVITEMID")).AsInteger();
    grid.Close();
    QList<int> sorted;
    for (const QVariantList& r : rows(
             "SELECT I.INVITEMID FROM TBLINVITEMS I JOIN TBLDRUGS D ON D.DRUGID = I.DRUGID "
             "JOIN TBLOUTFORMS F ON F.OUTFORMID = I.OUTFORMID JOIN TBLMAKERS M ON M.MAKERID = I.MAKERID "
             "WHERE COALESCE(I.REMSTOCK, 0) + COALESCE(I.REMEXTRA, 0) > 0 "
             "ORDER BY D.DRUGTITLEKEY, D.DRUGID, F.OUTFORMTITLEKEY, F.OUTFORMID, M.MAKERTITLEKEY, M.MAKERID, "
             "I.INVITEMID"))
        sorted << r.value(0).toInt();
    EXPECT_GT(shown.size(), positions * 9 / 10);
    EXPECT_TRUE(shown == sorted);
}

INSTANTIATE_TEST_SUITE_P(RealSizes, DailyReceive, ::testing::Values(30000, 100000));

}  // namespace
}  // namespace reception_test
