/*
 * Adapts a Dataset to Qt's flat table model. Rows are the dataset's records. Columns are either
 * every field in order or the fields named in the column list, each looked up by name on every
 * read. The constructor registers a change listener with the dataset and the destructor removes
 * it, so the dataset must outlive the model. Dataset notices become model resets or single-row
 * repaints.
 */
#include "database/DatasetModel.h"

DatasetModel::DatasetModel(Dataset& dataset, QList<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), dataset_(dataset), columns_(std::move(columns))
{
    // The lambda captures this; removing the listener in the destructor stops calls into a
    // destroyed model.
    listener_ = dataset_.AddListener([this](const DatasetChange& change) { onChange(change); });
}

DatasetModel::~DatasetModel()
{
    dataset_.RemoveListener(listener_);
}

void DatasetModel::setColumns(QList<Column> columns)
{
    beginResetModel();
    columns_ = std::move(columns);
    endResetModel();
}

int DatasetModel::rowCount(const QModelIndex& parent) const
{
    // A closed dataset shows no rows, and a valid parent means a cell's children, which a flat
    // table never has.
    return parent.isValid() || !dataset_.Active() ? 0 : dataset_.RecordCount();
}

int DatasetModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid()) return 0;
    return columns_.isEmpty() ? dataset_.FieldCount() : int(columns_.size());
}

int DatasetModel::fieldOf(int column) const
{
    // data() treats a negative index as no field, so a column whose field the dataset lacks shows
    // an empty cell.
    return columns_.isEmpty() ? column : dataset_.FieldIndex(columns_.value(column).field);
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const
{
    // Checking against rowCount() also covers indexes left over after the dataset closed.
    if (!index.isValid() || index.row() >= rowCount()) return QVariant();
    const int field = fieldOf(index.column());
    if (field < 0) return QVariant();
    const QVariant value = dataset_.ValueAt(index.row(), field);
    // Editors get the raw value; only DisplayRole is formatted.
    if (role == Qt::EditRole) return value;
    if (role != Qt::DisplayRole) return QVariant();
    const FieldDef& def = dataset_.FieldDefAt(field);
    if (def.getText) return def.getText(value);
    return value.isNull() ? QString() : value.toString();
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (!columns_.isEmpty()) return columns_.value(section).title;
    // A section past the last field gets an empty title.
    return section < dataset_.FieldCount() ? dataset_.FieldDefAt(section).name : QString();
}

void DatasetModel::onChange(const DatasetChange& change)
{
    switch (change.kind) {
        case DatasetChange::Reset:
        case DatasetChange::RowInserted:
        case DatasetChange::RowRemoved:
            // Row counts change: the cheap and always-correct answer is a reset.
            beginResetModel();
            endResetModel();
            break;
        case DatasetChange::RowChanged:
            // Repaints only the changed row across every column; a negative row sends no notice.
            if (change.row >= 0) emit dataChanged(index(change.row, 0), index(change.row, columnCount() - 1));
            break;
        // Only the cursor moved, so the grid's contents stay as they are.
        case DatasetChange::Scrolled:
            break;
    }
}
