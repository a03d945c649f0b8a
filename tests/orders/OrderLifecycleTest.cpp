/*
 * Tests opening, creating, reusing, copying, deleting and sending orders through the fixture's
 * lifecycle object, and the correction of an order to the stock and prices. Orders are seeded with
 * addOrder, whose first two arguments, as these cases use them, are the sent flag and the
 * full-price flag, followed by the lines (item, quantity, price) and, optionally, a description.
 * The recording UI supplies scripted answers to questions and records message boxes, pages, the
 * view toggle, the radio group and calls to receive or settings. Results are checked both in the
 * program's queries and in committed data. The last test checks the cell colours of the changes
 * grid.
 */
#include "OrdersFixture.h"

#include "common/DelphiDate.h"

#include <gtest/gtest.h>
#include <QLocale>

using namespace orderstest;

namespace {

class OrderLifecycleTest : public ::testing::Test {
protected:
    Field orders(const char* name) { return f.dm->qryOrders.FieldByName(QLatin1String(name)); }
    // Counts committed orders; stored() reads one committed column of one order.
    int orderCount() { return f.committedValue(QStringLiteral("SELECT COUNT(*) FROM TBLORDERS")).toInt(); }
    QVariant stored(const char* column, int id)
    {
        return f.committedValue(
            QStringLiteral("SELECT %1 FROM TBLORDERS WHERE ORDERID = %2").arg(QLatin1String(column)).arg(id));
    }
    // Lines sorted by INVITEMID, so value(1) is the line with the second-lowest item id.
    QList<QVariantList> lines(int id)
    {
        return f.committed(QStringLiteral("SELECT INVITEMID, DRUGCOUNT, DRUGOCOSTR FROM TBLORDERITEMS WHERE "
                                          "ORDERID = %1 ORDER BY INVITEMID")
                               .arg(id));
    }

    OrdersFixture f;
};

TEST_F(OrderLifecycleTest, NewOrderGetsItsValuesAndIsReusedWhileEmpty)
{
    // -1 asks for a new order; with none yet, one is created and becomes current.
    f.lifecycle->OpenOrder(-1);
    const int id = f.dm->CurrentOrderID;
    ASSERT_GT(id, 0);
    EXPECT_EQ(orderCount(), 1);
    // The committed order number differs from the list row, which shows the id as the number
    // (482).
    EXPECT_EQ(stored("ORDERNO", id).toString(), QStringLiteral("НЗ"));
    EXPECT_EQ(stored("PAYTYPE", id).toInt(), 1);
    EXPECT_EQ(stored("PAYDELAY", id).toInt(), 0);
    EXPECT_EQ(stored("ISSENT", id).toInt(), 0);
    EXPECT_EQ(stored("ISFULLPRICE", id).toInt(), 1);
    // The date is the test day at midnight, not the clock's time of day.
    EXPECT_EQ(stored("ORDERDATE", id).toDateTime(), QDateTime(QDate(2010, 12, 5), QTime(0, 0)));
    // The client's copy carries the id, also as the order number.
    EXPECT_EQ(orders("ORDERID").AsInteger(), id);
    EXPECT_EQ(orders("ORDERNO").AsString(), QString::number(id));
    EXPECT_FALSE(f.dm->qryOrders.UpdatesPending());
    EXPECT_EQ(f.ui.page(), OrderPage::OrdEdit);
    EXPECT_EQ(f.ui.toggleCaption, QStringLiteral("Прайс > Заказ"));
    EXPECT_TRUE(f.ui.toggleEnabled);
    EXPECT_EQ(f.ui.maker, 0);  // "(Все производители)" comes first

    // "Новый заказ" again: the empty order is reused; also an older empty one before a newer.
    f.lifecycle->OpenOrder(-1);
    EXPECT_EQ(f.dm->CurrentOrderID, id);
    EXPECT_EQ(orderCount(), 1);
    const int filled = f.addOrder(0, 1, {{Analgin, 1, 10.0}});
    // The newer filled order does not stop the empty one from being reused.
    f.lifecycle->OpenOrder(-1);
    EXPECT_EQ(f.dm->CurrentOrderID, id);
    EXPECT_NE(filled, id);
}

TEST_F(OrderLifecycleTest, NewOrderTakesTheTypeOfTheNewestOrderEvenWhenSent)
{
    f.addOrder(0, 1, {{Analgin, 1, 10.0}});
    const int newest = f.addOrder(1, 0, {{Aspirin, 1, 12.35}});
    // The newest order is sent and has the full-price flag 0; the new order still takes 0 from it,
    // and so do the current value and the list query's parameter.
    f.lifecycle->OpenOrder(-1);
    EXPECT_GT(f.dm->CurrentOrderID, newest);
    EXPECT_EQ(stored("ISFULLPRICE", f.dm->CurrentOrderID).toInt(), 0);
    EXPECT_EQ(f.dm->CurrentFullPrice, 0);
    EXPECT_EQ(f.dm->qryOImLst.Param(QStringLiteral("FullPrice")).toInt(), 0);
    // The main-warehouse price list hides a row that has stock only in the extra warehouse.
    EXPECT_FALSE(f.dm->qryOImLst.Locate(QStringLiteral("INVITEMID"), int(Bromhexin)));
}

TEST_F(OrderLifecycleTest, OpeningFindsTheRequestedTheOldestUnsentOrANewOrder)
{
    const int sent = f.addOrder(1, 1, {{Analgin, 1, 10.0}});
    const int older = f.addOrder(0, 1, {{Analgin, 2, 10.0}});
    const int newer = f.addOrder(0, 0, {{Aspirin, 1, 12.35}});
    // 0 opens the oldest unsent order: the sent one is skipped, and older wins over newer.
    f.lifecycle->OpenOrder(0);
    EXPECT_EQ(f.dm->CurrentOrderID, older);
    f.lifecycle->OpenOrder(newer);
    EXPECT_EQ(f.dm->CurrentOrderID, newer);
    // Opening an order loads its price type into the current value and into the radio group.
    EXPECT_EQ(f.dm->CurrentFullPrice, 0);
    EXPECT_EQ(f.ui.radio, 0);
    EXPECT_EQ(orders("ORDERID").AsInteger(), newer);
    // An id that no longer exists falls back to the oldest unsent order.
    f.lifecycle->OpenOrder(newer + 100);  // gone: the oldest unsent instead
    EXPECT_EQ(f.dm->CurrentOrderID, older);

    // A sent order opens in the order view, read-only.
    f.lifecycle->OpenOrder(sent);
    EXPECT_EQ(f.dm->CurrentOrderID, sent);
    EXPECT_FALSE(f.ui.radioEnabled);
    EXPECT_FALSE(f.ui.descriptionEnabled);
    EXPECT_FALSE(f.ui.toggleEnabled);
    EXPECT_EQ(f.ui.toggleCaption, QStringLiteral("Заказ > Прайс"));
    // The sent order opens in the order view, so the list holds only its one line.
    EXPECT_EQ(f.dm->qryOImLst.RecordCount(), 1);
    EXPECT_TRUE(f.lifecycle->OpenOrderIsSent());

    // With every order sent, 0 makes a new one.
    f.exec(QStringLiteral("UPDATE TBLORDERS SET ISSENT = 1"));
    f.lifecycle->OpenOrder(0);
    EXPECT_GT(f.dm->CurrentOrderID, newer);
    EXPECT_EQ(orderCount(), 4);
}

TEST_F(OrderLifecycleTest, ViewToggleSwitchesBetweenPriceListAndOrder)
{
    const int id = f.addOrder(0, 1, {{Aspirin, 2, 12.35}});
    f.lifecycle->OpenOrder(id);
    // The full price list has 6 rows; the order view shows only the order's 1 line, and the
    // caption and image alternate on each toggle.
    const int all = f.dm->qryOImLst.RecordCount();
    EXPECT_EQ(all, 6);
    f.lifecycle->ViewOrderToggle();
    EXPECT_EQ(f.dm->qryOImLst.RecordCount(), 1);
    EXPECT_EQ(f.ui.toggleCaption, QStringLiteral("Заказ > Прайс"));
    EXPECT_EQ(f.ui.toggleImage, 12);
    f.lifecycle->ViewOrderToggle();
    EXPECT_EQ(f.dm->qryOImLst.RecordCount(), all);
    EXPECT_EQ(f.ui.toggleCaption, QStringLiteral("Прайс > Заказ"));
    EXPECT_EQ(f.ui.toggleImage, 10);
}

TEST_F(OrderLifecycleTest, OpeningCorrectsTheOrderAndCommitsAtOnce)
{
    // Aspirin 4 and analgin 150 at 9.00; after the stock update below, neither can stay as
    // ordered.
    const int id = f.addOrder(0, 1, {{Aspirin, 4, 12.35}, {Analgin, 150, 9.0}});
    // After a receive: aspirin is out of stock, analgin has 100 at 10.00.
    f.exec(QStringLiteral("UPDATE TBLINVITEMS SET REMSTOCK = 0 WHERE INVITEMID = %1").arg(int(Aspirin)));
    f.lifecycle->OpenOrder(id);

    // The correction shows the changes page with the stock-and-price reason and one row per
    // changed line.
    EXPECT_EQ(f.ui.page(), OrderPage::Changes);
    EXPECT_EQ(f.ui.changes.value(0), ChangesReason::StockAndPrice);
    Query& fix = f.dm->qryFixOrder;
    ASSERT_EQ(fix.RecordCount(), 2);
    fix.First();
    // The first row is analgin: 150 ordered, 100 available; the second is aspirin with nothing
    // left.
    EXPECT_EQ(fix.FieldByName(QStringLiteral("ORESULTSTR")).AsString(),
              QStringLiteral("АНАЛЬГИН табл. №10 Фармстандарт"));
    EXPECT_EQ(fix.FieldByName(QStringLiteral("OREMAINDER")).AsInteger(), 100);
    EXPECT_EQ(fix.FieldByName(QStringLiteral("OORDDRUGCOUNT")).AsInteger(), 150);
    fix.Next();
    EXPECT_EQ(fix.FieldByName(QStringLiteral("OREMAINDER")).AsInteger(), 0);
    // Already committed: another connection sees the corrected order.
    const QList<QVariantList> rows = lines(id);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][1].toInt(), 100);
    EXPECT_NEAR(rows[0][2].toDouble(), 10.0, 1e-6);
    EXPECT_NEAR(orders("SUMMAR").AsFloat(), 1000.0, 1e-6);

    // "Закрыть" opens it again: nothing more to correct.
    f.lifecycle->OpenOrder(f.dm->CurrentOrderID);
    EXPECT_EQ(f.ui.page(), OrderPage::OrdEdit);
}

// One freshness scenario: expected number of questions, and of calls to receive and settings.
struct FreshnessCase {
    const char* name;
    double priceListDate;  // 0 = none
    // Whether the program was started after an update.
    bool startedAfterUpdate;
    QList<int> answers;
    int questions, receives, settings;
};

TEST_F(OrderLifecycleTest, PriceListFreshnessAsksOnlyAfterMoreThanSixHours)
{
    const double now = DateTimeToDelphi(testNow());  // 05.12.2010 12:00
    // sixHours is exactly six hours before the test time of 12:00; justOver is one millisecond
    // earlier, so only it is more than six hours old.
    const double sixHours = DateTimeToDelphi(QDateTime(QDate(2010, 12, 5), QTime(6, 0)));
    const double justOver = DateTimeToDelphi(QDateTime(QDate(2010, 12, 5), QTime(5, 59, 59, 999)));
    const FreshnessCase cases[] = {
        {"fresh", now, false, {}, 0, 0, 0},
        {"exactlySixHours", sixHours, false, {}, 0, 0, 0},
        {"justOverSixHoursNo", justOver, false, {mbNo}, 1, 0, 0},
        {"justOverSixHoursYes", justOver, false, {mbYes}, 1, 1, 0},
        {"noPriceListYes", 0, false, {mbYes}, 1, 1, 0},
        {"noPriceListNo", 0, true, {mbNo}, 1, 0, 1},
        {"afterUpdate", justOver, true, {}, 0, 1, 0},
    };
    // The question text formats the price list date with the default locale; it is reset at 638 so
    // later tests are unaffected.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    for (const FreshnessCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh recording UI per case, so counts do not carry over from the case before.
        f.ui = RecordingOrderUi();
        f.ui.answers = c.answers;
        f.dm->PriceListDate = c.priceListDate;
        f.lifecycle->StartedAfterUpdate = c.startedAfterUpdate;
        // Each case opens a new order, reusing the empty one; the price list check runs as part of
        // this.
        f.lifecycle->OpenOrder(-1);
        EXPECT_EQ(f.ui.boxes.size(), c.questions);
        EXPECT_EQ(f.ui.receives, c.receives);
        EXPECT_EQ(f.ui.settings, c.settings);
        // The after-update flag is cleared by every open, whatever the case.
        EXPECT_FALSE(f.lifecycle->StartedAfterUpdate);
        if (c.questions == 1) {
            const auto& box = f.ui.boxes[0];
            EXPECT_EQ(box.caption, QStringLiteral("Внимание"));
            EXPECT_EQ(box.buttons, mbYes | mbNo);
            // A missing list asks with a question icon; an old one names its date with a warning
            // icon.
            if (c.priceListDate == 0) {
                EXPECT_EQ(box.text, QStringLiteral("Для работы необходим прайс-лист. Получить прайс-лист?"));
                EXPECT_EQ(box.icon, MsgIcon::Question);
            } else {
                EXPECT_EQ(box.text,
                          QStringLiteral("Вы работаете с прайс листом от 05.12.2010г. Обновить прайс-лист?"));
                EXPECT_EQ(box.icon, MsgIcon::Warning);
            }
        }
    }
    QLocale::setDefault(QLocale::c());
}

TEST_F(OrderLifecycleTest, EditingFromTheListRefusesSentOrders)
{
    const int sent = f.addOrder(1, 1, {{Analgin, 1, 10.0}});
    const int unsent = f.addOrder(0, 1, {{Analgin, 1, 10.0}});
    f.dm->qryOrders.Open();
    f.dm->qryOrders.Locate(QStringLiteral("ORDERID"), sent);
    // A sent order is refused with one box and no page change.
    f.lifecycle->EditSelectedOrder();
    EXPECT_EQ(f.ui.boxTexts(),
              QStringList{QStringLiteral("Редактирование отправленных заказов не допускается")});
    EXPECT_TRUE(f.ui.pages.isEmpty());
    f.dm->qryOrders.Locate(QStringLiteral("ORDERID"), unsent);
    f.lifecycle->EditSelectedOrder();
    EXPECT_EQ(f.dm->CurrentOrderID, unsent);
    EXPECT_EQ(f.ui.page(), OrderPage::OrdEdit);
}

TEST_F(OrderLifecycleTest, DeletingAsksAndTheLastOrderGivesANewOne)
{
    const int first = f.addOrder(1, 0, {{Analgin, 1, 10.0}});
    const int second = f.addOrder(0, 1, {{Aspirin, 1, 12.35}});
    f.dm->qryOrders.Open();
    f.dm->qryOrders.Locate(QStringLiteral("ORDERID"), second);

    // Answering No keeps both orders.
    f.ui.answers = {mbNo};
    f.lifecycle->DeleteSelectedOrder();
    EXPECT_EQ(orderCount(), 2);

    f.ui.answers = {mbYes};
    f.lifecycle->DeleteSelectedOrder();
    EXPECT_EQ(orderCount(), 1);
    // The deleted order's lines go with it, and the list stays shown with the one order left.
    EXPECT_TRUE(lines(second).isEmpty());
    EXPECT_EQ(f.dm->qryOrders.RecordCount(), 1);
    EXPECT_TRUE(f.ui.pages.isEmpty());  // the list stays

    f.ui.boxes.clear();
    f.ui.answers = {mbYes};
    // Deleting the last order creates and opens a new one; the two boxes are the confirmation and
    // then the notice.
    f.lifecycle->DeleteSelectedOrder();
    // A new order was made and opened, then the notice with LF CR line breaks.
    EXPECT_EQ(orderCount(), 1);
    EXPECT_GT(f.dm->CurrentOrderID, second);
    EXPECT_EQ(f.ui.page(), OrderPage::OrdEdit);
    ASSERT_EQ(f.ui.boxes.size(), 2);
    EXPECT_EQ(f.ui.boxes[0].caption, QStringLiteral("Подтверждение"));
    EXPECT_EQ(f.ui.boxes[1].text, QStringLiteral("ВНИМАНИЕ\n\rНе осталось больше ни одного заказа.\n\rБудет "
                                                 "автоматически создан новый заказ."));
    // With no order left to take the type from, the new order is full-price, though the deleted
    // one was not.
    EXPECT_EQ(stored("ISFULLPRICE", f.dm->CurrentOrderID).toInt(), 1);
    (void)first;
}

TEST_F(OrderLifecycleTest, CopyOfASentOrderIsUnsentAndSelected)
{
    const int source = f.addOrder(1, 0, {{Aspirin, 2, 11.0}, {Analgin, 3, 10.0}}, QStringLiteral("оригинал"));
    f.dm->qryOrders.Open();
    f.ui.answers = {mbYes};
    f.lifecycle->CopySelectedOrder();

    // After copying, the list cursor is on the copy, so its id is read from the list row.
    const int copy = orders("ORDERID").AsInteger();
    EXPECT_GT(copy, source);
    EXPECT_EQ(orders("ISSENT").AsInteger(), 0);
    EXPECT_EQ(stored("ISSENT", copy).toInt(), 0);
    // The copy is unsent but keeps the source's full-price flag 0, and it is dated the test day.
    EXPECT_EQ(stored("ISFULLPRICE", copy).toInt(), 0);
    EXPECT_EQ(stored("ORDERDATE", copy).toDateTime(), QDateTime(QDate(2010, 12, 5), QTime(0, 0)));
    EXPECT_EQ(lines(copy).size(), 2);
    EXPECT_EQ(f.ui.boxTexts(),
              (QStringList{QStringLiteral("Будет создана копия выбранной накладной. Продолжить?"),
                           QStringLiteral("Копия накладной успешно создана")}));
    EXPECT_TRUE(f.ui.pages.isEmpty());
}

TEST_F(OrderLifecycleTest, FailedCopyIsRolledBackAndReported)
{
    const int source = f.addOrder(0, 1, {{Aspirin, 2, 12.35}}, QStringLiteral("FAIL"));
    // The trigger rejects a line for any order with an id above the source, so the copy fails
    // while inserting its lines.
    f.exec(QStringLiteral("CREATE EXCEPTION E_TEST_COPY 'копия запрещена'"));
    f.exec(QStringLiteral("CREATE TRIGGER T_TEST_COPY FOR TBLORDERITEMS BEFORE INSERT AS BEGIN "
                          "IF (NEW.ORDERID > %1) THEN EXCEPTION E_TEST_COPY; END")
               .arg(source));
    // Something not yet committed goes with the rollback too: the whole unit of work is undone.
    fb::Statement pending(
        f.dm->tranOrvikClient,
        QStringLiteral("UPDATE TBLORDERS SET DESCRIPTION = 'pending' WHERE ORDERID = %1").arg(source));
    // Executed, not committed, in the program's transaction.
    pending.Execute();

    f.dm->qryOrders.Open();
    f.ui.answers = {mbYes};
    f.lifecycle->CopySelectedOrder();

    // The copy's order row is undone with its lines, leaving one order; the second box reports the
    // error with the exception's text.
    EXPECT_EQ(orderCount(), 1);
    ASSERT_EQ(f.ui.boxes.size(), 2);
    EXPECT_TRUE(f.ui.boxes[1].text.startsWith(QStringLiteral("Не удалось создать копию из-за ошибки\r\n")));
    EXPECT_TRUE(f.ui.boxes[1].text.contains(QStringLiteral("копия запрещена")));
    EXPECT_EQ(f.ui.boxes[1].caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(f.ui.boxes[1].icon, MsgIcon::Error);
    EXPECT_EQ(f.committedValue(QStringLiteral("SELECT COUNT(*) FROM TBLORDERS WHERE DESCRIPTION = 'pending'"))
                  .toInt(),
              0);
    // The program's transaction goes on working after the rollback.
    f.lifecycle->OpenOrder(source);
    EXPECT_EQ(f.dm->CurrentOrderID, source);
}

TEST_F(OrderLifecycleTest, SendChecksRefuseSentAndEmptyOrders)
{
    const int sent = f.addOrder(1, 1, {{Analgin, 1, 10.0}});
    const int empty = f.addOrder(0, 1, {});
    const int full = f.addOrder(0, 1, {{Analgin, 1, 10.0}});
    f.dm->qryOrders.Open();
    struct Case {
        int id;
        bool started;
        QString message;
    };
    // A sent order and an empty one are refused with their messages and no send session; the
    // filled one starts a session and returns true.
    for (const Case& c : {Case{sent, false, QStringLiteral("Заказ уже был отправлен")},
                          Case{empty, false, QStringLiteral("Невозможно отправить пустой заказ")},
                          Case{full, true, QString()}}) {
        f.ui.boxes.clear();
        f.ui.sendSessions = 0;
        f.dm->qryOrders.Locate(QStringLiteral("ORDERID"), c.id);
        EXPECT_EQ(f.lifecycle->SendSelectedOrder(), c.started);
        EXPECT_EQ(f.ui.sendSessions, c.started ? 1 : 0);
        EXPECT_EQ(f.ui.boxTexts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
    }
    // After these sends the price list query is not open, and the order list cursor stays on the
    // last order sent.
    EXPECT_FALSE(f.dm->qryOImLst.Active());
    EXPECT_EQ(orders("ORDERID").AsInteger(), full);

    // From the order page: the open order, with the list's cursor put on it.
    f.lifecycle->OpenOrder(empty);
    f.ui.boxes.clear();
    EXPECT_FALSE(f.lifecycle->SendOpenOrder());
    EXPECT_EQ(f.ui.boxTexts(), QStringList{QStringLiteral("Невозможно отправить пустой заказ")});
    f.lifecycle->OpenOrder(full);
    // The list cursor is moved off the order first, so the check at 773 shows that sending puts it
    // back.
    f.dm->qryOrders.First();
    EXPECT_TRUE(f.lifecycle->SendOpenOrder());
    EXPECT_EQ(orders("ORDERID").AsInteger(), full);
}

TEST_F(OrderLifecycleTest, SwitchingToTheFullPriceListIsWrittenAtOnce)
{
    const int id = f.addOrder(0, 0, {{Validol, 3, 12.34}});
    f.lifecycle->OpenOrder(id);
    // Going from the main warehouse to the full price list is committed at once, with no
    // correction shown, and both queries' parameters follow.
    f.lifecycle->PriceTypeClicked(1);
    EXPECT_EQ(stored("ISFULLPRICE", id).toInt(), 1);
    EXPECT_FALSE(f.dm->qryFixOrder.Active());
    EXPECT_TRUE(f.ui.changes.isEmpty());
    EXPECT_EQ(f.dm->qryOImLst.Param(QStringLiteral("FullPrice")).toInt(), 1);
    EXPECT_EQ(f.dm->qryGetRem.Param(QStringLiteral("FULLPRICE")).toInt(), 1);
}

TEST_F(OrderLifecycleTest, RefusedCorrectionsLeaveTheOrderAsItWas)
{
    const int id = f.addOrder(0, 1, {{Validol, 10, 12.34}, {Analgin, 2, 10.0}});
    f.lifecycle->OpenOrder(id);
    ASSERT_EQ(f.ui.page(), OrderPage::OrdEdit);
    // The order views are closed before switching, so the settings page is where a refusal
    // returns.
    f.lifecycle->CloseOrderViews();

    // With only 3 of the 10 validol in the main warehouse, the change shows one correction row,
    // with the full-price reason.
    f.lifecycle->PriceTypeClicked(0);  // the main warehouse has only 3 of the 10
    EXPECT_EQ(f.ui.page(), OrderPage::Changes);
    EXPECT_EQ(f.ui.changes.value(0), ChangesReason::FullPrice);
    ASSERT_EQ(f.dm->qryFixOrder.RecordCount(), 1);
    EXPECT_EQ(f.dm->qryFixOrder.FieldByName(QStringLiteral("OREMAINDER")).AsInteger(), 3);

    // Refusing returns to settings with the radio group back at 1; the committed flag and the 10
    // validol are unchanged.
    f.lifecycle->RefusePriceTypeChanges();
    EXPECT_EQ(f.ui.page(), OrderPage::Settings);
    EXPECT_EQ(f.ui.radio, 1);
    EXPECT_EQ(stored("ISFULLPRICE", id).toInt(), 1);
    EXPECT_EQ(lines(id).value(1).value(1).toInt(), 10);  // 105 is the second line by INVITEMID
    EXPECT_EQ(orders("ISFULLPRICE").AsInteger(), 1);
    EXPECT_FALSE(f.dm->qryOrders.UpdatesPending());
    // Within the program's own transaction too.
    f.lifecycle->OpenOrder(id);
    EXPECT_EQ(f.ui.page(), OrderPage::OrdEdit);
    EXPECT_EQ(f.dm->CurrentFullPrice, 1);
}

TEST_F(OrderLifecycleTest, AcceptedCorrectionsAreWrittenWithTheNewType)
{
    const int id = f.addOrder(0, 1, {{Validol, 10, 12.34}, {Analgin, 2, 10.0}});
    f.lifecycle->OpenOrder(id);
    f.lifecycle->PriceTypeClicked(0);
    f.lifecycle->AcceptPriceTypeChanges();
    EXPECT_EQ(f.ui.page(), OrderPage::Settings);
    EXPECT_EQ(stored("ISFULLPRICE", id).toInt(), 0);
    // Accepting cuts validol to 3, so the total is 3 × 12.34 + 2 × 10.00 = 57.02, in both the
    // committed order and the list row.
    EXPECT_EQ(lines(id).value(1).value(1).toInt(), 3);
    EXPECT_NEAR(stored("SUMMAR", id).toDouble(), 3 * 12.34 + 20.0, 1e-4);
    EXPECT_NEAR(orders("SUMMAR").AsFloat(), stored("SUMMAR", id).toDouble(), 1e-9);
    EXPECT_FALSE(f.dm->qryFixOrder.Active());
}

TEST(OrderChangesGrid, CellColours)
{
    struct Case {
        const char* column;
        QVariant value;
        bool custom;
        int red;
    };
    // Price columns get red 192 when custom, including for a null value; count and remainder
    // columns get red 166; -1 gives no custom colour in either column; the result string never
    // gets one.
    const Case cases[] = {
        {"OORDDRUGOCOSTR", 12.5, true, 192},
        {"ODRUGOCOSTR", QVariant(), true, 192},
        {"ODRUGOCOSTR", -1.0, false, 0},
        {"OORDDRUGCOUNT", 3, true, 166},
        {"OREMAINDER", 0, true, 166},
        {"OREMAINDER", -1, false, 0},
        {"ORESULTSTR", QStringLiteral("x"), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        const ChangesCellColor colour = ChangesGridCellColor(QLatin1String(c.column), c.value);
        EXPECT_EQ(colour.custom, c.custom);
        EXPECT_EQ(colour.red, c.red);
    }
    // Other colour parts: a remainder of 5 has blue 240, a price of 5 has green 220.
    EXPECT_EQ(ChangesGridCellColor(QStringLiteral("OREMAINDER"), 5).blue, 240);
    EXPECT_EQ(ChangesGridCellColor(QStringLiteral("ODRUGOCOSTR"), 5).green, 220);
}

}  // namespace
