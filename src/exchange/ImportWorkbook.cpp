// XLSX and ODS workbooks through liborcus: the file is loaded into orcus' own document model
// and the first sheet's columns A and B are read from it.
#include "exchange/ImportReaders.h"

#include <QFile>

#include <algorithm>

#include <ixion/cell_access.hpp>
#include <ixion/model_context.hpp>
#include <orcus/orcus_ods.hpp>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/document.hpp>
#include <orcus/spreadsheet/factory.hpp>

namespace {

QVariant cellValue(const ixion::model_context& model, int row, int column)
{
    const ixion::cell_access cell = model.get_cell_access(ixion::abs_address_t(0, row, column));
    switch (cell.get_value_type()) {
        case ixion::cell_value_t::numeric:
            return cell.get_numeric_value();
        case ixion::cell_value_t::string: {
            const std::string_view s = cell.get_string_value();
            const QString text = QString::fromUtf8(s.data(), qsizetype(s.size())).trimmed();
            return text.isEmpty() ? QVariant() : QVariant(text);
        }
        case ixion::cell_value_t::boolean:
            return cell.get_boolean_value() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        case ixion::cell_value_t::error:
            return QStringLiteral("#ERROR");
        default:
            break;
    }
    return {};
}

// Both formats are zip archives whose parts orcus unpacks whole into memory, taking the sizes the
// archive states (in its directory and again in each part's own header): a damaged or hostile
// file of a few kilobytes could make it ask for gigabytes. A part stated above this, or parts above
// four times this together, make the file unreadable before orcus sees it.
constexpr quint64 kMaxPartSize = 128u * 1024u * 1024u;

quint32 le32(const QByteArray& b, qint64 at)
{
    if (at < 0 || at + 4 > b.size()) return 0xFFFFFFFFu;
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint16 le16(const QByteArray& b, qint64 at)
{
    if (at < 0 || at + 2 > b.size()) return 0xFFFFu;
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return quint16(p[0] | p[1] << 8);
}

[[noreturn]] void tooLarge(const QString& part, quint64 size)
{
    throw ImportReadError({QStringLiteral("Книга повреждена или слишком велика: часть \"%1\" занимает %2 МБ")
                               .arg(part)
                               .arg(size / (1024 * 1024))});
}

void checkPartSizes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;  // orcus gives its own message
    const QByteArray bytes = file.readAll();
    // The end-of-directory record: within the last 64 KiB + 22 bytes.
    qint64 end = -1;
    for (qint64 at = bytes.size() - 22; at >= 0 && at >= bytes.size() - 65557; --at)
        if (le32(bytes, at) == 0x06054b50u) {
            end = at;
            break;
        }
    if (end < 0) return;  // not a zip archive: orcus gives its own message
    const quint16 entries = le16(bytes, end + 10);
    qint64 at = le32(bytes, end + 16);
    quint64 total = 0;
    for (int i = 0; i < entries; ++i) {
        if (le32(bytes, at) != 0x02014b50u) return;  // a broken directory: orcus refuses it
        const quint16 nameLength = le16(bytes, at + 28);
        const QString name = QString::fromUtf8(bytes.mid(at + 46, nameLength));
        const quint64 stated = le32(bytes, at + 24);
        const qint64 local = le32(bytes, at + 42);
        // The part's own header states its size again (0 when a descriptor follows the data).
        const quint64 own = le32(bytes, local) == 0x04034b50u ? le32(bytes, local + 22) : 0;
        // orcus also reserves the packed size: it cannot run past the end of the file.
        const quint64 packed = std::max<quint64>(le32(bytes, at + 20), own ? le32(bytes, local + 18) : 0);
        if (quint64(local) + 30 + packed > quint64(bytes.size()))
            throw ImportReadError(
                {QStringLiteral("Книга повреждена: часть \"%1\" выходит за конец файла").arg(name)});
        const quint64 size = std::max(stated, own);
        total += size;
        if (size > kMaxPartSize || total > 4 * kMaxPartSize) tooLarge(name, size);
        at += 46 + nameLength + le16(bytes, at + 30) + le16(bytes, at + 32);
    }
}

template <class Filter>
ImportRows readWorkbook(const QString& path)
{
    // orcus says no more than "failed to open" for a file it may not read.
    if (QFile file(path); !file.open(QIODevice::ReadOnly)) throw ImportReadError({file.errorString()});
    checkPartSizes(path);
    orcus::spreadsheet::document document(orcus::spreadsheet::range_size_t{1048576, 16384});
    orcus::spreadsheet::import_factory factory(document);
    Filter filter(&factory);
    try {
        filter.read_file(QFile::encodeName(path).toStdString());
    } catch (const std::exception& e) {
        throw ImportReadError({QStringLiteral("orcus: ") + QString::fromLocal8Bit(e.what())});
    }
    if (document.get_sheet_count() == 0) throw ImportReadError({QStringLiteral("В книге нет листов")});

    const ixion::model_context& model = document.get_model_context();
    const ixion::abs_range_t range = model.get_data_range(0);
    ImportRows rows;
    if (!range.valid()) return rows;
    for (int row = std::max(1, int(range.first.row)); row <= range.last.row; ++row) {  // row 1: titles
        ImportRow r{row + 1, cellValue(model, row, 0), cellValue(model, row, 1)};
        if (r.goodsId.isNull() && r.drugCount.isNull()) continue;
        rows.append(r);
    }
    return rows;
}

}  // namespace

ImportRows ReadImportXlsx(const QString& path)
{
    return readWorkbook<orcus::orcus_xlsx>(path);
}

ImportRows ReadImportOds(const QString& path)
{
    return readWorkbook<orcus::orcus_ods>(path);
}
