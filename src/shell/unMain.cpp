/*
 * Implements the main window. The constructor builds the designer UI, the radio groups, toolbars,
 * menus, grid models and signal connections, then binds the data module and installs the order
 * features. The pages sit in one tab widget whose tab bar stays hidden: ShowPage switches them,
 * and pageChanged runs each page's enter step. Long operations run inside a BusyScope, which
 * counts nesting. Only at the outermost level does it show the wait cursor and install
 * InputSwallower on the application, so stray input is dropped. guard wraps handler bodies so that
 * a thrown std::exception becomes an error box, and the OrderUi methods are thin widget setters.
 */
#include "shell/unMain.h"

#include "common/DelphiDate.h"
#include "common/OrvikError.h"
#include "common/WindowCaption.h"
#include "dialogs/unInfo.h"
#include "orders/OrderItemRules.h"
#include "orders/OrderLifecycle.h"
#include "shell/GridColumns.h"
#include "shell/OrderPageKeys.h"
#include "shell/UiPrompt.h"
#include "transport/PppDialler.h"
#include "transport/RASUnit.h"
#include "ui_unMain.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTextBlock>
#include <QTimer>

namespace {

QIcon toolbarImage(int index)
{
    // Toolbar images are resource files named by index: index 7 loads ":/toolbar/7.png".
    return QIcon(QStringLiteral(":/toolbar/%1.png").arg(index));
}

// Toolbar buttons as wide as their captions need (never narrower than designed), the caption
// also as a tooltip; each toolbar as high as its buttons.
void fitToolbarButtons(QWidget* toolbar, const QToolButton* toggle = nullptr,
                       const QStringList& toggleCaptions = {})
{
    // The tallest fixed button height seen; it decides whether the toolbar must grow.
    int height = 0;
    for (QToolButton* b : toolbar->findChildren<QToolButton*>()) {
        const QString caption = b->text();
        QSize need = b->sizeHint();
        // The toggle button is measured under each alternate caption as well and sized to the
        // largest, so later caption switches never change its width; its current text is put back
        // before the size is fixed.
        if (b == toggle) {
            for (const QString& other : toggleCaptions) {  // a caption the button switches to
                b->setText(other);
                need = need.expandedTo(b->sizeHint());
            }
        }
        b->setText(caption);
        // The designed minimum size is the lower bound, so a short caption never shrinks a button.
        const QSize size = need.expandedTo(b->minimumSize());
        b->setFixedSize(size);
        b->setToolTip(caption.trimmed());
        height = qMax(height, size.height());
    }
    const QMargins m = toolbar->layout() ? toolbar->layout()->contentsMargins() : QMargins();
    const int needed = height + m.top() + m.bottom();
    // The toolbar only ever grows: one whose maximum height already fits its buttons and margins
    // is left alone.
    if (needed > toolbar->maximumHeight()) toolbar->setFixedHeight(needed);
}

QButtonGroup* radioGroup(QObject* owner, std::initializer_list<QAbstractButton*> buttons)
{
    auto* group = new QButtonGroup(owner);
    int id = 0;
    // Ids follow the list order from 0, so checkedId() == 1 means the second button; the settings
    // handlers below rely on that.
    for (QAbstractButton* b : buttons) group->addButton(b, id++);
    return group;
}

// Drops the clicks, wheel turns and keys aimed at the window while it is busy, except those
// for the widgets that must still answer.
class InputSwallower : public QObject {
public:
    InputSwallower(QWidget* window, QList<QWidget*> answering, QObject* parent)
        : QObject(parent), window_(window), answering_(std::move(answering))
    {
    }

protected:
    // Only mouse, wheel, key and shortcut-override events are judged; painting, timers and
    // everything else pass, so the window keeps redrawing while busy.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
                break;
            default:
                return false;
        }
        auto* target = qobject_cast<QWidget*>(watched);
        // Input for other top-level windows, such as a message box opened during the operation, is
        // let through.
        if (!target || target->window() != window_) return false;  // a box or dialog of its own
        for (QWidget* w : answering_)
            if (target == w || w->isAncestorOf(target)) return false;
        return true;
    }

private:
    QWidget* window_;
    QList<QWidget*> answering_;
};

}  // namespace

TfrmMain::BusyScope::BusyScope(TfrmMain& window) : w_(window)
{
    // Only the outermost scope acts. Going from depth 0 to 1 remembers the start time, sets the
    // wait cursor and installs the filter; from 1 to 2 it just returns here.
    if (w_.busyDepth_++ > 0) return;
    w_.busySince_ = QDateTime::currentMSecsSinceEpoch();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    qApp->installEventFilter(w_.inputSwallower_);
}

TfrmMain::BusyScope::~BusyScope()
{
    if (--w_.busyDepth_ > 0) return;
    // Clicks made while a long operation ran are still queued: they meant the screen that was
    // there before, so they are taken and dropped now rather than landing on the new one.
    if (QDateTime::currentMSecsSinceEpoch() - w_.busySince_ > 200) QCoreApplication::processEvents();
    qApp->removeEventFilter(w_.inputSwallower_);
    QApplication::restoreOverrideCursor();
}

// Resources of a static library must be registered by name, outside any namespace.
static void initResources()
{
    Q_INIT_RESOURCE(unMain);
}

TfrmMain::TfrmMain(TdmlMain& dm, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TfrmMain>()), dm_(dm)
{
    initResources();
    ui->setupUi(this);
    // The tab bar is hidden: pages change only from code.
    ui->pgMain->tabBar()->hide();

    rgConnection = radioGroup(this, {ui->rgConnection_0, ui->rgConnection_1});
    rgDialType = radioGroup(this, {ui->rgDialType_0, ui->rgDialType_1});
    rgTypeConnect = radioGroup(this, {ui->rgTypeConnect_0, ui->rgTypeConnect_1, ui->rgTypeConnect_2});

    // Of the two session buttons only the one of the current session is visible; the second
    // break button stays hidden, the first shows while the modem dials.
    ui->btnConSend->setVisible(false);
    ui->btnConBreak->setVisible(false);
    ui->btnRasConBreak->setVisible(false);
    makeModemLink(std::make_unique<PppDialler>(), DialAccountFromEnvironment());
    showPhoneNumbers();
    ui->btnViewOrder->setProperty("tag", 2);
    ui->ToolBar3->setFont(QFont(QStringLiteral("Arial Narrow")));
    // Arial Narrow is set on ToolBar3 before fitting, so its buttons are measured in that font.
    fitToolbars();

    TimerOrderDetail = new QTimer(this);
    TimerOrderDetail->setObjectName(QStringLiteral("TimerOrderDetail"));
    TimerOrderDetail->setInterval(300);
    TimerOrderDetail->setSingleShot(true);

    // The swallower is created once and installed only while a BusyScope is active; the two break
    // buttons are the widgets that keep answering.
    inputSwallower_ = new InputSwallower(this, {ui->btnRasConBreak, ui->btnConBreak}, this);
    buildMenus();
    buildGrids();
    connectHandlers();
    // This window filters these number fields: it selects their text on focus, and for the proxy
    // port it also restricts the keys.
    for (QWidget* number :
         std::initializer_list<QWidget*>{ui->edtProxyPort, ui->edtRASATSCode, ui->DBNumberEditEh1})
        number->installEventFilter(this);
    ui->pgMain->setCurrentWidget(ui->tabOrdEdit);
    bindDataModule();
    installPriceChanges();
    installOrderJournal();
    installSuggestOrder();
    installOrderingSettings();
    fitToolbars();  // the price-changes and journal buttons and the menu of "Новый заказ" too
}

TfrmMain::~TfrmMain()
{
    // The grid models stop listening to the datasets before the rules that feed them go.
    ordersModel->setDataset(nullptr);
    orderDetailModel->setDataset(nullptr);
    priceModel->setDataset(nullptr);
    fixOrderModel->setDataset(nullptr);
}

void TfrmMain::buildMenus()
{
    pmExportPrice = new QMenu(this);
    pmExportPrice->setObjectName(QStringLiteral("pmExportPrice"));
    // Each action gets an object name and a connection to its handler; the import menu below is
    // built the same way.
    const auto item = [this](const QString& caption, const char* name, void (TfrmMain::*handler)()) {
        QAction* action = pmExportPrice->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
    };
    item(QStringLiteral("прайс в Excel"), "pmExportPriceExcel", &TfrmMain::pmBtnExportPriceToExcelClick);
    pmExportPrice->addSeparator();
    item(QStringLiteral("прайс в DBF"), "pmExportPriceDBF", &TfrmMain::pmBtnExportPriceToDBFClick);
    item(QStringLiteral("прайс в CSV"), "pmExportPriceCSV", &TfrmMain::pmBtnExportPriceToAsciiClick);
    item(QStringLiteral("прайс в Excel 2007+ (XLSX)"), "pmExportPriceXLSX",
         &TfrmMain::pmBtnExportPriceToXlsxClick);

    pmImportOrvikOrder = new QMenu(this);
    pmImportOrvikOrder->setObjectName(QStringLiteral("pmImportOrvikOrder"));
    const auto importItem = [this](const QString& caption, const char* name, void (TfrmMain::*handler)()) {
        QAction* action = pmImportOrvikOrder->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
    };
    importItem(QStringLiteral("Заказ из Excel файла"), "pmImportOrderExcel",
               &TfrmMain::pmbtnImportOrvikOrderFromXLSClick);
    pmImportOrvikOrder->addSeparator();
    importItem(QStringLiteral("Заказ из DBF файла"), "pmImportOrderDBF",
               &TfrmMain::pmbtnImportOrvikOrderFromDBFClick);
    importItem(QStringLiteral("Заказ из CSV файла"), "pmImportOrderCSV",
               &TfrmMain::pmbtnImportOrvikOrderFromCSVClick);
    importItem(QStringLiteral("Заказ из XLSX файла"), "pmImportOrderXLSX",
               &TfrmMain::pmbtnImportOrvikOrderFromXLSXClick);
    importItem(QStringLiteral("Заказ из ODS файла"), "pmImportOrderODS",
               &TfrmMain::pmbtnImportOrvikOrderFromODSClick);
    ui->btnImportOrvikOrder->setMenu(pmImportOrvikOrder);
    // With MenuButtonPopup, the button's face emits clicked (to the empty
    // btnImportOrvikOrderClick) and its arrow opens the menu.
    ui->btnImportOrvikOrder->setPopupMode(QToolButton::MenuButtonPopup);
}

void TfrmMain::buildGrids()
{
    ordersModel = new GridModel(GridColumns::Orders(), this);
    orderDetailModel = new GridModel(GridColumns::OrderDetail(), this);
    priceModel = new GridModel(GridColumns::PriceList(), this);
    fixOrderModel = new GridModel(GridColumns::FixOrder(), this);
    SetupGrid(ui->DBGridEh1, ordersModel, false);
    SetupGrid(ui->DBGridEh3, orderDetailModel, false);
    SetupGrid(ui->dbgOImList, priceModel, true, 10);  // its design font is larger
    SetupGrid(ui->DBGridEh2, fixOrderModel, false);
    FollowCursor(ui->DBGridEh1, ordersModel);
    FollowCursor(ui->dbgOImList, priceModel);
    ui->Splitter1->setSizes({263, 200});

    // Changes grid: black text; the cell colours are the order rules' (ChangesGridCellColor).
    fixOrderModel->setForeground([](int, const GridColumn&, const QVariant&) { return QColor(Qt::black); });
    // An empty QVariant leaves the default background; only a custom colour from
    // ChangesGridCellColor is painted.
    fixOrderModel->setBackground([](int, const GridColumn& c, const QVariant& v) -> QVariant {
        const ChangesCellColor colour = ChangesGridCellColor(c.field, v);
        if (!colour.custom) return QVariant();
        return QColor(colour.red, colour.green, colour.blue);
    });
}

void TfrmMain::connectHandlers()
{
    auto click = [this](QAbstractButton* b, void (TfrmMain::*handler)()) {
        connect(b, &QAbstractButton::clicked, this, handler);
    };
    click(ui->btnConReceive, &TfrmMain::btnConReceiveClick);
    click(ui->btnConSend, &TfrmMain::btnConSendClick);
    click(ui->btnRasConBreak, &TfrmMain::btnRasConBreakClick);
    click(ui->btnConBreak, &TfrmMain::btnConBreakClick);
    click(ui->btnConClose, &TfrmMain::btnConCloseClick);

    click(ui->btnOrdEdit, &TfrmMain::btnOrdEditClick);
    connect(ui->DBGridEh1, &QAbstractItemView::doubleClicked, this, &TfrmMain::DBGridEh1DblClick);
    click(ui->btnOrdAdd, &TfrmMain::btnOrdAddClick);
    click(ui->btnOrdDel, &TfrmMain::btnOrdDelClick);
    click(ui->btnSend, &TfrmMain::btnSendClick);
    click(ui->ToolButton5, &TfrmMain::ToolButton5Click);
    click(ui->ToolButton22, &TfrmMain::ToolButton22Click);
    click(ui->btnSaveOrvikOrderToFile, &TfrmMain::btnSaveOrvikOrderToFileClick);
    click(ui->btnImportOrvikOrder, &TfrmMain::btnImportOrvikOrderClick);

    click(ui->btnOrdEditReceive, &TfrmMain::btnOrdEditReceiveClick);
    click(ui->btnViewOrder, &TfrmMain::btnViewOrderClick);
    click(ui->ToolButton9, &TfrmMain::ToolButton9Click);
    click(ui->ToolButton2, &TfrmMain::ToolButton2Click);
    click(ui->btnPrint, &TfrmMain::btnPrintClick);
    click(ui->tbtnSettings, &TfrmMain::tbtnSettingsClick);
    click(ui->btnInfo, &TfrmMain::btnInfoClick);
    click(ui->btnSendOrder, &TfrmMain::btnSendOrderClick);
    click(ui->ToolButton10, &TfrmMain::ToolButton10Click);
    click(ui->btnExportPriceMain, &TfrmMain::btnExportPriceMainClick);
    connect(ui->DBNumberEditEh1, &QDoubleSpinBox::valueChanged, this, &TfrmMain::DBNumberEditEh1Change);

    click(ui->btnAcceptCode, &TfrmMain::btnAcceptCodeClick);
    click(ui->btnCancelCodeClick, &TfrmMain::btnCancelCodeClickClick);
    click(ui->btnCheckCode, &TfrmMain::btnCheckCodeClick);
    click(ui->btnDatabaseConnection, &TfrmMain::btnDatabaseConnectionClick);
    connect(rgConnection, &QButtonGroup::idClicked, this, &TfrmMain::rgConnectionClick);
    connect(rgTypeConnect, &QButtonGroup::idClicked, this, &TfrmMain::rgTypeConnectClick);
    click(ui->btnSettExportPriceFolderBrowse, &TfrmMain::btnSettExportPriceFolderBrowseClick);
    click(ui->chbSettExportPriceUseDefault, &TfrmMain::chbSettExportPriceUseDefaultClick);
    // Both price radios share one handler, which is told which button was clicked.
    connect(ui->rbtnFullPrice, &QAbstractButton::clicked, this,
            [this] { rbtnFullPriceClick(ui->rbtnFullPrice); });
    connect(ui->rbtnShortPrice, &QAbstractButton::clicked, this,
            [this] { rbtnFullPriceClick(ui->rbtnShortPrice); });

    click(ui->btnChangesFPOk, &TfrmMain::btnChangesFPOkClick);
    click(ui->btnChangesFPCancel, &TfrmMain::btnChangesFPCancelClick);
    click(ui->btnChangesPriceClose, &TfrmMain::btnChangesPriceCloseClick);

    connect(ui->pgMain, &QTabWidget::currentChanged, this, &TfrmMain::pageChanged);
}

// ---- page control

void TfrmMain::ShowPage(QWidget* page)
{
    // Selecting the page already shown emits no currentChanged, so pageChanged is called by hand
    // to rerun its enter step; ShowPage(tabMain) while on tabMain still runs tabMainEnter.
    if (ui->pgMain->currentWidget() == page) {
        pageChanged(ui->pgMain->currentIndex());
        return;
    }
    ui->pgMain->setCurrentWidget(page);
}

QWidget* TfrmMain::CurrentPage() const
{
    return ui->pgMain->currentWidget();
}

void TfrmMain::ShowPage(OrderPage page)
{
    switch (page) {
        case OrderPage::Main:
            ShowPage(ui->tabMain);
            break;
        case OrderPage::OrdList:
            ShowPage(ui->tabOrdList);
            break;
        case OrderPage::OrdEdit:
            ShowPage(ui->tabOrdEdit);
            break;
        case OrderPage::Settings:
            ShowPage(ui->tabSettings);
            break;
        case OrderPage::Changes:
            ShowPage(ui->tabChanges);
            break;
    }
}

void TfrmMain::pageChanged(int index)
{
    // The tabs stay hidden whatever page is active.
    ui->pgMain->tabBar()->hide();
    QWidget* page = ui->pgMain->widget(index);
    // tabOrdList has no enter step.
    if (page == ui->tabMain)
        tabMainEnter();
    else if (page == ui->tabOrdEdit)
        tabOrdEditEnter();
    else if (page == ui->tabSettings)
        tabSettingsEnter();
    else if (page == ui->tabChanges)
        tabChangesEnter();
}

void TfrmMain::tabMainEnter()
{
    ui->btnConBreak->setEnabled(false);
    ui->btnConReceive->setEnabled(true);
    // Pending events are processed so the page is painted before anything that follows.
    ProcessMessages();
}

void TfrmMain::tabOrdEditEnter()
{
    ui->dbgOImList->setFocus();
}

void TfrmMain::tabSettingsEnter()
{
    // The stored code is never shown, only whether one is stored.
    ui->edtPassCode->clear();
    ui->edtPassCode->setFocus();
}

void TfrmMain::tabChangesEnter()
{
    ProcessMessages();
    // Entering the changes page always warns that the order was changed.
    UiPrompt::Show(this, QStringLiteral("В заказе были произведены изменения"), QStringLiteral("Внимание"),
                   mbOK, MsgIcon::Warning);
}

// ---- the log panel

void TfrmMain::AddLogLine(const QString& line)
{
    QString text = line;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    ui->memInfo->appendPlainText(text);
    // Scrolled to the bottom so the newest line stays visible.
    ui->memInfo->verticalScrollBar()->setValue(ui->memInfo->verticalScrollBar()->maximum());
    // Processing events after each line lets the log repaint during long operations running on the
    // GUI thread.
    ProcessMessages();
}

void TfrmMain::AppendToLastLogLine(const QString& text)
{
    QString more = text;
    more.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QTextCursor cursor(ui->memInfo->document());
    // Text is inserted at the document's end without a new paragraph, so it continues the last
    // line.
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(more);
    ProcessMessages();
}

void TfrmMain::ShowDownloadProgress(const QString& text)
{
    // The progress line overwrites the last line of the log.
    QTextCursor cursor(ui->memInfo->document()->lastBlock());
    // Selecting from the start of the last block to its end and inserting over it replaces that
    // line, so repeated progress calls rewrite one line instead of adding many.
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(text);
    ProcessMessages();
}

void TfrmMain::ClearLog()
{
    ui->memInfo->clear();
}

int TfrmMain::Ask(const QString& text, const QString& caption, int buttons, MsgIcon icon)
{
    // An empty caption asks for a plain message box: the application title, no icon.
    if (caption.isEmpty()) return UiPrompt::Show(this, text, UiPrompt::AppTitle, buttons, MsgIcon::None);
    return UiPrompt::Show(this, text, caption, buttons, icon);
}

void TfrmMain::ProcessMessages()
{
    QCoreApplication::processEvents();
}

void TfrmMain::showError(const QString& text)
{
    UiPrompt::ShowError(this, text);
}

void TfrmMain::guard(const std::function<void()>& work)
{
    // handlersRunning_ counts guarded calls in progress, nested ones included; the scope guard
    // decrements it even when work throws, after the error box is closed.
    ++handlersRunning_;
    const auto leave = qScopeGuard([this] { --handlersRunning_; });
    try {
        work();
    } catch (const std::exception& e) {
        // Only std::exception is turned into an error box here; the box is shown while the call
        // still counts as running.
        showError(ErrorText(e));
    }
}

// ---- OrderUi: pure window matters

void TfrmMain::SetPriceTypeRadio(int fullPrice)
{
    // SettingPriceRadio is up only while the radios are set from code; 1 checks the full-price
    // button and 0 the short one.
    SettingPriceRadio = true;
    ui->rbtnFullPrice->setChecked(fullPrice == 1);
    ui->rbtnShortPrice->setChecked(fullPrice == 0);
    SettingPriceRadio = false;
}

void TfrmMain::EnablePriceTypeRadio(bool enabled)
{
    ui->rbtnFullPrice->setEnabled(enabled);
    ui->rbtnShortPrice->setEnabled(enabled);
}

void TfrmMain::ResetPriceFilters()
{
    // The blocker stops the filter combo from signalling a change while it is reset to its first
    // entry.
    const QSignalBlocker block(ui->cbMainFilter);
    ui->cbMainFilter->setCurrentIndex(0);
    ui->edtOImSearch->clear();
}

void TfrmMain::EnableDescription(bool enabled)
{
    ui->edtOrdDescription->setEnabled(enabled);
}

void TfrmMain::ShowViewToggle(const QString& caption, int imageIndex, bool enabled)
{
    ui->btnViewOrder->setText(caption);
    ui->btnViewOrder->setIcon(toolbarImage(imageIndex));
    ui->btnViewOrder->setEnabled(enabled);
}

void TfrmMain::PriceViewReopened()
{
    // Both reloads run under guard, so an error is shown as a box, and the price model reloads
    // afterwards whether or not they succeeded.
    guard([&] {
        reloadOrderPriceChanges();
        reloadAlreadyOrdered();
    });
    priceModel->reload();
}

void TfrmMain::FocusPriceGrid()
{
    ui->dbgOImList->setFocus();
}

void TfrmMain::ShowChangesPanels(ChangesReason reason)
{
    // The full-price reason shows the FP panels; any other reason shows the price panels.
    const bool fp = reason == ChangesReason::FullPrice;
    ui->PanChangesFP->setVisible(fp);
    ui->panChangesCtrlFP->setVisible(fp);
    ui->panChangesPrice->setVisible(!fp);
    ui->panChangesCtrlPrice->setVisible(!fp);
}

void TfrmMain::PressReceive()
{
    ui->btnOrdEditReceive->click();
}

void TfrmMain::PressSettings()
{
    ui->tbtnSettings->click();
}

void TfrmMain::StartSendSession()
{
    // The send button is made the visible session button and enabled before it is clicked;
    // ProcessMessages lets the page switch paint first.
    CloseOrderViews();
    ShowPage(ui->tabMain);
    ui->btnConSend->setEnabled(true);
    ui->btnConSend->setVisible(true);
    ui->btnConReceive->setVisible(false);
    ProcessMessages();
    ui->btnConSend->click();
}

void TfrmMain::EnableConSend(bool enabled)
{
    ui->btnConSend->setEnabled(enabled);
}

void TfrmMain::EnableConClose(bool enabled)
{
    ui->btnConClose->setEnabled(enabled);
}

// ---- caption

QString TfrmMain::CaptionFor(double priceListDate)
{
    return StartCaption(priceListDate);
}

double TfrmMain::PriceListDateFrom(int lastUpdateTime, int lastUpdateDate)
{
    // Both values zero means no price list yet and gives date 0; otherwise TimeStampToDateTime
    // converts them, the date first.
    if (lastUpdateTime == 0 && lastUpdateDate == 0) return 0;
    return TimeStampToDateTime(lastUpdateDate, lastUpdateTime);
}

void TfrmMain::fitToolbars()
{
    fitToolbarButtons(ui->ToolBar1);
    fitToolbarButtons(ui->ToolBar2);
    fitToolbarButtons(ui->ToolBar3, ui->btnViewOrder,
                      {QStringLiteral("Заказ > Прайс"), QStringLiteral("Прайс > Заказ")});
    // The frames around the toolbars grow with them.
    for (QWidget* panel : {ui->panOrderTop, ui->panOImTop})
        if (panel->maximumHeight() < panel->sizeHint().height())
            panel->setFixedHeight(panel->sizeHint().height());
}

void TfrmMain::ApplyScreenRule(const QSize& screen)
{
    // Screens 800 pixels wide or less, and unknown sizes, keep the designed size. On 1024×768 the
    // window becomes 920×721 and moves to ((1024−920)/2, (768−30−721)/2) = (52, 8).
    if (screen.width() <= 0 || screen.height() <= 0 || screen.width() < 801) return;
    resize(920, 721);
    // The font changes before fitToolbars, so the buttons are resized for it.
    ui->ToolBar3->setFont(QFont(QStringLiteral("MS Sans Serif")));
    fitToolbars();
    // Integer division truncating towards zero, as the layout was designed.
    move((screen.width() - width()) / 2, (screen.height() - 30 - height()) / 2);
}

// ---- life cycle

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // FormShow runs only on the first show; later shows skip it.
    if (!shownOnce_) {
        shownOnce_ = true;
        FormShow();
        // The first activation may not come as an event on every platform (offscreen).
        QTimer::singleShot(0, this, &TfrmMain::FormActivate);
    }
}

bool TfrmMain::event(QEvent* event)
{
    // Activations before the first show are ignored; the zero timer runs FormActivate after the
    // activation event has been handled.
    if (event->type() == QEvent::WindowActivate && shownOnce_)
        QTimer::singleShot(0, this, &TfrmMain::FormActivate);
    return QMainWindow::event(event);
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // Once a close has been accepted, closing_ stays set and later close events skip
    // FormCloseQuery; FormClose runs before the event is accepted.
    if (!closing_ && !FormCloseQuery()) {
        event->ignore();
        return;
    }
    closing_ = true;
    FormClose();
    event->accept();
}

void TfrmMain::RaiseFromAnotherInstance()
{
    // The minimised state is cleared before showNormal, raise and activateWindow bring the window
    // to the front.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    showNormal();
    raise();
    activateWindow();
}

// ---- key filter of the proxy port: digits and backspace only

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    // Number fields select their text when entered: what is typed replaces it.
    if (event->type() == QEvent::FocusIn) {
        // The zero timer runs selectAll after the widget has handled the focus itself, so the
        // selection is not lost to the widget's own focus handling.
        if (auto* edit = qobject_cast<QLineEdit*>(watched))
            QTimer::singleShot(0, edit, &QLineEdit::selectAll);
        else if (auto* spin = qobject_cast<QAbstractSpinBox*>(watched))
            QTimer::singleShot(0, spin, &QAbstractSpinBox::selectAll);
        return false;
    }
    if (watched == ui->edtProxyPort && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        if (text.isEmpty()) return false;  // cursor keys, Delete and the like never reached the key filter
        const QChar ch = text.at(0);
        // Digits and backspace (character 8) pass; every other printable key is swallowed, so
        // typing 'a' or '-' does nothing.
        if ((ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) || ch == QChar(8)) return false;
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- export and import menus

QPoint TfrmMain::ExportMenuPosition() const
{
    const QToolButton* b = ui->btnExportPriceMain;
    // The export menu opens just below the button, 12 pixels in from its left edge.
    return b->mapToGlobal(QPoint(12, b->height()));
}

void TfrmMain::btnExportPriceMainClick()
{
    pmExportPrice->popup(ExportMenuPosition());
}

// The face of the import button does nothing; only its menu items act.
void TfrmMain::btnImportOrvikOrderClick() {}

// ---- navigation

void TfrmMain::btnOrdEditReceiveClick()
{
    CloseOrderViews();
    ShowPage(ui->tabMain);
    ui->btnConReceive->setEnabled(true);
    ui->btnConReceive->setVisible(true);
    ui->btnConSend->setVisible(false);
    ProcessMessages();
    ui->btnConReceive->click();
}

void TfrmMain::ToolButton9Click()
{
    CloseOrderViews();
    // Other workstations on the same database may have made orders meanwhile.
    guard([&] { lifecycle_->RefreshOrderList(); });
    ShowPage(ui->tabOrdList);
}

void TfrmMain::btnInfoClick()
{
    TdlgInfoDialog dialog(this);  // centred on the main window
    dialog.exec();
}

void TfrmMain::DBGridEh1DblClick()
{
    ui->btnOrdEdit->click();
}

// ---- settings page: enabling rules

void TfrmMain::rgConnectionClick()
{
    // Id 1 is the second connection button; only then do the dial settings apply.
    const bool modem = rgConnection->checkedId() == 1;
    ui->edtRASATSCode->setEnabled(modem);
    ui->rgDialType->setEnabled(modem);
    ui->edtModemDevice->setEnabled(modem);
    ui->edtPhoneNumbers->setEnabled(modem);
}

void TfrmMain::rgTypeConnectClick()
{
    // The proxy settings show only for the third connection type, id 2.
    ui->gbProxySettings->setVisible(rgTypeConnect->checkedId() == 2);
}

void TfrmMain::chbSettExportPriceUseDefaultClick()
{
    ui->PanelExportPriceDefaultSett->setVisible(ui->chbSettExportPriceUseDefault->isChecked());
}

void TfrmMain::btnSettExportPriceFolderBrowseClick()
{
    const QString folder = UiPrompt::ChooseFolder(this, QStringLiteral("Please specify a directory"),
                                                  ui->edtSettExportPriceFolder->text());
    // A cancelled dialog leaves the field unchanged; a chosen folder is shown with the platform's
    // separators.
    if (!folder.isEmpty()) ui->edtSettExportPriceFolder->setText(QDir::toNativeSeparators(folder));
}
