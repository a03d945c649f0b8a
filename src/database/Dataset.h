#pragma once

#include "database/fb/FbStatement.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QTime>
#include <QVariant>
#include <functional>
#include <map>

// A client-side copy of a result: rows, a cursor, edit/insert/post, events and cached
// updates; the small data-access layer the program's rules are written against.

using FieldKind = fb::ColumnKind;

struct FieldDef {
    QString name;
    FieldKind kind = FieldKind::Other;
    int size = 0;
    bool calculated = false;
    // Text shown in grids; when empty, the value's plain text. Set by whoever shows it.
    std::function<QString(const QVariant&)> getText;
};

enum class DatasetState { Inactive, Browse, Edit, Insert, CalcFields };
enum class UpdateKind { Modify, Insert, Delete };
enum class UpdateAction { Fail, Abort, Skip, Applied };
enum class UpdateStatus { Unmodified, Modified, Inserted, Deleted };

class Dataset;

// A field of the dataset's current row (or of the row being edited or calculated).
class Field {
public:
    Field(Dataset* dataset, int index) : dataset_(dataset), index_(index) {}
    const QString& FieldName() const;
    const FieldDef& Def() const;
    int Index() const { return index_; }

    QVariant Value() const;
    QVariant OldValue() const;  // the value before the pending cached change
    bool IsNull() const;
    int AsInteger() const;
    qint64 AsLargeInt() const;
    double AsFloat() const;
    double AsCurrency() const { return AsFloat(); }
    bool AsBoolean() const;
    QString AsString() const;
    QDate AsDate() const;
    QTime AsTime() const;
    QDateTime AsDateTime() const;
    QString DisplayText() const;

    // Only while the dataset is in Edit, Insert or (for calculated fields) CalcFields state.
    void SetValue(const QVariant& value) const;
    void Clear() const { SetValue(QVariant()); }

private:
    Dataset* dataset_;
    int index_;
};

struct DatasetChange {
    enum Kind { Reset, RowChanged, RowInserted, RowRemoved, Scrolled } kind;
    int row = -1;
};

class Dataset {
public:
    Dataset() = default;
    virtual ~Dataset() = default;
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;

    // Structure.
    int FieldCount() const { return int(fields_.size()); }
    const FieldDef& FieldDefAt(int index) const { return fields_[index]; }
    FieldDef& FieldDefAt(int index) { return fields_[index]; }
    int FieldIndex(const QString& name) const;  // -1 when absent (case-insensitive)
    Field FieldByName(const QString& name);     // throws OrvikError when absent
    Field Fields(int index) { return Field(this, index); }
    void AddCalculatedField(const QString& name, FieldKind kind, int size = 0);

    // State and cursor.
    bool Active() const { return state_ != DatasetState::Inactive; }
    DatasetState State() const { return state_; }
    int RecordCount() const { return int(rows_.size()); }
    bool IsEmpty() const { return rows_.isEmpty(); }
    int Row() const { return cursor_; }  // 0-based, -1 when empty
    int RecNo() const { return cursor_ + 1; }
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    void First();
    void Last();
    void Next();
    void Prior();
    void MoveTo(int row);
    bool Locate(const QString& field, const QVariant& value);
    QVariant ValueAt(int row, int field) const;  // for grids: any row without moving

    // Editing.
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    virtual void Close();

    // Cached updates: posts and deletes are kept until ApplyUpdates runs the update-record
    // handler (or the dataset's own writer) for each changed row.
    bool CachedUpdates = false;
    bool UpdatesPending() const;
    UpdateStatus RowStatus(int row) const { return rows_[row].status; }
    void ApplyUpdates();
    void CommitUpdates();
    void CancelUpdates();

    // Events.
    std::function<void(Dataset&)> BeforeOpen, AfterOpen, BeforeClose, BeforeEdit, BeforeInsert, AfterInsert,
        BeforePost, AfterPost, AfterCancel, BeforeDelete, AfterDelete, AfterScroll, OnCalcFields;
    std::function<UpdateAction(Dataset&, UpdateKind)> OnUpdateRecord;

    // Observers (grid models).
    int AddListener(std::function<void(const DatasetChange&)> listener);
    void RemoveListener(int id);

protected:
    // For loaders: replace the field list (calculated fields kept after it) and the rows.
    void setData(const QList<FieldDef>& dataFields, QList<QVariantList> rows);
    void clearData();
    int calculatedFieldCount() const;
    // Writes one changed row when there is no OnUpdateRecord handler. Default: nothing to
    // write to (an in-memory dataset), the change is kept.
    virtual UpdateAction writeRow(UpdateKind kind);
    void notify(DatasetChange::Kind kind, int row = -1);

private:
    friend class Field;
    struct RowData {
        QVariantList values;
        QVariantList old;
        UpdateStatus status = UpdateStatus::Unmodified;
    };

    const QVariantList* readBuffer() const;
    QVariantList* writeBuffer(bool calculatedField);
    void calculate(QVariantList& values);
    void scrolled();
    void checkBrowse(const char* what) const;
    UpdateAction applyOne(UpdateKind kind);
    QVariantList blankRow() const;

    QList<FieldDef> fields_;
    mutable QHash<QString, int> fieldIndex_;  // name as declared and upper-cased -> first such field
    mutable bool fieldIndexValid_ = false;
    QList<RowData> rows_;
    QList<RowData> deleted_;
    int cursor_ = -1;
    bool bof_ = true;
    bool eof_ = true;
    DatasetState state_ = DatasetState::Inactive;
    QVariantList editBuffer_;
    int insertAt_ = -1;
    QVariantList* calcBuffer_ = nullptr;
    const RowData* applying_ = nullptr;  // the row whose old values OldValue shows
    std::map<int, std::function<void(const DatasetChange&)>> listeners_;
    int nextListener_ = 1;
};
