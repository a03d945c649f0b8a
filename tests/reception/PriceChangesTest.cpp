// What a receive changed in the price list: two generated lists that differ in known ways give
// exactly those changes, in the database and in the summary; the same list again is a receive
// without changes; a failed import leaves nothing; only the last ten receives are kept.

#include "ReceptionFixture.h"

#include "common/OrvikError.h"
#include "database/DatabaseFile.h"
#include "database/fb/FbStatement.h"
#include "reception/ArchiveImport.h"
#include "reception/PriceChanges.h"

#include "CatalogueGenerator.h"

#include <QLocale>
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

namespace reception_test {
namespace {

using distributor::Catalogue;
using distributor::PriceRecord;

// One recorded change as the test compares it: kind, position, prices in kopecks, stocks.
using Row = std::tuple<int, int, int, int, int, QString, qint64, qint64, qint64, qint64>;

qint64 kopecks(const QVariant& price)
{
    return price.isNull() ? -1 : qint64(std::llround(price.toDouble() * 100));
}

qint64 stock(const QVariant& value)
{
    return value.isNull() ? -1 : value.toLongLong();
}

double round2(double v)
{
    return std::round(v * 100) / 100;
}

class PriceChangesTest : public DatabaseFixture {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        DatabaseFixture::SetUp();
        distributor::CatalogueOptions options;
        options.positions = 800;
        options.seed = 5;
        first = distributor::buildCatalogue(options);
    }

    // Receives `list` as the program does (layout 21: stock and prices as the records give them).
    QStringList receive(const Catalogue& list)
    {
        std::vector<std::pair<QString, QByteArray>> members;
        for (const distributor::ZipMember& m : distributor::data2Members(list, 21))
            members.push_back({m.name, m.data});
        const QString archive = writeArchive(members);
        QStringList summary;
        ImportPriceArchive(archive, nullptr, false, ui, *db, summary);
        return summary;
    }

    // Metadata is changed on a connection of its own while the program's is closed.
    void ddl(std::initializer_list<const char*> statements)
    {
        closeDatabase();
        {
            fb::Database database(DatabaseConnectParams());
            fb::Transaction transaction(database);
            for (const char* sql : statements) {
                fb::Statement st(transaction, QString::fromUtf8(sql), fb::Statement::RawText);
                st.Execute();
                transaction.CommitRetaining();
            }
            transaction.Commit();
        }
        reopen();
    }

    // The orvik program on this program folder: exit code, stdout, stderr.
    std::tuple<int, QString, QString> runOrvik(const QStringList& args)
    {
        QProcess process;
        process.start(testsupport::binDir() + QStringLiteral("/orvik"),
                      QStringList{"--home", home.path()} + args);
        process.waitForFinished(120000);
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    int count(const char* table)
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
    }

    std::set<Row> recorded(int receiveId)
    {
        std::set<Row> out;
        for (const QVariantList& r :
             rows(QStringLiteral(
                      "SELECT CHANGEKIND, DRUGID, OUTFORMID, MAKERID, ISLIMITLIFE, OUTDATEMIN, "
                      "OLDPRICE, NEWPRICE, OLDSTOCK, NEWSTOCK FROM TBLPRICECHANGES WHERE RECEIVEID = %1")
                      .arg(receiveId)))
            out.insert({r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt(), r[4].toInt(),
                        r[5].toDate().toString(Qt::ISODate), kopecks(r[6]), kopecks(r[7]), stock(r[8]),
                        stock(r[9])});
        return out;
    }

    static Row expected(int kind, const PriceRecord& r, const PriceRecord* before, const PriceRecord* after)
    {
        const QString date = r.IsLimitLife == 1
                                 ? QDate(1899, 12, 30).addDays(qint64(r.OutDateMin)).toString(Qt::ISODate)
                                 : QString();
        return {kind,
                r.DrugID,
                r.OutFormID,
                r.MakerID,
                r.IsLimitLife,
                date,
                before ? qint64(std::llround(before->DrugOCostR * 100)) : -1,
                after ? qint64(std::llround(after->DrugOCostR * 100)) : -1,
                before ? before->RemStock + before->RemExtra : -1,
                after ? after->RemStock + after->RemExtra : -1};
    }

    Catalogue first;
};

// Indexes of ordinary positions (not short-life lots: those repeat a drug, form and maker).
std::vector<size_t> ordinary(const Catalogue& c)
{
    std::vector<size_t> out;
    for (size_t i = 0; i < c.records.size(); ++i)
        if (c.records[i].IsLimitLife == 0) out.push_back(i);
    return out;
}

TEST_F(PriceChangesTest, TwoListsDifferingInKnownWaysGiveExactlyThoseChanges)
{
    const std::vector<size_t> plain = ordinary(first);
    ASSERT_GT(plain.size(), 200u);
    auto pick = [&](int n) -> PriceRecord& { return first.records[plain[size_t(n) * 9]]; };
    // The first list: the positions that will come back are out of stock, those that will run
    // out are in stock.
    for (int n : {10, 11, 12}) pick(n).RemStock = pick(n).RemExtra = 0;
    for (int n : {13, 14}) {
        pick(n).RemStock = 40;
        pick(n).RemExtra = 2;
    }
    // A short-life lot whose drug, form, maker and date are its own.
    size_t lot = 0;
    for (size_t i = 0; i < first.records.size() && !lot; ++i) {
        const PriceRecord& r = first.records[i];
        if (r.IsLimitLife != 1) continue;
        const auto same =
            std::count_if(first.records.begin(), first.records.end(), [&](const PriceRecord& o) {
                return o.IsLimitLife == 1 && o.DrugID == r.DrugID && o.OutFormID == r.OutFormID &&
                       o.MakerID == r.MakerID;
            });
        if (same == 1) lot = i;
    }
    ASSERT_NE(lot, 0u);

    Catalogue second = first;
    std::set<Row> want;
    auto at = [&](int n) -> PriceRecord& { return second.records[plain[size_t(n) * 9]]; };
    auto change = [&](int n, auto edit, std::initializer_list<int> kinds) {
        const PriceRecord before = at(n);
        edit(at(n));
        for (int kind : kinds) want.insert(expected(kind, before, &before, &at(n)));
    };
    for (int n : {0, 1, 2, 3, 4})
        change(n, [](PriceRecord& r) { r.DrugOCostR = round2(r.DrugOCostR * 1.2); }, {3});
    for (int n : {5, 6, 7}) change(n, [](PriceRecord& r) { r.DrugOCostR = round2(r.DrugOCostR * 0.7); }, {4});
    for (int n : {10, 11}) change(n, [](PriceRecord& r) { r.RemStock = 25; }, {5});
    change(12,
           [](PriceRecord& r) {
               r.RemStock = 10;
               r.DrugOCostR = round2(r.DrugOCostR * 1.1);
           },
           {3, 5});
    for (int n : {13, 14}) change(n, [](PriceRecord& r) { r.RemStock = r.RemExtra = 0; }, {6});
    // The short-life lot comes with another date: a new lot, and the old one gone.
    want.insert(expected(2, first.records[lot], &first.records[lot], nullptr));
    second.records[lot].OutDateMin += 7;
    want.insert(expected(1, second.records[lot], nullptr, &second.records[lot]));
    // Less than a kopeck is no change; a position listed twice counts with its last listing.
    at(15).DrugOCostR += 0.003;
    PriceRecord dearerFirst = at(16);
    dearerFirst.DrugOCostR += 5;
    second.records.insert(second.records.begin() + std::ptrdiff_t(plain[16 * 9]), dearerFirst);
    // Three positions new to the list: a maker that did not offer the drug in that form.
    std::set<std::tuple<int, int, int>> keys;
    for (const PriceRecord& r : first.records) keys.insert({r.DrugID, r.OutFormID, r.MakerID});
    for (int n : {20, 21, 22}) {
        PriceRecord fresh = first.records[plain[size_t(n) * 9]];
        while (keys.count({fresh.DrugID, fresh.OutFormID, fresh.MakerID}))
            fresh.MakerID = 1 + fresh.MakerID % int(first.makerTitles.size());
        keys.insert({fresh.DrugID, fresh.OutFormID, fresh.MakerID});
        second.records.push_back(fresh);
        want.insert(expected(1, fresh, nullptr, &fresh));
    }
    // Four positions gone.
    for (int n : {30, 31, 32, 33}) {
        const PriceRecord gone = first.records[plain[size_t(n) * 9]];
        want.insert(expected(2, gone, &gone, nullptr));
        second.records.erase(std::find_if(second.records.begin(), second.records.end(),
                                          [&](const PriceRecord& r) { return r.GoodsID == gone.GoodsID; }));
    }

    EXPECT_FALSE(receive(first).join('\n').contains(QStringLiteral("Изменения")))
        << "the first list has nothing to be compared with";
    EXPECT_EQ(count("TBLPRICERECEIVES"), 0);

    const QStringList summary = receive(second);
    EXPECT_EQ(summary, QStringList({QStringLiteral("Обновлены справочники и прайс-лист"),
                                    QStringLiteral("Изменения прайс-листа: новых 4, выбыло 5, подорожало 6, "
                                                   "подешевело 3")}));
    const QList<PriceReceive> receives = PriceReceives(*dm);
    ASSERT_EQ(receives.size(), 1);
    const PriceReceive& r = receives.first();
    EXPECT_EQ(std::tuple(r.newCount, r.goneCount, r.upCount, r.downCount, r.backCount, r.outCount),
              std::tuple(4, 5, 6, 3, 3, 2));
    const std::set<Row> got = recorded(r.id);
    for (const Row& w : want)
        EXPECT_TRUE(got.count(w)) << "missing kind " << std::get<0>(w) << " drug " << std::get<1>(w);
    for (const Row& g : got)
        EXPECT_TRUE(want.count(g)) << "unexpected kind " << std::get<0>(g) << " drug " << std::get<1>(g);

    // Every change names its price row (the new positions the rows the merge made), and the
    // largest change of price comes first.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TBLPRICECHANGES C WHERE NOT EXISTS (SELECT 1 FROM TBLINVITEMS I "
                     "WHERE I.INVITEMID = C.INVITEMID AND I.DRUGID = C.DRUGID AND I.MAKERID = C.MAKERID)")
                  .toInt(),
              0);
    const QList<PriceChange> changes = ReadPriceChanges(*dm, r.id);
    ASSERT_EQ(changes.size(), int(want.size()));
    for (int i = 1; i < changes.size(); ++i) {
        if (changes[i].percent.isNull()) continue;
        EXPECT_GE(std::abs(changes[i - 1].percent.toDouble()), std::abs(changes[i].percent.toDouble()));
    }
    EXPECT_EQ(changes.first().kind, PriceChangeKind::Down);
    EXPECT_NEAR(changes.first().percent.toDouble(), -30.0, 1.0);
    EXPECT_FALSE(changes.first().title.isEmpty());
    EXPECT_FALSE(changes.first().maker.isEmpty());
    const QList<PriceChange> back = ReadPriceChanges(*dm, r.id, PriceChangeKind::Back);
    EXPECT_EQ(back.size(), 3);
    for (const PriceChange& c : back) EXPECT_EQ(c.kind, PriceChangeKind::Back);

    // The command line prints the same rows, in the same order.
    closeDatabase();
    const auto [code, out, err] = runOrvik({QStringLiteral("price-changes")});
    ASSERT_EQ(code, 0) << qPrintable(err);
    QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), int(want.size()) + 1);
    EXPECT_EQ(lines.takeFirst(), QStringLiteral("receive\tkind\tinvitemid\ttitle\tmaker\texpiry\told_price\t"
                                                "new_price\tpercent\told_stock\tnew_stock"));
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(QLatin1Char('\t'));
        ASSERT_EQ(f.size(), 11) << qPrintable(lines[i]);
        EXPECT_EQ(f[0], QString::number(r.id));
        EXPECT_EQ(f[1], PriceChangeKindWord(changes[i].kind));
        EXPECT_EQ(f[2].toInt(), changes[i].invItemId);
        EXPECT_EQ(f[3], changes[i].title);
    }
    const auto down = runOrvik({QStringLiteral("price-changes"), QStringLiteral("--receive"),
                                QString::number(r.id), QStringLiteral("--kind"), QStringLiteral("down")});
    EXPECT_EQ(std::get<1>(down).count(QStringLiteral("\tdown\t")), 3);
    EXPECT_EQ(std::get<1>(down).count(QLatin1Char('\n')), 4);
    const auto top = lines.first().split(QLatin1Char('\t'));
    EXPECT_EQ(top[6], QString::number(changes.first().oldPrice.toDouble(), 'f', 2));
    EXPECT_EQ(top[8], QString::number(changes.first().percent.toDouble(), 'f', 2));
}

TEST_F(PriceChangesTest, CommandLineRefusesAnUnknownReceiveOrKind)
{
    closeDatabase();
    const auto none = runOrvik({QStringLiteral("price-changes")});
    EXPECT_EQ(std::get<0>(none), 0) << "no receive kept yet: the header alone";
    EXPECT_EQ(std::get<1>(none).count(QLatin1Char('\n')), 1);
    const auto unknown =
        runOrvik({QStringLiteral("price-changes"), QStringLiteral("--receive"), QStringLiteral("7")});
    EXPECT_EQ(std::get<0>(unknown), 1);
    EXPECT_TRUE(std::get<2>(unknown).contains(QStringLiteral("приема 7")))
        << qPrintable(std::get<2>(unknown));
    const auto badKind =
        runOrvik({QStringLiteral("price-changes"), QStringLiteral("--kind"), QStringLiteral("dearer")});
    EXPECT_EQ(std::get<0>(badKind), 2);
    EXPECT_TRUE(std::get<2>(badKind).startsWith(QStringLiteral("usage: orvik")));
}

TEST_F(PriceChangesTest, TheSameListAgainIsAReceiveWithoutChanges)
{
    receive(first);
    const QStringList summary = receive(first);
    EXPECT_EQ(summary, QStringList{QStringLiteral("Обновлены справочники и прайс-лист")});
    const QList<PriceReceive> receives = PriceReceives(*dm);
    ASSERT_EQ(receives.size(), 1);
    EXPECT_FALSE(receives.first().Changed());
    EXPECT_EQ(count("TBLPRICECHANGES"), 0);
}

TEST_F(PriceChangesTest, AFailedImportRecordsNothing)
{
    receive(first);
    Catalogue second = first;
    second.records.erase(second.records.begin() + 3);
    second.records.front().DrugOCostR += 10;
    PriceRecord fresh = second.records.back();
    fresh.MakerID = int(first.makerTitles.size()) + 1;  // a new position: the merge inserts it
    second.records.push_back(fresh);

    // The merge fails after the changes were recorded.
    ddl({"CREATE EXCEPTION E_NO_INSERT 'no insert'",
         "CREATE TRIGGER TBLINVITEMS_NO_INSERT FOR TBLINVITEMS ACTIVE BEFORE INSERT POSITION 5 AS BEGIN "
         "EXCEPTION E_NO_INSERT; END"});
    EXPECT_THROW(receive(second), OrvikError);
    EXPECT_EQ(count("TBLPRICERECEIVES"), 0);
    EXPECT_EQ(count("TBLPRICECHANGES"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TBLINVITEMS WHERE INPRICELIST IS DISTINCT FROM 1").toInt(), 0);

    ddl({"DROP TRIGGER TBLINVITEMS_NO_INSERT"});
    EXPECT_TRUE(receive(second).join('\n').contains(
        QStringLiteral("Изменения прайс-листа: новых 1, выбыло 1, подорожало 1, подешевело 0")));
    EXPECT_EQ(count("TBLPRICERECEIVES"), 1);
}

TEST_F(PriceChangesTest, RowsFromBeforeTheFlagCountAsListedWhileTheyHaveStock)
{
    // A database upgraded from an older program: its rows know nothing of the flag. Of two
    // positions the next list leaves out, the one in stock has gone; the one without stock is
    // taken for one that had left long before. The positions named again are not new, those
    // without stock included.
    const std::vector<size_t> plain = ordinary(first);
    PriceRecord& inStock = first.records[plain[3]];
    PriceRecord& without = first.records[plain[4]];
    inStock.RemStock = 9;
    without.RemStock = without.RemExtra = 0;
    receive(first);
    exec("UPDATE TBLINVITEMS SET INPRICELIST = NULL");
    Catalogue second = first;
    for (const PriceRecord* gone : {&inStock, &without})
        second.records.erase(std::find_if(second.records.begin(), second.records.end(),
                                          [&](const PriceRecord& r) { return r.GoodsID == gone->GoodsID; }));
    receive(second);
    const QList<PriceReceive> receives = PriceReceives(*dm);
    ASSERT_EQ(receives.size(), 1);
    EXPECT_EQ(receives.first().goneCount, 1);
    EXPECT_EQ(receives.first().newCount, 0);
    EXPECT_EQ(count("TBLPRICECHANGES"), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT DRUGID FROM TBLPRICECHANGES")).toInt(), inStock.DrugID);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TBLINVITEMS WHERE INPRICELIST IS NULL").toInt(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TBLINVITEMS WHERE INPRICELIST = 0").toInt(), 2);
}

TEST_F(PriceChangesTest, OnlyTheLastTenReceivesAreKept)
{
    distributor::CatalogueOptions options;
    options.positions = 40;
    Catalogue small = distributor::buildCatalogue(options);
    receive(small);
    for (int i = 1; i <= 12; ++i) {
        small.records.front().DrugOCostR = 100 + i;  // dearer at every receive
        receive(small);
    }
    EXPECT_EQ(rows("SELECT RECEIVEID FROM TBLPRICERECEIVES ORDER BY RECEIVEID"),
              rows("SELECT DISTINCT RECEIVEID FROM TBLPRICECHANGES ORDER BY RECEIVEID"));
    const QList<PriceReceive> receives = PriceReceives(*dm);
    ASSERT_EQ(receives.size(), 10);
    EXPECT_EQ(receives.first().id, 12);
    EXPECT_EQ(receives.last().id, 3);
    EXPECT_EQ(count("TBLPRICECHANGES"), 10);
}

}  // namespace
}  // namespace reception_test
