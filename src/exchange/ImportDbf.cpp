/*
 * Reads the GOODSID and DRUGCOUNT fields of a DBF table into import rows. The header is first
 * checked with a plain read; then shapelib opens the table with hooks that gather its error
 * messages in a thread-local list. Those messages become the text of the ImportReadError, and any
 * message raised while a record is read stops the import. Deleted records and records with both
 * fields empty are skipped, and each row keeps its 1-based record number.
 */
#include "common/Cp1251.h"
#include "exchange/ImportReaders.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QtEndian>

#include <shapefil.h>

namespace {

// shapelib tells its errors only to a hook; the reading thread collects them here.
thread_local QStringList t_messages;

SAHooks collectingHooks()
{
    SAHooks hooks;
    SASetupDefaultHooks(&hooks);
    hooks.Error = [](const char* message) { t_messages.append(QString::fromLocal8Bit(message)); };
    return hooks;
}

// shapelib trusts the header's record count and sizes; a truncated or foreign file is refused
// here, before any record is read from where the file has no bytes.
void checkHeader(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw ImportReadError({file.errorString()});
    const QByteArray header = file.read(32);
    if (header.size() < 32) throw ImportReadError({QStringLiteral("Файл короче заголовка таблицы DBF")});
    const auto* bytes = reinterpret_cast<const uchar*>(header.constData());
    // The record count is at offset 4 and the header and record lengths at 8 and 10, all
    // little-endian; as qint64 their product cannot overflow. Example: 100 records of 50 bytes
    // behind a 97-byte header need a file of at least 5097 bytes.
    const qint64 records = qFromLittleEndian<quint32>(bytes + 4);
    const qint64 headerLength = qFromLittleEndian<quint16>(bytes + 8);
    const qint64 recordLength = qFromLittleEndian<quint16>(bytes + 10);
    if (headerLength < 33 || recordLength < 1)
        throw ImportReadError({QStringLiteral("Неверный заголовок таблицы DBF")});
    if (QFileInfo(path).size() < headerLength + records * recordLength)
        throw ImportReadError(
            {QStringLiteral("Таблица DBF обрезана: заголовок обещает %1 записей").arg(records)});
}

// Matches field names trimmed and without regard to case, taking the first match; a table without
// the field is refused with the field's name.
int fieldIndex(DBFHandle dbf, const char* wanted)
{
    const int count = DBFGetFieldCount(dbf);
    for (int i = 0; i < count; ++i) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        DBFGetFieldInfo(dbf, i, name, nullptr, nullptr);
        if (QString::fromLatin1(name).trimmed().compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0)
            return i;
    }
    throw ImportReadError({QStringLiteral("В таблице нет поля %1").arg(QLatin1String(wanted))});
}

// A null attribute or a value empty after trimming gives a null QVariant, so blank fields count as
// missing; a null pointer from shapelib raises with the 1-based record number.
QVariant cell(DBFHandle dbf, int record, int field)
{
    if (DBFIsAttributeNULL(dbf, record, field)) return {};
    const char* raw = DBFReadStringAttribute(dbf, record, field);  // a shared buffer: copied at once
    if (!raw) throw ImportReadError({QStringLiteral("Не удалось прочитать запись %1").arg(record + 1)});
    const QString text = FromCp1251(QByteArray(raw)).trimmed();
    return text.isEmpty() ? QVariant() : QVariant(text);
}

}  // namespace

ImportRows ReadImportDbf(const QString& path)
{
    checkHeader(path);
    // The list belongs to the thread and outlives each call, so messages from an earlier import on
    // this thread must not count against this one.
    t_messages.clear();
    SAHooks hooks = collectingHooks();
    DBFHandle dbf = DBFOpenLL(QFile::encodeName(path).constData(), "rb", &hooks);
    if (!dbf) {
        QStringList lines = t_messages;
        if (lines.isEmpty()) lines.append(QStringLiteral("Не удалось открыть таблицу DBF"));
        throw ImportReadError(lines);
    }
    // The guard closes the handle on every exit, including the throws of fieldIndex and of the
    // record loop.
    const auto closing = qScopeGuard([dbf] { DBFClose(dbf); });

    const int goodsField = fieldIndex(dbf, "GOODSID");
    const int countField = fieldIndex(dbf, "DRUGCOUNT");
    ImportRows rows;
    const int records = DBFGetRecordCount(dbf);
    for (int record = 0; record < records; ++record) {
        if (DBFIsRecordDeleted(dbf, record)) continue;
        ImportRow row{record + 1, cell(dbf, record, goodsField), cell(dbf, record, countField)};
        // Checked after both cells are read, so a message shapelib gives during either read ends
        // the import with its texts and the record number.
        if (!t_messages.isEmpty())
            throw ImportReadError(t_messages + QStringList{QStringLiteral("Запись %1").arg(record + 1)});
        // A record with both fields missing gives no row; one with only one field present is kept.
        if (row.goodsId.isNull() && row.drugCount.isNull()) continue;
        rows.append(row);
    }
    return rows;
}
