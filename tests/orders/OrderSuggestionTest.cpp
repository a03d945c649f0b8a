// "Предложить заказ": the proposal from the orders sent lately, checked against tables written by
// hand on a small history, and against the generating formula on a real-size database (30,000
// positions, 300 sent orders over 12 weeks) with the plan of its one statement; the order made from
// it through the typing rules; `orvik order suggest`.
#include "OrdersFixture.h"

#include "common/Clock.h"
#include "database/Settings.h"
#include "database/fb/FbStatement.h"
#include "orders/OrderSuggestion.h"

#include <gtest/gtest.h>
#include <QProcess>

#include <map>

using namespace orderstest;

namespace {

// Positions beside the small catalogue (all Фармстандарт, "табл. №10"): ГЕПАРИН much used and
// little stock, ДИБАЗОЛ without stock, ЙОД gone from the distributor's list, КОРВАЛОЛ.
enum Extra : int { Geparin = 201, Dibazol = 202, Iod = 203, Korvalol = 204 };

// The history the hand tables are written for, its dates counted back from `today`:
//   sent 8 days ago:  АНАЛЬГИН 20, АСПИРИН 6, ВАЛИДОЛ 3, ГЕПАРИН 40, ДИБАЗОЛ 8, ЙОД 8, КОРВАЛОЛ 12
//   sent 21 days ago: АНАЛЬГИН 12 and its short-life lot 4, ВАЛИДОЛ 2, БРОМГЕКСИН 3, ГЕПАРИН 40,
//                     ДИБАЗОЛ 8, ЙОД 8, КОРВАЛОЛ 12
//   sent 56 days ago (the first day of eight weeks): АСПИРИН 2
//   sent 57 days ago (before them):                  АНАЛЬГИН 100, КОРВАЛОЛ 800
//   unsent, 95 days old: АНАЛЬГИН 3 and its other short-life lot 1, ВАЛИДОЛ 5
//   unsent and empty (full price list): the order a new one reuses.
struct History {
    int unsent = 0, empty = 0;
};

History addHistory(OrdersFixture& f, const QDate& today)
{
    for (const char* sql : {
             "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (201, 'ГЕПАРИН', 0)",
             "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (202, 'ДИБАЗОЛ', 0)",
             "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (203, 'ЙОД', 0)",
             "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (204, 'КОРВАЛОЛ', 0)",
             "INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, "
             "REMEXTRA, ISLIMITLIFE, PACK) VALUES (201, 201, 1, 1, 55.50, 10, 7, 0, 0, '1')",
             "INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, "
             "REMEXTRA, ISLIMITLIFE, PACK) VALUES (202, 202, 1, 1, 3.10, 10, 0, 0, 0, '1')",
             "INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, "
             "REMEXTRA, ISLIMITLIFE, PACK, INPRICELIST) VALUES (203, 203, 1, 1, 20.00, 10, 40, 0, 0, '1', 0)",
             "INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, "
             "REMEXTRA, ISLIMITLIFE, PACK) VALUES (204, 204, 1, 1, 30.00, 10, 50, 0, 0, '1')",
         })
        f.exec(QString::fromUtf8(sql));
    f.addOrder(1, 1,
               {{Analgin, 20, 10.0},
                {Aspirin, 6, 10.0},
                {Validol, 3, 10.0},
                {Geparin, 40, 10.0},
                {Dibazol, 8, 10.0},
                {Iod, 8, 10.0},
                {Korvalol, 12, 10.0}},
               QString(), today.addDays(-8));
    f.addOrder(1, 1,
               {{Analgin, 12, 10.0},
                {AnalginShort, 4, 10.0},
                {Validol, 2, 10.0},
                {Bromhexin, 3, 10.0},
                {Geparin, 40, 10.0},
                {Dibazol, 8, 10.0},
                {Iod, 8, 10.0},
                {Korvalol, 12, 10.0}},
               QString(), today.addDays(-21));
    f.addOrder(1, 1, {{Aspirin, 2, 10.0}}, QString(), today.addDays(-56));
    f.addOrder(1, 1, {{Analgin, 100, 10.0}, {Korvalol, 800, 10.0}}, QString(), today.addDays(-57));
    History h;
    h.unsent = f.addOrder(0, 0, {{Analgin, 3, 10.0}, {AnalginShort2, 1, 10.0}, {Validol, 5, 10.0}}, QString(),
                          today.addDays(-95));
    h.empty = f.addOrder(0, 1, {}, QString(), today.addDays(-1));
    return h;
}

// A line as the tables write it: position, weekly use, proposed, price, sum.
QString lineText(const SuggestedLine& l, int weeks)
{
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(l.invItemId)
        .arg(KopecksText(WeeklyUseHundredths(l.used, weeks)))
        .arg(l.proposed)
        .arg(KopecksText(l.priceKopecks))
        .arg(KopecksText(l.sumKopecks()));
}

QStringList linesText(const OrderSuggestion& s)
{
    QStringList t;
    for (const SuggestedLine& l : s.lines) t << lineText(l, s.params.weeks);
    return t;
}

class OrderSuggestionTest : public ::testing::Test {
protected:
    void SetUp() override { history = addHistory(f, Clock::today()); }
    OrdersFixture f;
    History history;
};

TEST_F(OrderSuggestionTest, ProposalEqualsTheHandTable)
{
    struct Case {
        const char* name;
        SuggestionParams params;
        int fullPrice;
        QStringList lines;
        qint64 total;
    };
    // ГЕПАРИН 80 packs in the weeks, cut to its stock of 7; АНАЛЬГИН's key 36 (its short-life lot
    // counts, the order before the weeks does not) less 4 on the unsent order (both rows); ВАЛИДОЛ's
    // unsent 5 cover it; ДИБАЗОЛ (no stock) and ЙОД (gone from the list) never come; БРОМГЕКСИН only
    // with the extra stock of the full price list; 0.375 a week reads 0.38.
    const Case cases[] = {
        {"eight weeks for one",
         {},
         1,
         {"201 10.00 7 55.50 388.50", "101 4.50 1 10.00 10.00", "204 3.00 3 30.00 90.00",
          "102 1.00 1 12.35 12.35", "103 0.38 1 50.00 50.00"},
         55085},
        {"eight weeks for two",
         {8, 2, std::nullopt},
         1,
         {"201 10.00 7 55.50 388.50", "101 4.50 5 10.00 50.00", "204 3.00 6 30.00 180.00",
          "102 1.00 2 12.35 24.70", "103 0.38 1 50.00 50.00"},
         69320},
        // The most used first: ГЕПАРИН does not fit, the next ones do, БРОМГЕКСИН no longer.
        {"a budget of 150 roubles",
         {8, 1, 15000},
         1,
         {"101 4.50 1 10.00 10.00", "204 3.00 3 30.00 90.00", "102 1.00 1 12.35 12.35"},
         11235},
        {"a budget nothing fits", {8, 1, 999}, 1, {}, 0},
        // Only the order of eight days ago is in two weeks; none in one.
        {"two weeks",
         {2, 1, std::nullopt},
         1,
         {"201 20.00 7 55.50 388.50", "101 10.00 6 10.00 60.00", "204 6.00 6 30.00 180.00",
          "102 3.00 3 12.35 37.05"},
         66555},
        {"one week", {1, 1, std::nullopt}, 1, {}, 0},
        {"the short price list",
         {},
         0,
         {"201 10.00 7 55.50 388.50", "101 4.50 1 10.00 10.00", "204 3.00 3 30.00 90.00",
          "102 1.00 1 12.35 12.35"},
         50085},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OrderSuggestion s = SuggestOrder(*f.dm, c.params, c.fullPrice, Clock::today());
        EXPECT_EQ(linesText(s), c.lines);
        EXPECT_EQ(s.totalKopecks, c.total);
    }
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_EQ(EmptySuggestionText(SuggestOrder(*f.dm, {1, 1, std::nullopt}, 1, Clock::today())),
              QStringLiteral(
                  "Нечего предложить: по заказам, отправленным за последние 1 нед., дозаказывать нечего"));
    EXPECT_EQ(EmptySuggestionText(SuggestOrder(*f.dm, {8, 1, 999}, 1, Clock::today())),
              QStringLiteral("Нечего предложить: ни одна позиция не помещается в бюджет 9,99 р."));
    QLocale::setDefault(QLocale::c());
    const OrderSuggestion s = SuggestOrder(*f.dm, {}, 1, Clock::today());
    ASSERT_FALSE(s.lines.isEmpty());
    EXPECT_EQ(s.lines[0].title, QStringLiteral("ГЕПАРИН табл. №10"));
    EXPECT_EQ(s.lines[0].maker, QStringLiteral("Фармстандарт"));
    EXPECT_EQ(s.lines[1].onOrders, 4);
    // The new order reuses the empty one, of the full price list.
    EXPECT_EQ(f.lifecycle->NewOrderFullPrice(), 1);
}

// The order is made through the typing rules: a stock that fell since the proposal is cut with the
// typing message, the price is SP_GETCOST's, the journal says "suggested"; the empty order is
// reused; a position the new order's grid does not show is named and left out.
TEST_F(OrderSuggestionTest, OrderIsMadeThroughTheTypingRules)
{
    const OrderSuggestion s = SuggestOrder(*f.dm, {}, f.lifecycle->NewOrderFullPrice(), Clock::today());
    f.exec(QStringLiteral("UPDATE TBLINVITEMS SET REMSTOCK = 5 WHERE INVITEMID = 201"));
    f.exec(QStringLiteral("UPDATE TBLSETTINGS SET CUSTOMERDISCOUNT = 10"));
    QList<SuggestedLine> lines = s.lines;
    SuggestedLine noStock;
    noStock.invItemId = Dibazol;
    noStock.title = QStringLiteral("ДИБАЗОЛ табл. №10");
    noStock.maker = QStringLiteral("Фармстандарт");
    noStock.proposed = 2;
    lines << noStock;
    f.lifecycle->Quiet = false;  // the window's: the price-list question is still not asked

    const int id = CreateSuggestedOrder(*f.dm, *f.lifecycle, *f.rules, f.ui, lines);
    EXPECT_EQ(id, history.empty);
    EXPECT_FALSE(f.lifecycle->Quiet);
    EXPECT_EQ(f.ui.boxTexts(),
              (QStringList{QStringLiteral("Нет такого количества препарата на складе!"),
                           QStringLiteral("Нет в прайс-листе заказа, не добавлены: ДИБАЗОЛ табл. №10 "
                                          "(Фармстандарт)")}));
    const QList<QVariantList> stored = f.committed(
        QStringLiteral("SELECT INVITEMID, DRUGCOUNT, CAST(DRUGOCOSTR AS NUMERIC(18, 2)) FROM TBLORDERITEMS "
                       "WHERE ORDERID = %1 ORDER BY INVITEMID")
            .arg(id));
    QStringList storedText;
    for (const QVariantList& r : stored)
        storedText
            << QStringLiteral("%1 %2 %3").arg(r[0].toInt()).arg(r[1].toInt()).arg(r[2].toDouble(), 0, 'f', 2);
    // Today's prices less the discount, as a typed quantity gets them.
    EXPECT_EQ(storedText,
              (QStringList{"101 1 9.00", "102 1 11.11", "103 1 45.00", "201 5 49.95", "204 3 27.00"}));
    EXPECT_EQ(f.committedValue(QStringLiteral("SELECT CAST(SUMMAR AS NUMERIC(18, 2)) FROM TBLORDERS WHERE "
                                              "ORDERID = %1")
                                   .arg(id))
                  .toString(),
              QStringLiteral("395.86"));
    EXPECT_EQ(f.committedValue(QStringLiteral("SELECT COUNT(*) FROM TBLORDERJOURNAL WHERE ORDERID = %1 AND "
                                              "CAUSE = 'suggested' AND OLDCOUNT IS NULL")
                                   .arg(id))
                  .toInt(),
              5);
    EXPECT_EQ(
        f.committedValue(QStringLiteral("SELECT COUNT(*) FROM TBLORDERJOURNAL WHERE ORDERID = %1").arg(id))
            .toInt(),
        5);
    EXPECT_EQ(f.dm->CurrentOrderID, id);
    EXPECT_EQ(f.ui.page(), OrderPage::OrdEdit);
    // The window's copy of the order shows the total.
    ASSERT_TRUE(f.dm->qryOrders.Locate(QStringLiteral("ORDERID"), id));
    EXPECT_NEAR(f.dm->qryOrders.FieldByName(QStringLiteral("SUMMAR")).AsFloat(), 395.86, 0.001);
    // The next quantity typed is an entry of its own.
    f.selectRow(Geparin);
    f.rules->SetRowQuantity(2);
    EXPECT_EQ(
        f.committedValue(QStringLiteral("SELECT COUNT(*) FROM TBLORDERJOURNAL WHERE ORDERID = %1").arg(id))
            .toInt(),
        6);
}

// One unit of work: a line the database refuses leaves none of the lines written before it.
TEST_F(OrderSuggestionTest, RefusedLineLeavesNoLine)
{
    f.exec(QStringLiteral("CREATE EXCEPTION E_REFUSED 'refused'"));
    f.exec(
        QStringLiteral("CREATE TRIGGER T_REFUSE FOR TBLORDERITEMS BEFORE INSERT AS BEGIN "
                       "IF (NEW.INVITEMID = 204) THEN EXCEPTION E_REFUSED; END"));
    // A new connection, as a workstation started after the change has.
    f.releaseDatabase();
    f.dm = std::make_unique<TdmlMain>();
    f.rules = std::make_unique<OrderItemRules>(*f.dm, f.ui);
    f.lifecycle = std::make_unique<OrderLifecycle>(*f.dm, *f.rules, f.ui);
    const OrderSuggestion s = SuggestOrder(*f.dm, {}, 1, Clock::today());
    ASSERT_EQ(s.lines.size(), 5);
    EXPECT_THROW(CreateSuggestedOrder(*f.dm, *f.lifecycle, *f.rules, f.ui, s.lines), std::exception);
    EXPECT_EQ(f.committedValue(
                   QStringLiteral("SELECT COUNT(*) FROM TBLORDERITEMS WHERE ORDERID = %1").arg(history.empty))
                  .toInt(),
              0);
    EXPECT_EQ(
        f.committedValue(
             QStringLiteral("SELECT COUNT(*) FROM TBLORDERJOURNAL WHERE ORDERID = %1").arg(history.empty))
            .toInt(),
        0);
    // The grid reads the database again: no quantity is left on its rows.
    ASSERT_TRUE(f.dm->qryOImLst.Active());
    f.selectRow(Geparin);
    EXPECT_TRUE(f.dm->qryOImLst.FieldByName(QStringLiteral("DRUGCOUNT")).IsNull());
    EXPECT_THROW(CreateSuggestedOrder(*f.dm, *f.lifecycle, *f.rules, f.ui, {}), std::exception);
}

struct CliRun {
    int code = -1;
    QString out, err;
};

CliRun orvik(OrdersFixture& f, const QStringList& args)
{
    f.releaseDatabase();
    QProcess p;
    p.start(testsupport::binDir() + QStringLiteral("/orvik"),
            QStringList{QStringLiteral("--home"), f.home.path()} + args);
    CliRun r;
    if (!p.waitForFinished(120000)) return r;
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The command line runs with the machine's date: its history is dated back from that.
TEST(OrderSuggestionCliTest, PrintsTheProposalAndMakesTheOrder)
{
    OrdersFixture f;
    f.clock.reset();
    const History h = addHistory(f, QDate::currentDate());
    const QString suggest = QStringLiteral("suggest");
    const QString header =
        QStringLiteral("invitemid\ttitle\tmaker\tweekly_use\ton_order\tstock\tproposed\tprice\tsum");
    CliRun r = orvik(f, {QStringLiteral("order"), suggest, QStringLiteral("--cover"), QStringLiteral("2"),
                         QStringLiteral("--budget"), QStringLiteral("305,5")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(
        r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
        (QStringList{
            header, QStringLiteral("101\tАНАЛЬГИН табл. №10\tФармстандарт\t4.50\t4\t100\t5\t10.00\t50.00"),
            QStringLiteral("204\tКОРВАЛОЛ табл. №10\tФармстандарт\t3.00\t0\t50\t6\t30.00\t180.00"),
            QStringLiteral("102\tАСПИРИН табл. №10\tБайер\t1.00\t0\t5\t2\t12.35\t24.70"),
            QStringLiteral("103\tБРОМГЕКСИН сироп 100мл\tФармстандарт\t0.38\t0\t20\t1\t50.00\t50.00")}));

    r = orvik(f, {QStringLiteral("order"), suggest, QStringLiteral("--weeks"), QStringLiteral("2"),
                  QStringLiteral("--create")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed().toInt(), h.empty);
    r = orvik(f, {QStringLiteral("order"), QStringLiteral("history"), QString::number(h.empty)});
    QStringList history = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(history.size(), 5) << r.out.toStdString();
    for (const QString& line : history.mid(1))
        EXPECT_EQ(line.section(QLatin1Char('\t'), 2, 2), QStringLiteral("suggested"));
    EXPECT_EQ(history[1].section(QLatin1Char('\t'), 3),
              QStringLiteral("201\tГЕПАРИН табл. №10\tФармстандарт\t\t7\t\t55.50"));

    // The new order's lines are on an unsent order now: only ГЕПАРИН, cut to its stock, still lacks.
    r = orvik(f, {QStringLiteral("order"), suggest, QStringLiteral("--weeks"), QStringLiteral("2")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(
        r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
        (QStringList{header,
                     QStringLiteral("201\tГЕПАРИН табл. №10\tФармстандарт\t20.00\t7\t7\t7\t55.50\t388.50")}));
    struct Empty {
        QStringList args;
        QString err;
    };
    const Empty empty[] = {
        {{QStringLiteral("--weeks"), QStringLiteral("1")},
         QStringLiteral(
             "Нечего предложить: по заказам, отправленным за последние 1 нед., дозаказывать нечего")},
        {{QStringLiteral("--budget"), QStringLiteral("1")},
         QStringLiteral("Нечего предложить: ни одна позиция не помещается в бюджет 1,00 р.")},
    };
    for (const Empty& e : empty) {
        r = orvik(f, QStringList{QStringLiteral("order"), suggest, QStringLiteral("--create")} + e.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err.trimmed(), e.err);
        EXPECT_TRUE(r.out.isEmpty());
    }
    r = orvik(f, {QStringLiteral("orders")});
    EXPECT_EQ(r.out.count(QLatin1Char('\n')), 6) << r.out.toStdString();  // no order was made

    const QStringList bad[] = {
        {QStringLiteral("--weeks"), QStringLiteral("0")}, {QStringLiteral("--weeks"), QStringLiteral("105")},
        {QStringLiteral("--cover"), QStringLiteral("x")}, {QStringLiteral("--budget"), QStringLiteral("-5")},
        {QStringLiteral("--budget"), QStringLiteral("")}, {QStringLiteral("--weeks")},
        {QStringLiteral("--days"), QStringLiteral("3")},
    };
    for (const QStringList& args : bad) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        r = orvik(f, QStringList{QStringLiteral("order"), suggest} + args);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(
            r.err.contains(QStringLiteral("order suggest [--weeks W] [--cover C] [--budget B] [--create]")));
    }
}

// ---- a real-size database

// Built once for the cases of this file, dated back from the machine's today (the command line
// has no other clock). The generated positions: price 100 + i mod 50, stock 1 + i mod 90; each
// sent order holds 30 of them, 1 + (j + k) mod 4 packs each. One unsent order holds the first ten
// lines of the last sent order again, two packs each.
struct RealSizeDatabase {
    RealSizeDatabase()
    {
        f.clock->set(QDateTime(today, QTime(12, 0)));
        addBulkHistory(f, today);
        QList<std::tuple<int, int, double>> lines;
        for (int k = 0; k < 10; ++k) lines.append({bulkItem(kBulkOrders, k), 2, 100.0});
        unsent = f.addOrder(0, 1, lines, QString(), today);
    }

    const QDate today = QDate::currentDate();
    OrdersFixture f;
    int unsent = 0;
};

class RealSizeSuggestionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { db_ = new RealSizeDatabase; }
    static void TearDownTestSuite()
    {
        delete db_;
        db_ = nullptr;
    }
    void SetUp() override
    {
        if (!f.dm) {
            f.dm = std::make_unique<TdmlMain>();
            f.rules = std::make_unique<OrderItemRules>(*f.dm, f.ui);
            f.lifecycle = std::make_unique<OrderLifecycle>(*f.dm, *f.rules, f.ui);
        }
    }

    static RealSizeDatabase* db_;
    OrdersFixture& f = db_->f;
};

RealSizeDatabase* RealSizeSuggestionTest::db_ = nullptr;

TEST_F(RealSizeSuggestionTest, ProposalFollowsTheGeneratedOrdersThroughTheIndexes)
{
    for (int weeks : {8, 3}) {
        SCOPED_TRACE(weeks);
        // What the generating formula says.
        std::map<int, qint64> used, onOrder;
        for (int j = 1; j <= kBulkOrders; ++j)
            if (bulkDaysAgo(j) <= 7 * weeks)
                for (int k = 0; k < 30; ++k) used[bulkItem(j, k)] += 1 + (j + k) % 4;
        for (int k = 0; k < 10; ++k) onOrder[bulkItem(kBulkOrders, k)] += 2;
        std::map<int, QString> expected;
        for (const auto& [item, packs] : used) {
            const int i = item - kBulkFirst;
            const qint64 need = (packs - onOrder[item] * weeks + weeks - 1) / weeks;
            const qint64 proposed = std::min<qint64>(need, 1 + i % 90);
            if (proposed <= 0) continue;
            const qint64 price = (100 + i % 50) * 100;
            expected[item] = QStringLiteral("%1 %2 %3 %4 %5")
                                 .arg(item)
                                 .arg(KopecksText(WeeklyUseHundredths(packs, weeks)))
                                 .arg(proposed)
                                 .arg(KopecksText(price))
                                 .arg(KopecksText(proposed * price));
        }
        ASSERT_GT(expected.size(), 2000u);

        const OrderSuggestion s = SuggestOrder(*f.dm, {weeks, 1, std::nullopt}, 1, Clock::today());
        std::map<int, QString> got;
        qint64 total = 0;
        for (int n = 0; n < s.lines.size(); ++n) {
            const SuggestedLine& l = s.lines[n];
            got[l.invItemId] = lineText(l, weeks);
            total += l.sumKopecks();
            if (n > 0) {
                ASSERT_LE(l.used, s.lines[n - 1].used) << "the most used first";
            }
        }
        EXPECT_EQ(got.size(), size_t(s.lines.size())) << "one line per position";
        EXPECT_EQ(got, expected);
        EXPECT_EQ(s.totalKopecks, total);
    }

    // One statement: the orders whole (a few hundred rows), their lines through the order's index,
    // each line's position through its key, the price row of each proposed position through the
    // position index; no pass over the price list.
    const QString plan = f.dm->qrySuggestOrder.Plan();
    for (const char* index : {"IDX_TBLORDERITEMS_ORDER", "PK_TBLINVITEMS", "IDX_TBLINVITEMS_POSITION"})
        EXPECT_TRUE(plan.contains(QLatin1String(index))) << index << ": " << plan.toStdString();
    for (const char* natural : {"U OI NATURAL", "U I NATURAL", "P NATURAL"})
        EXPECT_FALSE(plan.contains(QLatin1String(natural))) << natural << ": " << plan.toStdString();
}

TEST_F(RealSizeSuggestionTest, BudgetKeepsTheMostUsedLinesThatFit)
{
    const OrderSuggestion all = SuggestOrder(*f.dm, {}, 1, Clock::today());
    // A budget that a dearer line a little way down no longer fits, while a cheaper, less used one
    // after it still does.
    qsizetype dear = 3;
    while (dear < all.lines.size() && all.lines.last().sumKopecks() >= all.lines[dear].sumKopecks()) ++dear;
    ASSERT_LT(dear, all.lines.size());
    qint64 budget = all.lines[dear].sumKopecks() - 1;
    for (qsizetype n = 0; n < dear; ++n) budget += all.lines[n].sumKopecks();
    const OrderSuggestion capped = SuggestOrder(*f.dm, {8, 1, budget}, 1, Clock::today());
    ASSERT_FALSE(capped.lines.isEmpty());
    EXPECT_LE(capped.totalKopecks, budget);
    // Walking the whole proposal, the most used first: each line is kept exactly when it fits what
    // the lines kept before it left.
    qint64 spent = 0;
    QList<int> kept;
    for (const SuggestedLine& l : all.lines)
        if (spent + l.sumKopecks() <= budget) {
            spent += l.sumKopecks();
            kept << l.invItemId;
        }
    QList<int> got;
    for (const SuggestedLine& l : capped.lines) got << l.invItemId;
    EXPECT_EQ(got, kept);
    EXPECT_EQ(capped.totalKopecks, spent);
    EXPECT_FALSE(got.contains(all.lines[dear].invItemId));
    EXPECT_GT(got.size(), dear) << "a less used line after it is taken";
}

TEST_F(RealSizeSuggestionTest, CommandLinePrintsAndMakesTheSameProposal)
{
    const OrderSuggestion s = SuggestOrder(*f.dm, {8, 1, 200000}, 1, Clock::today());
    ASSERT_GT(s.lines.size(), 10);
    QStringList expected;
    for (const SuggestedLine& l : s.lines)
        expected << QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8\t%9")
                        .arg(l.invItemId)
                        .arg(l.title, l.maker, KopecksText(WeeklyUseHundredths(l.used, 8)))
                        .arg(l.onOrders)
                        .arg(l.stock)
                        .arg(l.proposed)
                        .arg(KopecksText(l.priceKopecks), KopecksText(l.sumKopecks()));
    CliRun r = orvik(f, {QStringLiteral("order"), QStringLiteral("suggest"), QStringLiteral("--budget"),
                         QStringLiteral("2000")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QStringList printed = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(printed.isEmpty());
    printed.removeFirst();
    EXPECT_EQ(printed, expected);

    r = orvik(f, {QStringLiteral("order"), QStringLiteral("suggest"), QStringLiteral("--budget"),
                  QStringLiteral("2000"), QStringLiteral("--create")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const int id = r.out.trimmed().toInt();
    EXPECT_GT(id, db_->unsent);
    SetUp();
    const QList<QVariantList> stored = f.committed(
        QStringLiteral(
            "SELECT COUNT(*), CAST(SUM(DRUGCOUNT * DRUGOCOSTR) AS NUMERIC(18, 2)), "
            "(SELECT COUNT(*) FROM TBLORDERJOURNAL J WHERE J.ORDERID = %1 AND J.CAUSE = 'suggested') "
            "FROM TBLORDERITEMS WHERE ORDERID = %1")
            .arg(id));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0][0].toInt(), s.lines.size());
    EXPECT_EQ(QString::number(stored[0][1].toDouble(), 'f', 2), KopecksText(s.totalKopecks));
    EXPECT_EQ(stored[0][2].toInt(), s.lines.size());
    // The other cases read the database as it was.
    f.exec(QStringLiteral("EXECUTE PROCEDURE SP_DELETEORDER(%1)").arg(id));
}

}  // namespace
