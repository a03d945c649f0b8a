#include "shell/GridColumns.h"

#include "database/Dataset.h"
#include "orders/OrderValues.h"

#include <QEvent>
#include <QFont>
#include <QHeaderView>
#include <QLocale>
#include <QTableView>

namespace {

constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment kCentre = Qt::AlignCenter;

GridColumn col(const char* field, const QString& title, int width, Qt::Alignment align = kLeft)
{
    GridColumn c;
    c.field = QString::fromLatin1(field);
    c.title = title;
    c.width = width;
    c.align = align;
    return c;
}

QString numberText(const QVariant& v, int decimals)
{
    if (!v.isValid() || v.isNull()) return QString();
    return QLocale().toString(v.toDouble(), 'f', decimals);
}

QString dateText(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return QString();
    const QDate d = v.toDate();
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
    c << col("ISFULLPRICE", QStringLiteral("Тип прайса"), 80);
    c.last().text = IsFullPriceText;
    c << col("SUMMAR", QStringLiteral("Сумма"), 86, kRight);
    c.last().text = [](const QVariant& v) {
        return v.isNull() ? QString() : FormatMoney(v.toDouble(), QStringLiteral("р."));
    };
    c << col("ISSENT", QStringLiteral("Статус"), 88);
    c.last().text = IsSentText;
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
    c.last().text = [](const QVariant& v) { return numberText(v, 2); };
    c << col("DRUGCOUNT", QStringLiteral("Кол-во"), 64, kRight);
    c << col("ORDERITEMSUMM", QStringLiteral("Сумма"), 80, kRight);
    c.last().text = [](const QVariant& v) { return numberText(v, 2); };
    return c;
}

QList<GridColumn> PriceList()
{
    QList<GridColumn> c;
    c << col("TITLE", QStringLiteral("Наименование"), 200);
    c << col("MAKERTITLE", QStringLiteral("Производитель"), 130);
    c.last().minWidth = 50;
    c.last().maxWidth = 200;
    c << col("REMAINDER", QStringLiteral("Ост-к"), 46, kRight);
    c << col("PACK", QStringLiteral("Упак."), 56, kRight);
    c << col("ISLIFEDRUG", QStringLiteral("Ж"), 14, kCentre);
    c.last().text = IsLifeDrugText;
    c << col("OutDateDisp", QStringLiteral("Срок"), 37, kRight);
    c.last().text = OutDateDispText;
    c << col("MarginPercent", QStringLiteral("% нац"), 45, kRight);
    c.last().fitted = false;
    c.last().text = [](const QVariant& v) {
        return v.isNull() ? QString() : QString::number(v.toDouble(), 'f', 2);
    };
    c << col("IDRUGOCOSTR", QStringLiteral("Цена"), 72, kRight);
    c.last().text = [](const QVariant& v) { return numberText(v, 2); };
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
    c.last().text = [](const QVariant& v) { return numberText(v, 2); };
    c << col("ODRUGOCOSTR", QStringLiteral("Цена в прайсе"), 87, kRight);
    c.last().text = [](const QVariant& v) { return numberText(v, 2); };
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

GridModel::~GridModel()
{
    detach();
}

void GridModel::detach()
{
    if (dataset_ && listener_) dataset_->RemoveListener(listener_);
    dataset_ = nullptr;
    listener_ = 0;
}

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
    int rowCount() const override { return ds_.Active() ? ds_.RecordCount() : 0; }
    QVariant value(int row, const QString& field) const override
    {
        const int index = ds_.FieldIndex(field);
        return index < 0 ? QVariant() : ds_.ValueAt(row, index);
    }

private:
    Dataset& ds_;
};

}  // namespace

void GridModel::setDataset(Dataset* dataset)
{
    if (dataset == dataset_ && dataset) return;
    setSource(dataset ? std::make_shared<DatasetSource>(*dataset) : nullptr);
    dataset_ = dataset;
    if (!dataset_) return;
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
    emit cursorMoved(dataset_->Row());
}

void GridModel::reload()
{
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
            if (displayText_) {
                const QVariant text = displayText_(index.row(), c, v);
                if (text.isValid()) return text;
            }
            if (c.text) return c.text(v);
            return v.isNull() ? QString() : v.toString();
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
            return background_ ? background_(index.row(), c, fieldValue(index.row(), c.field)) : QVariant();
        case Qt::ForegroundRole:
            return foreground_ ? foreground_(index.row(), c, fieldValue(index.row(), c.field)) : QVariant();
        case Qt::ToolTipRole:
            return toolTip_ ? toolTip_(index.row(), c, fieldValue(index.row(), c.field)) : QVariant();
        default:
            return QVariant();
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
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

// Spreads the fitted columns over the width the unfitted ones leave, in proportion to
// their design widths and within their limits.
class ColumnFitter : public QObject {
public:
    ColumnFitter(QTableView* view, GridModel* model) : QObject(view), view_(view), model_(model)
    {
        view->viewport()->installEventFilter(this);
    }

    void fit()
    {
        const QList<GridColumn>& cols = model_->columns();
        int fixed = 0, design = 0;
        for (const GridColumn& c : cols) (c.fitted ? design : fixed) += c.width;
        const int available = view_->viewport()->width() - fixed;
        if (design <= 0 || available <= 0) return;
        for (int i = 0; i < cols.size(); ++i) {
            const GridColumn& c = cols[i];
            if (!c.fitted) continue;
            int w = c.width * available / design;
            if (c.minWidth > 0) w = qMax(w, c.minWidth);
            if (c.maxWidth > 0) w = qMin(w, c.maxWidth);
            view_->setColumnWidth(i, qMax(w, 8));
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && watched == view_->viewport()) fit();
        return false;
    }

private:
    QTableView* view_;
    GridModel* model_;
};

}  // namespace

void FollowCursor(QTableView* view, GridModel* model)
{
    auto moving = std::make_shared<bool>(false);
    QObject::connect(model, &GridModel::cursorMoved, view, [view, model, moving](int row) {
        if (*moving) return;
        *moving = true;
        if (row >= 0 && row < model->rowCount()) {
            view->setCurrentIndex(model->index(row, qMax(0, view->currentIndex().column())));
            view->scrollTo(model->index(row, 0));
        }
        *moving = false;
    });
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view,
                     [model, moving](const QModelIndex& current) {
                         Dataset* ds = model->dataset();
                         if (*moving || !ds || !current.isValid() || ds->Row() == current.row()) return;
                         *moving = true;
                         ds->MoveTo(current.row());
                         *moving = false;
                     });
}

void SetupGrid(QTableView* view, GridModel* model, bool fit)
{
    view->setModel(model);
    view->verticalHeader()->setVisible(false);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 4);
    view->horizontalHeader()->setHighlightSections(false);
    view->setWordWrap(false);
    const QList<GridColumn>& cols = model->columns();
    for (int i = 0; i < cols.size(); ++i) view->setColumnWidth(i, cols[i].width);
    if (fit) {
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        (new ColumnFitter(view, model))->fit();
    } else {
        view->horizontalHeader()->setStretchLastSection(false);
    }
}
