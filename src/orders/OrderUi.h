#pragma once

#include "common/OperationUi.h"

#include <QString>

// What the order rules need from the main window besides the log and the message boxes.
// The window implements it; tests and the command line use fakes. Every call is a pure
// window matter: the data side (queries, parameters, the open-order state) is done by the core
// before the call.

// Pages of the main window's page control.
enum class OrderPage { Main, OrdList, OrdEdit, Settings, Changes };

// Which pair of panels the changes page shows.
enum class ChangesReason {
    StockAndPrice,  // opening an order corrected it: panChangesPrice + panChangesCtrlPrice ("Закрыть")
    FullPrice,      // a price-list type switch needs corrections: PanChangesFP + panChangesCtrlFP
};

struct OrderUi : OperationUi {
    // Makes the page the active page.
    virtual void ShowPage(OrderPage page) = 0;
    // Lets go of the large price views before the order page is left. The core closes
    // qryOImLst and qryMakerList itself right after this call; the window detaches what it shows.
    virtual void CloseOrderViews() {}

    // Settings page radio buttons of the price-list type, set without running their handler.
    virtual void SetPriceTypeRadio(int fullPrice) = 0;
    virtual void EnablePriceTypeRadio(bool enabled) = 0;

    // Order page controls.
    // "Все препараты" selected in the filter box and the search box emptied, without reloading
    // anything: the core has already cleared the filter parameters.
    virtual void ResetPriceFilters() = 0;
    // Shows the maker in the maker box without reloading the price query (the core set MakerID).
    virtual void ShowMaker(int makerId) = 0;
    virtual void EnableDescription(bool enabled) = 0;
    // The view toggle btnViewOrder: its caption ("Прайс > Заказ" / "Заказ > Прайс"), image and state.
    virtual void ShowViewToggle(const QString& caption, int imageIndex, bool enabled) = 0;
    // The price query was reopened: the grid should show it (position and model refresh).
    virtual void PriceViewReopened() {}
    virtual void FocusPriceGrid() {}

    // Changes page panels.
    virtual void ShowChangesPanels(ChangesReason reason) = 0;

    // Presses btnOrdEditReceive (start a receive session) and tbtnSettings (the settings page).
    virtual void PressReceive() = 0;
    virtual void PressSettings() = 0;

    // After the checks of a send: CloseOrderViews, the connection page in send mode
    // (btnConSend shown and enabled, btnConReceive hidden), then btnConSend pressed, whose
    // handler calls SendOrder.
    virtual void StartSendSession() = 0;

    // Connection page during a send: clear memInfo, enable or disable the two buttons.
    virtual void ClearLog() {}
    virtual void EnableConSend(bool /*enabled*/) {}
    virtual void EnableConClose(bool /*enabled*/) {}

    // Price-list freshness shown in the window caption is the shell's; nothing here.
};
