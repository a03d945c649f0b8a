#pragma once

#include "orders/OrderUi.h"

#include <QString>
#include <optional>

class TdmlMain;
class OrderItemRules;

// Background of a cell of the changes grid (DBGridEh2GetCellParams); the font is always black.
struct ChangesCellColor {
    bool custom = false;  // false: the grid's own colours
    int red = 0, green = 0, blue = 0;
};
// `column` is the field name of the column, `value` the cell's value.
ChangesCellColor ChangesGridCellColor(const QString& column, const QVariant& value);

// The life of an order: opening (the one way to the order page), the view toggle, editing,
// deleting and copying from the list, the checks before sending, the price-list type switch
// with its corrections, and saving a package. The window's handlers call these; everything
// the window must do goes through OrderUi.
class OrderLifecycle {
public:
    OrderLifecycle(TdmlMain& dm, OrderItemRules& rules, OrderUi& ui);

    // Set by the start-up after a renewal: the next OpenOrder starts a receive at once.
    bool StartedAfterUpdate = false;
    // Without questions: the price-list freshness step of OpenOrder is skipped (command line).
    bool Quiet = false;
    // The tag of btnViewOrder: the view its next press selects (1 order view, 2 price view).
    int ViewOrderTag = 2;

    // id -1: a new order (or the oldest empty one), 0: the oldest unsent order, other: that order.
    void OpenOrder(int id);
    // The price-list type (ISFULLPRICE) of the order OpenOrder(-1) would open: the oldest empty
    // order's own, or for a new one the type of the last order made.
    int NewOrderFullPrice();
    // btnViewOrderClick.
    void ViewOrderToggle();
    // CloseOrderViews of the window plus closing qryMakerList and qryOImLst.
    void CloseOrderViews();
    // The order list read again, its cursor kept on the order it stood on: orders other
    // workstations made or changed since show.
    void RefreshOrderList();

    // List page handlers (the order at the cursor of qryOrders).
    void EditSelectedOrder();    // btnOrdEditClick / DBGridEh1DblClick
    void DeleteSelectedOrder();  // btnOrdDelClick
    void CopySelectedOrder();    // ToolButton5Click
    // btnSendClick and btnSendOrderClick: the checks; when they pass, the send session is
    // started through OrderUi::StartSendSession and true is returned.
    bool SendSelectedOrder();
    bool SendOpenOrder();
    // btnSaveOrvikOrderToFileClick after the save dialog: packs the selected order at the
    // chosen name (".zip" added unless it ends so) and reports success. Errors are raised.
    void SaveSelectedOrderToFile(const QString& chosenName);

    // rbtnFullPriceClick: senderTag 1 (rbtnFullPrice) or 0 (rbtnShortPrice); none = set the
    // price-list parameters only. The window does nothing while its SettingPriceRadio is set.
    void PriceTypeClicked(std::optional<int> senderTag);
    void AcceptPriceTypeChanges();  // btnChangesFPOkClick
    void RefusePriceTypeChanges();  // btnChangesFPCancelClick

    // The open order was sent (then its items are read-only).
    bool OpenOrderIsSent() const;

private:
    void openExisting(int id, bool& sent, bool& corrected);
    int findEmptyOrder();
    int lastOrderFullPrice();
    bool openNew();
    void commonSteps(bool sent, bool corrected);
    void askForFreshPriceList();
    void setPriceParams();
    void setFilterParamsToZero();
    bool checkSendable(int orderId, bool sent);
    bool selectedOrderIsSent();

    TdmlMain& dm_;
    OrderItemRules& rules_;
    OrderUi& ui_;
};
