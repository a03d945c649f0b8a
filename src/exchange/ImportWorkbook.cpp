// XLSX and ODS workbooks through liborcus: the file is loaded into orcus' own document model
// and the first sheet's columns A and B are read from it.
#include "exchange/ImportReaders.h"

#include <QFile>
#include <QScopeGuard>

#include <zip.h>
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
// archive states: a damaged or hostile file could ask for gigabytes. A part above this, or parts
// above four times this together, make the file unreadable before orcus sees it.
constexpr zip_uint64_t kMaxPartSize = 128u * 1024u * 1024u;

void checkPartSizes(const QString& path)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive) return;  // not a zip archive: orcus gives its own message
    const auto closing = qScopeGuard([archive] { zip_discard(archive); });
    zip_uint64_t total = 0;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
            continue;
        total += std::min(stat.size, 4 * kMaxPartSize);
        if (stat.size > kMaxPartSize || total > 4 * kMaxPartSize)
            throw ImportReadError(
                {QStringLiteral("Книга повреждена или слишком велика: часть \"%1\" занимает %2 МБ")
                     .arg(QString::fromUtf8(stat.valid & ZIP_STAT_NAME ? stat.name : "?"))
                     .arg(stat.size / (1024 * 1024))});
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
