/*
 * Runs the drug search over a query the caller owns: typing restarts a single-shot timer, whose
 * timeout rebinds the title pattern and reopens the query, and the grid's model shows the rows.
 * The grid's current row and the query's cursor are kept in step both ways, with a flag that stops
 * the grid's own update from moving the cursor back.
 */
#include "dialogs/unSearch.h"

#include "database/DatasetModel.h"
#include "database/Query.h"
#include "orders/OrderKeyEntry.h"
#include "orders/OrderMarks.h"
#include "ui_unSearch.h"

#include <QColor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTimer>

namespace {

// The search grid: the dataset's display texts, the expiry column right-aligned.
// A position already on another order has its title tinted as in the price grid, the orders in
// its tool tip.
class DrugListModel : public DatasetModel {
public:
    // Keeps the query as well as the columns, because the mark lookup needs the INVITEMID field,
    // which the grid does not show.
    DrugListModel(Query& query, const QList<DatasetModel::Column>& columns, const AlreadyOrdered* marks,
                  QObject* parent)
        : DatasetModel(query, columns, parent), query_(query), marks_(marks)
    {
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Column 4 is the expiry date.
        if (role == Qt::TextAlignmentRole && index.isValid())
            return QVariant::fromValue(index.column() == 4 ? Qt::AlignRight | Qt::AlignVCenter
                                                           : Qt::AlignLeft | Qt::AlignVCenter);
        if ((role == Qt::BackgroundRole || role == Qt::ToolTipRole) && index.isValid() &&
            index.column() == 0 && marks_ && !marks_->IsEmpty()) {
            // Looks the row up in the query by the model's row number, so model rows and query
            // rows must stay in the same order.
            const QString text = marks_->TextOf(
                query_.ValueAt(index.row(), query_.FieldIndex(QStringLiteral("INVITEMID"))).toInt());
            // A position on no other order gets the model's default background and tool tip.
            if (!text.isEmpty())
                return role == Qt::ToolTipRole ? QVariant(text) : QVariant(QColor(226, 214, 250));
        }
        return DatasetModel::data(index, role);
    }

private:
    Query& query_;
    const AlreadyOrdered* marks_;
};

}  // namespace

TdlgDrugSearch::TdlgDrugSearch(Query& query, QWidget* parent, const AlreadyOrdered* marks)
    : QDialog(parent), ui(std::make_unique<Ui::TdlgDrugSearch>()), qryDrugSearch(query)
{
    ui->setupUi(this);
    // Only the system menu and the close box in the title bar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    timerSearch = new QTimer(this);
    timerSearch->setObjectName(QStringLiteral("timerSearch"));
    timerSearch->setInterval(300);
    timerSearch->setSingleShot(true);

    // Query field names paired with column headers, in grid order; the model's alignment and
    // marking rely on this order.
    model_ = new DrugListModel(qryDrugSearch,
                               {{QStringLiteral("TITLE"), QStringLiteral("Наименование")},
                                {QStringLiteral("MAKERTITLE"), QStringLiteral("Производитель")},
                                {QStringLiteral("IDRUGOCOSTR"), QStringLiteral("Цена")},
                                {QStringLiteral("REMAINDER"), QStringLiteral("Остаток")},
                                {QStringLiteral("OUTDATEDISP"), QStringLiteral("Годен до")}},
                               marks, this);
    QTableView* grid = ui->DBGridEhDrugList;
    grid->setModel(model_);
    grid->verticalHeader()->setVisible(false);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 4);
    grid->horizontalHeader()->setHighlightSections(false);
    const int widths[] = {334, 156, 85, 56, 50};
    for (int i = 0; i < 5; ++i) grid->setColumnWidth(i, widths[i]);

    connect(ui->edtSearch, &QLineEdit::textChanged, this, &TdlgDrugSearch::edtSearchChange);
    connect(timerSearch, &QTimer::timeout, this, &TdlgDrugSearch::timerSearchTimer);
    connect(grid, &QAbstractItemView::doubleClicked, this, &TdlgDrugSearch::DBGridEhDrugListDblClick);
    connect(ui->btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    // The grid's current row is the query's cursor: the caller reads the chosen drug there.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // movingCursor_ is set while showCursorRow selects the row, so that selection does
                // not call MoveTo again; a closed query has no cursor to move.
                if (movingCursor_ || !current.isValid() || !qryDrugSearch.Active()) return;
                if (qryDrugSearch.Row() != current.row()) qryDrugSearch.MoveTo(current.row());
            });
    // Reopening the query resets the model, which drops the selection; the cursor row is selected
    // again afterwards.
    connect(model_, &QAbstractItemModel::modelReset, this, &TdlgDrugSearch::showCursorRow);
    // The filter lets Up and Down in the search box move through the rows.
    ui->edtSearch->installEventFilter(this);
    ui->edtSearch->setFocus();
    showCursorRow();
}

TdlgDrugSearch::~TdlgDrugSearch() = default;

void TdlgDrugSearch::showCursorRow()
{
    QTableView* grid = ui->DBGridEhDrugList;
    const int row = qryDrugSearch.Active() ? qryDrugSearch.Row() : -1;
    // Nothing is selected when the query is closed or its cursor lies outside the model's rows.
    if (row < 0 || row >= model_->rowCount()) return;
    movingCursor_ = true;
    const QModelIndex index = model_->index(row, 0);
    grid->selectionModel()->setCurrentIndex(index,
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    grid->scrollTo(index);
    movingCursor_ = false;
}

void TdlgDrugSearch::edtSearchChange()
{
    // The search runs once the typing has paused for 300 ms.
    timerSearch->stop();
    // Restarting instead of leaving the timer running: three keystrokes 100 ms apart give one
    // search, 300 ms after the third.
    timerSearch->start();
}

void TdlgDrugSearch::timerSearchTimer()
{
    timerSearch->stop();
    // Closed before the empty check, so clearing the box leaves the grid empty.
    qryDrugSearch.Close();
    const QString text = ui->edtSearch->text();
    if (text.isEmpty()) return;  // no fragment, no rows
    // The fragment is a bound parameter: "%" and "_" typed by the clerk keep their LIKE meaning
    // and nothing typed can change the statement.
    qryDrugSearch.SetParam(QStringLiteral("Title"), DrugSearchPattern(text));
    qryDrugSearch.Open();
    showCursorRow();
}

bool TdlgDrugSearch::edtSearchKeyDown(int key)
{
    // Other keys, and any key while the query is closed, go on to the line edit.
    if (!qryDrugSearch.Active() || (key != Qt::Key_Down && key != Qt::Key_Up)) return false;
    if (key == Qt::Key_Down)
        qryDrugSearch.Next();
    else
        qryDrugSearch.Prior();
    // The query moved first; this brings the grid's selection to it.
    showCursorRow();
    return true;
}

bool TdlgDrugSearch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->edtSearch && event->type() == QEvent::KeyPress)
        return edtSearchKeyDown(static_cast<QKeyEvent*>(event)->key());
    return QDialog::eventFilter(watched, event);
}

void TdlgDrugSearch::DBGridEhDrugListDblClick()
{
    // Goes through the OK button so that a double-click accepts exactly as OK does.
    ui->btnOk->click();
}
