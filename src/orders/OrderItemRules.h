#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <utility>

class TdmlMain;
class Dataset;
struct OperationUi;

// The rules of order items on the price grid query qryOImLst and the order list qryOrders of
// the main data module: stock check, item price, the write of every change, the order's total
// and date in the client's copy, the margin price, the calculated fields and the display texts.
// Constructing it installs the query handlers on `dm`; destroying it removes them.
// The open-order state (CurrentOrderID, CurrentFullPrice, CurrentMargin, ...) lives in TdmlMain.
class OrderItemRules {
public:
    OrderItemRules(TdmlMain& dm, OperationUi& ui);
    ~OrderItemRules();
    OrderItemRules(const OrderItemRules&) = delete;
    OrderItemRules& operator=(const OrderItemRules&) = delete;

    // Quantity of the selected price row, cut to the stock after the message
    // "Нет такого количества препарата на складе!"; written and committed at once.
    // `continuesNumber`: a further digit of the quantity being typed (the journal of the order
    // keeps one entry for the whole number).
    void SetRowQuantity(qint64 quantity, bool continuesNumber = false);
    // Removes the quantity of the selected price row (null), written and committed at once.
    void ClearRowQuantity();
    // Quantities of several rows of the price grid, each written as SetRowQuantity writes a
    // typed one (the stock cut with its message, the price from SP_GETCOST, the write), in one
    // unit of work committed at the end: a failing write leaves none of them, and the grid is
    // read again. Rows are named by position id; those the grid does not show are returned.
    QList<int> SetQuantities(const QList<std::pair<int, qint64>>& quantities);
    // The next write of the selected row continues the number being typed (see SetRowQuantity).
    void ContinueTypedNumber() { continueNumber_ = true; }
    // True when quantities cannot be changed: no order is open or the open order was sent.
    bool DrugCountReadOnly() const;

    // The margin editor changed (DBNumberEditEh1Change): an empty value counts as 0. The margin
    // price of the selected row follows, and the margin is stored in the settings at once.
    void MarginEditorChanged(const QVariant& editorValue);
    // The price cursor moved (qryOImLstAfterScroll): recomputes CurrentMarginPrice, unless
    // Locating is set or the grid is empty. The window shows dm.CurrentMarginPrice in DBText2.
    void UpdateMarginPrice();
    // Text for DBText2 next to "Наценка :".
    QString MarginPriceText() const;

    // The comment of the open order changed (qryOrdersDESCRIPTIONChange): written at once.
    // Longer comments are cut to 30 characters, the column's size.
    void DescriptionChanged(const QString& text);

    // Loads the items of the order at the cursor of qryOrders into qryOrderDetail. The window
    // calls it when its 300 ms single-shot timer TimerOrderDetail fires; it restarts that timer
    // on every move of the qryOrders cursor (qryOrdersAfterScroll).
    void OrderDetailRefresh();

    // Takes values into the client's copy of the open order's row of qryOrders without writing
    // them (the database already holds them): the refresh after every item change.
    void RefreshOrderRow(const QVariant& orderDate, const QVariant& summar);
    // Reads the open order's stored total (qryGetOrderSum).
    double ReadOrderSum(int orderId);
    // Writes the cached changes of qryOrders and commits retaining.
    void ApplyOrders();

private:
    void qryOImLstBeforePost(Dataset& ds);
    void qryOImLstAfterPost(Dataset& ds);
    void qryOImLstCalcFields(Dataset& ds);
    void qryOImLstAfterScroll(Dataset& ds);
    // The price of the row's position for its quantity, by the price list committed now.
    double currentPrice(Dataset& ds);
    void installDisplayTexts();
    bool positionOrdersOnOpenOrder();

    TdmlMain& dm_;
    OperationUi& ui_;
    bool continueNumber_ = false;
    bool batch_ = false;  // SetQuantities is writing: one commit and one total at its end
};

// The message shown when a quantity above the stock is typed.
QString NoSuchStockText();
