/*
 * Defines the column tables of four grids, the table model that shows a GridSource or a Dataset
 * through those columns, and the code that sizes the columns. GridModel asks its source for each
 * cell's raw value. It then lets the optional hooks (display text, tip, background, foreground),
 * or else the column's text function, turn that value into what the cell shows. When a Dataset is
 * attached, a listener refreshes or resets the model on each change, and FollowCursor keeps the
 * view's current row and the dataset's row in step. SetupGrid sets the column widths from the
 * columns' design widths scaled to the font. It may attach a ColumnFitter, and
 * RestoreGridColumnWidths then hands saved widths to that fitter rather than setting them
 * directly.
 */
#include "shell/GridColumns.h"

#include "common/Money.h"
#include "database/Dataset.h"
#include "orders/OrderValues.h"

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QTableView>

namespace {

constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment kCentre = Qt::AlignCenter;

// Fields are Latin-1 names of dataset fields; width is a design width, scaled later by
// PlatformColumnWidth.
GridColumn col(const char* field, const QString& title, int width, Qt::Alignment align = kLeft)
{
    GridColumn c;
    c.field = QString::fromLatin1(field);
    c.title = title;
    c.width = width;
    c.align = align;
    return c;
}

// Prices and sums: two decimals by the program's money rule, thousands grouped.
QString moneyText(const QVariant& v)
{
    // Null and invalid values show as empty cells rather than 0.
    if (!v.isValid() || v.isNull()) return QString();
    return MoneyText(v.toDouble(), QLocale(), true);
}

QString dateText(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return QString();
    const QDate d = v.toDate();
    // A value that does not convert to a valid date shows as empty.
    return d.isValid() ? QLocale().toString(d, QLocale::ShortFormat) : QString();
}

}  // namespace

namespace GridColumns {

QList<GridColumn> Orders()
{
    QList<GridColumn> c;
    c << col("ORDERID", QStringLiteral("Номер"), 49, kRight);
    c << col("ORDERDATE", QStringLiteral("Дата"), 62);
    c.last().text = dateText;
    // wholeTexts are texts the column must show uncut: neededWidth measures each one, so this
    // sample date's text sets a floor on the column's width.
    c.last().wholeTexts = {dateText(QDate(2000, 12, 28))};
    c << col("ISFULLPRICE", QStringLiteral("Тип прайса"), 80);
    c.last().text = IsFullPriceText;
    // Listing both results lets the column fit whichever of the two texts is wider.
    c.last().wholeTexts = {IsFullPriceText(0), IsFullPriceText(1)};
    c << col("SUMMAR", QStringLiteral("Сумма"), 86, kRight);
    c.last().text = [](const QVariant& v) {
        // Null sums stay empty; others carry the "р." suffix.
        return v.isNull() ? QString() : FormatMoney(v.toDouble(), QStringLiteral("р."));
    };
    c << col("ISSENT", QStringLiteral("Статус"), 88);
    c.last().text = IsSentText;
    c.last().wholeTexts = {IsSentText(0), IsSentText(1)};
    c << col("DESCRIPTION", QStringLiteral("Комментарий к заказу"), 328);
    return c;
}

QList<GridColumn> OrderDetail()
{
    QList<GridColumn> c;
    c << col("DRUGNAME", QStringLiteral("Наименование"), 320);
    c << col("MAKERTITLE", QStringLiteral("Производитель"), 170);
    c << col("NDS", QStringLiteral("НДС"), 32, kRight);
    c << col("DRUGOCOSTR", QStringLiteral("Цена"), 70, kRight);
    c.last().text = moneyText;
    c << col("DRUGCOUNT", QStringLiteral("Кол-во"), 64, kRight);
    c << col("ORDERITEMSUMM", QStringLiteral("Сумма"), 80, kRight);
    c.last().text = moneyText;
    return c;
}

QList<GridColumn> PriceList()
{
    QList<GridColumn> c;
    c << col("TITLE", QStringLiteral("Наименование"), 200);
    c << col("MAKERTITLE", QStringLiteral("Производитель"), 130);
    // minWidth and maxWidth are design limits: SetupGrid scales them and only the fitter applies
    // them.
    c.last().minWidth = 50;
    c.last().maxWidth = 200;
    c << col("REMAINDER", QStringLiteral("Ост-к"), 46, kRight);
    c << col("PACK", QStringLiteral("Упак."), 56, kRight);
    c << col("ISLIFEDRUG", QStringLiteral("Ж"), 14, kCentre);
    c.last().text = IsLifeDrugText;
    c << col("OutDateDisp", QStringLiteral("Срок"), 37, kRight);
    c.last().text = OutDateDispText;
    c.last().wholeTexts = {OutDateDispText(QDate(2000, 12, 28))};
    c << col("MarginPercent", QStringLiteral("% нац"), 45, kRight);
    // An unfitted column keeps its platform width while the fitter spreads the others over the
    // space left.
    c.last().fitted = false;
    c.last().text = [](const QVariant& v) {
        return v.isNull() ? QString() : MoneyText(v.toDouble(), QLocale(), false);
    };
    c << col("IDRUGOCOSTR", QStringLiteral("Цена"), 72, kRight);
    c.last().text = moneyText;
    c << col("DRUGCOUNT", QStringLiteral("Кол-во"), 47, kRight);
    c.last().bold = true;
    c.last().boldTitle = true;
    c << col("TOTALCOST", QStringLiteral("Сумма"), 80, kRight);
    c.last().bold = true;
    c.last().boldTitle = true;
    c.last().centredTitle = true;
    c.last().minWidth = 20;
    c.last().maxWidth = 90;
    c.last().text = [](const QVariant& v) { return v.isNull() ? QString() : FormatMoney(v.toDouble()); };
    return c;
}

QList<GridColumn> FixOrder()
{
    QList<GridColumn> c;
    c << col("ORESULTSTR", QStringLiteral("Наименование"), 358);
    c << col("OORDDRUGOCOSTR", QStringLiteral("Цена в заказе"), 89, kRight);
    c.last().text = moneyText;
    c << col("ODRUGOCOSTR", QStringLiteral("Цена в прайсе"), 87, kRight);
    c.last().text = moneyText;
    // A blank spacer column: its empty field makes fieldValue return nothing for every row.
    c << col("", QString(), 13);
    c << col("OORDDRUGCOUNT", QStringLiteral("Кол-во в заказе"), 91, kRight);
    c << col("OREMAINDER", QStringLiteral("Кол-во на складе"), 95, kRight);
    return c;
}

}  // namespace GridColumns

GridModel::GridModel(QList<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns))
{
}

// The dataset listener captures this model, so it must be removed before the model goes away.
GridModel::~GridModel()
{
    detach();
}

// listener_ 0 means no listener is registered.
void GridModel::detach()
{
    if (dataset_ && listener_) dataset_->RemoveListener(listener_);
    dataset_ = nullptr;
    listener_ = 0;
}

// Calling setSource directly with another source also drops the dataset link, because detach
// clears dataset_.
void GridModel::setSource(std::shared_ptr<GridSource> source)
{
    beginResetModel();
    detach();
    source_ = std::move(source);
    endResetModel();
}

namespace {

class DatasetSource : public GridSource {
public:
    explicit DatasetSource(Dataset& ds) : ds_(ds) {}
    // An inactive dataset shows as an empty grid.
    int rowCount() const override { return ds_.Active() ? ds_.RecordCount() : 0; }
    QVariant value(int row, const QString& field) const override
    {
        const int index = ds_.FieldIndex(field);
        // An unknown field yields an invalid value, which data() shows as empty.
        return index < 0 ? QVariant() : ds_.ValueAt(row, index);
    }

private:
    Dataset& ds_;
};

}  // namespace

// Re-attaching the same dataset is a no-op. dataset_ is set only after setSource, since
// setSource's detach clears it.
void GridModel::setDataset(Dataset* dataset)
{
    if (dataset == dataset_ && dataset) return;
    setSource(dataset ? std::make_shared<DatasetSource>(*dataset) : nullptr);
    dataset_ = dataset;
    if (!dataset_) return;
    // A row change repaints that row, a scroll only moves the cursor, and every other change
    // resets the whole model and re-announces the row.
    listener_ = dataset_->AddListener([this](const DatasetChange& change) {
        switch (change.kind) {
            case DatasetChange::RowChanged:
                refreshRow(change.row);
                break;
            case DatasetChange::Scrolled:
                emit cursorMoved(dataset_->Row());
                break;
            default:
                reload();
                emit cursorMoved(dataset_->Row());
                break;
        }
    });
    // Announces the dataset's starting row so a following view selects it at once.
    emit cursorMoved(dataset_->Row());
}

void GridModel::reload()
{
    // An empty reset makes attached views re-read the row count and every cell.
    beginResetModel();
    endResetModel();
}

void GridModel::refreshRow(int row)
{
    if (row >= 0 && row < rowCount()) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

int GridModel::columnOf(const QString& field) const
{
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i].field.compare(field, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QVariant GridModel::fieldValue(int row, const QString& field) const
{
    // Out-of-range rows and columns without a field give an invalid value instead of reaching the
    // source.
    if (!source_ || row < 0 || row >= source_->rowCount() || field.isEmpty()) return QVariant();
    return source_->value(row, field);
}

int GridModel::rowCount(const QModelIndex& parent) const
{
    return (parent.isValid() || !source_) ? 0 : source_->rowCount();
}

int GridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns_.size();
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= columns_.size()) return QVariant();
    const GridColumn& c = columns_[index.column()];
    switch (role) {
        case Qt::DisplayRole: {
            const QVariant v = fieldValue(index.row(), c.field);
            // The display hook wins only when it returns a valid value; otherwise the column's
            // text function, then plain toString, decide.
            if (displayText_) {
                const QVariant text = displayText_(index.row(), c, v);
                if (text.isValid()) return text;
            }
            if (c.text) return c.text(v);
            return v.isNull() ? QString() : v.toString();
        }
        case Qt::ToolTipRole: {
            // A tip of the grid's own (a changed price, say), else the whole text of a cell the
            // column may cut (names above all).
            const QVariant v = fieldValue(index.row(), c.field);
            if (toolTip_) {
                const QVariant tip = toolTip_(index.row(), c, v);
                if (tip.isValid()) return tip;
            }
            const QString text = c.text ? c.text(v) : (v.isNull() ? QString() : v.toString());
            // An empty text gives no tip at all instead of an empty one.
            return text.isEmpty() ? QVariant() : QVariant(text);
        }
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(c.align);
        case Qt::FontRole:
            if (c.bold) {
                QFont f;
                f.setBold(true);
                return f;
            }
            return QVariant();
        case Qt::BackgroundRole:
            // The colour hooks receive the raw field value, not the formatted text.
            return background_ ? background_(index.row(), c, fieldValue(index.row(), c.field)) : QVariant();
        case Qt::ForegroundRole:
            return foreground_ ? foreground_(index.row(), c, fieldValue(index.row(), c.field)) : QVariant();
        default:
            return QVariant();
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and unknown sections fall back to Qt's default header.
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    const GridColumn& c = columns_[section];
    switch (role) {
        case Qt::DisplayRole:
            return c.title;
        case Qt::FontRole:
            if (c.boldTitle) {
                QFont f;
                f.setBold(true);
                return f;
            }
            return QVariant();
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(c.centredTitle ? kCentre : kLeft);
        default:
            return QVariant();
    }
}

namespace {

// How much wider than the design font the grid's font writes.
double fontScale(const QFont& gridFont, double designFontPoints)
{
    // The design font had an average character of 5 pixels at 8 points.
    const double designChar = 5.0 * designFontPoints / 8.0;
    // With 8 design points the design character is 5 pixels; a grid font averaging 7 pixels gives
    // a scale of 1.4. The floor of 1 keeps smaller fonts from shrinking columns below their design
    // width.
    return qMax(1.0, QFontMetrics(gridFont).averageCharWidth() / designChar);
}

// What the column must show whole: its title and its whole texts, with the cell's margins.
int neededWidth(const GridColumn& column, const QFont& gridFont, const QFont& headerFont)
{
    // Padding is twice the title font's average character plus 4 pixels, and cell texts use the
    // same padding. A title 40 pixels wide with 6-pixel characters needs 56.
    QFont titleFont = headerFont;
    titleFont.setBold(column.boldTitle);
    const int padding = 2 * QFontMetrics(titleFont).averageCharWidth() + 4;
    int width = 0;
    if (!column.title.isEmpty()) width = QFontMetrics(titleFont).horizontalAdvance(column.title) + padding;
    QFont cellFont = gridFont;
    cellFont.setBold(column.bold);
    for (const QString& text : column.wholeTexts)
        width = qMax(width, QFontMetrics(cellFont).horizontalAdvance(text) + padding);
    return width;
}

}  // namespace

int PlatformColumnWidth(const GridColumn& column, const QFont& gridFont, const QFont& headerFont,
                        double designFontPoints)
{
    // A design width of 46 at scale 1.4 becomes 64, unless the title or a whole text needs more.
    return qMax(qRound(column.width * fontScale(gridFont, designFontPoints)),
                neededWidth(column, gridFont, headerFont));
}

namespace {

// Spreads the fitted columns over the width the unfitted ones leave, in proportion to their
// widths and within their limits. A column the user drags keeps its new width as its share.
class ColumnFitter : public QObject {
public:
    ColumnFitter(QTableView* view, GridModel* model, QList<int> widths, QList<int> minimums,
                 QList<int> maximums)
        : QObject(view),
          view_(view),
          model_(model),
          widths_(std::move(widths)),
          min_(std::move(minimums)),
          max_(std::move(maximums))
    {
        // The name lets fitterOf find this fitter among the view's children.
        setObjectName(QStringLiteral("ColumnFitter"));
        view->viewport()->installEventFilter(this);
        connect(view->horizontalHeader(), &QHeaderView::sectionResized, this,
                [this](int section, int, int size) {
                    if (fitting_ || section < 0 || section >= widths_.size()) return;
                    widths_[section] = size;
                });
    }

    void setWidths(const QList<int>& widths)
    {
        // Widths for a different column count are ignored.
        if (widths.size() != widths_.size()) return;
        widths_ = widths;
        fit();
    }

    void fit()
    {
        const QList<GridColumn>& cols = model_->columns();
        int fixed = 0, design = 0;
        for (int i = 0; i < cols.size(); ++i) (cols[i].fitted ? design : fixed) += widths_[i];
        const int available = view_->viewport()->width() - fixed;
        // With a 600-pixel viewport, 100 pixels of unfitted columns and 400 of fitted ones, a
        // fitted 200 gets 200 * 500 / 400 = 250 before its limits. Nothing happens when there are
        // no fitted columns or no room left.
        if (design <= 0 || available <= 0) return;
        fitting_ = true;
        for (int i = 0; i < cols.size(); ++i) {
            if (!cols[i].fitted) {
                view_->setColumnWidth(i, widths_[i]);
                continue;
            }
            // The 64-bit product keeps large widths times large viewports from overflowing int.
            int w = int(qint64(widths_[i]) * available / design);
            if (min_[i] > 0) w = qMax(w, min_[i]);
            if (max_[i] > 0) w = qMin(w, max_[i]);
            view_->setColumnWidth(i, qMax(w, 8));
        }
        fitting_ = false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning false lets the viewport still handle its own resize.
        if (event->type() == QEvent::Resize && watched == view_->viewport()) fit();
        return false;
    }

private:
    QTableView* view_;
    GridModel* model_;
    QList<int> widths_, min_, max_;
    bool fitting_ = false;
};

ColumnFitter* fitterOf(QTableView* view)
{
    // Only a fitter attached directly to this view counts.
    return view->findChild<ColumnFitter*>(QStringLiteral("ColumnFitter"), Qt::FindDirectChildrenOnly);
}

}  // namespace
void FollowCursor(QTableView* view, GridModel* model)
{
    // The shared flag stops a move made by one side (dataset or view) from being echoed back to
    // the other while it is applied.
    auto moving = std::make_shared<bool>(false);
    // The dataset's row becomes the grid's current row, selected, so the clerk sees the row
    // that typing changes.
    auto follow = [view, model, moving](int row) {
        if (*moving) return;
        *moving = true;
        if (row >= 0 && row < model->rowCount()) {
            // Keeps the column the user was on, using column 0 when there is no current index.
            const QModelIndex index = model->index(row, qMax(0, view->currentIndex().column()));
            view->selectionModel()->setCurrentIndex(
                index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            view->scrollTo(model->index(row, 0));
        }
        *moving = false;
    };
    QObject::connect(model, &GridModel::cursorMoved, view, follow);
    // A reset forgets the current row and the selection: take them again from the dataset.
    QObject::connect(model, &QAbstractItemModel::modelReset, view, [model, follow] {
        // Only an active dataset has a row worth restoring.
        if (Dataset* ds = model->dataset(); ds && ds->Active()) follow(ds->Row());
    });
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view,
                     [model, moving](const QModelIndex& current) {
                         Dataset* ds = model->dataset();
                         // A row the dataset already sits on is not moved to again.
                         if (*moving || !ds || !current.isValid() || ds->Row() == current.row()) return;
                         *moving = true;
                         ds->MoveTo(current.row());
                         *moving = false;
                     });
}

void SetupGrid(QTableView* view, GridModel* model, bool fit, double designFontPoints)
{
    view->setModel(model);
    view->verticalHeader()->setVisible(false);
    // Rows are four pixels taller than the view's font.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 4);
    view->horizontalHeader()->setHighlightSections(false);
    view->setWordWrap(false);
    const QList<GridColumn>& cols = model->columns();
    const QFont headerFont = view->horizontalHeader()->font();
    const double scale = fontScale(view->font(), designFontPoints);
    QList<int> widths, minimums, maximums;
    for (const GridColumn& c : cols) {
        widths << PlatformColumnWidth(c, view->font(), headerFont, designFontPoints);
        // Fitting never cuts a title or a whole text.
        minimums << qMax(qRound(c.minWidth * scale), neededWidth(c, view->font(), headerFont));
        // 0 means no upper limit. Any limit is never below the platform width, so fitting cannot
        // make a column narrower than its starting width merely because of its maximum.
        maximums << (c.maxWidth > 0 ? qMax(widths.last(), qRound(c.maxWidth * scale)) : 0);
    }
    for (int i = 0; i < cols.size(); ++i) view->setColumnWidth(i, widths[i]);
    if (fit) {
        // The fitted columns fill the viewport, so no horizontal scroll bar is needed. The fitter
        // is a child of the view, which deletes it.
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        (new ColumnFitter(view, model, widths, minimums, maximums))->fit();
    } else {
        view->horizontalHeader()->setStretchLastSection(false);
    }
}

QList<int> GridColumnWidths(QTableView* view)
{
    QList<int> widths;
    // A view without a model reports no widths.
    const int count = view->model() ? view->model()->columnCount() : 0;
    for (int i = 0; i < count; ++i) widths << view->columnWidth(i);
    return widths;
}

void RestoreGridColumnWidths(QTableView* view, const QList<int>& widths)
{
    // A list made for another column count, or holding any width of 0 or less, is ignored as a
    // whole.
    if (!view->model() || widths.size() != view->model()->columnCount()) return;
    for (int w : widths)
        if (w <= 0) return;
    // Under a fitter the saved widths become the new shares and are fitted to the viewport rather
    // than set as given.
    if (ColumnFitter* fitter = fitterOf(view)) {
        fitter->setWidths(widths);
        return;
    }
    for (int i = 0; i < widths.size(); ++i) view->setColumnWidth(i, widths[i]);
}
