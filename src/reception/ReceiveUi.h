#pragma once

#include "common/OperationUi.h"

#include <QString>

// What the receive operation needs from the main window besides the log panel and message
// boxes: the connection page's buttons, the caption and the close after a renewal.
struct ReceiveUi : OperationUi {
    virtual void ClearLog() {}
    virtual void EnableConReceive(bool /*enabled*/) {}
    virtual void EnableConClose(bool /*enabled*/) {}
    virtual void EnableRasConBreak(bool /*enabled*/) {}
    // The main window's caption ("Электронный заказ ... [прайс-лист от ...]").
    virtual void SetCaption(const QString& /*caption*/) {}
    // New program files were fetched: set CloseWithoutAsking and close the main window.
    virtual void CloseForRenewal() {}
    // The last step: OpenOrder(CurrentOrderID), which re-reads the open order against the new price list.
    virtual void ReopenCurrentOrder() {}
};
