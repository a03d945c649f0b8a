/*
 * Tests the rules applied when a quantity is set on a row of the price list for the open order,
 * run against the fixture's database through its data module, rules object and recording UI. Each
 * test starts from a new order made on 1 December, while later writes happen at test time. A
 * quantity set through the rules is priced, cut to the stock, written, committed and reflected in
 * the order's total and date in the order list. The tests check the grid fields, the committed
 * rows read back through the fixture, and the message boxes the UI recorded.
 */
#include "OrdersFixture.h"

#include "common/Clock.h"

#include <gtest/gtest.h>
#include <QLocale>

#include <cmath>

using namespace orderstest;

namespace {

class OrderItemRulesTest : public ::testing::Test {
protected:
    // The clock moves to testNow() only after OpenOrder(-1) has made the order, so its creation
    // date and the typing date differ; orderId is read afterwards because that call sets
    // CurrentOrderID.
    void SetUp() override
    {
        // The new order is made on 1 December; typing happens on 5 December.
        f.clock->set(QDateTime(QDate(2010, 12, 1), QTime(9, 0)));
        f.lifecycle->Quiet = true;
        f.lifecycle->OpenOrder(-1);
        f.clock->set(testNow());
        orderId = f.dm->CurrentOrderID;
    }

    // Reads a field at the current cursor of the price list query; orders() does the same for the
    // order list.
    Field lst(const char* name) { return f.dm->qryOImLst.FieldByName(QLatin1String(name)); }
    Field orders(const char* name) { return f.dm->qryOrders.FieldByName(QLatin1String(name)); }
    // Reads what has been committed for this order, ordered by INVITEMID, so index 0 is the line
    // with the lowest item id.
    QList<QVariantList> storedLines()
    {
        return f.committed(
            QStringLiteral("SELECT INVITEMID, DRUGCOUNT, DRUGOCOSTR FROM TBLORDERITEMS WHERE ORDERID = %1 "
                           "ORDER BY INVITEMID")
                .arg(orderId));
    }

    OrdersFixture f;
    int orderId = 0;
};

TEST_F(OrderItemRulesTest, QuantityIsPricedWrittenCommittedAndTotalledAtOnce)
{
    f.selectRow(Aspirin);  // list price 12.346
    f.rules->SetRowQuantity(3);

    EXPECT_EQ(lst("DRUGCOUNT").AsInteger(), 3);
    // The list price 12.346 is kept to whole kopecks as 12.35, so TOTALCOST is 3 × 12.35 = 37.05.
    EXPECT_DOUBLE_EQ(lst("DRUGOCOSTR").AsFloat(), 12.35);
    EXPECT_DOUBLE_EQ(lst("TOTALCOST").AsFloat(), 3 * 12.35);
    const QList<QVariantList> lines = storedLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0][0].toInt(), int(Aspirin));
    EXPECT_EQ(lines[0][1].toInt(), 3);
    // The committed price is compared within a tolerance, unlike the exact grid value at 47.
    EXPECT_NEAR(lines[0][2].toDouble(), 12.35, 1e-5);

    // The order row in the list follows the database: total, and today's date whatever its creation date.
    EXPECT_EQ(orders("ORDERID").AsInteger(), orderId);
    EXPECT_NEAR(
        orders("SUMMAR").AsFloat(),
        f.committedValue(QStringLiteral("SELECT SUMMAR FROM TBLORDERS WHERE ORDERID = %1").arg(orderId))
            .toDouble(),
        1e-9);
    // 37.05 is 3 × 12.35 from the line written above.
    EXPECT_NEAR(orders("SUMMAR").AsFloat(), 37.05, 1e-4);
    EXPECT_EQ(orders("ORDERDATE").AsDateTime(), QDateTime(QDate(2010, 12, 5), QTime(0, 0)));
    // The list row was refreshed, not left edited, so no update is pending.
    EXPECT_FALSE(f.dm->qryOrders.UpdatesPending());
    // A quantity within stock raises no message box.
    EXPECT_TRUE(f.ui.boxes.isEmpty());
}

// Both 9 and 51 exceed the stock of 5; each attempt is cut to 5 and shows its own box, so two are
// recorded.
TEST_F(OrderItemRulesTest, QuantityAboveStockIsCutAfterTheMessage)
{
    f.selectRow(Aspirin);  // stock 5
    f.rules->SetRowQuantity(9);
    EXPECT_EQ(lst("DRUGCOUNT").AsInteger(), 5);
    f.rules->SetRowQuantity(51);
    EXPECT_EQ(lst("DRUGCOUNT").AsInteger(), 5);
    ASSERT_EQ(f.ui.boxes.size(), 2);
    EXPECT_EQ(f.ui.boxes[0].text, QStringLiteral("Нет такого количества препарата на складе!"));
    EXPECT_EQ(f.ui.boxes[0].buttons, int(mbOK));
    // The committed line holds the cut quantity, not the typed one.
    EXPECT_EQ(storedLines().value(0).value(1).toInt(), 5);
}

TEST_F(OrderItemRulesTest, StockCountsTheExtraWarehouseOnlyForTheFullPriceList)
{
    f.selectRow(Validol);  // 3 + 7 extra; the new order uses the full price list
    f.rules->SetRowQuantity(10);
    EXPECT_EQ(lst("DRUGCOUNT").AsInteger(), 10);
    EXPECT_TRUE(f.ui.boxes.isEmpty());
    EXPECT_DOUBLE_EQ(lst("DRUGOCOSTR").AsFloat(), 12.34);  // 12.344 rounds down

    // With FULLPRICE at 0 only the 3 in the main warehouse count, so the same 10 is cut to 3 and
    // one box is shown.
    f.dm->qryGetRem.SetParam(QStringLiteral("FULLPRICE"), 0);
    f.rules->SetRowQuantity(10);
    EXPECT_EQ(lst("DRUGCOUNT").AsInteger(), 3);
    EXPECT_EQ(f.ui.boxes.size(), 1);
}

// The short-life row costs 8.00 itself, but a quantity on it takes 7.50, the lower price of
// another short-life row of the same drug; the normal row stays at its own 10.00.
TEST_F(OrderItemRulesTest, ShortLifeRowTakesTheBestShortLifePrice)
{
    f.selectRow(AnalginShort);  // 8.00; another short-life row of the same drug costs 7.50
    f.rules->SetRowQuantity(2);
    EXPECT_DOUBLE_EQ(lst("DRUGOCOSTR").AsFloat(), 7.5);
    f.selectRow(Analgin);  // the normal row keeps its own class
    f.rules->SetRowQuantity(1);
    EXPECT_DOUBLE_EQ(lst("DRUGOCOSTR").AsFloat(), 10.0);
}

// Clearing leaves DRUGCOUNT null while TOTALCOST reads 0, deletes the committed line and brings
// the order total back to 0.
TEST_F(OrderItemRulesTest, ClearingRemovesTheLineAndTheTotal)
{
    f.selectRow(Aspirin);
    f.rules->SetRowQuantity(2);
    f.rules->ClearRowQuantity();
    EXPECT_TRUE(lst("DRUGCOUNT").IsNull());
    EXPECT_DOUBLE_EQ(lst("TOTALCOST").AsFloat(), 0.0);
    EXPECT_TRUE(storedLines().isEmpty());
    EXPECT_DOUBLE_EQ(orders("SUMMAR").AsFloat(), 0.0);
    // An order whose quantities were all cleared is empty again: it is the one "new order" reuses.
    f.lifecycle->OpenOrder(-1);
    EXPECT_EQ(f.dm->CurrentOrderID, orderId);
}

TEST_F(OrderItemRulesTest, SentOrderItemsAreReadOnly)
{
    f.selectRow(Aspirin);
    f.rules->SetRowQuantity(2);
    // The sent flag is set directly in the database; the order is reopened so that OpenOrder reads
    // it.
    f.exec(QStringLiteral("UPDATE TBLORDERS SET ISSENT = 1 WHERE ORDERID = %1").arg(orderId));
    f.lifecycle->OpenOrder(orderId);
    ASSERT_TRUE(f.rules->DrugCountReadOnly());
    f.selectRow(Aspirin);
    // Neither setting nor clearing changes a sent order: the committed quantity stays at 2.
    f.rules->SetRowQuantity(4);
    f.rules->ClearRowQuantity();
    EXPECT_EQ(storedLines().value(0).value(1).toInt(), 2);
}

// A row without a line shows DRUGCOUNT as null but TOTALCOST as 0; the display texts differ per
// row, and the new order shows its sent and full-price flags as texts.
TEST_F(OrderItemRulesTest, CalculatedFieldsAndDisplayTexts)
{
    f.selectRow(Analgin);
    EXPECT_EQ(lst("OutDateDisp").DisplayText(), QStringLiteral("03/11"));
    EXPECT_EQ(lst("ISLIFEDRUG").DisplayText(), QStringLiteral(" "));
    EXPECT_TRUE(lst("DRUGCOUNT").IsNull());
    EXPECT_DOUBLE_EQ(lst("TOTALCOST").AsFloat(), 0.0);
    f.selectRow(Aspirin);
    EXPECT_EQ(lst("OutDateDisp").DisplayText(), QString());
    EXPECT_EQ(lst("ISLIFEDRUG").DisplayText(), QStringLiteral("x"));
    f.selectRow(AnalginShort);
    EXPECT_EQ(lst("ISLIFEDRUG").DisplayText(), QString());  // 2
    EXPECT_EQ(orders("ISSENT").DisplayText(), QStringLiteral("Не отправлен"));
    EXPECT_EQ(orders("ISFULLPRICE").DisplayText(), QStringLiteral("Полный"));
}

TEST_F(OrderItemRulesTest, MarginPriceFollowsTheEditorAndTheCursorAndIsStored)
{
    f.selectRow(Analgin);  // customer price 10.00
    // A 25 margin on the customer price 10.00 gives 12.5, and the margin is committed to
    // TBLSETTINGS at once.
    f.rules->MarginEditorChanged(25);
    EXPECT_DOUBLE_EQ(f.dm->CurrentMarginPrice, 12.5);
    EXPECT_DOUBLE_EQ(f.committedValue(QStringLiteral("SELECT MARGIN FROM TBLSETTINGS")).toDouble(), 25.0);
    // Set by hand, so the check at 159 shows that moving the cursor clears it.
    f.dm->TypingQuantity = true;
    // Moving the cursor recomputes the margin price and ends a quantity entry. The list price
    // 12.346 is shown, and marked up, as the 12.35 a typed quantity would store.
    f.selectRow(Aspirin);
    // 12.35 × 1.25 = 15.4375.
    EXPECT_NEAR(f.dm->CurrentMarginPrice, 12.35 * 1.25, 1e-5);
    EXPECT_FALSE(f.dm->TypingQuantity);
    // An empty editor value sets the margin to 0, so the margin price equals the shown price
    // 12.35.
    f.rules->MarginEditorChanged(QVariant());
    EXPECT_DOUBLE_EQ(f.dm->CurrentMargin, 0.0);
    EXPECT_NEAR(f.dm->CurrentMarginPrice, 12.35, 1e-5);

    // Locating (the search moving the cursor) leaves the margin price alone.
    f.rules->MarginEditorChanged(100);
    {
        // Hold keeps Locating set for this block only; the move to Analgin then leaves the price
        // at 12.35 × 2 = 24.70 from Aspirin, not the 20.00 Analgin would give.
        const ReentryFlag::Hold locating(f.dm->Locating);
        f.selectRow(Analgin);
    }
    EXPECT_NEAR(f.dm->CurrentMarginPrice, 12.35 * 2, 1e-5);
}

TEST_F(OrderItemRulesTest, CommentIsWrittenAtOnceAndCutToThirtyCharacters)
{
    // The text is cut to its first 30 characters, which end at the colon, and the result is
    // committed at once.
    f.rules->DescriptionChanged(QStringLiteral("Срочно, до пятницы, всё сразу: 1234567890"));
    EXPECT_EQ(
        f.committedValue(QStringLiteral("SELECT DESCRIPTION FROM TBLORDERS WHERE ORDERID = %1").arg(orderId))
            .toString(),
        QStringLiteral("Срочно, до пятницы, всё сразу:"));
    // The flag guarding the write is cleared again once it is done.
    EXPECT_FALSE(f.dm->SavingDescription.IsSet());
}

TEST_F(OrderItemRulesTest, OrderDetailShowsTheItemsOfTheSelectedOrder)
{
    f.selectRow(Aspirin);
    f.rules->SetRowQuantity(2);
    f.selectRow(Analgin);
    f.rules->SetRowQuantity(1);
    // Re-reads the detail query for the selected order, which now has the two lines just written.
    f.rules->OrderDetailRefresh();
    Query& detail = f.dm->qryOrderDetail;
    ASSERT_EQ(detail.RecordCount(), 2);
    EXPECT_EQ(detail.FieldByName(QStringLiteral("DRUGNAME")).AsString(),
              QStringLiteral("АНАЛЬГИН табл. №10"));
}

}  // namespace

// For each list price and discount the shown price must be whole kopecks, and a typed quantity,
// the order total, a clone and a re-pricing import must all keep it.
TEST_F(OrderItemRulesTest, OnePriceEverywhereALineIsWritten)
{
    // The price shown in the grid is the whole-kopeck price a typed quantity stores; the sum is
    // quantity × shown price; a copy, a re-pricing at import and the order's lines keep it.
    struct Case {
        double listPrice, discount;
    } cases[] = {{150.5, 5}, {15.8, 5}, {142.99, 3.7}, {0.05, 50}, {99.995, 0}, {1234.5678, 33.3333}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.listPrice << " less " << c.discount << "%");
        // Order lines of every order are removed, so each case starts with no lines left over from
        // the one before.
        f.exec(QStringLiteral("DELETE FROM TBLORDERITEMS"));
        f.exec(QStringLiteral("UPDATE TBLINVITEMS SET DRUGOCOSTR = %1 WHERE INVITEMID = %2")
                   .arg(c.listPrice, 0, 'f', 6)
                   .arg(int(Analgin)));
        f.exec(QStringLiteral("UPDATE TBLSETTINGS SET CUSTOMERDISCOUNT = %1").arg(c.discount, 0, 'f', 6));
        // Reopening the list makes it read the new list price and discount.
        f.dm->qryOImLst.Close();
        f.dm->qryOImLst.Open();
        f.selectRow(Analgin);
        const double shown = lst("IDRUGOCOSTR").AsFloat();
        // shown × 100 must be within 1e-6 of an integer: 142.98 passes, 142.975 would not.
        EXPECT_NEAR(shown * 100, std::round(shown * 100), 1e-6) << "whole kopecks";

        f.rules->SetRowQuantity(4);
        EXPECT_NEAR(lst("DRUGOCOSTR").AsFloat(), shown, 1e-9);
        EXPECT_NEAR(lst("TOTALCOST").AsFloat(), 4 * shown, 1e-9);
        EXPECT_NEAR(orders("SUMMAR").AsFloat(), 4 * shown, 1e-4);
        const auto stored = storedLines();
        ASSERT_EQ(stored.size(), 1);
        // The committed price is compared within 1e-4, the in-memory values within 1e-9.
        EXPECT_NEAR(stored[0][2].toDouble(), shown, 1e-4) << "stored in single precision";

        // A copy and a re-pricing by the next import write the same price.
        f.exec(QStringLiteral("EXECUTE PROCEDURE SP_CLONEORDER('2010-12-05', %1, 1)").arg(orderId));
        // The temp table gets the current price list unchanged, so SP_PRICEIMPORT re-prices the
        // lines against the same prices; it is emptied afterwards for the next case.
        f.exec(QStringLiteral(
            "INSERT INTO TBLTMPINVITEMS (DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, REMSTOCK, "
            "REMEXTRA, OUTDATEMIN, NDS, ISLIMITLIFE, PACK) "
            "SELECT DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, REMSTOCK, REMEXTRA, OUTDATEMIN, NDS, "
            "ISLIMITLIFE, PACK FROM TBLINVITEMS"));
        f.exec(QStringLiteral("EXECUTE PROCEDURE SP_PRICEIMPORT"));
        f.exec(QStringLiteral("DELETE FROM TBLTMPINVITEMS"));
        // Every line in the table, the clone's included, must carry the shown price.
        for (const QVariantList& line :
             f.committed(QStringLiteral("SELECT DRUGCOUNT, DRUGOCOSTR FROM TBLORDERITEMS")))
            EXPECT_NEAR(line[1].toDouble(), shown, 1e-4);
        // Orders with a zero total are skipped; any other total must be 4 × shown.
        for (const QVariantList& order : f.committed(QStringLiteral("SELECT SUMMAR FROM TBLORDERS")))
            if (order[0].toDouble() != 0) {
                EXPECT_NEAR(order[0].toDouble(), 4 * shown, 1e-3);
            }
        // Only the test's own order is kept, so the next case sees one order; its lines go at 207.
        f.exec(QStringLiteral("DELETE FROM TBLORDERITEMS WHERE ORDERID <> %1").arg(orderId));
        f.exec(QStringLiteral("DELETE FROM TBLORDERS WHERE ORDERID <> %1").arg(orderId));
    }
}
