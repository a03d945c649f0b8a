#pragma once

#include "database/Dataset.h"

#include <QAbstractTableModel>
#include <QStringList>

// Shows a Dataset in a grid: one row per dataset row, the chosen fields as columns with
// their titles. Display text comes from the field's getText when it has one. The model
// follows the dataset (open, close, post, delete) and never changes it by itself.
class DatasetModel : public QAbstractTableModel {
public:
    struct Column {
        QString field;
        QString title;
    };

    explicit DatasetModel(Dataset& dataset, QList<Column> columns = {}, QObject* parent = nullptr);
    ~DatasetModel() override;

    Dataset& dataset() { return dataset_; }
    void setColumns(QList<Column> columns);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    int fieldOf(int column) const;
    void onChange(const DatasetChange& change);

    Dataset& dataset_;
    QList<Column> columns_;  // empty: every field, titled by its name
    int listener_ = 0;
};
