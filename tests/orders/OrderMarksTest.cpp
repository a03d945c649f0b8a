// The order page's aids on a real-size database (30,000 positions, 300 sent orders over 12 weeks):
// the positions already on another order and the orders named for them, the last price paid and
// its change, as the window and `orvik order marks` read them.
#include "OrdersFixture.h"

#include "common/Clock.h"
#include "database/fb/FbStatement.h"
#include "orders/OrderMarks.h"

#include <gtest/gtest.h>
#include <QProcess>

#include <map>

using namespace orderstest;

namespace {

// The database is built once for the cases of this file (they only read it).
struct MarksDatabase {
    MarksDatabase()
    {
        // Bulk orders get the ids 1 ... 300 in date order; the generator continues above them.
        addBulkHistory(f, QDate(2010, 12, 5));
        // The hand-made orders on the small catalogue.
        unsent = f.addOrder(0, 1, {{Analgin, 5, 10.0}, {Aspirin, 2, 12.35}}, QString(), QDate(2010, 11, 1));
        recent = f.addOrder(1, 1, {{Analgin, 3, 9.5}, {Validol, 1, 12.0}}, QString(), QDate(2010, 12, 3));
        older = f.addOrder(1, 1, {{Aspirin, 4, 11.0}, {Validol, 2, 13.0}}, QString(), QDate(2010, 11, 20));
        open = f.addOrder(0, 1, {{Analgin, 1, 10.0}}, QString(), QDate(2010, 12, 5));
        f.addOrder(0, 1, {}, QString(), QDate(2010, 12, 4));  // empty: marks nothing
    }

    OrdersFixture f;
    int unsent = 0, recent = 0, older = 0, open = 0;
};

class OrderMarksTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { db_ = new MarksDatabase; }
    static void TearDownTestSuite()
    {
        delete db_;
        db_ = nullptr;
    }
    void SetUp() override
    {
        if (!db_->f.dm) db_->f.dm = std::make_unique<TdmlMain>();
    }
    static QString mark(int order, const char* date, int count)
    {
        return QStringLiteral("В заказе № %1 от %2: %3 уп.").arg(order).arg(QLatin1String(date)).arg(count);
    }

    static MarksDatabase* db_;
    OrdersFixture& f = db_->f;
    const int unsent = db_->unsent, recent = db_->recent, older = db_->older, open = db_->open;
};

MarksDatabase* OrderMarksTest::db_ = nullptr;

TEST_F(OrderMarksTest, MarksNameExactlyTheOtherUnsentAndRecentlySentOrders)
{
    AlreadyOrdered marks;
    marks.Load(*f.dm, open, 7, Clock::today());

    // The hand-made orders: the open order never marks its own lines, an unsent order marks
    // whatever its age, a sent one only within the days.
    EXPECT_EQ(marks.TextOf(Analgin),
              mark(recent, "03.12.2010", 3) + QLatin1Char('\n') + mark(unsent, "01.11.2010", 5));
    EXPECT_EQ(marks.TextOf(Aspirin), mark(unsent, "01.11.2010", 2));
    EXPECT_EQ(marks.TextOf(Validol), mark(recent, "03.12.2010", 1));
    EXPECT_TRUE(marks.TextOf(Bromhexin).isEmpty());
    EXPECT_EQ(marks.MarksOf(Bromhexin), nullptr);

    // The generated orders: those of the last seven days, the newest first.
    std::map<int, QStringList> expected;
    for (int j = kBulkOrders; j >= 1; --j) {
        if (bulkDaysAgo(j) > 7) continue;
        const QString date =
            QDate(2010, 12, 5).addDays(-bulkDaysAgo(j)).toString(QStringLiteral("dd.MM.yyyy"));
        for (int k = 0; k < 30; ++k)
            expected[bulkItem(j, k)] << mark(j, date.toLatin1().constData(), 1 + (j + k) % 4);
    }
    ASSERT_GT(expected.size(), 500u);
    QList<int> bulk;
    for (int item : marks.Positions())
        if (item >= kBulkFirst) bulk << item;
    EXPECT_EQ(bulk.size(), qsizetype(expected.size()));
    for (const auto& [item, texts] : expected)
        ASSERT_EQ(marks.TextOf(item), texts.join(QLatin1Char('\n'))) << item;

    // A longer span takes the older sent order in; none leaves the unsent orders only.
    marks.Load(*f.dm, open, 20, Clock::today());
    EXPECT_EQ(marks.TextOf(Aspirin),
              mark(older, "20.11.2010", 4) + QLatin1Char('\n') + mark(unsent, "01.11.2010", 2));
    marks.Load(*f.dm, open, 0, Clock::today());
    EXPECT_EQ(marks.TextOf(Analgin), mark(unsent, "01.11.2010", 5));
    EXPECT_TRUE(marks.TextOf(Validol).isEmpty());
    for (int item : marks.Positions()) EXPECT_LT(item, kBulkFirst);

    // One read per open: the orders whole (a few hundred rows), their lines through the order's
    // index; the last price through the position's index.
    const QString plan = f.dm->qryOrderedElsewhere.Plan();
    EXPECT_TRUE(plan.contains(QStringLiteral("INDEX (IDX_TBLORDERITEMS_ORDER"))) << plan.toStdString();
    EXPECT_FALSE(plan.contains(QStringLiteral("OI NATURAL"))) << plan.toStdString();
    const QString last = f.dm->qryLastSentPrice.Plan();
    EXPECT_TRUE(last.contains(QStringLiteral("IDX_TBLORDERITEMS_INVITEM"))) << last.toStdString();
}

TEST_F(OrderMarksTest, LastPriceIsThatOfTheNewestSentOrderWithItsChange)
{
    struct Case {
        int item;
        double current;
        int order;  // 0: none
        double price;
        double percent;
    };
    const Case cases[] = {
        {Analgin, 10.0, recent, 9.5, 5.26},    // not the unsent order's 10.00
        {Aspirin, 12.35, older, 11.0, 12.27},  // the only sent order, however old
        {Validol, 12.34, recent, 12.0, 2.83},  // the newer of two
        {Validol, 11.0, recent, 12.0, -8.33}, {Bromhexin, 50.0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const std::optional<LastPrice> last = ReadLastPrice(*f.dm, c.item);
        ASSERT_EQ(last.has_value(), c.order != 0);
        if (!last) continue;
        EXPECT_EQ(last->orderId, c.order);
        EXPECT_NEAR(last->price, c.price, 1e-9);
        EXPECT_NEAR(*PriceChangePercent(*last, c.current), c.percent, 1e-9);
    }
    const LastPrice last = *ReadLastPrice(*f.dm, Aspirin);
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));  // as the window has it
    const QString text = LastPriceText(last, 12.35);
    QLocale::setDefault(before);
    EXPECT_EQ(
        text.toStdString(),
        QStringLiteral("Цена в последнем отправленном заказе № %1 от 20.11.2010: 11,00 р. (сейчас +12,27 %)")
            .arg(older)
            .toStdString());
}

TEST_F(OrderMarksTest, CommandLinePrintsTheMarksAndLastPrices)
{
    f.releaseDatabase();
    QProcess p;
    p.start(testsupport::binDir() + QStringLiteral("/orvik"),
            {QStringLiteral("--home"), f.home.path(), QStringLiteral("order"), QStringLiteral("marks"),
             QString::number(open), QStringLiteral("--days"), QStringLiteral("0")});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QStringList lines =
        QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(
        lines,
        (QStringList{
            QStringLiteral("invitemid\ttitle\tmaker\ton_order\tordered\tprice\tlast_price\tlast_order\t"
                           "last_date\tpercent"),
            QStringLiteral("101\tАНАЛЬГИН табл. №10\tФармстандарт\t1\t%1\t10.00\t9.50\t%2\t2010-12-03\t5.26")
                .arg(mark(unsent, "01.11.2010", 5))
                .arg(recent),
            QStringLiteral("102\tАСПИРИН табл. №10\tБайер\t\t%1\t12.35\t11.00\t%2\t2010-11-20\t12.27")
                .arg(mark(unsent, "01.11.2010", 2))
                .arg(older),
        }));
}

}  // namespace

namespace {

// The minimum order sum and free delivery: the gauge beside the total and the question before a send.
class MinimumSumTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));  // as the program has it
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
    void setSums(std::optional<qint64> min, std::optional<qint64> free)
    {
        SettingsPageValues values = StoredSettingsValues(*f.dm);
        values.minOrderSum = KopecksText(min);
        values.freeDeliverySum = KopecksText(free);
        ASSERT_FALSE(SaveSettings(*f.dm, values).has_value());
    }
    OrdersFixture f;
};

TEST_F(MinimumSumTest, GaugeTellsWhatIsMissingToEachSum)
{
    struct Case {
        std::optional<qint64> min, free;
        qint64 total;
        const char* text;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, 5000, ""},
        {10000, std::nullopt, 2050, "До минимальной суммы: 79,50 р."},
        {10000, 50000, 0, "До минимальной суммы: 100,00 р.; до бесплатной доставки: 500,00 р."},
        {10000, 50000, 10000, "Минимальная сумма набрана; до бесплатной доставки: 400,00 р."},
        {std::nullopt, 50000, 50001, "Доставка бесплатная"},
    };
    for (const Case& c : cases) {
        setSums(c.min, c.free);
        const OrderingSettings stored = ReadOrderingSettings(*f.dm);
        EXPECT_EQ(stored.minOrderKopecks, c.min);
        EXPECT_EQ(stored.freeDeliveryKopecks, c.free);
        EXPECT_EQ(OrderSumGaugeText(c.total, stored).toStdString(), std::string(c.text));
    }
    // What the settings page takes: sums with a comma or a point, at most two decimals.
    struct Typed {
        const char* text;
        bool ok;
        std::optional<qint64> kopecks;
    };
    const Typed typed[] = {
        {"", true, std::nullopt},     {"1500", true, 150000},
        {"1 500,5", true, 150050},    {"0.07", true, 7},
        {"-5", false, std::nullopt},  {"1,234", false, std::nullopt},
        {"abc", false, std::nullopt},
    };
    for (const Typed& t : typed) {
        SCOPED_TRACE(t.text);
        std::optional<qint64> k;
        EXPECT_EQ(ParseMoneyKopecks(QString::fromUtf8(t.text), k), t.ok);
        if (t.ok) {
            EXPECT_EQ(k, t.kopecks);
        }
    }
    SettingsPageValues bad = StoredSettingsValues(*f.dm);
    bad.minOrderSum = QStringLiteral("сто");
    EXPECT_EQ(SaveSettings(*f.dm, bad)->text, QStringLiteral("Неправильно указана минимальная сумма заказа"));
}

TEST_F(MinimumSumTest, SendBelowTheMinimumAsksWithNoAsTheDefault)
{
    const int order = f.addOrder(0, 1, {{Analgin, 2, 10.0}});  // 20,00
    struct Case {
        std::optional<qint64> min;
        int answer;
        bool asked, sent;
    };
    const Case cases[] = {
        {std::nullopt, mbYes, false, true},
        {2000, mbYes, false, true},  // at the minimum: nothing to ask
        {10000, mbNo, true, false},
        {10000, mbYes, true, true},
    };
    for (const Case& c : cases) {
        setSums(c.min, std::nullopt);
        f.ui.boxes.clear();
        f.ui.sendSessions = 0;
        f.ui.answers = {c.answer};
        f.dm->qryOrders.Close();
        f.dm->qryOrders.Open();
        ASSERT_TRUE(f.dm->qryOrders.Locate(QStringLiteral("ORDERID"), order));
        EXPECT_EQ(f.lifecycle->SendSelectedOrder(), c.sent);
        EXPECT_EQ(f.ui.sendSessions, c.sent ? 1 : 0);
        ASSERT_EQ(f.ui.boxes.size(), c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_EQ(f.ui.boxes[0].text,
                      QStringLiteral("Сумма заказа меньше минимальной (100,00 р.). Отправить?"));
            EXPECT_EQ(f.ui.boxes[0].buttons, mbYes | mbNo | mbDefaultNo);
        }
    }
}

}  // namespace
