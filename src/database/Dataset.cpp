/*
 * Implements the client-side dataset and its field accessor. A Field reads from whichever buffer
 * the dataset's state selects: the row being calculated, the row being written, the edit buffer,
 * or the cursor row. Each navigation call first posts any open edit, then moves cursor_ and the
 * bof_/eof_ flags and notifies listeners before AfterScroll. Post and Delete either write at once
 * through OnUpdateRecord or writeRow, or, with CachedUpdates set, record a row status and old
 * values for ApplyUpdates, CommitUpdates or CancelUpdates to settle later. Calculated fields sit
 * after the data fields in every row and are refilled by OnCalcFields whenever a row is loaded,
 * inserted, set or posted.
 */
#include "database/Dataset.h"

#include "common/OrvikError.h"

#include <QScopeGuard>
#include <QScopedValueRollback>
#include <algorithm>
#include <cmath>

namespace {

// Converts an incoming value to the type stored for the field kind, so stored values read and
// compare alike. Doubles bound for integer kinds are rounded half away from zero (2.5 becomes 3,
// -2.5 becomes -3). A QDateTime gives its date or time part, and a QDate stored as a timestamp
// gets midnight.
QVariant coerce(const QVariant& value, FieldKind kind)
{
    // Null and invalid input both become a default QVariant, so a cleared field reads as null for
    // every kind.
    if (value.isNull() || !value.isValid()) return QVariant();
    switch (kind) {
        case FieldKind::SmallInt:
        case FieldKind::Integer:
            if (value.typeId() == QMetaType::Double) return QVariant(int(std::llround(value.toDouble())));
            return QVariant(value.toInt());
        case FieldKind::BigInt:
            if (value.typeId() == QMetaType::Double)
                return QVariant(qlonglong(std::llround(value.toDouble())));
            return QVariant(value.toLongLong());
        case FieldKind::Float:
        case FieldKind::Double:
        case FieldKind::Decimal:
            return QVariant(value.toDouble());
        case FieldKind::Date:
            return value.typeId() == QMetaType::QDateTime ? QVariant(value.toDateTime().date())
                                                          : QVariant(value.toDate());
        case FieldKind::Time:
            return value.typeId() == QMetaType::QDateTime ? QVariant(value.toDateTime().time())
                                                          : QVariant(value.toTime());
        case FieldKind::Timestamp:
            return value.typeId() == QMetaType::QDate ? QVariant(QDateTime(value.toDate(), QTime(0, 0)))
                                                      : QVariant(value.toDateTime());
        case FieldKind::Text:
            return QVariant(value.toString());
        case FieldKind::Boolean:
            return QVariant(value.toBool());
        case FieldKind::Other:
            return value;
    }
    // Reached only when kind holds a value outside the listed enumerators.
    return value;
}

}  // namespace

// ---- Field ----

const QString& Field::FieldName() const
{
    // index_ is not range-checked: a Field must be built with an index below FieldCount.
    return dataset_->fields_[index_].name;
}
const FieldDef& Field::Def() const
{
    return dataset_->fields_[index_];
}

QVariant Field::Value() const
{
    const QVariantList* buffer = dataset_->readBuffer();
    // No buffer means an empty dataset in Browse or Inactive state, which reads as null; an index
    // past the buffer also gives null through value().
    return buffer ? buffer->value(index_) : QVariant();
}

QVariant Field::OldValue() const
{
    // While Post, Delete or ApplyUpdates writes a row, the old values come from that row. An
    // Unmodified row keeps no old list, so its current values serve as the old ones, and an
    // inserted row's old list is all nulls.
    if (dataset_->applying_)
        return dataset_->applying_->status == UpdateStatus::Unmodified
                   ? dataset_->applying_->values.value(index_)
                   : dataset_->applying_->old.value(index_);
    const int row = dataset_->cursor_;
    if (row < 0) return QVariant();
    // Outside a write this reads the stored cursor row, not the edit buffer, so during Edit it
    // shows the values before the pending cached change.
    const auto& r = dataset_->rows_[row];
    return r.status == UpdateStatus::Unmodified ? r.values.value(index_) : r.old.value(index_);
}

bool Field::IsNull() const
{
    return Value().isNull();
}
int Field::AsInteger() const
{
    const QVariant v = Value();
    // Doubles are rounded, not truncated: 3.6 reads as 4.
    return v.typeId() == QMetaType::Double ? int(std::llround(v.toDouble())) : v.toInt();
}
qint64 Field::AsLargeInt() const
{
    const QVariant v = Value();
    return v.typeId() == QMetaType::Double ? qint64(std::llround(v.toDouble())) : v.toLongLong();
}
double Field::AsFloat() const
{
    return Value().toDouble();
}
bool Field::AsBoolean() const
{
    return Value().toBool();
}
QString Field::AsString() const
{
    const QVariant v = Value();
    // A null value gives a null QString rather than converting the null variant.
    return v.isNull() ? QString() : v.toString();
}
QDate Field::AsDate() const
{
    const QVariant v = Value();
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}
QTime Field::AsTime() const
{
    const QVariant v = Value();
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().time() : v.toTime();
}
QDateTime Field::AsDateTime() const
{
    const QVariant v = Value();
    // A plain QDate is promoted to midnight of that day.
    return v.typeId() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime();
}
QString Field::DisplayText() const
{
    const FieldDef& def = Def();
    // The display hook, when set, receives the raw value and decides the text itself.
    return def.getText ? def.getText(Value()) : AsString();
}

void Field::SetValue(const QVariant& value) const
{
    const bool calculated = Def().calculated;
    // writeBuffer throws unless the state is Edit or Insert, or CalcFields for a calculated field,
    // so OnCalcFields can only write calculated fields.
    QVariantList* buffer = dataset_->writeBuffer(calculated);
    (*buffer)[index_] = coerce(value, Def().kind);
    // Writing a data field recomputes the calculated fields of the same buffer. Writing a
    // calculated field never triggers a recalculation, so OnCalcFields cannot recurse.
    if (!calculated && dataset_->state_ != DatasetState::CalcFields) dataset_->calculate(*buffer);
}

// ---- Dataset ----

int Dataset::FieldIndex(const QString& name) const
{
    // Field handlers look fields up by name for every row: the names are kept hashed.
    if (!fieldIndexValid_) {
        fieldIndex_.clear();
        // Filling from the last field to the first lets an earlier field overwrite a later one
        // with the same name, so each key maps to the first such field.
        for (int i = int(fields_.size()) - 1; i >= 0; --i) {
            fieldIndex_.insert(fields_[i].name.toUpper(), i);
            fieldIndex_.insert(fields_[i].name, i);
        }
        fieldIndexValid_ = true;
    }
    // The name as written usually matches as it is; only other spellings pay for upper-casing.
    const auto exact = fieldIndex_.constFind(name);
    if (exact != fieldIndex_.constEnd()) return exact.value();
    // Fallback for other spellings. For a field "Price" the keys are "Price" and "PRICE", so
    // "price" misses the exact lookup and finds "PRICE".
    return fieldIndex_.value(name.toUpper(), -1);
}

Field Dataset::FieldByName(const QString& name)
{
    const int index = FieldIndex(name);
    if (index < 0) throw OrvikError(QStringLiteral("Поле '%1' не найдено").arg(name));
    return Field(this, index);
}

// The new field goes after every existing field. Each stored row gets a null slot so rows keep one
// value per field; the value is filled only by the next calculation.
void Dataset::AddCalculatedField(const QString& name, FieldKind kind, int size)
{
    FieldDef def;
    def.name = name;
    def.kind = kind;
    def.size = size;
    def.calculated = true;
    fields_ << def;
    fieldIndexValid_ = false;
    for (RowData& r : rows_) r.values << QVariant();
}

// Replaces the data fields and rows while keeping calculated fields at the end. Any pending cached
// changes and deleted rows are dropped, and the cursor returns to the first row in Browse state.
void Dataset::setData(const QList<FieldDef>& dataFields, QList<QVariantList> rows)
{
    QList<FieldDef> calculated;
    for (const FieldDef& f : fields_)
        if (f.calculated) calculated << f;
    // Display settings made for a field survive a re-open of the same statement.
    QList<FieldDef> merged = dataFields;
    for (FieldDef& f : merged) {
        // The name index still describes the old field list here; it is invalidated only after
        // fields_ is replaced.
        const int old = FieldIndex(f.name);
        if (old >= 0 && !fields_[old].calculated && fields_[old].getText) f.getText = fields_[old].getText;
    }
    fields_ = merged + calculated;
    fieldIndexValid_ = false;
    rows_.clear();
    deleted_.clear();
    rows_.reserve(rows.size());
    for (QVariantList& values : rows) {
        // Each incoming row must hold exactly dataFields.size() values; the nulls appended here
        // line up with the calculated fields.
        for (int i = 0; i < calculated.size(); ++i) values << QVariant();
        RowData r;
        r.values = std::move(values);
        rows_ << std::move(r);
    }
    state_ = DatasetState::Browse;
    if (OnCalcFields)
        for (RowData& r : rows_) calculate(r.values);
    cursor_ = rows_.isEmpty() ? -1 : 0;
    // Bof is set even when rows exist, while Eof is set only when there are none.
    bof_ = true;
    eof_ = rows_.isEmpty();
    notify(DatasetChange::Reset);
}

int Dataset::calculatedFieldCount() const
{
    return int(std::count_if(fields_.begin(), fields_.end(), [](const FieldDef& f) { return f.calculated; }));
}

// Keeps the field list and drops the edit buffer without firing AfterCancel.
void Dataset::clearData()
{
    rows_.clear();
    deleted_.clear();
    editBuffer_.clear();
    cursor_ = -1;
    bof_ = eof_ = true;
    state_ = DatasetState::Inactive;
    notify(DatasetChange::Reset);
}

void Dataset::Close()
{
    if (!Active()) return;
    if (BeforeClose) BeforeClose(*this);
    clearData();  // cached changes not applied are dropped with the rows
}

QVariant Dataset::ValueAt(int row, int field) const
{
    // Only an Edit row is shown from the edit buffer: an inserted row is not in rows_ until
    // posted, so row numbers always refer to stored rows. Out-of-range rows read as null.
    if (row == cursor_ && (state_ == DatasetState::Edit)) return editBuffer_.value(field);
    return rows_.value(row).values.value(field);
}

const QVariantList* Dataset::readBuffer() const
{
    // The order matters. CalcFields comes first so OnCalcFields reads the row being calculated.
    // The row being written comes before the edit buffer so update handlers see the posted values
    // even though Post is still in Edit or Insert state.
    if (state_ == DatasetState::CalcFields) return calcBuffer_;
    if (applying_) return &applying_->values;
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert) return &editBuffer_;
    if (cursor_ >= 0 && cursor_ < rows_.size()) return &rows_[cursor_].values;
    return nullptr;
}

QVariantList* Dataset::writeBuffer(bool calculatedField)
{
    if (state_ == DatasetState::CalcFields && calculatedField) return calcBuffer_;
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert) return &editBuffer_;
    throw OrvikError(QStringLiteral("Набор данных не в режиме редактирования"));
}

void Dataset::calculate(QVariantList& values)
{
    if (!OnCalcFields) return;
    // Calculated slots are cleared first, so a result the handler does not set this time does not
    // survive from an earlier run.
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].calculated) values[i] = QVariant();
    // Both rollbacks restore state_ and calcBuffer_ even when the handler throws.
    const QScopedValueRollback<DatasetState> state(state_, DatasetState::CalcFields);
    const QScopedValueRollback<QVariantList*> buffer(calcBuffer_, &values);
    OnCalcFields(*this);
}

QVariantList Dataset::blankRow() const
{
    return QVariantList(fields_.size());
}

void Dataset::checkBrowse(const char* what) const
{
    // Only a closed dataset is refused here; Edit and Insert pass.
    if (state_ == DatasetState::Inactive)
        throw OrvikError(QStringLiteral("Набор данных закрыт (%1)").arg(QLatin1String(what)));
}

void Dataset::scrolled()
{
    notify(DatasetChange::Scrolled, cursor_);
    if (AfterScroll) AfterScroll(*this);
}

void Dataset::First()
{
    checkBrowse("First");
    // An open edit is posted before moving; if Post throws, the cursor stays where it was.
    if (state_ != DatasetState::Browse) Post();
    cursor_ = rows_.isEmpty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.isEmpty();
    scrolled();
}

void Dataset::Last()
{
    checkBrowse("Last");
    if (state_ != DatasetState::Browse) Post();
    // On an empty dataset this leaves the cursor at -1 with both flags set.
    cursor_ = int(rows_.size()) - 1;
    eof_ = true;
    bof_ = rows_.isEmpty();
    scrolled();
}

void Dataset::Next()
{
    checkBrowse("Next");
    if (state_ != DatasetState::Browse) Post();
    // Once Eof is set, further calls return without a scroll event.
    if (eof_) return;
    if (cursor_ + 1 < rows_.size()) {
        ++cursor_;
        bof_ = false;
    } else {
        // At the last row the cursor stays put and only Eof is set, but listeners are still told.
        // With 3 rows and the cursor at 2, the cursor remains at 2 and Eof becomes true.
        eof_ = true;
    }
    scrolled();
}

void Dataset::Prior()
{
    checkBrowse("Prior");
    if (state_ != DatasetState::Browse) Post();
    if (bof_) return;
    if (cursor_ > 0) {
        --cursor_;
        eof_ = false;
    } else {
        // At the first row the cursor stays at 0 and only Bof is set.
        bof_ = true;
    }
    scrolled();
}

void Dataset::MoveTo(int row)
{
    checkBrowse("MoveTo");
    if (state_ != DatasetState::Browse) Post();
    if (rows_.isEmpty()) return;
    // Out-of-range rows are clamped: with 3 rows, 10 goes to 2 and -5 to 0. Both flags are cleared
    // even at the ends, and an empty dataset gets no scroll event.
    cursor_ = std::clamp(row, 0, int(rows_.size()) - 1);
    bof_ = eof_ = false;
    scrolled();
}

bool Dataset::Locate(const QString& field, const QVariant& value)
{
    checkBrowse("Locate");
    if (state_ != DatasetState::Browse) Post();
    const int index = FieldIndex(field);
    if (index < 0) throw OrvikError(QStringLiteral("Поле '%1' не найдено").arg(field));
    for (int i = 0; i < rows_.size(); ++i) {
        const QVariant& v = rows_[i].values[index];
        // The search value is coerced to the field's kind, so the text "5" matches an integer 5,
        // and null matches only null. The first match from the top wins; a miss leaves the cursor
        // unmoved and sends no event.
        if (v.isNull() ? value.isNull() : (!value.isNull() && v == coerce(value, fields_[index].kind))) {
            cursor_ = i;
            bof_ = eof_ = false;
            scrolled();
            return true;
        }
    }
    return false;
}

void Dataset::Edit()
{
    checkBrowse("Edit");
    // Calling Edit again while editing keeps the current buffer; on an empty dataset Edit starts
    // an Insert instead.
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert) return;
    if (rows_.isEmpty()) {
        Insert();
        return;
    }
    if (BeforeEdit) BeforeEdit(*this);
    // BeforeEdit runs before the copy, so a handler that throws leaves the dataset in Browse
    // state.
    editBuffer_ = rows_[cursor_].values;
    state_ = DatasetState::Edit;
}

void Dataset::Insert()
{
    checkBrowse("Insert");
    if (state_ != DatasetState::Browse) Post();
    if (BeforeInsert) BeforeInsert(*this);
    editBuffer_ = blankRow();
    // The new row will be posted before the current one, or at 0 when the dataset is empty.
    insertAt_ = std::max(cursor_, 0);
    state_ = DatasetState::Insert;
    // Calculated fields of the blank row are filled before AfterInsert, which may then set
    // defaults.
    calculate(editBuffer_);
    if (AfterInsert) AfterInsert(*this);
}

void Dataset::Append()
{
    Insert();
    // Only the target position changes: Insert's events have already run, and the posted row lands
    // after the last one.
    insertAt_ = int(rows_.size());
}

UpdateAction Dataset::writeRow(UpdateKind)
{
    // With no handler, every post and delete counts as written and nothing leaves memory.
    return UpdateAction::Applied;
}

UpdateAction Dataset::applyOne(UpdateKind kind)
{
    // A set OnUpdateRecord handler takes precedence over writeRow.
    return OnUpdateRecord ? OnUpdateRecord(*this, kind) : writeRow(kind);
}

void Dataset::Post()
{
    if (state_ != DatasetState::Edit && state_ != DatasetState::Insert) return;
    if (BeforePost) BeforePost(*this);
    calculate(editBuffer_);
    const bool inserting = state_ == DatasetState::Insert;
    // The new row is built aside, so rows_ is untouched until a write succeeds.
    RowData row;
    if (inserting) {
        row.values = editBuffer_;
        row.old = blankRow();
        row.status = UpdateStatus::Inserted;
    } else {
        row = rows_[cursor_];
        // Only the first change records old values, so repeated cached posts keep the original.
        // For a price changed 10, then 12, then 15, the old value stays 10. An Inserted row stays
        // Inserted with blank old values.
        if (row.status == UpdateStatus::Unmodified) {
            row.old = row.values;
            row.status = UpdateStatus::Modified;
        }
        row.values = editBuffer_;
    }
    if (!CachedUpdates) {
        // Written at once: a failure leaves the dataset in its edit state, nothing taken.
        applying_ = &row;
        const auto clear = qScopeGuard([this] { applying_ = nullptr; });
        const UpdateAction action = applyOne(inserting ? UpdateKind::Insert : UpdateKind::Modify);
        // Only Fail refuses the row; Abort and Skip also count as written here, and the row is
        // stored as Unmodified.
        if (action == UpdateAction::Fail) throw OrvikError(QStringLiteral("Запись не сохранена"));
        row.old.clear();
        row.status = UpdateStatus::Unmodified;
    }
    if (inserting) {
        rows_.insert(insertAt_, row);
        // The cursor follows the inserted row.
        cursor_ = insertAt_;
        bof_ = eof_ = false;
    } else {
        rows_[cursor_] = row;
    }
    state_ = DatasetState::Browse;
    editBuffer_.clear();
    notify(inserting ? DatasetChange::RowInserted : DatasetChange::RowChanged, cursor_);
    if (AfterPost) AfterPost(*this);
}

void Dataset::Cancel()
{
    if (state_ != DatasetState::Edit && state_ != DatasetState::Insert) return;
    // The cursor does not move and no listener is notified. An unposted insert was never in rows_,
    // so nothing needs removing.
    state_ = DatasetState::Browse;
    editBuffer_.clear();
    if (AfterCancel) AfterCancel(*this);
}

void Dataset::Delete()
{
    checkBrowse("Delete");
    // Deleting an unposted insert only discards it, without BeforeDelete.
    if (state_ == DatasetState::Insert) {
        Cancel();
        return;
    }
    if (state_ == DatasetState::Edit) Cancel();
    if (rows_.isEmpty()) throw OrvikError(QStringLiteral("Нет записи для удаления"));
    if (BeforeDelete) BeforeDelete(*this);
    RowData row = rows_[cursor_];
    if (!CachedUpdates) {
        applying_ = &row;
        const auto clear = qScopeGuard([this] { applying_ = nullptr; });
        // Any action other than Fail removes the row from the dataset.
        if (applyOne(UpdateKind::Delete) == UpdateAction::Fail)
            throw OrvikError(QStringLiteral("Запись не удалена"));
    } else if (row.status != UpdateStatus::Inserted) {
        if (row.status == UpdateStatus::Unmodified) row.old = row.values;
        row.status = UpdateStatus::Deleted;
        deleted_ << row;
    }
    const int removed = cursor_;
    rows_.removeAt(removed);
    // The cursor keeps its index and lands on the next row, or on the new last row. With 3 rows
    // and row 2 deleted, the cursor moves to 1; it becomes -1 when the dataset is empty.
    cursor_ = std::min(cursor_, int(rows_.size()) - 1);
    eof_ = rows_.isEmpty();
    bof_ = rows_.isEmpty();
    notify(DatasetChange::RowRemoved, removed);
    if (AfterDelete) AfterDelete(*this);
    scrolled();
}

bool Dataset::UpdatesPending() const
{
    if (!deleted_.isEmpty()) return true;
    for (const RowData& r : rows_)
        if (r.status != UpdateStatus::Unmodified) return true;
    return false;
}

void Dataset::ApplyUpdates()
{
    if (!Active()) return;
    // Deletions are applied before inserts and modifications. A Fail throws, leaving rows already
    // applied as written and the rest still pending. Skip and Abort keep a row pending for a later
    // call.
    if (state_ != DatasetState::Browse) Post();
    const auto clear = qScopeGuard([this] { applying_ = nullptr; });
    auto run = [&](RowData& r, UpdateKind kind) {
        applying_ = &r;
        const UpdateAction action = applyOne(kind);
        applying_ = nullptr;
        if (action == UpdateAction::Fail) throw OrvikError(QStringLiteral("Не удалось сохранить изменения"));
        return action;
    };
    // The index advances only when a row is kept, because removeAt shifts the rest down.
    for (int i = 0; i < deleted_.size();) {
        if (run(deleted_[i], UpdateKind::Delete) == UpdateAction::Applied)
            deleted_.removeAt(i);
        else
            ++i;
    }
    for (RowData& r : rows_) {
        if (r.status == UpdateStatus::Unmodified) continue;
        const UpdateKind kind = r.status == UpdateStatus::Inserted ? UpdateKind::Insert : UpdateKind::Modify;
        if (run(r, kind) == UpdateAction::Applied) {
            r.status = UpdateStatus::Unmodified;
            r.old.clear();
        }
    }
}

// Marks every change as written without running any handler.
void Dataset::CommitUpdates()
{
    deleted_.clear();
    for (RowData& r : rows_) {
        r.status = UpdateStatus::Unmodified;
        r.old.clear();
    }
}

void Dataset::CancelUpdates()
{
    if (state_ != DatasetState::Browse) Cancel();
    // Rows are walked backwards so removeAt does not shift rows not yet visited.
    for (int i = int(rows_.size()) - 1; i >= 0; --i) {
        RowData& r = rows_[i];
        if (r.status == UpdateStatus::Inserted) {
            rows_.removeAt(i);
        } else if (r.status == UpdateStatus::Modified) {
            r.values = r.old;
            r.old.clear();
            r.status = UpdateStatus::Unmodified;
        }
    }
    // Restored deletions go to the end of the list, not back to their old places.
    for (RowData& r : deleted_) {
        r.values = r.old;
        r.old.clear();
        r.status = UpdateStatus::Unmodified;
        rows_ << r;
    }
    deleted_.clear();
    if (cursor_ >= rows_.size()) cursor_ = int(rows_.size()) - 1;
    // Example: after cancelling leaves 2 rows with the cursor at 4, it moves to 1; a cursor of -1
    // becomes 0 once rows exist.
    if (cursor_ < 0 && !rows_.isEmpty()) cursor_ = 0;
    notify(DatasetChange::Reset);
}

int Dataset::AddListener(std::function<void(const DatasetChange&)> listener)
{
    // Ids start at 1, only grow, and are never reused.
    const int id = nextListener_++;
    listeners_[id] = std::move(listener);
    return id;
}

void Dataset::RemoveListener(int id)
{
    listeners_.erase(id);
}

void Dataset::notify(DatasetChange::Kind kind, int row)
{
    // Iterating a copy lets a listener add or remove listeners during the call. A listener removed
    // meanwhile still receives this change.
    const auto copy = listeners_;
    for (const auto& [id, listener] : copy) listener(DatasetChange{kind, row});
}
