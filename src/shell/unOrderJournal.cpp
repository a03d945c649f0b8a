/*
 * Shows an order's journal as a read-only table, read once when the dialog is built.
 * ReadOrderJournal fills shown_; each entry becomes one row of nine text cells in a
 * QStandardItemModel, and the empty label is visible only when nothing was read. Shown and
 * CellText give access to the entries and to the text as displayed.
 */
#include "shell/unOrderJournal.h"

#include "common/Money.h"
#include "database/datMain.h"

#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

QString countText(const QVariant& v)
{
    // A null count gives an empty cell, not "0".
    return v.isNull() ? QString() : QString::number(v.toLongLong());
}

QString priceText(const QVariant& v)
{
    // A null price gives an empty cell; other prices are formatted for the current locale.
    return v.isNull() ? QString() : MoneyText(v.toDouble(), QLocale(), true);
}

}  // namespace

TdlgOrderJournal::TdlgOrderJournal(TdmlMain& dm, int orderId, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgOrderJournal"));
    setWindowTitle(QStringLiteral("Журнал заказа № %1").arg(orderId));
    resize(980, 460);

    auto* layout = new QVBoxLayout(this);
    dbgJournal = new QTableView(this);
    dbgJournal->setObjectName(QStringLiteral("dbgJournal"));
    // The table cannot be edited and selects whole rows.
    dbgJournal->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgJournal->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgJournal->verticalHeader()->hide();
    lblEmpty = new QLabel(QStringLiteral("Строки заказа не изменялись"), this);
    lblEmpty->setObjectName(QStringLiteral("lblEmpty"));
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(dbgJournal);
    layout->addWidget(lblEmpty);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    model_ = new QStandardItemModel(this);
    model_->setHorizontalHeaderLabels(
        {QStringLiteral("Время"), QStringLiteral("Рабочее место"), QStringLiteral("Причина"),
         QStringLiteral("Наименование"), QStringLiteral("Производитель"), QStringLiteral("Было, уп."),
         QStringLiteral("Стало, уп."), QStringLiteral("Цена была"), QStringLiteral("Цена стала")});
    // Read once; the dialog does not refresh while open.
    shown_ = ReadOrderJournal(dm, orderId);
    for (const OrderJournalEntry& e : std::as_const(shown_)) {
        QList<QStandardItem*> row;
        // The order of the texts must match the nine header labels; the time is shown as day,
        // month, year and seconds.
        for (const QString& text : {e.changedAt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")), e.station,
                                    JournalCauseText(e.cause), e.title, e.maker, countText(e.oldCount),
                                    countText(e.newCount), priceText(e.oldPrice), priceText(e.newPrice)})
            row << new QStandardItem(text);
        // Columns 5 to 8, the quantities and prices, are right-aligned.
        for (int c = 5; c < 9; ++c) row[c]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        model_->appendRow(row);
    }
    dbgJournal->setModel(model_);
    dbgJournal->resizeColumnsToContents();
    // Only the label follows the entry count; the table stays visible, with its headers, even when
    // it has no rows.
    lblEmpty->setVisible(shown_.isEmpty());
}

QString TdlgOrderJournal::CellText(int row, int column) const
{
    const QStandardItem* item = model_->item(row, column);
    // A row or column outside the model has no item and gives an empty string.
    return item ? item->text() : QString();
}
