/*
 * Drives an order through its life on the order pages, working on the shared query objects of
 * TdmlMain and leaving the window's side to OrderUi. OpenOrder is the one way in: it resolves the
 * id, reusing the oldest empty order for a new one. openExisting or openNew then sets
 * dm_.CurrentOrderID and the price-list type, and commonSteps prepares qryOImLst, the maker and
 * the view before the edit page is shown. The price-type switch, the deletion and the send checks
 * read dm_.CurrentOrderID and dm_.CurrentFullPrice. Corrections found by qryFixOrder wait on the
 * changes page until AcceptPriceTypeChanges or RefusePriceTypeChanges closes that query.
 */
#include "orders/OrderLifecycle.h"

#include "common/Clock.h"
#include "common/DelphiDate.h"
#include "common/Money.h"
#include "common/OrvikError.h"
#include "database/PriceFilter.h"
#include "database/datMain.h"
#include "orders/OrderItemRules.h"
#include "orders/OrderMarks.h"
#include "orders/OrderPackageFormat.h"
#include "orders/OrderSend.h"
#include "orders/OrderTexts.h"
#include "orders/OrderValues.h"

#include <QLocale>
#include <cmath>

namespace {

const QString kCaptionAttention = QStringLiteral("Внимание");
const QString kCaptionInformation = QStringLiteral("Информация");
const QString kCaptionError = QStringLiteral("Ошибка");
const QString kCaptionQuestion = QStringLiteral("Вопрос");
const QString kCaptionConfirmation = QStringLiteral("Подтверждение");

// A null ISSENT counts as not sent; only the value 1 means sent.
bool isSent(const QVariant& issent)
{
    return !issent.isNull() && issent.toInt() == 1;
}

}  // namespace

// Column names match without regard to case. The two price columns get a green tint, the two count
// columns a blue one, and any other column keeps the grid's colours.
ChangesCellColor ChangesGridCellColor(const QString& column, const QVariant& value)
{
    const QString name = column.toUpper();
    const bool price = name == QLatin1String("OORDDRUGOCOSTR") || name == QLatin1String("ODRUGOCOSTR");
    const bool count = name == QLatin1String("OORDDRUGCOUNT") || name == QLatin1String("OREMAINDER");
    if (!price && !count) return {};
    // The value read as an integer (a null reads 0); -1 keeps the grid's colours.
    const long long asInteger = value.isNull() ? 0 : std::llround(value.toDouble());
    // Rounding comes first, so -0.6 and -1.4 both read as -1 and keep the grid's colours, while a
    // null cell reads 0 and is tinted.
    if (asInteger == -1) return {};
    if (price) return {true, 192, 220, 192};
    return {true, 166, 202, 240};
}

OrderLifecycle::OrderLifecycle(TdmlMain& dm, OrderItemRules& rules, OrderUi& ui)
    : dm_(dm), rules_(rules), ui_(ui)
{
}

// True only when the item rules report quantities read-only and an order is current; with
// CurrentOrderID 0 a read-only grid does not count as a sent order.
bool OrderLifecycle::OpenOrderIsSent() const
{
    return rules_.DrugCountReadOnly() && dm_.CurrentOrderID != 0;
}

// All three queries that price items take the same type, so each change of dm_.CurrentFullPrice
// must be followed by this call before any of them reopens.
void OrderLifecycle::setPriceParams()
{
    dm_.qryOImLst.SetParam(QStringLiteral("FullPrice"), dm_.CurrentFullPrice);
    dm_.qryGetRem.SetParam(QStringLiteral("FULLPRICE"), dm_.CurrentFullPrice);
    dm_.qryFixOrder.SetParam(QStringLiteral("FULLPRICE"), dm_.CurrentFullPrice);
}

void OrderLifecycle::setFilterParamsToZero()
{
    SetPriceFilter(dm_.qryOImLst, PriceFilter::All);
}

void OrderLifecycle::CloseOrderViews()
{
    ui_.CloseOrderViews();
    dm_.qryMakerList.Close();
    dm_.qryOImLst.Close();
}

void OrderLifecycle::RefreshOrderList()
{
    Query& orders = dm_.qryOrders;
    // Changes of the list not written yet stay: the list is read again the next time.
    if (orders.Active() && orders.UpdatesPending()) return;
    // The cursor's ORDERID is taken before closing; a closed or empty list gives null, and then no
    // Locate is tried after reopening.
    const QVariant at = orders.Active() && !orders.IsEmpty()
                            ? orders.FieldByName(QStringLiteral("ORDERID")).Value()
                            : QVariant();
    orders.Close();
    orders.Open();
    if (!at.isNull()) orders.Locate(QStringLiteral("ORDERID"), at);
}

void OrderLifecycle::OpenOrder(int id)
{
    // A new order reuses the oldest empty one when there is one: that one is opened instead,
    // before the order list is read (reading it twice costs a noticeable part of the page).
    if (id == -1) {
        const int reuse = findEmptyOrder();
        if (reuse > 0) id = reuse;
    }
    // The list is reopened in every case, so openExisting locates and openNew inserts in current
    // data.
    Query& orders = dm_.qryOrders;
    orders.Close();
    orders.Open();

    QVariant existing;
    // qryLastOrder looks the id up, and its ORDERID is the order that gets opened; with no row the
    // call goes on as for a new order.
    if (id != -1) {
        Query& last = dm_.qryLastOrder;
        last.Close();
        last.SetParam(QStringLiteral("OrderID"), id);
        last.Open();
        existing = last.IsEmpty() ? QVariant() : last.FieldByName(QStringLiteral("ORDERID")).Value();
        last.Close();
    }
    bool sent = false;
    bool corrected = false;
    if (id == -1 || existing.isNull()) {
        if (!openNew()) return;  // an empty order was reused: OpenOrder ran for it
    } else {
        openExisting(existing.toInt(), sent, corrected);
    }
    // Both branches end here, except when openNew hands over to the nested OpenOrder, which has
    // already run commonSteps itself.
    commonSteps(sent, corrected);
}

// Makes `id` the current order and copies its price-list type into the radio buttons and the price
// parameters. For an unsent order it runs qryFixOrder with that type, and a non-empty result sets
// `corrected`, which sends commonSteps to the changes page.
void OrderLifecycle::openExisting(int id, bool& sent, bool& corrected)
{
    Query& orders = dm_.qryOrders;
    dm_.CurrentOrderID = id;
    orders.Locate(QStringLiteral("ORDERID"), id);
    dm_.CurrentFullPrice = orders.FieldByName(QStringLiteral("ISFULLPRICE")).AsInteger();
    ui_.SetPriceTypeRadio(dm_.CurrentFullPrice);
    // Without a sender tag only the parameters are set; the order row is not edited.
    PriceTypeClicked(std::nullopt);

    sent = isSent(orders.FieldByName(QStringLiteral("ISSENT")).Value());
    if (sent) {
        ui_.EnablePriceTypeRadio(false);
    } else {
        ui_.EnablePriceTypeRadio(true);
        Query& fix = dm_.qryFixOrder;
        fix.Close();
        fix.SetParam(QStringLiteral("OrderID"), id);
        fix.SetParam(QStringLiteral("FULLPRICE"), dm_.CurrentFullPrice);
        fix.Open();
        // The corrections stay, whatever the user does next.
        dm_.tranOrvikClient.CommitRetaining();
        corrected = !fix.IsEmpty();
    }
    rules_.RefreshOrderRow(QVariant(), rules_.ReadOrderSum(id));
    // The tag stays 2 when commonSteps stops at the changes page; otherwise commonSteps sets it
    // again from `sent`.
    ViewOrderTag = 2;
}

// OrderID 0 asks qryFindEmptyOrder for any empty order. RESULT is read as that order's id, and 0
// means there is none, which is also the result when the query gives no row.
int OrderLifecycle::findEmptyOrder()
{
    Query& empty = dm_.qryFindEmptyOrder;
    empty.Close();
    empty.SetParam(QStringLiteral("OrderID"), 0);
    empty.Open();
    const int reuse = empty.IsEmpty() ? 0 : empty.FieldByName(QStringLiteral("RESULT")).AsInteger();
    empty.Close();
    return reuse;
}

// With no row the type falls back to dm_.CurrentFullPrice, so a first order keeps whatever type is
// current.
int OrderLifecycle::lastOrderFullPrice()
{
    Query& lastType = dm_.qryLastFullPrice;
    lastType.Close();
    lastType.Open();
    const int fullPrice = lastType.IsEmpty()
                              ? dm_.CurrentFullPrice
                              : lastType.FieldByName(QStringLiteral("ISFULLPRICE")).AsInteger();
    lastType.Close();
    return fullPrice;
}

// Makes the same choice as OpenOrder(-1): the reusable empty order's own type, or
// lastOrderFullPrice when there is no such order or its row is missing.
int OrderLifecycle::NewOrderFullPrice()
{
    const int reuse = findEmptyOrder();
    if (reuse <= 0) return lastOrderFullPrice();
    Query& type = dm_.qryOrderFullPrice;
    type.Close();
    type.SetParam(QStringLiteral("OrderID"), reuse);
    type.Open();
    const int fullPrice =
        type.IsEmpty() ? lastOrderFullPrice() : type.FieldByName(QStringLiteral("ISFULLPRICE")).AsInteger();
    type.Close();
    return fullPrice;
}

bool OrderLifecycle::openNew()
{
    // Checked again for the case where OpenOrder got an id whose order was not found. The empty
    // order is then opened through OpenOrder, and false tells the caller that commonSteps already
    // ran.
    const int reuse = findEmptyOrder();
    if (reuse > 0) {
        OpenOrder(reuse);
        return false;
    }

    Query& orders = dm_.qryOrders;
    if (!orders.IsEmpty()) orders.First();
    const int fullPrice = lastOrderFullPrice();

    // Defaults of a new order: dated today at midnight, zero sum and delay, pay type 1, not sent,
    // with the last order's type. ORDERNO holds "НЗ" until the generated id replaces it below.
    orders.Insert();
    orders.FieldByName(QStringLiteral("ORDERDATE")).SetValue(QDateTime(Clock::today(), QTime(0, 0)));
    orders.FieldByName(QStringLiteral("SUMMAR")).SetValue(0.0);
    orders.FieldByName(QStringLiteral("PAYDELAY")).SetValue(0);
    orders.FieldByName(QStringLiteral("ORDERNO")).SetValue(QStringLiteral("НЗ"));
    orders.FieldByName(QStringLiteral("ISSENT")).SetValue(0);
    orders.FieldByName(QStringLiteral("PAYTYPE")).SetValue(1);
    orders.FieldByName(QStringLiteral("ISFULLPRICE")).SetValue(fullPrice);
    // Set before Post so that PriceTypeClicked, called without a tag, gives the price queries the
    // new order's type.
    dm_.CurrentFullPrice = fullPrice;
    PriceTypeClicked(std::nullopt);
    orders.Post();
    // The row is written before qryOrdIdent reads the generator, so that value is read after the
    // insert.
    dm_.ApplyUpdates({&orders});

    Query& ident = dm_.qryOrdIdent;
    ident.Close();
    ident.Open();
    const qint64 generated = ident.FieldByName(QStringLiteral("GEN_ID")).AsLargeInt();
    ident.Close();
    // Only the low 32 bits of the 64-bit generator value are kept, read as signed: 0x100000005
    // gives 5, and 0xFFFFFFFF gives -1.
    dm_.CurrentOrderID = static_cast<qint32>(static_cast<quint32>(generated & 0xFFFFFFFF));

    // The id only into the client's copy; a later write of the row carries it along.
    const bool othersPending = orders.UpdatesPending();
    {
        // dm_.RefreshingOrderRow is held for the whole edit and released when the block ends, even
        // if a call throws.
        const ReentryFlag::Hold refreshing(dm_.RefreshingOrderRow);
        orders.Edit();
        orders.FieldByName(QStringLiteral("ORDERID")).SetValue(dm_.CurrentOrderID);
        orders.FieldByName(QStringLiteral("ORDERNO")).SetValue(QString::number(dm_.CurrentOrderID));
        orders.Post();
        if (!othersPending) orders.CommitUpdates();
    }

    ViewOrderTag = 2;
    return true;
}

void OrderLifecycle::commonSteps(bool sent, bool corrected)
{
    Query& lst = dm_.qryOImLst;
    // The item list is tied to the current order and loses every filter before anything opens it;
    // the filter controls are reset to match.
    lst.SetParam(QStringLiteral("OrderID"), dm_.CurrentOrderID);
    setFilterParamsToZero();
    ui_.ResetPriceFilters();

    // Corrections found by openExisting come first: the page stops at the changes panels, with no
    // maker, view switch or price-list question.
    if (!sent && corrected) {
        ui_.ShowChangesPanels(ChangesReason::StockAndPrice);
        ui_.ShowPage(OrderPage::Changes);
        return;
    }

    Query& makers = dm_.qryMakerList;
    makers.Close();
    makers.Open();
    // The first maker becomes both the list's MakerID and the box's choice; with no makers the
    // parameter keeps its earlier value.
    if (!makers.IsEmpty()) {
        makers.First();
        const int makerId = makers.FieldByName(QStringLiteral("MAKERID")).AsInteger();
        lst.SetParam(QStringLiteral("MakerID"), makerId);
        ui_.ShowMaker(makerId);
    }

    ui_.EnableDescription(!sent);
    // ViewOrderToggle switches to the view the tag names, so a sent order opens in the order view
    // and an unsent one in the price view.
    ViewOrderTag = sent ? 1 : 2;
    ViewOrderToggle();

    ui_.ShowPage(OrderPage::OrdEdit);
    ui_.FocusPriceGrid();

    // Quiet skips only the price-list question; the page is already shown by then.
    if (!Quiet) askForFreshPriceList();
}

void OrderLifecycle::askForFreshPriceList()
{
    // A PriceListDate of 0 means there is no price list: the clerk either receives one or goes to
    // the settings. StartedAfterUpdate is cleared either way, so it cannot fire later.
    if (dm_.PriceListDate == 0) {
        StartedAfterUpdate = false;
        if (ui_.Ask(OrderTexts::PriceListNeeded(), kCaptionAttention, mbYes | mbNo, MsgIcon::Question) ==
            mbYes)
            ui_.PressReceive();
        else
            ui_.PressSettings();
    } else if (StartedAfterUpdate) {
        // After a renewal the receive starts without asking, and only once, since the flag is
        // cleared.
        StartedAfterUpdate = false;
        ui_.PressReceive();
    } else if (PriceListIsStale(dm_.PriceListDate, Clock::now())) {
        if (ui_.Ask(OrderTexts::PriceListStale(dm_.PriceListDate), kCaptionAttention, mbYes | mbNo,
                    MsgIcon::Warning) == mbYes)
            ui_.PressReceive();
    }
}

void OrderLifecycle::ViewOrderToggle()
{
    Query& lst = dm_.qryOImLst;
    // Read before reopening; the toggle button is disabled for a sent order.
    const bool enabled = !OpenOrderIsSent();
    // Tag 1 opens the order view (ViewOrder 1) and sets the tag to 2 for the next press, and tag 2
    // does the reverse. Any other tag returns without reopening or touching the margin price.
    if (ViewOrderTag == 1) {
        lst.Close();
        lst.SetParam(QStringLiteral("ViewOrder"), 1);
        lst.Open();
        ViewOrderTag = 2;
        ui_.ShowViewToggle(QStringLiteral("Заказ > Прайс"), 12, enabled);
    } else if (ViewOrderTag == 2) {
        lst.Close();
        lst.SetParam(QStringLiteral("ViewOrder"), 0);
        lst.Open();
        ViewOrderTag = 1;
        ui_.ShowViewToggle(QStringLiteral("Прайс > Заказ"), 10, enabled);
    } else {
        return;
    }
    // The margin price depends on the reopened rows, so it is recomputed after each switch, and
    // then the window is told the view was reopened.
    rules_.UpdateMarginPrice();
    ui_.PriceViewReopened();
}

bool OrderLifecycle::selectedOrderIsSent()
{
    return isSent(dm_.qryOrders.FieldByName(QStringLiteral("ISSENT")).Value());
}

void OrderLifecycle::EditSelectedOrder()
{
    Query& orders = dm_.qryOrders;
    if (!orders.Active() || orders.IsEmpty()) return;
    if (selectedOrderIsSent()) {
        ui_.Ask(OrderTexts::EditSentRefused(), kCaptionAttention, mbOK, MsgIcon::Warning);
        return;
    }
    OpenOrder(orders.FieldByName(QStringLiteral("ORDERID")).AsInteger());
}

void OrderLifecycle::DeleteSelectedOrder()
{
    Query& orders = dm_.qryOrders;
    if (!orders.Active() || orders.IsEmpty()) return;
    if (ui_.Ask(OrderTexts::DeleteQuestion(), kCaptionConfirmation, mbYes | mbNo, MsgIcon::Question) != mbYes)
        return;
    // CurrentOrderID becomes the selected order, which need not be the open one. The stored
    // procedure deletes it, and the commit makes that final before the list's copy changes.
    dm_.CurrentOrderID = orders.FieldByName(QStringLiteral("ORDERID")).AsInteger();
    Query& del = dm_.SP_DELETEORDER;
    del.SetParam(QStringLiteral("ORDERID"), dm_.CurrentOrderID);
    del.ExecSQL();
    dm_.tranOrvikClient.CommitRetaining();

    // Only the client's copy: the database has already lost the row.
    const bool othersPending = orders.UpdatesPending();
    orders.Delete();
    // As in openNew, CommitUpdates runs only when this delete is the copy's sole pending change.
    if (!othersPending) orders.CommitUpdates();

    // An emptied list does not leave the page without an order: OpenOrder(0) opens one again
    // before the clerk is told the last order is gone.
    if (orders.IsEmpty()) {
        OpenOrder(0);
        ui_.Ask(OrderTexts::LastOrderDeleted(), QString(), mbOK, MsgIcon::None);
    }
}

void OrderLifecycle::CopySelectedOrder()
{
    Query& orders = dm_.qryOrders;
    if (!orders.Active() || orders.IsEmpty()) return;
    if (ui_.Ask(OrderTexts::CopyQuestion(), kCaptionQuestion, mbYes | mbNo, MsgIcon::Question) != mbYes)
        return;
    try {
        Query& clone = dm_.SP_CLONEORDER;
        // The copy is dated today at midnight and keeps the source order's price-list type.
        clone.SetParam(QStringLiteral("OrderDate"), QDateTime(Clock::today(), QTime(0, 0)));
        clone.SetParam(QStringLiteral("OrderIDForCopy"),
                       orders.FieldByName(QStringLiteral("ORDERID")).Value());
        clone.SetParam(QStringLiteral("IsFullPrice"),
                       orders.FieldByName(QStringLiteral("ISFULLPRICE")).Value());
        clone.ExecSQL();
        dm_.tranOrvikClient.CommitRetaining();
    } catch (const std::exception& e) {
        // The error text is taken before the rollback, the rollback runs only inside a
        // transaction, and the list is left as it was.
        const QString text = ErrorText(e);
        if (dm_.tranOrvikClient.InTransaction()) dm_.tranOrvikClient.RollbackRetaining();
        ui_.Ask(OrderTexts::CopyFailedPrefix() + text, kCaptionError, mbOK, MsgIcon::Error);
        return;
    }
    ui_.Ask(OrderTexts::CopyDone(), kCaptionInformation, mbOK, MsgIcon::Information);

    // After the success message the list is reopened and the cursor moved to the order whose id
    // equals the generator value read after the clone; the 64-bit value is cut to 32 bits, as in
    // openNew.
    orders.Close();
    orders.Open();
    Query& ident = dm_.qryOrdIdent;
    ident.Close();
    ident.Open();
    const qint64 copyId = ident.FieldByName(QStringLiteral("GEN_ID")).AsLargeInt();
    ident.Close();
    orders.Locate(QStringLiteral("ORDERID"), static_cast<qint32>(copyId));
}

bool OrderLifecycle::checkSendable(int orderId, bool sent)
{
    if (sent) {
        ui_.Ask(OrderTexts::AlreadySent(), QString(), mbOK, MsgIcon::None);
        return false;
    }
    // The empty-order query is asked about this one order; any nonzero RESULT refuses the send.
    Query& empty = dm_.qryFindEmptyOrder;
    empty.Close();
    empty.SetParam(QStringLiteral("OrderID"), orderId);
    empty.Open();
    const int result = empty.IsEmpty() ? 0 : empty.FieldByName(QStringLiteral("RESULT")).AsInteger();
    empty.Close();
    if (result != 0) {
        ui_.Ask(OrderTexts::EmptyOrderRefused(), QString(), mbOK, MsgIcon::None);
        return false;
    }
    // Below the supplier's minimum sum the clerk decides; Enter keeps the order.
    const OrderingSettings ordering = ReadOrderingSettings(dm_);
    if (BelowMinimumSum(MoneyKopecks(rules_.ReadOrderSum(orderId)), ordering) &&
        ui_.Ask(BelowMinimumQuestion(ordering), kCaptionAttention, mbYes | mbNo | mbDefaultNo,
                MsgIcon::Question) != mbYes)
        return false;
    // The views close only after every check has passed; each refusal returns false with the page
    // untouched.
    CloseOrderViews();
    ui_.StartSendSession();
    return true;
}

bool OrderLifecycle::SendSelectedOrder()
{
    Query& orders = dm_.qryOrders;
    if (!orders.Active() || orders.IsEmpty()) return false;
    return checkSendable(orders.FieldByName(QStringLiteral("ORDERID")).AsInteger(), selectedOrderIsSent());
}

bool OrderLifecycle::SendOpenOrder()
{
    Query& orders = dm_.qryOrders;
    // The send packs the order at the list's cursor: make sure that is the open order.
    if (!orders.Active() || !orders.Locate(QStringLiteral("ORDERID"), dm_.CurrentOrderID))
        throw OrvikError(QStringLiteral("Заказ %1 не найден").arg(dm_.CurrentOrderID));
    return checkSendable(dm_.CurrentOrderID, selectedOrderIsSent());
}

void OrderLifecycle::SaveSelectedOrderToFile(const QString& chosenName)
{
    BuildOrderPackage(dm_, OrderArchivePathForSave(chosenName), &ui_);
    // The success message follows only a normal return of BuildOrderPackage; its errors reach the
    // caller with no message shown here.
    ui_.Ask(OrderTexts::OperationDone(), kCaptionInformation, mbOK, MsgIcon::Information);
}

void OrderLifecycle::PriceTypeClicked(std::optional<int> senderTag)
{
    // With a tag this is the clerk's switch; without one, only the three price parameters take
    // dm_.CurrentFullPrice.
    if (senderTag) {
        // A sent order keeps its type (its radio buttons are disabled anyway).
        if (OpenOrderIsSent()) return;
        dm_.CurrentFullPrice = *senderTag;
    }
    // This has to run before qryFixOrder reopens, since that query's FULLPRICE is set here.
    setPriceParams();
    if (!senderTag) return;

    Query& orders = dm_.qryOrders;
    if (!orders.Active() || !orders.Locate(QStringLiteral("ORDERID"), dm_.CurrentOrderID))
        throw OrvikError(QStringLiteral("Заказ %1 не найден").arg(dm_.CurrentOrderID));
    // The new type goes into the order's row in the list's copy; RefusePriceTypeChanges cancels it
    // there.
    orders.Edit();
    orders.FieldByName(QStringLiteral("ISFULLPRICE")).SetValue(dm_.CurrentFullPrice);
    orders.Post();

    Query& fix = dm_.qryFixOrder;
    fix.SetParam(QStringLiteral("OrderID"), dm_.CurrentOrderID);
    fix.Close();
    fix.Open();
    // With no corrections the change is applied at once and the query closed. Otherwise
    // qryFixOrder stays open with its rows for the changes page, where Accept or Refuse ends it.
    if (fix.IsEmpty()) {
        rules_.ApplyOrders();
        fix.Close();
    } else {
        ui_.ShowChangesPanels(ChangesReason::FullPrice);
        ui_.ShowPage(OrderPage::Changes);
    }
    // Reopened in both cases, so the price list shows the new type's prices.
    dm_.qryOImLst.Close();
    dm_.qryOImLst.Open();
}

void OrderLifecycle::AcceptPriceTypeChanges()
{
    // The corrections are written first, so the sum read next includes them before it goes into
    // SUMMAR. If the open order is not in the list, only the corrections are written.
    dm_.ApplyUpdates({&dm_.qryFixOrder});
    Query& orders = dm_.qryOrders;
    if (orders.Active() && orders.Locate(QStringLiteral("ORDERID"), dm_.CurrentOrderID)) {
        orders.Edit();
        orders.FieldByName(QStringLiteral("SUMMAR")).SetValue(rules_.ReadOrderSum(dm_.CurrentOrderID));
        orders.Post();
        rules_.ApplyOrders();
    }
    dm_.qryFixOrder.Close();
    ui_.ShowPage(OrderPage::Settings);
}

void OrderLifecycle::RefusePriceTypeChanges()
{
    Query& orders = dm_.qryOrders;
    // Cancelling the list's pending updates drops the ISFULLPRICE edit made by PriceTypeClicked,
    // together with any other unwritten change of the list.
    orders.CancelUpdates();
    dm_.qryFixOrder.CancelUpdates();
    if (dm_.tranOrvikClient.InTransaction()) dm_.tranOrvikClient.RollbackRetaining();
    dm_.qryFixOrder.Close();
    // The radio buttons and the price parameters show the type the order keeps.
    if (orders.Active() && orders.Locate(QStringLiteral("ORDERID"), dm_.CurrentOrderID))
        dm_.CurrentFullPrice = orders.FieldByName(QStringLiteral("ISFULLPRICE")).AsInteger();
    setPriceParams();
    ui_.SetPriceTypeRadio(dm_.CurrentFullPrice);
    ui_.ShowPage(OrderPage::Settings);
}
