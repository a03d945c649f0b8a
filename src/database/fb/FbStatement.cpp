/*
 * Wraps one SQL statement over the Firebird OO interfaces. In NamedParams mode parseNamedParams
 * rewrites :NAME parameters to positional ?, and values are kept once per distinct name and turned
 * into an input message on each run. Prepare gets the handles and the output layout once; Execute
 * runs the statement and returns the output row of a non-SELECT, while Open, Fetch and FetchAll
 * walk a cursor and decode each row into QVariants. An open cursor is listed in the transaction's
 * openCursors_ and taken off by forgetCursor. Unprepare releases every handle and runs on
 * destruction and when the database announces it is closing.
 */
#include "database/fb/FbStatement.h"

#include "database/fb/FbDatabase.h"
#include "database/fb/FbStatus.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace fb {

using Firebird::FbException;

namespace {

// A colon followed by a digit or other non-letter does not start a parameter.
bool isIdentStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}
bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// An integer type with a negative scale has digits after the point, so it is reported as Decimal
// rather than as its integer kind.
ColumnKind kindOf(unsigned type, int scale)
{
    switch (type) {
        case SQL_SHORT:
            return scale < 0 ? ColumnKind::Decimal : ColumnKind::SmallInt;
        case SQL_LONG:
            return scale < 0 ? ColumnKind::Decimal : ColumnKind::Integer;
        case SQL_INT64:
            return scale < 0 ? ColumnKind::Decimal : ColumnKind::BigInt;
        case SQL_FLOAT:
            return ColumnKind::Float;
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            return ColumnKind::Double;
        case SQL_TYPE_DATE:
            return ColumnKind::Date;
        case SQL_TYPE_TIME:
            return ColumnKind::Time;
        case SQL_TIMESTAMP:
            return ColumnKind::Timestamp;
        case SQL_TEXT:
        case SQL_VARYING:
            return ColumnKind::Text;
        case SQL_BOOLEAN:
            return ColumnKind::Boolean;
        default:
            return ColumnKind::Other;
    }
}

double powerOfTen(int exponent)
{
    return std::pow(10.0, exponent);
}

// Marked noreturn so callers can test and call it without an else branch.
[[noreturn]] void badValue(const QString& name, const QVariant& value)
{
    throw FbError(QStringLiteral("Недопустимое значение параметра %1: '%2'").arg(name, value.toString()), 0);
}

// With a negative scale the value is read as a number and shifted: 12.34 at scale -2 becomes 1234.
// Otherwise a double is rounded half away from zero (2.5 gives 3) and anything else must convert
// to a whole number or badValue throws.
qint64 toInteger(const QString& name, const QVariant& value, int scale)
{
    bool ok = false;
    if (scale < 0) {
        const double d = value.toDouble(&ok);
        if (!ok) badValue(name, value);
        return std::llround(d * powerOfTen(-scale));
    }
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double d = value.toDouble();
        return std::llround(d);
    }
    const qint64 v = value.toLongLong(&ok);
    if (!ok) badValue(name, value);
    return v;
}

}  // namespace

// Scans character by character, copying quoted strings and comments unchanged so a colon inside
// them is never taken for a parameter. positions has one upper-cased name per ? in order; names
// keeps the first spelling of each name, compared without case. Example: "WHERE A = :id OR B =
// :ID" becomes "WHERE A = ? OR B = ?" with positions ID, ID and names id.
ParsedSql parseNamedParams(const QString& text)
{
    ParsedSql out;
    QStringList upperNames;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        // A doubled quote inside a literal stands for one quote and does not end it; an unclosed
        // literal runs to the end of the text.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            qsizetype j = i + 1;
            while (j < n) {
                if (text[j] == c) {
                    if (j + 1 < n && text[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // j is the closing quote, included in the copy; the loop's ++i resumes after it.
            out.sql += text.mid(i, j - i + 1);
            i = j;
        } else if (c == QLatin1Char('-') && i + 1 < n && text[i + 1] == QLatin1Char('-')) {
            // The comment is copied up to the newline; i = j - 1 lets the next pass copy the
            // newline itself.
            qsizetype j = text.indexOf(QLatin1Char('\n'), i);
            if (j < 0) j = n;
            out.sql += text.mid(i, j - i);
            i = j - 1;
        } else if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('*')) {
            // An unclosed block comment takes the rest of the text.
            qsizetype j = text.indexOf(QLatin1String("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out.sql += text.mid(i, j - i);
            i = j - 1;
        } else if (c == QLatin1Char(':') && i + 1 < n && isIdentStart(text[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && isIdentChar(text[j])) ++j;
            const QString name = text.mid(i + 1, j - i - 1);
            const QString upper = name.toUpper();
            out.positions << upper;
            out.written << name;
            if (!upperNames.contains(upper)) {
                upperNames << upper;
                out.names << name;
            }
            out.sql += QLatin1Char('?');
            i = j - 1;
        } else {
            out.sql += c;
        }
    }
    // DSQL takes one statement without its terminator.
    out.sql = out.sql.trimmed();
    while (out.sql.endsWith(QLatin1Char(';'))) out.sql = out.sql.chopped(1).trimmed();
    return out;
}

// Without NamedParams the text is sent as written and no parameter name is known, so SetParam
// finds none.
Statement::Statement(Transaction& transaction, const QString& sql, Mode mode)
    : transaction_(transaction), text_(sql)
{
    if (mode == NamedParams)
        parsed_ = parseNamedParams(sql);
    else
        parsed_.sql = sql.trimmed();
    for (const QString& name : parsed_.names) upperNames_ << name.toUpper();
    // One value per distinct name, all starting as a null QVariant, so a parameter never set is
    // sent as NULL.
    values_.resize(upperNames_.size());
    listener_ = transaction_.database().addCloseListener([this] { onDatabaseClosing(); });
}

Statement::~Statement()
{
    // Unregistered first so no close notice can reach this object while it is being torn down.
    transaction_.database().removeCloseListener(listener_);
    Unprepare();
}

void Statement::onDatabaseClosing()
{
    Unprepare();
}

// Cursor first, metadata next, the statement last; each pointer is cleared, so this can be called
// repeatedly and a later Prepare starts afresh.
void Statement::Unprepare()
{
    // Releasing handles never fails in a way anyone could act on.
    if (cursor_) {
        cursor_->release();
        // Also takes this statement off the transaction's list of open cursors.
        forgetCursor();
    }
    if (inMeta_) {
        inMeta_->release();
        inMeta_ = nullptr;
    }
    if (outMeta_) {
        outMeta_->release();
        outMeta_ = nullptr;
    }
    if (statement_) {
        statement_->release();
        statement_ = nullptr;
    }
    columns_.clear();
}

// Returns at once when already prepared, which lets Execute, Open, Columns and Plan call it every
// time.
void Statement::Prepare()
{
    if (statement_) return;
    const QByteArray sql = toDb(parsed_.sql);
    Status status;
    guarded([&] {
        Firebird::ITransaction* tra = transaction_.handle();
        statement_ = transaction_.database().handle()->prepare(
            &status, tra, 0, sql.constData(), 3, Firebird::IStatement::PREPARE_PREFETCH_METADATA);
        type_ = statement_->getType(&status);
        inMeta_ = statement_->getInputMetadata(&status);
        outMeta_ = statement_->getOutputMetadata(&status);
        columns_.clear();
        const unsigned count = outMeta_->getCount(&status);
        for (unsigned i = 0; i < count; ++i) {
            Column col;
            col.name = fromDb(outMeta_->getAlias(&status, i),
                              qsizetype(std::strlen(outMeta_->getAlias(&status, i))));
            // The column keeps the number of digits after the point (Firebird's scale -2 becomes
            // 2); kindOf gets the engine's sign back through -col.scale.
            col.scale = -outMeta_->getScale(&status, i);
            col.kind = kindOf(outMeta_->getType(&status, i), -col.scale);
            col.size = int(outMeta_->getLength(&status, i));
            columns_ << col;
        }
        // Where each value lies in a fetched row, read once: rows are decoded by the thousand.
        outSlots_.clear();
        for (unsigned i = 0; i < count; ++i)
            outSlots_.push_back({outMeta_->getType(&status, i) & ~1u, outMeta_->getScale(&status, i),
                                 outMeta_->getOffset(&status, i), outMeta_->getNullOffset(&status, i),
                                 outMeta_->getLength(&status, i)});
        // One buffer reused for every fetched row and for Execute's output; each row is decoded
        // out of it before the next fetch overwrites it.
        outBuffer_.assign(outMeta_->getMessageLength(&status), 0);
        return 0;
    });
}

// type_ is set by Prepare, so these answers need a prepared statement.
bool Statement::IsSelect() const
{
    return type_ == isc_info_sql_stmt_select || type_ == isc_info_sql_stmt_select_for_upd;
}
bool Statement::IsDdl() const
{
    return type_ == isc_info_sql_stmt_ddl;
}

QString Statement::Plan()
{
    Prepare();
    Status status;
    QString plan;
    guarded([&] {
        const char* text = statement_->getPlan(&status, false);
        plan = text ? QString::fromUtf8(text).trimmed() : QString();
        return 0;
    });
    return plan;
}

bool Statement::HasParam(const QString& name) const
{
    return upperNames_.contains(name.toUpper());
}

// Names match without case; a value stays until it is set again or ClearParams runs, across
// executions.
void Statement::SetParam(const QString& name, const QVariant& value)
{
    const qsizetype idx = upperNames_.indexOf(name.toUpper());
    if (idx < 0) throw FbError(QStringLiteral("Параметр %1 не найден").arg(name), 0);
    values_[idx] = value;
}

// An unknown name gives a null QVariant instead of throwing.
QVariant Statement::Param(const QString& name) const
{
    const qsizetype idx = upperNames_.indexOf(name.toUpper());
    return idx < 0 ? QVariant() : values_[idx];
}

void Statement::ClearParams()
{
    for (QVariant& v : values_) v = QVariant();
}

const QList<Column>& Statement::Columns()
{
    Prepare();
    return columns_;
}

// Returns the input message and sets meta to a metadata reference the caller must release; with no
// parameters meta stays null and the buffer is empty. Example: a value of 12 bytes for a
// VARCHAR(10) parameter makes the layout rebuilt as VARCHAR(12), so the engine, not this code,
// reports the truncation.
QByteArray Statement::buildInput(Firebird::IMessageMetadata*& meta)
{
    Status status;
    return guarded([&] {
        meta = nullptr;
        const unsigned count = inMeta_->getCount(&status);
        if (count == 0) return QByteArray();
        // Texts are sent as VARCHAR of at least their own length, so an over-long value
        // reaches the engine and is refused with its truncation error instead of being cut.
        QList<QByteArray> texts(count);
        bool rebuild = false;
        for (unsigned i = 0; i < count; ++i) {
            const unsigned type = inMeta_->getType(&status, i);
            if (type != SQL_TEXT && type != SQL_VARYING) continue;
            // positions[i] links the i-th ? to the stored value of its name.
            const qsizetype idx = upperNames_.indexOf(parsed_.positions[i]);
            const QVariant& v = values_[idx];
            if (v.isNull()) continue;
            texts[i] = toDb(v.toString());
            if (type == SQL_TEXT || unsigned(texts[i].size()) > inMeta_->getLength(&status, i))
                rebuild = true;
        }
        if (rebuild) {
            Firebird::IMetadataBuilder* builder = inMeta_->getBuilder(&status);
            // In a rebuilt layout every text parameter becomes VARCHAR, null ones included; a null
            // value has an empty text and so keeps its declared length.
            for (unsigned i = 0; i < count; ++i) {
                const unsigned type = inMeta_->getType(&status, i);
                if (type != SQL_TEXT && type != SQL_VARYING) continue;
                builder->setType(&status, i, SQL_VARYING);
                builder->setLength(
                    &status, i,
                    std::max<unsigned>(inMeta_->getLength(&status, i), unsigned(texts[i].size())));
            }
            meta = builder->getMetadata(&status);
            builder->release();
        } else {
            // A reference is added so the caller releases meta the same way whether or not it was
            // rebuilt.
            meta = inMeta_;
            meta->addRef();
        }
        // Offsets come from meta, not inMeta_, because a rebuild can move them.
        QByteArray buffer(int(meta->getMessageLength(&status)), '\0');
        unsigned char* base = reinterpret_cast<unsigned char*>(buffer.data());
        Firebird::IUtil* u = util();
        for (unsigned i = 0; i < count; ++i) {
            const QString& upper = parsed_.positions[i];
            const QVariant& v = values_[upperNames_.indexOf(upper)];
            short* nullFlag = reinterpret_cast<short*>(base + meta->getNullOffset(&status, i));
            unsigned char* p = base + meta->getOffset(&status, i);
            if (v.isNull()) {
                *nullFlag = -1;
                continue;
            }
            *nullFlag = 0;
            const unsigned type = meta->getType(&status, i);
            const int scale = meta->getScale(&status, i);
            // A non-null CHAR parameter always forces a rebuild to VARCHAR, so SQL_TEXT never
            // reaches this switch.
            switch (type) {
                case SQL_SHORT: {
                    const qint16 x = qint16(toInteger(upper, v, scale));
                    std::memcpy(p, &x, sizeof x);
                    break;
                }
                case SQL_LONG: {
                    const qint32 x = qint32(toInteger(upper, v, scale));
                    std::memcpy(p, &x, sizeof x);
                    break;
                }
                case SQL_INT64: {
                    const qint64 x = toInteger(upper, v, scale);
                    std::memcpy(p, &x, sizeof x);
                    break;
                }
                case SQL_FLOAT: {
                    bool ok = false;
                    const float x = float(v.toDouble(&ok));
                    if (!ok) badValue(upper, v);
                    std::memcpy(p, &x, sizeof x);
                    break;
                }
                case SQL_DOUBLE:
                case SQL_D_FLOAT: {
                    bool ok = false;
                    const double x = v.toDouble(&ok);
                    if (!ok) badValue(upper, v);
                    std::memcpy(p, &x, sizeof x);
                    break;
                }
                case SQL_TYPE_DATE: {
                    const QDate d = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
                    if (!d.isValid()) badValue(upper, v);
                    const ISC_DATE x =
                        u->encodeDate(unsigned(d.year()), unsigned(d.month()), unsigned(d.day()));
                    std::memcpy(p, &x, sizeof x);
                    break;
                }
                case SQL_TYPE_TIME: {
                    const QTime t = v.typeId() == QMetaType::QDateTime ? v.toDateTime().time() : v.toTime();
                    if (!t.isValid()) badValue(upper, v);
                    const ISC_TIME x = u->encodeTime(unsigned(t.hour()), unsigned(t.minute()),
                                                     unsigned(t.second()), unsigned(t.msec()) * 10);
                    std::memcpy(p, &x, sizeof x);
                    break;
                }
                case SQL_TIMESTAMP: {
                    // A bare QDate is taken as midnight of that day.
                    const QDateTime dt =
                        v.typeId() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime();
                    if (!dt.isValid()) badValue(upper, v);
                    ISC_TIMESTAMP x;
                    x.timestamp_date = u->encodeDate(unsigned(dt.date().year()), unsigned(dt.date().month()),
                                                     unsigned(dt.date().day()));
                    x.timestamp_time =
                        u->encodeTime(unsigned(dt.time().hour()), unsigned(dt.time().minute()),
                                      unsigned(dt.time().second()), unsigned(dt.time().msec()) * 10);
                    std::memcpy(p, &x, sizeof x);
                    break;
                }
                case SQL_VARYING: {
                    const QByteArray& bytes = texts[i];
                    const quint16 len = quint16(bytes.size());
                    std::memcpy(p, &len, sizeof len);
                    std::memcpy(p + 2, bytes.constData(), size_t(len));
                    break;
                }
                case SQL_BOOLEAN: {
                    const unsigned char x = v.toBool() ? 1 : 0;
                    *p = x;
                    break;
                }
                default:
                    throw FbError(QStringLiteral("Неподдерживаемый тип параметра %1").arg(upper), 0);
            }
        }
        return buffer;
    });
}

// spareColumns only reserves room, so a caller can append its own columns to the row without
// reallocating.
QVariantList Statement::decodeRow(const unsigned char* base, int spareColumns) const
{
    Status status;
    return guarded([&] {
        QVariantList row;
        row.reserve(columns_.size() + spareColumns);
        Firebird::IUtil* u = util();
        for (const OutputSlot& slot : outSlots_) {
            const short nullFlag = *reinterpret_cast<const short*>(base + slot.nullOffset);
            // Any nonzero null flag means NULL, whatever the type.
            if (nullFlag) {
                row << QVariant();
                continue;
            }
            const unsigned char* p = base + slot.offset;
            const int scale = slot.scale;
            switch (slot.type) {
                case SQL_SHORT: {
                    qint16 x;
                    std::memcpy(&x, p, sizeof x);
                    // A scaled integer becomes a double: 1234 at scale -2 gives 12.34.
                    row << (scale < 0 ? QVariant(double(x) * powerOfTen(scale)) : QVariant(int(x)));
                    break;
                }
                case SQL_LONG: {
                    qint32 x;
                    std::memcpy(&x, p, sizeof x);
                    row << (scale < 0 ? QVariant(double(x) * powerOfTen(scale)) : QVariant(int(x)));
                    break;
                }
                case SQL_INT64: {
                    qint64 x;
                    std::memcpy(&x, p, sizeof x);
                    row << (scale < 0 ? QVariant(double(x) / powerOfTen(-scale)) : QVariant(qlonglong(x)));
                    break;
                }
                case SQL_FLOAT: {
                    float x;
                    std::memcpy(&x, p, sizeof x);
                    row << QVariant(double(x));
                    break;
                }
                case SQL_DOUBLE:
                case SQL_D_FLOAT: {
                    double x;
                    std::memcpy(&x, p, sizeof x);
                    row << QVariant(x);
                    break;
                }
                case SQL_TYPE_DATE: {
                    ISC_DATE x;
                    std::memcpy(&x, p, sizeof x);
                    unsigned y, m, d;
                    u->decodeDate(x, &y, &m, &d);
                    row << QVariant(QDate(int(y), int(m), int(d)));
                    break;
                }
                case SQL_TYPE_TIME: {
                    ISC_TIME x;
                    std::memcpy(&x, p, sizeof x);
                    unsigned h, mi, s, f;
                    u->decodeTime(x, &h, &mi, &s, &f);
                    row << QVariant(QTime(int(h), int(mi), int(s), int(f / 10)));
                    break;
                }
                case SQL_TIMESTAMP: {
                    ISC_TIMESTAMP x;
                    std::memcpy(&x, p, sizeof x);
                    unsigned y, m, d, h, mi, s, f;
                    u->decodeDate(x.timestamp_date, &y, &m, &d);
                    u->decodeTime(x.timestamp_time, &h, &mi, &s, &f);
                    row << QVariant(QDateTime(QDate(int(y), int(m), int(d)),
                                              QTime(int(h), int(mi), int(s), int(f / 10))));
                    break;
                }
                case SQL_VARYING: {
                    quint16 len;
                    std::memcpy(&len, p, sizeof len);
                    row << QVariant(fromDb(reinterpret_cast<const char*>(p + 2), len));
                    break;
                }
                // A CHAR value is padded with spaces to its length; trailing spaces are cut,
                // including any the stored value had.
                case SQL_TEXT: {
                    qsizetype len = qsizetype(slot.length);
                    const char* s = reinterpret_cast<const char*>(p);
                    while (len > 0 && s[len - 1] == ' ') --len;
                    row << QVariant(fromDb(s, len));
                    break;
                }
                case SQL_BOOLEAN:
                    row << QVariant(*p != 0);
                    break;
                default:
                    row << QVariant();
                    break;
            }
        }
        return row;
    });
}

// Any open cursor is closed first. Only a non-SELECT with output columns returns a row here;
// otherwise the list is empty. meta is released on both paths before raise turns the engine's
// status into an error.
QVariantList Statement::Execute()
{
    Prepare();
    CloseCursor();
    Firebird::IMessageMetadata* meta = nullptr;
    const QByteArray input = buildInput(meta);
    Status status;
    QVariantList result;
    try {
        const bool hasOutput = outMeta_->getCount(&status) > 0 && !IsSelect();
        statement_->execute(&status, transaction_.handle(), meta,
                            meta ? static_cast<void*>(const_cast<char*>(input.constData())) : nullptr,
                            hasOutput ? outMeta_ : nullptr, hasOutput ? outBuffer_.data() : nullptr);
        if (meta) meta->release();
        if (hasOutput) result = decodeRow(outBuffer_.data(), 0);
    } catch (const FbException& e) {
        if (meta) meta->release();
        raise(e.getStatus());
    }
    return result;
}

// The cursor is added to the transaction's list, which forgetCursor later undoes.
void Statement::Open()
{
    Prepare();
    CloseCursor();
    Firebird::IMessageMetadata* meta = nullptr;
    const QByteArray input = buildInput(meta);
    Status status;
    try {
        cursor_ = statement_->openCursor(
            &status, transaction_.handle(), meta,
            meta ? static_cast<void*>(const_cast<char*>(input.constData())) : nullptr, outMeta_, 0);
        transaction_.openCursors_.push_back(this);
        if (meta) meta->release();
    } catch (const FbException& e) {
        if (meta) meta->release();
        raise(e.getStatus());
    }
}

// Without a cursor there are no rows; at the end of the rows the cursor is closed, so FetchAll's
// loop stops and the statement can be opened again.
bool Statement::Fetch(QVariantList& row, int spareColumns)
{
    if (!cursor_) return false;
    Status status;
    int rc = 0;
    try {
        rc = guarded([&] { return cursor_->fetchNext(&status, outBuffer_.data()); });
    } catch (...) {
        // A cursor whose fetch failed gives no more rows; left open, it would keep its
        // transaction from ending at the rollback that follows.
        dropCursor();
        throw;
    }
    if (rc != Firebird::IStatus::RESULT_OK) {
        CloseCursor();
        return false;
    }
    row = decodeRow(outBuffer_.data(), spareColumns);
    return true;
}

// Only forgets the cursor; releasing or closing the handle is the caller's part.
void Statement::forgetCursor()
{
    cursor_ = nullptr;
    std::vector<Statement*>& open = transaction_.openCursors_;
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
}

// A failing close is swallowed and the handle released instead, so the exception already in flight
// in Fetch is the one that propagates.
void Statement::dropCursor()
{
    if (!cursor_) return;
    Status status;
    try {
        cursor_->close(&status);
    } catch (const FbException&) {
        cursor_->release();
    }
    forgetCursor();
}

// On a failing close the handle is released and forgotten before the error is raised, so no stale
// cursor stays behind.
void Statement::CloseCursor()
{
    if (!cursor_) return;
    Status status;
    try {
        cursor_->close(&status);
        forgetCursor();
    } catch (const FbException& e) {
        cursor_->release();
        forgetCursor();
        raise(e.getStatus());
    }
}

// Opens with the current parameter values and reads every row; the cursor is closed when the rows
// run out.
QList<QVariantList> Statement::FetchAll(int spareColumns)
{
    Open();
    QList<QVariantList> rows;
    QVariantList row;
    while (Fetch(row, spareColumns)) rows << row;
    return rows;
}

}  // namespace fb
