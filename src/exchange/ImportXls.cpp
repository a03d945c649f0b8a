#include "exchange/ImportReaders.h"

#include <QFile>
#include <QScopeGuard>

#include <freexl.h>

namespace {

// freexl gives codes only; these are its own descriptions of them.
QString freexlMessage(int code)
{
    switch (code) {
        case FREEXL_FILE_NOT_FOUND:
            return QStringLiteral("freexl: file does not exist or is not accessible (%1)").arg(code);
        case FREEXL_INSUFFICIENT_MEMORY:
            return QStringLiteral("freexl: insufficient memory (%1)").arg(code);
        case FREEXL_INVALID_CFBF_HEADER:
        case FREEXL_CFBF_INVALID_SIGNATURE:
        case FREEXL_CFBF_INVALID_SECTOR_SIZE:
            return QStringLiteral("freexl: not a compound document file (%1)").arg(code);
        case FREEXL_CFBF_READ_ERROR:
        case FREEXL_CFBF_SEEK_ERROR:
            return QStringLiteral("freexl: read error, the file is truncated or corrupted (%1)").arg(code);
        case FREEXL_CFBF_EMPTY_FAT_CHAIN:
        case FREEXL_CFBF_ILLEGAL_FAT_ENTRY:
        case FREEXL_INVALID_MINI_STREAM:
        case FREEXL_CFBF_ILLEGAL_MINI_FAT_ENTRY:
            return QStringLiteral("freexl: corrupted file allocation table (%1)").arg(code);
        case FREEXL_BIFF_INVALID_BOF:
            return QStringLiteral("freexl: invalid BIFF record (%1)").arg(code);
        case FREEXL_BIFF_INVALID_SST:
        case FREEXL_BIFF_ILLEGAL_SST_INDEX:
            return QStringLiteral("freexl: invalid shared string table (%1)").arg(code);
        case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
            return QStringLiteral("freexl: no workbook in the file (%1)").arg(code);
        case FREEXL_BIFF_ILLEGAL_SHEET_INDEX:
        case FREEXL_BIFF_UNSELECTED_SHEET:
            return QStringLiteral("freexl: no worksheet in the workbook (%1)").arg(code);
        case FREEXL_INVALID_CHARACTER:
        case FREEXL_UNSUPPORTED_CHARSET:
            return QStringLiteral("freexl: text in an unsupported character set (%1)").arg(code);
        case FREEXL_ILLEGAL_RK_VALUE:
            return QStringLiteral("freexl: invalid number value (%1)").arg(code);
        case FREEXL_CRAFTED_FILE:
            return QStringLiteral("freexl: severely corrupted file (%1)").arg(code);
    }
    return QStringLiteral("freexl: error %1").arg(code);
}

QVariant cellValue(const void* handle, unsigned row, unsigned short column)
{
    FreeXL_CellValue cell;
    const int rc = freexl_get_cell_value(handle, row, column, &cell);
    if (rc != FREEXL_OK) throw ImportReadError({freexlMessage(rc), QStringLiteral("Строка %1").arg(row + 1)});
    switch (cell.type) {
        case FREEXL_CELL_INT:
            return double(cell.value.int_value);
        case FREEXL_CELL_DOUBLE:
            return cell.value.double_value;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME: {
            const QString text = QString::fromUtf8(cell.value.text_value).trimmed();
            return text.isEmpty() ? QVariant() : QVariant(text);
        }
    }
    return {};
}

}  // namespace

constexpr unsigned kMaxSheetRows = 65536;

ImportRows ReadImportXls(const QString& path)
{
    // freexl reports a missing file and an unreadable one alike; say which it is.
    if (QFile file(path); !file.open(QIODevice::ReadOnly)) throw ImportReadError({file.errorString()});
    const void* handle = nullptr;
    const int rc = freexl_open(QFile::encodeName(path).constData(), &handle);
    const auto closing = qScopeGuard([&handle] {
        if (handle) freexl_close(handle);
    });
    if (rc != FREEXL_OK) throw ImportReadError({freexlMessage(rc)});
    unsigned int password = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK &&
        password == FREEXL_BIFF_OBFUSCATED)
        throw ImportReadError({QStringLiteral("Книга защищена паролем")});
    int sc = freexl_select_active_worksheet(handle, 0);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (sc == FREEXL_OK) sc = freexl_worksheet_dimensions(handle, &rows, &columns);
    if (sc != FREEXL_OK) throw ImportReadError({freexlMessage(sc)});
    // A BIFF sheet holds at most 65536 rows; a damaged file may state billions, and reading them
    // cell by cell would hold the program for hours.
    if (rows > kMaxSheetRows)
        throw ImportReadError({QStringLiteral("Книга повреждена: в листе указано %1 строк").arg(rows)});

    ImportRows result;
    for (unsigned row = 1; row < rows; ++row) {  // the first row holds the titles
        ImportRow r{int(row + 1), columns > 0 ? cellValue(handle, row, 0) : QVariant(),
                    columns > 1 ? cellValue(handle, row, 1) : QVariant()};
        if (r.goodsId.isNull() && r.drugCount.isNull()) continue;
        result.append(r);
    }
    return result;
}
