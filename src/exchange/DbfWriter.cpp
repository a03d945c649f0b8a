#include "exchange/DbfWriter.h"

#include "common/Cp1251.h"
#include "common/Money.h"
#include "common/OrvikError.h"
#include "exchange/ExportFormats.h"

#include <QDate>
#include <QFile>

#include <shapefil.h>

namespace {

// shapelib reports a failed write only through its hooks: the writer's thread notes it here.
// The wrapped functions are shapelib's own defaults, the same for every thread.
thread_local bool t_failed = false;
SAOffset (*t_write)(void*, SAOffset, SAOffset, SAFile) = nullptr;
int (*t_close)(SAFile) = nullptr;

SAHooks checkedHooks()
{
    SAHooks hooks;
    SASetupDefaultHooks(&hooks);
    t_write = hooks.FWrite;
    t_close = hooks.FClose;
    hooks.FWrite = [](void* p, SAOffset size, SAOffset count, SAFile file) -> SAOffset {
        const SAOffset written = t_write(p, size, count, file);
        if (written != count) t_failed = true;
        return written;
    };
    hooks.FClose = [](SAFile file) -> int {
        const int rc = t_close(file);
        if (rc != 0) t_failed = true;
        return rc;
    };
    hooks.Error = [](const char*) { t_failed = true; };
    return hooks;
}

DBFFieldType fieldType(ExportKind kind)
{
    switch (kind) {
        case ExportKind::Integer:
            return FTInteger;
        case ExportKind::Currency:
        case ExportKind::Float:
            return FTDouble;
        case ExportKind::Date:
            return FTDate;
        case ExportKind::Text:
            break;
    }
    return FTString;
}

}  // namespace

DbfWriter::DbfWriter(const QString& path) : path_(path) {}

DbfWriter::~DbfWriter()
{
    if (dbf_) DBFClose(static_cast<DBFHandle>(dbf_));
}

void DbfWriter::check(bool ok)
{
    if (!ok || t_failed) RaiseWriteError(path_);
}

// Numbers are written by us, right-aligned with a decimal point: shapelib's printf would take
// the decimal comma of a Russian C locale. A number wider than its field is stars, as dBase has it.
void DbfWriter::writeNumber(int field, QByteArray digits)
{
    const int width = ExportColumns()[field].dbfLength;
    if (digits.size() > width) digits = QByteArray(width, '*');
    QByteArray text = digits.rightJustified(width);
    check(DBFWriteAttributeDirectly(static_cast<DBFHandle>(dbf_), record_, field, text.data()));
}

void DbfWriter::Begin(qint64)
{
    t_failed = false;
    SAHooks hooks = checkedHooks();
    DBFHandle dbf = DBFCreateLL(QFile::encodeName(path_).constData(), "LDID/201", &hooks);
    dbf_ = dbf;
    check(dbf != nullptr);
    for (const ExportColumn& c : ExportColumns())
        check(DBFAddField(dbf, c.name, fieldType(c.kind), c.dbfLength, c.dbfDecimals) >= 0);
}

void DbfWriter::WriteRow(const ExportRow& row)
{
    const DBFHandle dbf = static_cast<DBFHandle>(dbf_);
    for (int i = 0; i < kExportColumnCount; ++i) {
        const ExportColumn& c = ExportColumns()[i];
        const QVariant& v = row[i];
        if (v.isNull()) {
            // dBase has no null: a missing date is the zero date, a missing number blank.
            char blank[] = "", zeroDate[] = "00000000";
            if (c.kind == ExportKind::Text)
                check(DBFWriteStringAttribute(dbf, record_, i, "null"));
            else
                check(DBFWriteAttributeDirectly(dbf, record_, i,
                                                c.kind == ExportKind::Date ? zeroDate : blank));
            continue;
        }
        switch (c.kind) {
            case ExportKind::Integer:
                writeNumber(i, QByteArray::number(v.toLongLong()));
                break;
            case ExportKind::Currency:
                writeNumber(i, MoneyText(v.toDouble(), QStringLiteral(".")).toLatin1());
                break;
            case ExportKind::Float:
                writeNumber(i, QByteArray::number(v.toDouble(), 'f', c.dbfDecimals));
                break;
            case ExportKind::Date: {
                QByteArray ymd = v.toDate().toString(QStringLiteral("yyyyMMdd")).toLatin1();
                check(DBFWriteAttributeDirectly(dbf, record_, i, ymd.data()));
                break;
            }
            case ExportKind::Text: {
                // Cut to the field here: shapelib reports a cut value as a failed write.
                const QByteArray text = ToCp1251(v.toString()).left(c.dbfLength);
                check(DBFWriteStringAttribute(dbf, record_, i, text.constData()));
                break;
            }
        }
    }
    ++record_;
}

void DbfWriter::Finish()
{
    const DBFHandle dbf = static_cast<DBFHandle>(dbf_);
    dbf_ = nullptr;
    DBFClose(dbf);
    check(true);
}
