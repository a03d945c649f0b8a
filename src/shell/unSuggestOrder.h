#pragma once

#include "orders/OrderSuggestion.h"

#include <QDialog>

class TdmlMain;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStandardItemModel;
class QTableView;

// "Предложить заказ": what a new order would hold, made from the orders sent lately (title,
// maker, weekly use, proposed quantity, price, sum) with its total; the weeks of history, the
// weeks to cover and the budget, and "Пересчитать" to make the proposal again with them. OK
// accepts the proposal shown (the window then makes it an order); Cancel changes nothing.
class TdlgSuggestOrder : public QDialog {
    Q_OBJECT
public:
    // `fullPrice`: the price-list type of the order to be made (its stock).
    TdlgSuggestOrder(TdmlMain& dm, int fullPrice, QWidget* parent = nullptr);

    // The proposal the table shows.
    const OrderSuggestion& Suggestion() const { return suggestion_; }
    // The text of a cell as the table shows it.
    QString CellText(int row, int column) const;
    // "Пересчитать": the proposal made again with the fields' values; a budget that is no sum
    // of money is said and leaves the table as it was, OK disabled.
    void Recompute();

    QSpinBox* edtWeeks = nullptr;
    QSpinBox* edtCover = nullptr;
    QLineEdit* edtBudget = nullptr;
    QPushButton* btnRecompute = nullptr;
    QTableView* dbgSuggestion = nullptr;
    QLabel* lblTotal = nullptr;
    QLabel* lblMessage = nullptr;  // an empty proposal, a wrong budget
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void fill(const OrderSuggestion& suggestion);

    TdmlMain& dm_;
    int fullPrice_;
    OrderSuggestion suggestion_;
    QStandardItemModel* model_ = nullptr;
};
