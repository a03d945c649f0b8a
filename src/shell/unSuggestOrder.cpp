/*
 * Builds a proposed order from the history. The constructor lays out the weeks, cover and budget
 * fields and fills the table from SuggestOrder with default parameters. Recompute reads the
 * fields, parses the budget and runs SuggestOrder again, and fill replaces suggestion_ and the
 * table rows with the result. "OK" is enabled only while the last suggestion has lines, and the
 * weekly-use column is worked out from the parameters the suggestion carries.
 */
#include "shell/unSuggestOrder.h"

#include "common/Clock.h"
#include "common/Money.h"
#include "common/OrvikError.h"
#include "database/Settings.h"
#include "shell/UiPrompt.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

QString moneyText(qint64 kopecks)
{
    // Kopecks divided by 100, e.g. 12345 gives the money text of 123.45.
    return MoneyText(double(kopecks) / 100, QLocale(), true);
}

QString hundredthsText(qint64 hundredths)
{
    // The same division by 100, formatted with the other MoneyText flag.
    return MoneyText(double(hundredths) / 100, QLocale(), false);
}

}  // namespace

TdlgSuggestOrder::TdlgSuggestOrder(TdmlMain& dm, int fullPrice, QWidget* parent)
    : QDialog(parent), dm_(dm), fullPrice_(fullPrice)
{
    setObjectName(QStringLiteral("dlgSuggestOrder"));
    setWindowTitle(QStringLiteral("Предложить заказ"));
    resize(820, 500);

    // One default-constructed set of parameters both fills the spin boxes and makes the first
    // suggestion, so the two start out matching.
    const SuggestionParams defaults;
    edtWeeks = new QSpinBox(this);
    edtWeeks->setObjectName(QStringLiteral("edtWeeks"));
    // Both spin boxes start at 1, so the week count is never zero.
    edtWeeks->setRange(1, kSuggestMaxWeeks);
    edtWeeks->setValue(defaults.weeks);
    edtCover = new QSpinBox(this);
    edtCover->setObjectName(QStringLiteral("edtCover"));
    edtCover->setRange(1, kSuggestMaxCover);
    edtCover->setValue(defaults.cover);
    edtBudget = new QLineEdit(this);
    edtBudget->setObjectName(QStringLiteral("edtBudget"));
    edtBudget->setPlaceholderText(QStringLiteral("без ограничения"));
    btnRecompute = new QPushButton(QStringLiteral("Пересчитать"), this);
    btnRecompute->setObjectName(QStringLiteral("btnRecompute"));

    auto* fields = new QHBoxLayout;
    // Each caption is set as the buddy of its editor and followed by a 12-pixel gap.
    const auto field = [&](const QString& caption, QWidget* editor) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(editor);
        fields->addWidget(label);
        fields->addWidget(editor);
        fields->addSpacing(12);
    };
    field(QStringLiteral("История, недель:"), edtWeeks);
    field(QStringLiteral("Запас на недель:"), edtCover);
    field(QStringLiteral("Бюджет, р.:"), edtBudget);
    fields->addWidget(btnRecompute);
    fields->addStretch();

    dbgSuggestion = new QTableView(this);
    dbgSuggestion->setObjectName(QStringLiteral("dbgSuggestion"));
    dbgSuggestion->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgSuggestion->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgSuggestion->verticalHeader()->hide();
    model_ = new QStandardItemModel(this);
    model_->setHorizontalHeaderLabels({QStringLiteral("Наименование"), QStringLiteral("Производитель"),
                                       QStringLiteral("Расход в неделю, уп."),
                                       QStringLiteral("Предложено, уп."), QStringLiteral("Цена"),
                                       QStringLiteral("Сумма")});
    dbgSuggestion->setModel(model_);
    // The title takes the room the numbers leave.
    dbgSuggestion->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);

    lblMessage = new QLabel(this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setWordWrap(true);
    lblTotal = new QLabel(this);
    lblTotal->setObjectName(QStringLiteral("lblTotal"));
    lblTotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont bold = lblTotal->font();
    bold.setBold(true);
    lblTotal->setFont(bold);

    auto* buttons = new QDialogButtonBox(this);
    // The buttons carry accept and reject roles, so the box's accepted and rejected signals close
    // the dialog.
    btnOk = buttons->addButton(QStringLiteral("Создать заказ"), QDialogButtonBox::AcceptRole);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btnRecompute, &QPushButton::clicked, this, &TdlgSuggestOrder::Recompute);
    // Enter in a field recomputes; the order is made by its own button only.
    btnOk->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    btnRecompute->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(dbgSuggestion);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblMessage, 1);
    bottom->addWidget(lblTotal);
    layout->addLayout(bottom);
    layout->addWidget(buttons);

    // Unlike Recompute, this call has no catch, so an error in the first computation leaves the
    // constructor as an exception.
    fill(SuggestOrder(dm_, defaults, fullPrice_, Clock::today()));
}

void TdlgSuggestOrder::Recompute()
{
    // A fresh set each time: any field not on the form keeps its default.
    SuggestionParams params;
    params.weeks = edtWeeks->value();
    params.cover = edtCover->value();
    // On a bad budget the table and suggestion_ keep the previous result, but "OK" is switched off
    // until a later computation succeeds.
    if (!ParseMoneyKopecks(edtBudget->text(), params.budgetKopecks)) {
        lblMessage->setText(QStringLiteral("Неправильно указан бюджет"));
        btnOk->setEnabled(false);
        edtBudget->setFocus();
        return;
    }
    try {
        fill(SuggestOrder(dm_, params, fullPrice_, Clock::today()));
    } catch (const std::exception& e) {
        // On an error the previous rows stay on screen.
        UiPrompt::ShowError(this, ErrorText(e));
    }
}

void TdlgSuggestOrder::fill(const OrderSuggestion& suggestion)
{
    // Stored before the rows are built, since the rows read from the stored copy.
    suggestion_ = suggestion;
    model_->removeRows(0, model_->rowCount());
    for (const SuggestedLine& line : suggestion_.lines) {
        QList<QStandardItem*> row;
        for (const QString& text :
             {line.title, line.maker,
              hundredthsText(WeeklyUseHundredths(line.used, suggestion_.params.weeks)),
              QString::number(line.proposed), moneyText(line.priceKopecks), moneyText(line.sumKopecks())})
            row << new QStandardItem(text);
        // Columns 2 to 5, the numbers, are right-aligned.
        for (int c = 2; c < 6; ++c) row[c]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        model_->appendRow(row);
    }
    dbgSuggestion->resizeColumnsToContents();
    lblTotal->setText(QStringLiteral("Итого: %1 р., позиций: %2")
                          .arg(moneyText(suggestion_.totalKopecks))
                          .arg(suggestion_.lines.size()));
    // An empty suggestion shows its explanation; otherwise the message is cleared, which also
    // removes an earlier bad-budget notice.
    lblMessage->setText(suggestion_.lines.isEmpty() ? EmptySuggestionText(suggestion_) : QString());
    btnOk->setEnabled(!suggestion_.lines.isEmpty());
}

QString TdlgSuggestOrder::CellText(int row, int column) const
{
    const QStandardItem* item = model_->item(row, column);
    // Outside the model there is no item, so the text is empty.
    return item ? item->text() : QString();
}
