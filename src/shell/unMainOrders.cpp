// The order list page, the order page and the changes page bound to the orders core.
#include "shell/unMain.h"

#include "common/Clock.h"
#include "common/Money.h"
#include "database/datMain.h"
#include "dialogs/unPrint.h"
#include "orders/OrderItemRules.h"
#include "orders/OrderLifecycle.h"
#include "orders/OrderSuggestion.h"
#include "orders/OrderValues.h"
#include "shell/GridColumns.h"
#include "shell/OrderPageKeys.h"
#include "shell/UiPrompt.h"
#include "shell/unOrderJournal.h"
#include "shell/unSuggestOrder.h"
#include "ui_unMain.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QCompleter>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

void TfrmMain::setUpOrderPageKeyboard()
{
    // Tab and Shift+Tab walk the page's controls in reading order and come round again; the
    // grid hands Tab on instead of moving between its cells, the total is only read, and the
    // toolbar buttons are the mouse's (as on every toolbar of the program).
    ui->dbgOImList->setTabKeyNavigation(false);
    ui->edtTotal->setFocusPolicy(Qt::NoFocus);
    for (QWidget* toolbar : {ui->ToolBar1, ui->ToolBar2, ui->ToolBar3})
        for (QToolButton* b : toolbar->findChildren<QToolButton*>()) b->setFocusPolicy(Qt::NoFocus);
    const QList<QWidget*> chain = {ui->edtOImSearch, ui->cbMainFilter,      ui->lcbMakersList,
                                   ui->dbgOImList,   ui->edtOrdDescription, ui->DBNumberEditEh1};
    for (int i = 1; i < chain.size(); ++i) setTabOrder(chain[i - 1], chain[i]);

    // The maker box takes a typed name: a completer over the list, matching anywhere in the
    // name; a text that names no maker goes back to the chosen one.
    QComboBox* makers = ui->lcbMakersList;
    // The boxes are as wide as the page gives them, not as their longest item: a maker's long
    // name must not push the toolbar out of the window. The drop-down list shows names whole.
    for (QComboBox* box : {ui->cbMainFilter, makers}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(16);
    }
    makers->setEditable(true);
    makers->setInsertPolicy(QComboBox::NoInsert);
    QCompleter* completer = makers->completer();
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setMaxVisibleItems(makers->maxVisibleItems());
    connect(makers->lineEdit(), &QLineEdit::editingFinished, this, [makers] {
        if (makers->findText(makers->currentText(), Qt::MatchFixedString) < 0)
            makers->setEditText(makers->itemText(makers->currentIndex()));
    });
}

// Tab and Shift+Tab on the order page go round its controls in reading order, skipping what
// cannot take the focus (the comment of a sent order).
bool TfrmMain::focusNextPrevChild(bool next)
{
    if (CurrentPage() == ui->tabOrdEdit) {
        const QList<QWidget*> chain = {ui->edtOImSearch, ui->cbMainFilter,      ui->lcbMakersList,
                                       ui->dbgOImList,   ui->edtOrdDescription, ui->DBNumberEditEh1};
        QWidget* focus = QApplication::focusWidget();
        const qsizetype n = chain.size();
        for (qsizetype i = 0; focus && i < n; ++i) {
            if (focus != chain[i] && !chain[i]->isAncestorOf(focus)) continue;
            for (qsizetype step = 1; step < n; ++step) {
                QWidget* w = chain[(i + (next ? step : n - step)) % n];
                if (w->isEnabled() && w->isVisible() && (w->focusPolicy() & Qt::TabFocus)) {
                    w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                    return true;
                }
            }
            return true;
        }
    }
    return QMainWindow::focusNextPrevChild(next);
}

void TfrmMain::bindDataModule()
{
    setUpOrderPageKeyboard();
    connect(ui->cbMainFilter, &QComboBox::currentIndexChanged, this, &TfrmMain::cbMainFilterChange);
    connect(ui->lcbMakersList, &QComboBox::currentIndexChanged, this,
            &TfrmMain::lcbMakersListKeyValueChanged);
    connect(ui->edtOrdDescription, &QLineEdit::textEdited, this, &TfrmMain::edtOrdDescriptionChange);
    connect(TimerOrderDetail, &QTimer::timeout, this, &TfrmMain::TimerOrderDetailTimer);

    // Short-life rows: the "Срок" cell red with white text.
    auto shortLife = [this](int row, const GridColumn& c) {
        return c.field == QLatin1String("OutDateDisp") &&
               priceModel->fieldValue(row, QStringLiteral("ISLIMITLIFE")).toInt() == 1;
    };
    // Lines of the open order whose price the last receive changed: the row tinted, the old
    // price in the tool tip.
    // Positions already on another order: the quantity cell tinted, the orders in its tool tip;
    // the price cell's tool tip gives the last price paid.
    priceModel->setBackground([this, shortLife](int row, const GridColumn& c, const QVariant&) -> QVariant {
        if (shortLife(row, c)) return QColor(255, 0, 0);
        const QVariant ordered = alreadyOrderedBackground(row, c);
        return ordered.isValid() ? ordered : priceChangeBackground(row);
    });
    priceModel->setToolTip([this](int row, const GridColumn& c, const QVariant&) -> QVariant {
        const QVariant tip = priceCellTip(row, c);
        return tip.isValid() ? tip : priceChangeTip(row);
    });
    priceModel->setForeground([shortLife](int row, const GridColumn& c, const QVariant&) -> QVariant {
        return shortLife(row, c) ? QVariant(QColor(255, 255, 255)) : QVariant();
    });

    // An order whose send began and never ended may be at the distributor already.
    ordersModel->setDisplayText([this](int row, const GridColumn& c, const QVariant& value) -> QVariant {
        if (c.field != QLatin1String("ISSENT")) return {};
        return SendStateText(value, ordersModel->fieldValue(row, QStringLiteral("SENDING")));
    });

    rules_ = std::make_unique<OrderItemRules>(dm_, static_cast<OrderUi&>(*this));
    lifecycle_ = std::make_unique<OrderLifecycle>(dm_, *rules_, *this);
    keys_ = std::make_unique<OrderPageKeys>(
        OrderPageKeys::Controls{this, ui->tabOrdEdit, ui->dbgOImList, ui->edtOImSearch}, dm_, *rules_);
    keys_->OnMarginPriceChanged = [this] { showMarginPrice(); };
    keys_->OnQuantityTyped = [this] { showAlreadyOrderedOfCurrentRow(); };
    keys_->Marks = &alreadyOrdered_;
    keys_->Install();
    keys_->WatchCloseUp(ui->cbMainFilter, ui->lcbMakersList);

    ordersModel->setDataset(&dm_.qryOrders);
    orderDetailModel->setDataset(&dm_.qryOrderDetail);
    priceModel->setDataset(&dm_.qryOImLst);
    fixOrderModel->setDataset(&dm_.qryFixOrder);

    // The items of the selected order follow once the list cursor has rested for 300 ms.
    connect(ordersModel, &GridModel::cursorMoved, this, [this] { TimerOrderDetail->start(); });
    connect(ordersModel, &GridModel::cursorMoved, this, &TfrmMain::refreshOrderFields);
    connect(ordersModel, &QAbstractItemModel::dataChanged, this, &TfrmMain::refreshOrderFields);
    // The margin price of the current row, whatever moved the cursor (keys, clicks, the search,
    // the search dialog) or changed the row under it.
    connect(priceModel, &GridModel::cursorMoved, this, &TfrmMain::showMarginPrice);
    connect(priceModel, &QAbstractItemModel::modelReset, this, &TfrmMain::showMarginPrice);
    connect(priceModel, &QAbstractItemModel::dataChanged, this, &TfrmMain::showMarginPrice);
}

void TfrmMain::OpenOrder(int id)
{
    const BusyScope busy(*this);
    lifecycle_->StartedAfterUpdate = StartedAfterUpdate;
    guard([&] { lifecycle_->OpenOrder(id); });
    StartedAfterUpdate = lifecycle_->StartedAfterUpdate;
    refreshOrderFields();
}

void TfrmMain::CloseOrderViews()
{
    // The large price query is not kept open while another page shows; the grid and the
    // maker box follow by themselves.
    {
        const QSignalBlocker block(ui->lcbMakersList);
        ui->lcbMakersList->clear();
    }
    dm_.qryMakerList.Close();
    dm_.qryOImLst.Close();
}

// Read from the row itself: the price kept by the rules follows the cursor only after the grid
// has heard of the move, and not at all while the search moves it.
void TfrmMain::showMarginPrice()
{
    Query& lst = dm_.qryOImLst;
    if (!lst.Active() || lst.IsEmpty() || lst.Row() < 0) {
        ui->DBText2->setText(rules_->MarginPriceText());
        return;
    }
    const double price = lst.FieldByName(QStringLiteral("IDRUGOCOSTR")).AsFloat();
    ui->DBText2->setText(FormatMoney(MarginPriceValue(price, dm_.CurrentMargin)));
}

void TfrmMain::fillMakerBox()
{
    const QSignalBlocker block(ui->lcbMakersList);
    ui->lcbMakersList->clear();
    if (!dm_.qryMakerList.Active()) return;
    Query& makers = dm_.qryMakerList;
    const int idField = makers.FieldIndex(QStringLiteral("MAKERID"));
    const int titleField = makers.FieldIndex(QStringLiteral("MAKERTITLE"));
    int widest = 0;
    const QFontMetrics metrics(ui->lcbMakersList->view()->font());
    for (int row = 0; row < makers.RecordCount(); ++row) {
        const QString title = makers.ValueAt(row, titleField).toString();
        ui->lcbMakersList->addItem(title, makers.ValueAt(row, idField));
        widest = qMax(widest, metrics.horizontalAdvance(title));
    }
    ui->lcbMakersList->view()->setMinimumWidth(widest + 40);
}

void TfrmMain::ShowMaker(int makerId)
{
    fillMakerBox();
    const QSignalBlocker block(ui->lcbMakersList);
    ui->lcbMakersList->setCurrentIndex(ui->lcbMakersList->findData(makerId));
}

void TfrmMain::refreshOrderFields()
{
    if (!dm_.qryOrders.Active() || dm_.qryOrders.IsEmpty() || CurrentPage() == ui->tabOrdList) return;
    Query& orders = dm_.qryOrders;
    const int row = orders.Row();
    if (row < 0) return;
    const QString description =
        orders.ValueAt(row, orders.FieldIndex(QStringLiteral("DESCRIPTION"))).toString();
    if (!ui->edtOrdDescription->hasFocus() && ui->edtOrdDescription->text() != description)
        ui->edtOrdDescription->setText(description);
    const QVariant date = orders.ValueAt(row, orders.FieldIndex(QStringLiteral("ORDERDATE")));
    ui->lblOrderInfo->setText(
        QStringLiteral("Заказ № %1 от %2")
            .arg(orders.ValueAt(row, orders.FieldIndex(QStringLiteral("ORDERID"))).toInt())
            .arg(QLocale().toString(date.toDate(), QLocale::ShortFormat)));
    const QVariant summar = orders.ValueAt(row, orders.FieldIndex(QStringLiteral("SUMMAR")));
    ui->edtTotal->setText(summar.isNull() ? QString() : FormatMoney(summar.toDouble(), QStringLiteral("р.")));
    if (lblOrderGauge) {
        const qint64 total = summar.isNull() ? 0 : MoneyKopecks(summar.toDouble());
        const QString gauge = OrderSumGaugeText(total, ordering_);
        lblOrderGauge->setText(gauge);
        lblOrderGauge->setToolTip(gauge);
        // Below the minimum in red, as the send will ask about it.
        lblOrderGauge->setStyleSheet(BelowMinimumSum(total, ordering_) ? QStringLiteral("color: #b00000;")
                                                                       : QString());
    }
}

// ---- order list page

void TfrmMain::TimerOrderDetailTimer()
{
    TimerOrderDetail->stop();
    guard([&] { rules_->OrderDetailRefresh(); });
}

void TfrmMain::btnOrdEditClick()
{
    const BusyScope busy(*this);
    guard([&] { lifecycle_->EditSelectedOrder(); });
    refreshOrderFields();
}

void TfrmMain::btnOrdAddClick()
{
    OpenOrder(-1);
}

void TfrmMain::btnOrdDelClick()
{
    const BusyScope busy(*this);
    guard([&] { lifecycle_->DeleteSelectedOrder(); });
}

void TfrmMain::reloadAlreadyOrdered()
{
    alreadyOrdered_.Clear();
    ordering_ = ReadOrderingSettings(dm_);
    refreshOrderFields();
    if (dm_.CurrentOrderID <= 0) return;
    alreadyOrdered_.Load(dm_, dm_.CurrentOrderID, ordering_.orderedDays, Clock::today());
}

QVariant TfrmMain::alreadyOrderedBackground(int row, const GridColumn& column) const
{
    if (column.field != QLatin1String("DRUGCOUNT") || alreadyOrdered_.IsEmpty()) return {};
    if (!alreadyOrdered_.MarksOf(priceModel->fieldValue(row, QStringLiteral("INVITEMID")).toInt())) return {};
    return QColor(226, 214, 250);  // a light violet, apart from the price-change tints
}

QVariant TfrmMain::priceCellTip(int row, const GridColumn& column) const
{
    const int item = priceModel->fieldValue(row, QStringLiteral("INVITEMID")).toInt();
    if (column.field == QLatin1String("DRUGCOUNT")) {
        const QString marks = alreadyOrdered_.TextOf(item);
        return marks.isEmpty() ? QVariant() : QVariant(marks);
    }
    if (column.field != QLatin1String("IDRUGOCOSTR")) return {};
    // Read when the tip is asked for (the pointer rests on the cell), not for every row.
    std::optional<LastPrice> last;
    try {
        last = ReadLastPrice(dm_, item);
    } catch (const std::exception&) {
        return {};
    }
    if (!last) return {};
    return LastPriceText(*last, priceModel->fieldValue(row, QStringLiteral("IDRUGOCOSTR")).toDouble());
}

void TfrmMain::showAlreadyOrderedOfCurrentRow()
{
    Query& lst = dm_.qryOImLst;
    if (!lst.Active() || lst.IsEmpty()) return;
    const QString marks = alreadyOrdered_.TextOf(lst.FieldByName(QStringLiteral("INVITEMID")).AsInteger());
    // Non-blocking: the quantity is written as always; the text stays a while in the status line.
    if (marks.isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(QString(marks).replace(QLatin1Char('\n'), QStringLiteral("; ")), 15000);
}

void TfrmMain::installOrderJournal()
{
    // The gauge of the minimum order and free-delivery sums, before the total's caption; it takes
    // the room the page has and never widens the window.
    lblOrderGauge = new QLabel(ui->lblTotal->parentWidget());
    lblOrderGauge->setObjectName(QStringLiteral("lblOrderGauge"));
    lblOrderGauge->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lblOrderGauge->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (auto* totals = qobject_cast<QBoxLayout*>(ui->lblTotal->parentWidget()->layout());
        totals && totals->indexOf(ui->lblTotal) >= 0) {
        totals->insertWidget(totals->indexOf(ui->lblTotal), lblOrderGauge, 1);
    }

    // Beside "Удалить" on the order list's bar, a tool button like its neighbours.
    QWidget* bar = ui->btnOrdDel->parentWidget();
    auto* button = new QToolButton(bar);
    button->setObjectName(QStringLiteral("btnOrdJournal"));
    button->setText(QStringLiteral("Журнал заказа"));
    button->setIcon(QIcon(QStringLiteral(":/toolbar/11.png")));
    button->setIconSize(QSize(32, 32));
    // The bar is full at the window's first size: its icon alone, the caption as the tool tip.
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setToolTip(button->text());
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(ui->btnOrdDel->font());
    button->setMinimumSize(QSize(0, ui->btnOrdDel->minimumHeight()));
    button->setMaximumSize(QSize(QWIDGETSIZE_MAX, ui->btnOrdDel->maximumHeight()));
    auto* layout = qobject_cast<QBoxLayout*>(bar->layout());
    layout->insertWidget(layout->indexOf(ui->btnOrdDel) + 1, button);
    connect(button, &QToolButton::clicked, this, &TfrmMain::btnOrdJournalClick);
}

void TfrmMain::btnOrdJournalClick()
{
    guard([&] {
        Query& orders = dm_.qryOrders;
        if (!orders.Active() || orders.IsEmpty()) return;
        TdlgOrderJournal dialog(dm_, orders.FieldByName(QStringLiteral("ORDERID")).AsInteger(), this);
        RunDialog(dialog);
    });
}

void TfrmMain::btnSendClick()
{
    guard([&] { lifecycle_->SendSelectedOrder(); });
}

void TfrmMain::ToolButton5Click()
{
    const BusyScope busy(*this);
    guard([&] { lifecycle_->CopySelectedOrder(); });
}

void TfrmMain::btnSaveOrvikOrderToFileClick()
{
    if (!dm_.qryOrders.Active() || dm_.qryOrders.IsEmpty()) return;
    const QString name =
        UiPrompt::ChooseSaveFile(this, QString(), QStringLiteral("Файлы заказов (*.zip);;Все файлы (*)"));
    if (name.isEmpty()) return;
    guard([&] { lifecycle_->SaveSelectedOrderToFile(name); });
}

void TfrmMain::printOrder(int orderId)
{
    const PrintPrompts prompts{
        [this] {
            return UiPrompt::ChooseSaveFile(this, kExportPdfCaption, QStringLiteral("Файлы PDF (*.pdf)"));
        },
        [this](const QString& text) { UiPrompt::ShowError(this, text); },
    };
    guard([&] { PrintOrder(dm_, orderId, this, prompts); });
}

// The selected order of the list, sent or not.
void TfrmMain::ToolButton22Click()
{
    if (!dm_.qryOrders.Active() || dm_.qryOrders.IsEmpty()) return;
    printOrder(dm_.qryOrders.FieldByName(QStringLiteral("ORDERID")).AsInteger());
}

// ---- order page

void TfrmMain::btnViewOrderClick()
{
    const BusyScope busy(*this);
    guard([&] { lifecycle_->ViewOrderToggle(); });
}

// The open order.
void TfrmMain::btnPrintClick()
{
    printOrder(dm_.CurrentOrderID);
}

void TfrmMain::btnSendOrderClick()
{
    guard([&] { lifecycle_->SendOpenOrder(); });
}

void TfrmMain::ToolButton10Click()
{
    const BusyScope busy(*this);
    guard([&] { lifecycle_->CloseOrderViews(); });
    OpenOrder(-1);
}

void TfrmMain::installSuggestOrder()
{
    // The order page's bar has no room for another button at the window's first size: the action
    // is the menu of "Новый заказ", whose face still opens a new order.
    pmNewOrder = new QMenu(this);
    pmNewOrder->setObjectName(QStringLiteral("pmNewOrder"));
    QAction* suggest = pmNewOrder->addAction(QStringLiteral("Предложить заказ"));
    suggest->setObjectName(QStringLiteral("pmSuggestOrder"));
    connect(suggest, &QAction::triggered, this, &TfrmMain::pmSuggestOrderClick);
    ui->ToolButton10->setMenu(pmNewOrder);
    ui->ToolButton10->setPopupMode(QToolButton::MenuButtonPopup);
}

void TfrmMain::pmSuggestOrderClick()
{
    guard([&] {
        TdlgSuggestOrder dialog(dm_, lifecycle_->NewOrderFullPrice(), this);
        if (RunDialog(dialog) != QDialog::Accepted || dialog.Suggestion().lines.isEmpty()) return;
        const BusyScope busy(*this);
        CreateSuggestedOrder(dm_, *lifecycle_, *rules_, *this, dialog.Suggestion().lines);
    });
    refreshOrderFields();
}

void TfrmMain::ToolButton2Click()
{
    keys_->ToolButton2Click();
}

void TfrmMain::DBNumberEditEh1Change()
{
    guard([&] { rules_->MarginEditorChanged(ui->DBNumberEditEh1->value()); });
    showMarginPrice();
}

void TfrmMain::edtOrdDescriptionChange(const QString& text)
{
    guard([&] { rules_->DescriptionChanged(text); });
}

void TfrmMain::cbMainFilterChange(int index)
{
    const BusyScope busy(*this);
    if (index >= 0) keys_->cbMainFilterChange(ui->cbMainFilter->itemText(index));
}

void TfrmMain::lcbMakersListKeyValueChanged(int index)
{
    const BusyScope busy(*this);
    if (index >= 0) keys_->lcbMakersListKeyValueChanged(ui->lcbMakersList->itemData(index).toInt());
}

// ---- settings page: the price-list type

void TfrmMain::rbtnFullPriceClick(QObject* sender)
{
    if (SettingPriceRadio) return;
    std::optional<int> tag;
    if (sender) tag = sender->property("tag").toInt();
    guard([&] { lifecycle_->PriceTypeClicked(tag); });
}

// ---- changes page

void TfrmMain::btnChangesFPOkClick()
{
    const BusyScope busy(*this);
    guard([&] { lifecycle_->AcceptPriceTypeChanges(); });
}

void TfrmMain::btnChangesFPCancelClick()
{
    const BusyScope busy(*this);
    guard([&] { lifecycle_->RefusePriceTypeChanges(); });
}

void TfrmMain::btnChangesPriceCloseClick()
{
    OpenOrder(dm_.CurrentOrderID);
}

void TfrmMain::btnConCloseClick()
{
    OpenOrder(dm_.CurrentOrderID);
}
