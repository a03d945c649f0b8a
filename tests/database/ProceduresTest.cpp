/*
 * Tests the database's stored procedures through a fixture that opens a Db on the test file and
 * seeds two catalogue entries, ids 1 and 2, with Cyrillic names, forms and makers. The helpers
 * `cost`, `fixOrder` and `line` wrap SP_GETCOST, SP_FIXORDER and a read of one order line. Each
 * test builds price rows, orders and lines with the fixture's add functions, runs a procedure, and
 * then checks both what it returns and what it left in the tables. The tests cover discounted
 * pricing with kopeck rounding, correcting an order against stock and current prices, inserting
 * and removing lines, deleting and cloning orders, and keeping the order total SUMMAR equal to the
 * sum of its lines.
 */
#include "PriceFixture.h"

using namespace dbtest;

namespace {

class Procedures : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // The base SetUp runs first and supplies `file`; the Db is opened on it only after that.
        db = std::make_unique<Db>(file);
        // The titles built from these entries (name, form, maker) are what SP_FIXORDER reports,
        // for example "Аспирин табл. Байер"; price rows with drug, form and maker 2 belong to
        // "Бинт".
        addCatalogue(*db, 1, QStringLiteral("Аспирин"), 1, QStringLiteral("табл."), 1,
                     QStringLiteral("Байер"));
        addCatalogue(*db, 2, QStringLiteral("Бинт"), 2, QStringLiteral("стерильный"), 2,
                     QStringLiteral("Навтекс"));
    }
    void TearDown() override
    {
        // The connection is closed before the base TearDown runs.
        db.reset();
        DatabaseTest::TearDown();
    }
    // Maps six positional arguments onto the procedure's named parameters in the order of `names`,
    // so `args` must hold at least six entries; it returns the single value, which is null when no
    // price is found.
    QVariant cost(const QVariantList& args)
    {
        static const char* names[] = {"DRUGID",      "OUTFORMID", "MAKERID",
                                      "ISLIMITLIFE", "DRUGCOUNT", "INVITEMID"};
        QVariantMap params;
        for (int i = 0; i < 6; ++i) params[QString::fromLatin1(names[i])] = args[i];
        return db->value(
            QStringLiteral("SELECT * FROM SP_GETCOST(:DRUGID, :OUTFORMID, :MAKERID, :ISLIMITLIFE, "
                           ":DRUGCOUNT, :INVITEMID)"),
            params);
    }
    // Each returned row describes one correction: title, ordered count, stock remainder, the
    // line's price and the current price. An empty result means nothing was changed.
    QList<QVariantList> fixOrder(int order, int fullPrice = 1)
    {
        return db->rows(
            QStringLiteral("SELECT ORESULTSTR, OORDDRUGCOUNT, OREMAINDER, OORDDRUGOCOSTR, ODRUGOCOSTR "
                           "FROM SP_FIXORDER(:FULLPRICE, :OrderID)"),
            {{"FULLPRICE", fullPrice}, {"OrderID", order}});
    }
    QVariantList line(int lineId)
    {
        const auto r =
            db->rows(QStringLiteral("SELECT DRUGCOUNT, DRUGOCOSTR FROM TBLORDERITEMS WHERE ORDERITEMID = :I"),
                     {{"I", lineId}});
        // An empty list means the line no longer exists, which is how the tests detect deleted
        // lines.
        return r.isEmpty() ? QVariantList() : r.first();
    }
    std::unique_ptr<Db> db;
};

}  // namespace

// A short-life row (kind 1) is priced at the cheapest row of its kind with a 5% discount applied:
// 70 * 0.95 = 66.5, whichever lot is asked for. An ordinary row gives 100 * 0.95 = 95.
TEST_F(Procedures, GetCostTakesCheapestRowOfItsKindLessDiscount)
{
    const int shortJan = addPrice(*db, {.price = 80, .limitLife = 1, .dateMin = QDate(2027, 1, 1)});
    addPrice(*db, {.price = 70, .limitLife = 1, .dateMin = QDate(2027, 6, 1)});
    const int ordinary = addPrice(*db, {.price = 100});
    db->exec(QStringLiteral("UPDATE TBLSETTINGS SET CUSTOMERDISCOUNT = 5"));

    EXPECT_DOUBLE_EQ(cost({0, 0, 0, 0, 1, shortJan}).toDouble(), 70 * 0.95) << "any expiry date counts";
    EXPECT_DOUBLE_EQ(cost({0, 0, 0, 0, 999, ordinary}).toDouble(), 95) << "quantity does not matter";
    // With no INVITEMID, the row is found by drug, form, maker and kind instead.
    EXPECT_DOUBLE_EQ(cost({1, 1, 1, 1, 1, QVariant()}).toDouble(), 70 * 0.95) << "by drug, form, maker";
    EXPECT_TRUE(cost({2, 2, 2, 0, 1, QVariant()}).isNull()) << "no such position";
    // A kind other than 0 and 1 (a price list may carry any byte there) is a kind of its own:
    // such a row is priced by itself, never left without a price.
    const int odd = addPrice(*db, {.price = 60, .limitLife = -1});
    // The kind -1 row is priced alone: 60 * 0.95 = 57.
    EXPECT_DOUBLE_EQ(cost({0, 0, 0, 0, 1, odd}).toDouble(), 57);
    // Kind 0 still resolves to the ordinary row at 95, not to the cheaper kind -1 row at 60.
    EXPECT_DOUBLE_EQ(cost({1, 1, 1, 0, 1, QVariant()}).toDouble(), 95);

    // Removing the only settings row also removes the discount.
    db->exec(QStringLiteral("DELETE FROM TBLSETTINGS"));
    EXPECT_DOUBLE_EQ(cost({0, 0, 0, 0, 1, ordinary}).toDouble(), 100) << "no settings: no discount";
}

TEST_F(Procedures, GetCostOfShortLifeLotsLooksAtTheLotsInStock)
{
    // Lots keep their own prices; a lot the distributor no longer lists (nothing in stock)
    // does not make the others cheaper.
    const int gone = addPrice(*db, {.price = 50, .stock = 0, .limitLife = 1, .dateMin = QDate(2027, 1, 1)});
    const int lot = addPrice(*db, {.price = 80, .stock = 2, .limitLife = 1, .dateMin = QDate(2027, 6, 1)});
    // The out-of-stock lot at 50 is ignored, so even a query for that lot returns the in-stock
    // lot's 80. No discount is set here.
    EXPECT_DOUBLE_EQ(cost({0, 0, 0, 0, 1, gone}).toDouble(), 80);
    EXPECT_DOUBLE_EQ(cost({0, 0, 0, 0, 1, lot}).toDouble(), 80);
    // Once no lot has stock, every lot counts again and the cheapest, 50, is returned.
    db->exec(QStringLiteral("UPDATE TBLINVITEMS SET REMSTOCK = 0"));
    EXPECT_DOUBLE_EQ(cost({0, 0, 0, 0, 1, lot}).toDouble(), 50) << "nothing in stock: the last known prices";
}

// Each case rewrites the one price row and the discount. For example, 142.99 * (1 - 0.037) =
// 137.69937 rounds to 137.70, and the exact half 0.025 rounds up to 0.03.
TEST_F(Procedures, GetCostIsAWholeNumberOfKopecksHalvesUp)
{
    struct Case {
        double price, discount, expected;
    } cases[] = {
        {142.99, 3.7, 137.70},  // 137.69937
        {100, 0.004, 100.00},   // 99.996
        {15.01, 0.03, 15.01},   // 15.0059
        {10, 33.3333, 6.67},    // 6.66667
        {0.05, 50, 0.03},       // 0.025 up
        {1234.5678, 0, 1234.57},
    };
    const int item = addPrice(*db, {.price = 1});
    for (const Case& c : cases) {
        db->exec(QStringLiteral("UPDATE TBLINVITEMS SET DRUGOCOSTR = :P"), {{"P", c.price}});
        db->exec(QStringLiteral("UPDATE TBLSETTINGS SET CUSTOMERDISCOUNT = :D"), {{"D", c.discount}});
        // Single precision, like the price columns: within a tenth of a kopeck of whole kopecks.
        EXPECT_NEAR(cost({0, 0, 0, 0, 1, item}).toDouble(), c.expected, 0.001)
            << c.price << " " << c.discount;
    }
}

TEST_F(Procedures, FixOrderWithNothingToCorrectReturnsNoRowsAndChangesNothing)
{
    const int item = addPrice(*db, {.price = 100, .stock = 5});
    const int order = addOrder(*db);
    // The line is 0.01 dearer than the price list's 100, which stays within the tolerance shown by
    // FixOrderPriceToleranceIsOneKopeck.
    const int l = addLine(*db, order, item, 5, 100.01);  // within the kopeck tolerance
    EXPECT_TRUE(fixOrder(order).isEmpty());
    EXPECT_EQ(line(l)[0].toInt(), 5);
    EXPECT_FLOAT_EQ(float(line(l)[1].toDouble()), 100.01f);
}

TEST_F(Procedures, FixOrderCorrectsCountsPricesAndVanishedLines)
{
    // This row has no stock and no extra stock, so its line can only be deleted. The scarce row
    // has 3 in stock plus 4 extra.
    const int gone = addPrice(*db, {.drug = 2, .form = 2, .maker = 2, .stock = 0, .extra = 0});
    const int scarce = addPrice(*db, {.price = 50, .stock = 3, .extra = 4});
    const int order = addOrder(*db);
    const int lGone = addLine(*db, order, gone, 2, 10);
    const int lScarce = addLine(*db, order, scarce, 10, 45);

    // With FULLPRICE 0 the extra stock is left out, so the scarce line's 10 is cut to 3 and its
    // price goes from 45 to 50.
    const auto rows = fixOrder(order, 0);
    ASSERT_EQ(rows.size(), 2);
    // Ordered by title: "Аспирин ..." before "Бинт ...".
    EXPECT_EQ(rows[0][0].toString(), QStringLiteral("Аспирин табл. Байер"));
    EXPECT_EQ(rows[0][1].toInt(), 10);
    EXPECT_EQ(rows[0][2].toInt(), 3);
    EXPECT_DOUBLE_EQ(rows[0][3].toDouble(), 45);
    EXPECT_DOUBLE_EQ(rows[0][4].toDouble(), 50);
    EXPECT_EQ(rows[1][0].toString(), QStringLiteral("Бинт стерильный Навтекс"));
    // The deleted line still reports its ordered count, 2, with remainder 0 and both prices null.
    EXPECT_EQ(rows[1][1].toInt(), 2);
    EXPECT_EQ(rows[1][2].toInt(), 0);
    EXPECT_TRUE(rows[1][3].isNull());
    EXPECT_TRUE(rows[1][4].isNull());

    EXPECT_TRUE(line(lGone).isEmpty());
    EXPECT_EQ(line(lScarce)[0].toInt(), 3);
    EXPECT_DOUBLE_EQ(line(lScarce)[1].toDouble(), 50);
    // The order total follows the corrections: the one remaining line, 3 * 50 = 150.
    EXPECT_DOUBLE_EQ(orderSum(*db, order), 150);
}

// Two lots of one drug, form and maker read the same; the line entered first comes first at
// every start, whatever order the lines are stored in.
TEST_F(Procedures, FixOrderRowsOfTheSameTitleKeepTheOrderOfTheirLines)
{
    // Both lots read "Аспирин табл. Байер". Stocks of 1 and 2 are below the ordered 8 and 9, so
    // both lines produce a row.
    const int lotA = addPrice(*db, {.price = 50, .stock = 1, .limitLife = 1});
    const int lotB = addPrice(*db, {.price = 50, .stock = 2, .limitLife = 1});
    const int order = addOrder(*db);
    // Stored in the opposite order of their keys.
    db->exec(
        QStringLiteral("INSERT INTO TBLORDERITEMS (ORDERITEMID, ORDERID, INVITEMID, DRUGCOUNT, DRUGOCOSTR) "
                       "VALUES (900, :O, :I, 9, 50)"),
        {{"O", order}, {"I", lotB}});
    db->exec(
        QStringLiteral("INSERT INTO TBLORDERITEMS (ORDERITEMID, ORDERID, INVITEMID, DRUGCOUNT, DRUGOCOSTR) "
                       "VALUES (800, :O, :I, 8, 50)"),
        {{"O", order}, {"I", lotA}});
    const auto rows = fixOrder(order);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][0].toString(), rows[1][0].toString());
    EXPECT_EQ(rows[0][1].toInt(), 8) << "line 800 first";
    EXPECT_EQ(rows[1][1].toInt(), 9);
}

// The line of 7 fits 3 in stock plus 4 extra only when FULLPRICE is 1. With 0, the count is cut to
// the 3 in stock.
TEST_F(Procedures, FixOrderCountsExtraStockOnlyForTheFullPriceList)
{
    const int item = addPrice(*db, {.price = 50, .stock = 3, .extra = 4});
    const int order = addOrder(*db);
    const int l = addLine(*db, order, item, 7, 50);
    EXPECT_TRUE(fixOrder(order, 1).isEmpty());
    EXPECT_EQ(line(l)[0].toInt(), 7);
    EXPECT_EQ(fixOrder(order, 0).size(), 1);
    EXPECT_EQ(line(l)[0].toInt(), 3);
}

TEST_F(Procedures, FixOrderPriceToleranceIsOneKopeck)
{
    struct Case {
        const char* name;
        double linePrice;
        bool reported;
    } cases[] = {
        {"exactly one kopeck cheaper", 99.99, false},
        {"exactly one kopeck dearer", 100.01, false},
        {"two kopecks", 99.98, true},
        {"three kopecks dearer", 100.03, true},
        {"large price, one kopeck", 12345.67 - 0.01, false},
    };
    for (const Case& c : cases) {
        // Both tables are emptied on each pass, so every case sees exactly one price row and one
        // line.
        db->exec(QStringLiteral("DELETE FROM TBLORDERITEMS"));
        db->exec(QStringLiteral("DELETE FROM TBLINVITEMS"));
        // Only the "large" case uses the higher price list value; all other cases compare against
        // 100.
        const double current =
            QString::fromLatin1(c.name).startsWith(QLatin1String("large")) ? 12345.67 : 100;
        const int item = addPrice(*db, {.price = current, .stock = 5});
        const int order = addOrder(*db);
        const int l = addLine(*db, order, item, 1, c.linePrice);
        const auto rows = fixOrder(order);
        EXPECT_EQ(rows.size(), c.reported ? 1 : 0) << c.name;
        if (c.reported) {
            // Count 1 fits the stock of 5, so only the price is corrected and the count column is
            // null. The line is then rewritten to the current price.
            EXPECT_TRUE(rows[0][1].isNull()) << c.name;
            EXPECT_NEAR(rows[0][3].toDouble(), c.linePrice, 0.001) << c.name;
            EXPECT_NEAR(rows[0][4].toDouble(), current, 0.001) << c.name;
            EXPECT_NEAR(line(l)[1].toDouble(), current, 0.001) << c.name;
        }
    }
}

TEST_F(Procedures, OimUpdRecordInsertsUpdatesAndRemovesTheLine)
{
    const int a = addPrice(*db, {.price = 10});
    const int b = addPrice(*db, {.drug = 2, .form = 2, .maker = 2, .price = 3});
    const int order = addOrder(*db);
    // Calls SP_OIMUPDRECORD with the price given, not the price list's; the checks below show how
    // repeated calls for one item behave.
    auto upd = [&](int item, QVariant count, double price) {
        db->exec(QStringLiteral(
                     "EXECUTE PROCEDURE SP_OIMUPDRECORD(:ORDERID, :INVITEMID, :DRUGOCOSTR, :DRUGCOUNT)"),
                 {{"ORDERID", order}, {"INVITEMID", item}, {"DRUGOCOSTR", price}, {"DRUGCOUNT", count}});
    };
    upd(a, 2, 9.5);
    upd(b, 4, 2.5);
    // 2 * 9.5 + 4 * 2.5 = 19 + 10 = 29.
    EXPECT_DOUBLE_EQ(orderSum(*db, order), 29);
    // A second call for item `a` replaces its line instead of adding one: 3 * 9.5 + 10 = 38.5,
    // still two lines.
    upd(a, 3, 9.5);
    EXPECT_EQ(
        db->value(QStringLiteral("SELECT COUNT(*) FROM TBLORDERITEMS WHERE ORDERID = :O"), {{"O", order}})
            .toInt(),
        2);
    EXPECT_DOUBLE_EQ(orderSum(*db, order), 38.5);
    // A count of 0 removes the line, and so does a null count two steps later.
    upd(a, 0, 9.5);
    EXPECT_DOUBLE_EQ(orderSum(*db, order), 10);
    upd(b, QVariant(), 2.5);
    EXPECT_EQ(db->value(QStringLiteral("SELECT COUNT(*) FROM TBLORDERITEMS")).toInt(), 0);
    EXPECT_DOUBLE_EQ(orderSum(*db, order), 0);
}

TEST_F(Procedures, DeleteOrderRemovesOrderAndLines)
{
    const int item = addPrice(*db, {});
    const int keep = addOrder(*db);
    const int drop = addOrder(*db);
    addLine(*db, keep, item, 1, 1);
    addLine(*db, drop, item, 1, 1);
    // Only the dropped order and its line go; the other order and its line remain.
    db->exec(QStringLiteral("EXECUTE PROCEDURE SP_DELETEORDER(:ORDERID)"), {{"ORDERID", drop}});
    EXPECT_EQ(db->value(QStringLiteral("SELECT COUNT(*) FROM TBLORDERS")).toInt(), 1);
    EXPECT_EQ(db->value(QStringLiteral("SELECT COUNT(*) FROM TBLORDERITEMS")).toInt(), 1);
}

TEST_F(Procedures, CloneOrderCopiesLinesAtTodaysPrices)
{
    // A 50% discount makes today's prices 5 and 2. The clone's total is 2 * 5 + 3 * 2 = 16, not
    // the source's 2 * 7 + 3 * 1 = 17.
    db->exec(QStringLiteral("UPDATE TBLSETTINGS SET CUSTOMERDISCOUNT = 50"));
    const int a = addPrice(*db, {.price = 10});
    const int b = addPrice(*db, {.drug = 2, .form = 2, .maker = 2, .price = 4});
    const int source = addOrder(*db, 1, 0);
    db->exec(QStringLiteral("UPDATE TBLORDERS SET DESCRIPTION = 'Аптека №1' WHERE ORDERID = :O"),
             {{"O", source}});
    addLine(*db, source, a, 2, 7);
    addLine(*db, source, b, 3, 1);
    const QDateTime today(QDate(2026, 12, 12), QTime(0, 0));
    db->exec(QStringLiteral("EXECUTE PROCEDURE SP_CLONEORDER(:OrderDate, :OrderIDForCopy, :IsFullPrice)"),
             {{"OrderDate", today}, {"OrderIDForCopy", source}, {"IsFullPrice", 1}});
    // GEN_ID with step 0 reads the generator without advancing it, so this gives the id last
    // handed out, which is the clone's.
    const int copy = db->value(QStringLiteral("SELECT GEN_ID(GEN_ORDERID, 0) FROM RDB$DATABASE")).toInt();
    ASSERT_NE(copy, source);
    const auto order =
        db->rows(QStringLiteral("SELECT ORDERDATE, ISSENT, ISFULLPRICE, DESCRIPTION FROM TBLORDERS "
                                "WHERE ORDERID = :O"),
                 {{"O", copy}})
            .first();
    EXPECT_EQ(order[0].toDateTime(), today);
    // The clone is unsent, takes ISFULLPRICE from the call and copies the description.
    EXPECT_EQ(order[1].toInt(), 0);
    EXPECT_EQ(order[2].toInt(), 1);
    EXPECT_EQ(order[3].toString(), QStringLiteral("Аптека №1"));
    EXPECT_DOUBLE_EQ(orderSum(*db, copy), 2 * 5 + 3 * 2);

    // A missing source takes no order id.
    db->exec(QStringLiteral("EXECUTE PROCEDURE SP_CLONEORDER(:OrderDate, :OrderIDForCopy, :IsFullPrice)"),
             {{"OrderDate", today}, {"OrderIDForCopy", 999}, {"IsFullPrice", 1}});
    // The generator is unchanged, so no order was created.
    EXPECT_EQ(db->value(QStringLiteral("SELECT GEN_ID(GEN_ORDERID, 0) FROM RDB$DATABASE")).toInt(), copy);
}

// The steps run in sequence on shared data; after each one, SUMMAR must equal the sum of the lines
// for both orders, including after a direct write of a wrong total.
TEST_F(Procedures, SummarFollowsEveryKindOfWrite)
{
    const int a = addPrice(*db, {.price = 10});
    const int b = addPrice(*db, {.drug = 2, .form = 2, .maker = 2, .price = 4});
    const int order = addOrder(*db);
    const int other = addOrder(*db);
    struct Step {
        const char* name;
        std::function<void()> write;
    } steps[] = {
        {"plain insert of lines",
         [&] {
             addLine(*db, order, a, 2, 10);
             addLine(*db, order, b, 3, 4);
         }},
        {"plain update of a count",
         [&] {
             db->exec(QStringLiteral("UPDATE TBLORDERITEMS SET DRUGCOUNT = 5 WHERE INVITEMID = :I"),
                      {{"I", a}});
         }},
        {"plain update of a price",
         [&] {
             db->exec(QStringLiteral("UPDATE TBLORDERITEMS SET DRUGOCOSTR = 4.5 WHERE INVITEMID = :I"),
                      {{"I", b}});
         }},
        {"a line moved to another order",
         [&] {
             db->exec(QStringLiteral("UPDATE TBLORDERITEMS SET ORDERID = :O WHERE INVITEMID = :I"),
                      {{"O", other}, {"I", b}});
         }},
        {"a wrong total written to the order",
         [&] { db->exec(QStringLiteral("UPDATE TBLORDERS SET SUMMAR = 12345")); }},
        {"plain delete",
         [&] {
             db->exec(QStringLiteral("DELETE FROM TBLORDERITEMS WHERE INVITEMID = :I"), {{"I", a}});
         }},
        {"price import",
         [&] {
             stage(*db, {.drug = 2, .form = 2, .maker = 2, .price = 8});
             runPriceImport(*db);
         }},
    };
    for (const Step& s : steps) {
        s.write();
        EXPECT_NEAR(orderSum(*db, order), linesSum(*db, order), 1e-9) << s.name;
        EXPECT_NEAR(orderSum(*db, other), linesSum(*db, other), 1e-9) << s.name;
    }
    // The moved line, 3 units of item b, ends at the imported price of 8: 3 * 8 = 24.
    EXPECT_NEAR(orderSum(*db, other), 3 * 8, 1e-9);
}
