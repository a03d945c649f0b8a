// The order list page, the order page and the changes page bound to the orders core.
#include "shell/unMain.h"

#include "database/datMain.h"
#include "dialogs/unPrint.h"
#include "orders/OrderItemRules.h"
#include "orders/OrderLifecycle.h"
#include "orders/OrderValues.h"
#include "shell/GridColumns.h"
#include "shell/OrderPageKeys.h"
#include "shell/UiPrompt.h"
#include "ui_unMain.h"

#include <QTimer>

void TfrmMain::bindDataModule()
{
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
    priceModel->setBackground([this, shortLife](int row, const GridColumn& c, const QVariant&) -> QVariant {
        return shortLife(row, c) ? QVariant(QColor(255, 0, 0)) : priceChangeBackground(row);
    });
    priceModel->setToolTip(
        [this](int row, const GridColumn&, const QVariant&) -> QVariant { return priceChangeTip(row); });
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
    keys_->OnMarginPriceChanged = [this] { ui->DBText2->setText(rules_->MarginPriceText()); };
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
    connect(priceModel, &GridModel::cursorMoved, this,
            [this] { ui->DBText2->setText(rules_->MarginPriceText()); });
}

void TfrmMain::OpenOrder(int id)
{
    lifecycle_->StartedAfterUpdate = StartedAfterUpdate;
    guard([&] { lifecycle_->OpenOrder(id); });
    StartedAfterUpdate = lifecycle_->StartedAfterUpdate;
    refreshOrderFields();
}

void TfrmMain::CloseOrderViews()
{
    // The core closes qryOImLst and qryMakerList right after; the grid follows by itself.
    const QSignalBlocker block(ui->lcbMakersList);
    ui->lcbMakersList->clear();
}

void TfrmMain::fillMakerBox()
{
    const QSignalBlocker block(ui->lcbMakersList);
    ui->lcbMakersList->clear();
    if (!dm_.qryMakerList.Active()) return;
    Query& makers = dm_.qryMakerList;
    const int idField = makers.FieldIndex(QStringLiteral("MAKERID"));
    const int titleField = makers.FieldIndex(QStringLiteral("MAKERTITLE"));
    for (int row = 0; row < makers.RecordCount(); ++row)
        ui->lcbMakersList->addItem(makers.ValueAt(row, titleField).toString(), makers.ValueAt(row, idField));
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
    const QVariant summar = orders.ValueAt(row, orders.FieldIndex(QStringLiteral("SUMMAR")));
    ui->edtTotal->setText(summar.isNull() ? QString() : FormatMoney(summar.toDouble(), QStringLiteral("р.")));
}

// ---- order list page

void TfrmMain::TimerOrderDetailTimer()
{
    TimerOrderDetail->stop();
    guard([&] { rules_->OrderDetailRefresh(); });
}

void TfrmMain::btnOrdEditClick()
{
    guard([&] { lifecycle_->EditSelectedOrder(); });
    refreshOrderFields();
}

void TfrmMain::btnOrdAddClick()
{
    OpenOrder(-1);
}

void TfrmMain::btnOrdDelClick()
{
    guard([&] { lifecycle_->DeleteSelectedOrder(); });
}

void TfrmMain::btnSendClick()
{
    guard([&] { lifecycle_->SendSelectedOrder(); });
}

void TfrmMain::ToolButton5Click()
{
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
    guard([&] { lifecycle_->CloseOrderViews(); });
    OpenOrder(-1);
}

void TfrmMain::ToolButton2Click()
{
    keys_->ToolButton2Click();
}

void TfrmMain::DBNumberEditEh1Change()
{
    guard([&] { rules_->MarginEditorChanged(ui->DBNumberEditEh1->value()); });
    ui->DBText2->setText(rules_->MarginPriceText());
}

void TfrmMain::edtOrdDescriptionChange(const QString& text)
{
    guard([&] { rules_->DescriptionChanged(text); });
}

void TfrmMain::cbMainFilterChange(int index)
{
    if (index >= 0) keys_->cbMainFilterChange(ui->cbMainFilter->itemText(index));
}

void TfrmMain::lcbMakersListKeyValueChanged(int index)
{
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
    guard([&] { lifecycle_->AcceptPriceTypeChanges(); });
}

void TfrmMain::btnChangesFPCancelClick()
{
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
