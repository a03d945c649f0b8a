#pragma once

#include "orders/OrderMarks.h"
#include "orders/OrderUi.h"

#include <QDialog>
#include <QHash>
#include <QMainWindow>
#include <functional>
#include <memory>

struct GridColumn;
class QLabel;
class QLineEdit;

class QMenu;
class QAction;
class QTimer;
class QButtonGroup;
class QTableView;
class GridModel;
class TdmlMain;
class OrderItemRules;
class OrderLifecycle;
class OrderPageKeys;
class TModemLink;
struct Dialler;
struct TDialAccount;

namespace Ui {
class TfrmMain;
}

// The main window: six pages of one page control whose tabs are never shown; the toolbars
// move between them. The window only binds controls to the core: the operations behind
// the buttons talk back through OrderUi/OperationUi, which the window implements.
class TfrmMain : public QMainWindow, public OrderUi {
    Q_OBJECT
public:
    // `dm` is the main data module, created before the window and living longer.
    explicit TfrmMain(TdmlMain& dm, QWidget* parent = nullptr);
    ~TfrmMain() override;

    TdmlMain& DataModule() const { return dm_; }
    OrderPageKeys* PageKeys() const { return keys_.get(); }
    // Run by FormClose after the database is closed: lets go of the single-instance guard.
    std::function<void()> ReleaseInstance;

    // Life cycle of the window.
    void FormCreate();
    void FormShow();
    void FormActivate();
    bool FormCloseQuery();
    void FormClose();

    // The one entry to the order page (-1 new order, 0 oldest unsent, other = that order).
    void OpenOrder(int id);
    // The connection records from the stored settings (start and every save of the settings).
    void BuildSessionRecordsFromSettings();

    // Raised by a second start of the program: bring this window to the front.
    void RaiseFromAnotherInstance();
    // The system asks the program to end (logout, shutdown, kill): close as a close without
    // questions does, open message boxes dismissed; a running receive or send ends first.
    void CloseBySystem();

    // The window's dial-up state (the connection handle, connected, result and stop flags).
    // It dials through pppd; a test may put in another dialler and account.
    TModemLink& ModemLinkState() { return *modem_; }
    void UseDialler(std::unique_ptr<Dialler> dialler, const TDialAccount& account);

    bool StartedAfterUpdate = false;
    bool CloseWithoutAsking = false;
    bool FirstActivationPending = false;
    bool SettingPriceRadio = false;

    // OperationUi: the connection page's log panel and the message boxes.
    void AddLogLine(const QString& line) override;
    void AppendToLastLogLine(const QString& text) override;
    int Ask(const QString& text, const QString& caption, int buttons, MsgIcon icon) override;
    void ProcessMessages() override;
    void ShowDownloadProgress(const QString& text) override;

    // OrderUi.
    void ShowPage(OrderPage page) override;
    void CloseOrderViews() override;
    void SetPriceTypeRadio(int fullPrice) override;
    void EnablePriceTypeRadio(bool enabled) override;
    void ResetPriceFilters() override;
    void ShowMaker(int makerId) override;
    void EnableDescription(bool enabled) override;
    void ShowViewToggle(const QString& caption, int imageIndex, bool enabled) override;
    void PriceViewReopened() override;
    void FocusPriceGrid() override;
    void ShowChangesPanels(ChangesReason reason) override;
    void PressReceive() override;
    void PressSettings() override;
    void StartSendSession() override;
    void ClearLog() override;
    void EnableConSend(bool enabled) override;
    void EnableConClose(bool enabled) override;

    void ShowPage(QWidget* page);
    QWidget* CurrentPage() const;

    // The caption shown while the price list of `priceListDate` (Delphi date-time, 0 = none)
    // is held.
    static QString CaptionFor(double priceListDate);
    // The price-list date of the settings' time stamp pair: 0 when both parts are 0.
    static double PriceListDateFrom(int lastUpdateTime, int lastUpdateDate);
    // On a screen wider than 800 pixels: 920 x 721, centred, 30 pixels kept free at the bottom.
    void ApplyScreenRule(const QSize& screen);

public slots:
    // Connection page.
    void btnConReceiveClick();
    void btnConSendClick();
    void btnRasConBreakClick();
    void btnConBreakClick();
    void btnConCloseClick();
    // Order list page.
    void btnOrdEditClick();
    void DBGridEh1DblClick();  // double click on the order list: opens the order (as btnOrdEdit)
    void btnOrdAddClick();
    void btnOrdDelClick();
    void btnOrdJournalClick();  // "Журнал заказа" of the order at the list's cursor
    void btnSendClick();
    void ToolButton5Click();   // "Клонировать": copies the selected order into a new one
    void ToolButton22Click();  // "Печать" on the order list: the selected order in the preview
    void btnSaveOrvikOrderToFileClick();
    void btnImportOrvikOrderClick();
    // The items of pmImportOrvikOrder: a new order from a file of that type.
    void pmbtnImportOrvikOrderFromXLSClick();
    void pmbtnImportOrvikOrderFromDBFClick();
    void pmbtnImportOrvikOrderFromCSVClick();
    void pmbtnImportOrvikOrderFromXLSXClick();
    void pmbtnImportOrvikOrderFromODSClick();
    // Order page.
    void btnOrdEditReceiveClick();
    void btnViewOrderClick();
    void ToolButton9Click();  // back to the order list, the order page closed
    void ToolButton2Click();  // the drug search dialog over the price list
    void btnPrintClick();     // "Печать" on the order page: the open order in the preview
    void tbtnSettingsClick();
    void btnInfoClick();
    void btnSendOrderClick();
    void ToolButton10Click();  // "Новый заказ": opens a new order
    // "Предложить заказ" in the menu of "Новый заказ": the proposal from the orders sent lately in
    // its dialog; accepted, it becomes a new order, opened.
    void pmSuggestOrderClick();
    void btnExportPriceMainClick();
    // The items of pmExportPrice: the export of their type, then its result in a box.
    void pmBtnExportPriceToExcelClick();
    void pmBtnExportPriceToDBFClick();
    void pmBtnExportPriceToAsciiClick();
    void pmBtnExportPriceToXlsxClick();
    void DBNumberEditEh1Change();  // the margin editor changed: margin price recomputed and shown
    void cbMainFilterChange(int index);
    void lcbMakersListKeyValueChanged(int index);
    void edtOrdDescriptionChange(const QString& text);
    void TimerOrderDetailTimer();  // a pause in the order list's scrolling: the order's lines shown
    void btnPriceChangesClick();   // "Изменения цен" on the connection and order pages
    // Settings page.
    void btnAcceptCodeClick();
    void btnCancelCodeClickClick();
    void btnCheckCodeClick();  // "Проверить": the stored code tried against the server
    // "База данных...": the connection of this workstation, for the next start.
    void btnDatabaseConnectionClick();
    void rgConnectionClick();
    void rgTypeConnectClick();
    void btnSettExportPriceFolderBrowseClick();
    void chbSettExportPriceUseDefaultClick();
    void rbtnFullPriceClick(QObject* sender);
    // Changes page.
    void btnChangesFPOkClick();
    void btnChangesFPCancelClick();
    void btnChangesPriceCloseClick();
    // Page enter handlers.
    void tabMainEnter();
    void tabOrdEditEnter();
    void tabSettingsEnter();
    void tabChangesEnter();

    // The point where the export menu drops down, in screen pixels.
    QPoint ExportMenuPosition() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void buildMenus();
    void fitToolbars();
    // What the user set and the next start finds again: the window's size and place, the
    // column widths of the grids, the splitter of the order list.
    void restoreRememberedLayout();
    void rememberLayout();
    void buildGrids();
    void connectHandlers();
    void pageChanged(int index);
    void showError(const QString& text);
    void exportPrice(int exportType);
    void importOrder(int importType);
    // Runs a handler's work; an error that reaches the top is shown in the standard error box.
    void guard(const std::function<void()>& work);
    // The print preview of one order (the two "Печать" buttons).
    void printOrder(int orderId);
    void bindDataModule();
    void setUpOrderPageKeyboard();
    void refreshOrderFields();
    void fillMakerBox();
    void showMarginPrice();  // DBText2: the margin price of the current price row
    void makeModemLink(std::unique_ptr<Dialler> dialler, const TDialAccount& account);
    void showPhoneNumbers();  // lbxPhoneNumbers: the numbers the next dial tries
    void finishSystemClose();
    // The price-changes buttons, and the marks of the open order's lines whose price the last
    // receive changed (read again whenever the price grid is).
    struct ChangedLine {
        int kind = 0;
        double oldCost = 0;
    };
    void installPriceChanges();
    void installOrderJournal();
    void installSuggestOrder();
    void installOrderingSettings();
    QLineEdit* orderingEdit(const char* name) const;
    QDialog* orderingDialog_ = nullptr;  // the boxes of the order page's aids (settings page)
    void reloadOrderPriceChanges();
    const ChangedLine* changedLineAt(int row) const;
    QVariant priceChangeBackground(int row) const;
    QVariant priceChangeTip(int row) const;
    QHash<int, ChangedLine> changedLines_;
    // Positions on other orders (unsent, or sent in the last days), read at each open of the grid.
    AlreadyOrdered alreadyOrdered_;
    OrderingSettings ordering_;       // read with the marks
    QLabel* lblOrderGauge = nullptr;  // beside the total: what is missing to the minimum sum
    void reloadAlreadyOrdered();
    QVariant alreadyOrderedBackground(int row, const GridColumn& column) const;
    QVariant priceCellTip(int row, const GridColumn& column) const;
    void showAlreadyOrderedOfCurrentRow();
    // A long operation: the busy cursor, and the clicks and keys meant for the window
    // meanwhile are dropped (the break buttons of a dial-up still work). Nested scopes count.
    class BusyScope {
    public:
        explicit BusyScope(TfrmMain& window);
        ~BusyScope();
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        TfrmMain& w_;
    };

    std::unique_ptr<Ui::TfrmMain> ui;
    TdmlMain& dm_;
    std::unique_ptr<OrderItemRules> rules_;
    std::unique_ptr<OrderLifecycle> lifecycle_;
    // The order page's key preview, search and filter boxes (gone before the rules it uses).
    std::unique_ptr<OrderPageKeys> keys_;
    QButtonGroup* rgConnection = nullptr;
    QButtonGroup* rgDialType = nullptr;
    QButtonGroup* rgTypeConnect = nullptr;
    std::unique_ptr<Dialler> dialler_;
    std::unique_ptr<TModemLink> modem_;

public:
    // Menus, models and timers the form owns (named as the controls they stand for).
    QMenu* pmExportPrice = nullptr;
    QMenu* pmImportOrvikOrder = nullptr;
    QMenu* pmNewOrder = nullptr;  // the menu of "Новый заказ": "Предложить заказ"
    QTimer* TimerOrderDetail = nullptr;
    GridModel* ordersModel = nullptr;
    GridModel* orderDetailModel = nullptr;
    GridModel* priceModel = nullptr;
    GridModel* fixOrderModel = nullptr;

    // Puts the price grid's cursor on the position's row, the order page shown first; false when
    // the grid does not show it (filtered away, nothing in stock).
    bool JumpToPricePosition(int invItemId);
    // Runs the price-changes dialog and returns the chosen position (0: none); tests replace it.
    std::function<int()> RunPriceChangesDialog;
    // Runs a dialog modally (the database connection dialog); tests replace it.
    std::function<int(QDialog&)> RunDialog = [](QDialog& dialog) { return dialog.exec(); };

private:
    bool shownOnce_ = false;
    bool closing_ = false;
    int handlersRunning_ = 0;  // guard() depth: a receive or send is under way
    bool systemClosePending_ = false;
    int busyDepth_ = 0;
    qint64 busySince_ = 0;
    QObject* inputSwallower_ = nullptr;
    int exposeWaits_ = 0;
};
