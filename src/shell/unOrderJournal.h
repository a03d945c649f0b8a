#pragma once

#include "orders/OrderJournal.h"

#include <QDialog>
#include <QList>

class TdmlMain;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;

// "Журнал заказа": every change of the order's lines, the oldest first: when, at which
// workstation, why (typed, imported, a receive, ...), the position, the quantity and the price
// before and after.
class TdlgOrderJournal : public QDialog {
    Q_OBJECT
public:
    TdlgOrderJournal(TdmlMain& dm, int orderId, QWidget* parent = nullptr);

    const QList<OrderJournalEntry>& Shown() const { return shown_; }
    // The text of a cell as the table shows it.
    QString CellText(int row, int column) const;

    QTableView* dbgJournal = nullptr;
    QLabel* lblEmpty = nullptr;
    QPushButton* btnClose = nullptr;

private:
    QList<OrderJournalEntry> shown_;
    QStandardItemModel* model_ = nullptr;
};
