/*
 * Keeps the rules for order lines on the main data module's price query qryOImLst and order list
 * qryOrders. A quantity change goes through Edit/Post on qryOImLst. The before-post handler fills
 * DRUGOCOSTR from qryGetCost. The after-post handler writes the line through SP_OIMUPDRECORD,
 * commits, reads the order total and puts it into the client's copy of the open order's row. The
 * flags continueNumber_ and batch_ tell the after-post handler whether to start a journal run, and
 * whether to commit and refresh the total itself. The open-order state it reads and updates lives
 * in dm_.
 */
#include "orders/OrderItemRules.h"

#include "common/Clock.h"
#include "common/Money.h"
#include "common/OperationUi.h"
#include "database/datMain.h"
#include "orders/OrderValues.h"

#include <QHash>
#include <QScopedValueRollback>
#include <exception>
#include <utility>

namespace {

// A row with no quantity is passed to qryGetCost and SP_OIMUPDRECORD as 0, not as null.
QVariant nullAsZero(const QVariant& value)
{
    return value.isNull() ? QVariant(0) : value;
}

// Fields the dataset does not have are skipped, so this can run on a query that is closed or lacks
// some columns.
void setGetText(Dataset& ds, const char* field, std::function<QString(const QVariant&)> text)
{
    const int index = ds.FieldIndex(QLatin1String(field));
    if (index >= 0) ds.FieldDefAt(index).getText = std::move(text);
}

// A null value shows as an empty cell, not as a zero amount.
QString money(const QVariant& v)
{
    return v.isNull() ? QString() : FormatMoney(v.toDouble());
}

}  // namespace

QString NoSuchStockText()
{
    return QStringLiteral("Нет такого количества препарата на складе!");
}

OrderItemRules::OrderItemRules(TdmlMain& dm, OperationUi& ui) : dm_(dm), ui_(ui)
{
    Query& lst = dm_.qryOImLst;
    // The calculated fields exist before the first open, so every row gets them.
    if (lst.FieldIndex(QStringLiteral("TOTALCOST")) < 0)
        lst.AddCalculatedField(QStringLiteral("TOTALCOST"), FieldKind::Double);
    if (lst.FieldIndex(QStringLiteral("OutDateDisp")) < 0)
        lst.AddCalculatedField(QStringLiteral("OutDateDisp"), FieldKind::Date);
    if (lst.FieldIndex(QStringLiteral("MarginPrice")) < 0)
        lst.AddCalculatedField(QStringLiteral("MarginPrice"), FieldKind::Double);

    // Each handler captures this, which is why the destructor must unset every one of them.
    lst.BeforePost = [this](Dataset& ds) { qryOImLstBeforePost(ds); };
    lst.AfterPost = [this](Dataset& ds) { qryOImLstAfterPost(ds); };
    lst.OnCalcFields = [this](Dataset& ds) { qryOImLstCalcFields(ds); };
    lst.AfterScroll = [this](Dataset& ds) { qryOImLstAfterScroll(ds); };
    // The display texts are set again after every open of either query, and once here for whatever
    // fields already exist.
    lst.AfterOpen = [this](Dataset&) { installDisplayTexts(); };
    dm_.qryOrders.AfterOpen = [this](Dataset&) { installDisplayTexts(); };
    installDisplayTexts();
}

// Clears each handler the constructor installed, since each lambda captures this and would
// otherwise call into a destroyed object.
OrderItemRules::~OrderItemRules()
{
    Query& lst = dm_.qryOImLst;
    lst.BeforePost = nullptr;
    lst.AfterPost = nullptr;
    lst.OnCalcFields = nullptr;
    lst.AfterScroll = nullptr;
    lst.AfterOpen = nullptr;
    dm_.qryOrders.AfterOpen = nullptr;
}

void OrderItemRules::installDisplayTexts()
{
    Query& lst = dm_.qryOImLst;
    setGetText(lst, "ISLIFEDRUG", IsLifeDrugText);
    setGetText(lst, "OutDateDisp", OutDateDispText);
    setGetText(lst, "TOTALCOST", money);
    setGetText(lst, "IDRUGOCOSTR", money);
    setGetText(lst, "DRUGOCOSTR", money);
    setGetText(lst, "MarginPrice", money);
    setGetText(lst, "MarginPercent", [](const QVariant& v) {
        return v.isNull() ? QString() : MoneyText(v.toDouble(), QLocale(), false);
    });
    Query& orders = dm_.qryOrders;
    setGetText(orders, "ISSENT", IsSentText);
    setGetText(orders, "ISFULLPRICE", IsFullPriceText);
    setGetText(orders, "SUMMAR", [](const QVariant& v) {
        return v.isNull() ? QString() : FormatMoney(v.toDouble(), QStringLiteral("р."));
    });
}

bool OrderItemRules::DrugCountReadOnly() const
{
    // An order id of 0 means no order is open, so quantities are locked.
    if (dm_.CurrentOrderID == 0) return true;
    // The open order's row, looked up without moving the list's cursor.
    Query& orders = dm_.qryOrders;
    // If qryOrders is closed, or no row has the open order's id, quantities stay editable; ISSENT
    // equal to 1 locks them.
    if (!orders.Active()) return false;
    const int idField = orders.FieldIndex(QStringLiteral("ORDERID"));
    const int sentField = orders.FieldIndex(QStringLiteral("ISSENT"));
    for (int row = 0; row < orders.RecordCount(); ++row)
        if (orders.ValueAt(row, idField).toInt() == dm_.CurrentOrderID)
            return orders.ValueAt(row, sentField).toInt() == 1;
    return false;
}

void OrderItemRules::SetRowQuantity(qint64 quantity, bool continuesNumber)
{
    Query& lst = dm_.qryOImLst;
    if (!lst.Active() || lst.IsEmpty() || DrugCountReadOnly()) return;
    Query& rem = dm_.qryGetRem;
    rem.Close();
    rem.SetParam(QStringLiteral("InvItemID"), lst.FieldByName(QStringLiteral("INVITEMID")).Value());
    rem.Open();
    // With no stock row the remainder is 0. Typing 15 against a remainder of 12 shows the message
    // and writes 12.
    const qint64 remainder = rem.IsEmpty() ? 0 : rem.FieldByName(QStringLiteral("REMAINDER")).AsLargeInt();
    rem.Close();
    if (quantity > remainder) {
        ui_.Ask(NoSuchStockText(), QString(), mbOK, MsgIcon::None);
        quantity = remainder;
    }
    // Set before Post so the after-post handler can read it; that handler consumes and resets it.
    continueNumber_ = continuesNumber;
    // Post runs the before-post price lookup and then the after-post write and commit.
    lst.Edit();
    lst.FieldByName(QStringLiteral("DRUGCOUNT")).SetValue(quantity);
    lst.Post();
}

void OrderItemRules::ClearRowQuantity()
{
    Query& lst = dm_.qryOImLst;
    if (!lst.Active() || lst.IsEmpty() || DrugCountReadOnly()) return;
    lst.Edit();
    // The cleared quantity is null and is written to the database as 0.
    lst.FieldByName(QStringLiteral("DRUGCOUNT")).Clear();
    lst.Post();
}

QList<int> OrderItemRules::SetQuantities(const QList<std::pair<int, qint64>>& quantities)
{
    Query& lst = dm_.qryOImLst;
    QList<int> missing;
    // When nothing can be written, every requested id is returned as missing.
    if (!lst.Active() || DrugCountReadOnly()) {
        for (const auto& q : quantities) missing << q.first;
        return missing;
    }
    // The rows are found once, not by a pass over the whole price list per position.
    QHash<int, int> rowOf;
    const int idField = lst.FieldIndex(QStringLiteral("INVITEMID"));
    // Walking backwards means a lower row overwrites a higher one, so a duplicated id maps to its
    // first row. For id 7 at rows 9 and 3, the map ends at 3.
    for (int row = lst.RecordCount() - 1; row >= 0; --row)
        rowOf.insert(lst.ValueAt(row, idField).toInt(), row);
    try {
        // batch_ is restored on every exit, exceptions included. While it is set, the after-post
        // handler neither starts a run nor commits nor refreshes the total.
        const QScopedValueRollback batch(batch_, true);
        // One number for the whole batch: each position's write is an entry of its own all the same.
        dm_.StartTypingRun();
        for (const auto& [item, quantity] : quantities) {
            const auto at = rowOf.constFind(item);
            if (at == rowOf.constEnd()) {
                missing << item;
                continue;
            }
            lst.MoveTo(*at);
            // Each row gets its own stock check, with the message and the cut, and its own
            // read-only check.
            SetRowQuantity(quantity);
        }
        dm_.tranOrvikClient.CommitRetaining();
    } catch (...) {
        try {
            if (dm_.tranOrvikClient.InTransaction()) dm_.tranOrvikClient.RollbackRetaining();
            // The grid holds the quantities posted before the failure: it shows the database again.
            lst.Close();
            lst.Open();
        } catch (const std::exception&) {
            // The first error is the one the user is told.
        }
        throw;
    }
    // Total and date are refreshed once for the whole batch; the date is today at midnight.
    RefreshOrderRow(QDateTime(Clock::today(), QTime(0, 0)), ReadOrderSum(dm_.CurrentOrderID));
    return missing;
}

void OrderItemRules::qryOImLstBeforePost(Dataset& ds)
{
    // The price is stored in the row before it posts, so the write and TOTALCOST use it.
    ds.FieldByName(QStringLiteral("DRUGOCOSTR")).SetValue(currentPrice(ds));
}

double OrderItemRules::currentPrice(Dataset& ds)
{
    Query& cost = dm_.qryGetCost;
    cost.Close();
    cost.SetParam(QStringLiteral("DRUGID"), ds.FieldByName(QStringLiteral("DRUGID")).Value());
    cost.SetParam(QStringLiteral("OUTFORMID"), ds.FieldByName(QStringLiteral("OUTFORMID")).Value());
    cost.SetParam(QStringLiteral("MAKERID"), ds.FieldByName(QStringLiteral("MAKERID")).Value());
    cost.SetParam(QStringLiteral("ISLIMITLIFE"), ds.FieldByName(QStringLiteral("ISLIMITLIFE")).Value());
    cost.SetParam(QStringLiteral("DRUGCOUNT"),
                  nullAsZero(ds.FieldByName(QStringLiteral("DRUGCOUNT")).Value()));
    // INVITEMID is bound as null; the price is looked up by drug, form, maker, shelf-life flag and
    // quantity.
    cost.SetParam(QStringLiteral("INVITEMID"), QVariant());
    cost.Open();
    // With no price row, a null price goes to ItemPriceFromCost.
    const QVariant price =
        cost.IsEmpty() ? QVariant() : cost.FieldByName(QStringLiteral("DRUGOCOSTR")).Value();
    cost.Close();
    return ItemPriceFromCost(price);
}

void OrderItemRules::qryOImLstAfterPost(Dataset& ds)
{
    // A write that does not continue the number being typed is an entry of its own in the journal.
    const bool continues = std::exchange(continueNumber_, false);
    if (!continues && !batch_) dm_.StartTypingRun();
    Query& upd = dm_.SP_OIMUPDRECORD;
    upd.SetParam(QStringLiteral("ORDERID"), dm_.CurrentOrderID);
    upd.SetParam(QStringLiteral("INVITEMID"), ds.FieldByName(QStringLiteral("INVITEMID")).Value());
    upd.SetParam(QStringLiteral("DRUGCOUNT"),
                 nullAsZero(ds.FieldByName(QStringLiteral("DRUGCOUNT")).Value()));
    upd.SetParam(QStringLiteral("DRUGOCOSTR"), ds.FieldByName(QStringLiteral("DRUGOCOSTR")).AsFloat());
    // A receive on another workstation re-prices this order's lines in its one transaction.
    // When the write had to wait for it, the price list may have changed meanwhile: the line
    // is written again at the price of the list now committed.
    bool again = false;
    // On the first run `again` is false, so the price set before the post is used. Every rerun
    // looks up the current price before executing again.
    RunRetryingConflicts([&] {
        if (again) upd.SetParam(QStringLiteral("DRUGOCOSTR"), currentPrice(ds));
        again = true;
        upd.ExecSQL();
    });
    if (batch_) return;  // committed, and the total shown, once at the batch's end
    dm_.tranOrvikClient.CommitRetaining();

    // Read after the commit, so the total includes this write.
    const double sum = ReadOrderSum(dm_.CurrentOrderID);
    RefreshOrderRow(QDateTime(Clock::today(), QTime(0, 0)), sum);
}

void OrderItemRules::qryOImLstCalcFields(Dataset& ds)
{
    ds.FieldByName(QStringLiteral("TOTALCOST"))
        .SetValue(TotalCostValue(ds.FieldByName(QStringLiteral("DRUGCOUNT")).Value(),
                                 ds.FieldByName(QStringLiteral("DRUGOCOSTR")).Value()));
    ds.FieldByName(QStringLiteral("OutDateDisp"))
        .SetValue(OutDateDispValue(ds.FieldByName(QStringLiteral("OUTDATEMIN")).Value()));
    // Every row gets the same CurrentMarginPrice, which UpdateMarginPrice recomputes for the
    // selected row.
    ds.FieldByName(QStringLiteral("MarginPrice")).SetValue(dm_.CurrentMarginPrice);
}

void OrderItemRules::qryOImLstAfterScroll(Dataset&)
{
    UpdateMarginPrice();
}

void OrderItemRules::UpdateMarginPrice()
{
    Query& lst = dm_.qryOImLst;
    // Skipped while Locating is held, so the key search's own moves do not recompute it.
    if (dm_.Locating.IsSet() || !lst.Active() || lst.IsEmpty()) return;
    // Moving to another row ends any quantity being typed.
    dm_.TypingQuantity = false;
    dm_.CurrentMarginPrice =
        MarginPriceValue(lst.FieldByName(QStringLiteral("IDRUGOCOSTR")).AsFloat(), dm_.CurrentMargin);
}

QString OrderItemRules::MarginPriceText() const
{
    return FormatMoney(dm_.CurrentMarginPrice);
}

void OrderItemRules::MarginEditorChanged(const QVariant& editorValue)
{
    bool ok = false;
    // A null value, or text that does not parse as a number, gives a margin of 0.
    const double margin = editorValue.isNull() ? 0.0 : editorValue.toDouble(&ok);
    dm_.CurrentMargin = ok ? margin : 0.0;
    UpdateMarginPrice();
    Query& upd = dm_.qrySettingsUpdMargin;
    upd.SetParam(QStringLiteral("Margin"), dm_.CurrentMargin);
    // Stored and committed on every change of the editor.
    upd.ExecSQL();
    dm_.tranOrvikClient.CommitRetaining();
}

bool OrderItemRules::positionOrdersOnOpenOrder()
{
    Query& orders = dm_.qryOrders;
    if (!orders.Active() || orders.IsEmpty()) return false;
    // The order list is moved only in Browse state and only when it sits on another order. In edit
    // or insert state it returns true without moving. The result of Locate decides whether the
    // caller goes on.
    if (orders.State() == DatasetState::Browse &&
        orders.FieldByName(QStringLiteral("ORDERID")).AsInteger() != dm_.CurrentOrderID)
        return orders.Locate(QStringLiteral("ORDERID"), dm_.CurrentOrderID);
    return true;
}

void OrderItemRules::RefreshOrderRow(const QVariant& orderDate, const QVariant& summar)
{
    Query& orders = dm_.qryOrders;
    if (!positionOrdersOnOpenOrder()) return;
    // Only the client's copy changes. When nothing else is waiting to be written, the row is
    // marked as stored; otherwise the pending write carries these (equal) values along.
    const bool othersPending = orders.UpdatesPending();
    // RefreshingOrderRow stays raised until this function returns.
    const ReentryFlag::Hold refreshing(dm_.RefreshingOrderRow);
    orders.Edit();
    // An invalid QVariant leaves that field as it is.
    if (orderDate.isValid()) orders.FieldByName(QStringLiteral("ORDERDATE")).SetValue(orderDate);
    if (summar.isValid()) orders.FieldByName(QStringLiteral("SUMMAR")).SetValue(summar);
    orders.Post();
    // Marks the cached row as stored without sending it to the database.
    if (!othersPending) orders.CommitUpdates();
}

double OrderItemRules::ReadOrderSum(int orderId)
{
    Query& sum = dm_.qryGetOrderSum;
    sum.Close();
    sum.SetParam(QStringLiteral("ORderID"), orderId);
    sum.Open();
    // An empty result counts as a total of 0.
    const double value = sum.IsEmpty() ? 0.0 : sum.FieldByName(QStringLiteral("SUMMAR")).AsFloat();
    sum.Close();
    return value;
}

void OrderItemRules::ApplyOrders()
{
    dm_.ApplyUpdates({&dm_.qryOrders});
}

void OrderItemRules::DescriptionChanged(const QString& text)
{
    // Writing DESCRIPTION may raise this change again; the held flag makes that nested call return
    // at once.
    if (dm_.SavingDescription.IsSet()) return;
    Query& orders = dm_.qryOrders;
    if (!positionOrdersOnOpenOrder()) return;
    const ReentryFlag::Hold saving(dm_.SavingDescription);
    orders.Edit();
    orders.FieldByName(QStringLiteral("DESCRIPTION")).SetValue(text.left(30));
    orders.Post();
    // The comment is written and committed immediately, not left pending.
    ApplyOrders();
}

void OrderItemRules::OrderDetailRefresh()
{
    Query& detail = dm_.qryOrderDetail;
    Query& orders = dm_.qryOrders;
    detail.Close();
    // With qryOrders closed or empty, the detail query opens with a null order id.
    const QVariant id = (orders.Active() && !orders.IsEmpty())
                            ? orders.FieldByName(QStringLiteral("ORDERID")).Value()
                            : QVariant();
    detail.SetParam(QStringLiteral("OrderID"), id);
    detail.Open();
}
