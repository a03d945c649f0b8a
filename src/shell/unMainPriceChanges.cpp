// "Изменения цен": the dialog of what the last receives changed in the price list, reached from
// the connection page and the order page; the chosen position is found in the price grid, and
// the open unsent order's lines whose price the last receive changed are marked there.
#include "shell/unMain.h"

#include "common/Money.h"
#include "database/datMain.h"
#include "reception/PriceChanges.h"
#include "shell/GridColumns.h"
#include "shell/OrderPageKeys.h"
#include "shell/unPriceChanges.h"
#include "ui_unMain.h"

#include <QApplication>
#include <QBoxLayout>
#include <QColor>
#include <QIcon>
#include <QLocale>
#include <QToolButton>
#include <algorithm>

namespace {

// A tool button like its neighbours.
QToolButton* addToolbarButton(QWidget* bar, const char* name, QWidget* like)
{
    auto* button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(QStringLiteral("Изменения цен"));
    button->setIcon(QIcon(QStringLiteral(":/toolbar/11.png")));
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setFont(like->font());
    // As wide as its caption needs (the toolbars are fitted to their captions afterwards): the
    // order page's bar has no room to spare at the window's first size.
    button->setMinimumSize(QSize(0, like->minimumHeight()));
    button->setMaximumSize(QSize(QWIDGETSIZE_MAX, like->maximumHeight()));
    // After the bar's last button.
    auto* layout = qobject_cast<QBoxLayout*>(bar->layout());
    int at = 0;
    for (int i = 0; i < layout->count(); ++i)
        if (qobject_cast<QToolButton*>(layout->itemAt(i)->widget())) at = i + 1;
    layout->insertWidget(at, button);
    return button;
}

}  // namespace

void TfrmMain::installPriceChanges()
{
    QToolButton* onConnection = addToolbarButton(ui->ToolBar1, "btnConPriceChanges", ui->btnConClose);
    QToolButton* onOrder = addToolbarButton(ui->ToolBar3, "btnOrdPriceChanges", ui->ToolButton2);
    // The order page's bar is full at the window's first size: its icon alone, the caption as
    // the tool tip.
    onOrder->setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(onConnection, &QToolButton::clicked, this, &TfrmMain::btnPriceChangesClick);
    connect(onOrder, &QToolButton::clicked, this, &TfrmMain::btnPriceChangesClick);
}

void TfrmMain::btnPriceChangesClick()
{
    guard([&] {
        int chosen = 0;
        if (RunPriceChangesDialog) {
            chosen = RunPriceChangesDialog();
        } else {
            TdlgPriceChanges dialog(dm_, this);
            if (dialog.exec() == QDialog::Accepted) chosen = dialog.ChosenInvItemId();
        }
        if (chosen != 0 && !JumpToPricePosition(chosen)) QApplication::beep();
    });
}

bool TfrmMain::JumpToPricePosition(int invItemId)
{
    // From another page: back to the open order first, as "Вернуться к заказу" does.
    if (CurrentPage() != ui->tabOrdEdit) OpenOrder(dm_.CurrentOrderID);
    Query& lst = dm_.qryOImLst;
    if (CurrentPage() != ui->tabOrdEdit || !lst.Active()) return false;
    const int field = lst.FieldIndex(QStringLiteral("INVITEMID"));
    if (field < 0) return false;
    for (int row = 0; row < lst.RecordCount(); ++row) {
        if (lst.ValueAt(row, field).toInt() != invItemId) continue;
        {
            const ReentryFlag::Hold locating(dm_.Locating);
            lst.MoveTo(row);
        }
        ShowRowWithFollowing(ui->dbgOImList, row);
        ui->dbgOImList->setFocus();
        return true;
    }
    // Not shown with the page's filters, or nothing in stock.
    return false;
}

void TfrmMain::reloadOrderPriceChanges()
{
    changedLines_.clear();
    if (dm_.CurrentOrderID <= 0) return;
    Query& q = dm_.qryOrderPriceChanges;
    q.Close();
    q.SetParam(QStringLiteral("OrderID"), dm_.CurrentOrderID);
    q.Open();
    for (q.First(); !q.Eof(); q.Next())
        changedLines_.insert(q.FieldByName(QStringLiteral("INVITEMID")).AsInteger(),
                             ChangedLine{q.FieldByName(QStringLiteral("CHANGEKIND")).AsInteger(),
                                         q.FieldByName(QStringLiteral("OLDCOST")).AsFloat()});
    q.Close();
}

const TfrmMain::ChangedLine* TfrmMain::changedLineAt(int row) const
{
    if (changedLines_.isEmpty()) return nullptr;
    if (priceModel->fieldValue(row, QStringLiteral("ORDERITEMID")).isNull()) return nullptr;
    const auto it = changedLines_.constFind(priceModel->fieldValue(row, QStringLiteral("INVITEMID")).toInt());
    return it == changedLines_.constEnd() ? nullptr : &it.value();
}

QVariant TfrmMain::priceChangeBackground(int row) const
{
    const ChangedLine* line = changedLineAt(row);
    if (!line) return {};
    // Dearer in a warm tint, cheaper in a green one.
    return line->kind == int(PriceChangeKind::Up) ? QColor(255, 222, 190) : QColor(214, 242, 208);
}

QVariant TfrmMain::priceChangeTip(int row) const
{
    const ChangedLine* line = changedLineAt(row);
    if (!line) return {};
    return QStringLiteral("%1 при последнем приеме прайс-листа: было %2")
        .arg(PriceChangeKindCaption(PriceChangeKind(line->kind)), MoneyText(line->oldCost, QLocale(), true));
}
