/*
 * Reads an exported workbook or DBF back into a Table of strings, one string list per row, using
 * either a library in this process (freexl, shapelib) or a Python script run through runPython
 * that prints the rows as JSON. Every reader sends each cell through Canonical, so tables from
 * different readers of the same file can be compared with plain equality. The script readers share
 * tableFromJson, which turns the printed "rows" array into the same canonical form.
 */
#include "Readers.h"

#include "ExportFixture.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringDecoder>

#include <freexl.h>
#include <shapefil.h>

namespace exporttest {

QString Canonical(const QVariant& value)
{
    if (value.isNull()) return QStringLiteral("<null>");
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Double:
            // Integers are widened to double, so 1001 from one reader and 1001.0 from another both
            // give "1001.0000"; 12.3456 gives "12.3456".
            return QString::number(value.toDouble(), 'f', 4);
        case QMetaType::QDate:
            return value.toDate().toString(Qt::ISODate);
        default:
            return value.toString();
    }
}

Table ReadXlsWithFreexl(const QString& path, QString* sheetName)
{
    Table table;
    const void* handle = nullptr;
    // If the open fails, the handle is closed and an empty table is returned, so the caller's
    // row-count check fails instead of reading from a bad handle.
    const int rc = freexl_open(QFile::encodeName(path).constData(), &handle);
    EXPECT_EQ(rc, FREEXL_OK);
    if (rc != FREEXL_OK) {
        freexl_close(handle);
        return table;
    }
    unsigned int biff = 0;
    freexl_get_info(handle, FREEXL_BIFF_VERSION, &biff);
    // Only BIFF8 workbooks are accepted.
    EXPECT_EQ(biff, unsigned(FREEXL_BIFF_VER_8));
    const char* name = nullptr;
    // Only the first worksheet is read; its name is reported only when sheetName is given.
    freexl_get_worksheet_name(handle, 0, &name);
    if (sheetName) *sheetName = QString::fromUtf8(name);
    freexl_select_active_worksheet(handle, 0);
    unsigned int rows = 0;
    unsigned short columns = 0;
    freexl_worksheet_dimensions(handle, &rows, &columns);
    for (unsigned int r = 0; r < rows; ++r) {
        QStringList line;
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue cell;
            EXPECT_EQ(freexl_get_cell_value(handle, r, c, &cell), FREEXL_OK);
            QVariant v;
            // Cell types with no case here, such as empty cells, leave v null, which Canonical
            // turns into "<null>".
            switch (cell.type) {
                case FREEXL_CELL_INT:
                    v = cell.value.int_value;
                    break;
                case FREEXL_CELL_DOUBLE:
                    v = cell.value.double_value;
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                    v = QString::fromUtf8(cell.value.text_value);
                    break;
                case FREEXL_CELL_DATE:
                    // A date cell arrives as ISO text; it is parsed into a QDate here and
                    // Canonical writes it back as yyyy-MM-dd.
                    v = QDate::fromString(QString::fromLatin1(cell.value.text_value), Qt::ISODate);
                    break;
                default:
                    break;
            }
            line << Canonical(v);
        }
        table << line;
    }
    freexl_close(handle);
    return table;
}

namespace {

// JSON numbers go through Canonical so they match the freexl output, and null becomes "<null>".
// Strings are kept as they are, because the scripts already print dates as yyyy-mm-dd.
Table tableFromJson(const QJsonArray& rows)
{
    Table table;
    for (const QJsonValue& row : rows) {
        QStringList line;
        for (const QJsonValue& cell : row.toArray()) {
            if (cell.isDouble())
                line << Canonical(cell.toDouble());
            else if (cell.isNull())
                line << Canonical(QVariant());
            else
                line << cell.toString();
        }
        table << line;
    }
    return table;
}

}  // namespace

Table ReadXlsWithXlrd(const QString& path)
{
    // Dates come back as yyyy-mm-dd; empty cells as null.
    static const char* script = R"(
import sys, json, xlrd, datetime
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sh = book.sheet_by_index(0)
def cell(c):
    if c.ctype == xlrd.XL_CELL_EMPTY: return None
    if c.ctype == xlrd.XL_CELL_DATE:
        return datetime.datetime(*xlrd.xldate_as_tuple(c.value, book.datemode)).strftime('%Y-%m-%d')
    return c.value
print(json.dumps({'rows': [[cell(sh.cell(r, c)) for c in range(sh.ncols)] for r in range(sh.nrows)]}))
)";
    // Reads the "rows" array from the JSON object that the script prints.
    return tableFromJson(
        runPython(QString::fromUtf8(script), path).object().value(QStringLiteral("rows")).toArray());
}

Table ReadXlsxWithOpenpyxl(const QString& path)
{
    static const char* script = R"(
import sys, json, datetime, openpyxl
ws = openpyxl.load_workbook(sys.argv[1], read_only=True).worksheets[0]
def cell(v):
    if isinstance(v, datetime.datetime): return v.strftime('%Y-%m-%d')
    return v
print(json.dumps({'rows': [[cell(v) for v in row] for row in ws.iter_rows(values_only=True)]}))
)";
    // Empty cells come back as None, which becomes JSON null and then "<null>", matching the other
    // readers.
    return tableFromJson(
        runPython(QString::fromUtf8(script), path).object().value(QStringLiteral("rows")).toArray());
}

Table ReadDbfWithShapelib(const QString& path)
{
    Table table;
    // A file that cannot be opened gives an empty table after the failed expectation.
    DBFHandle dbf = DBFOpen(QFile::encodeName(path).constData(), "rb");
    EXPECT_NE(dbf, nullptr);
    if (!dbf) return table;
    const int fields = DBFGetFieldCount(dbf);
    for (int r = 0; r < DBFGetRecordCount(dbf); ++r) {
        QStringList line;
        for (int f = 0; f < fields; ++f) {
            char name[XBASE_FLDNAME_LEN_READ + 1];
            int width = 0, decimals = 0;
            // The field type is read for each cell to decide how the cell is converted.
            const DBFFieldType type = DBFGetFieldInfo(dbf, f, name, &width, &decimals);
            QVariant v;
            // A NULL attribute leaves v null and gives "<null>".
            if (!DBFIsAttributeNULL(dbf, r, f)) {
                // The reader's buffer is shared: copy at once.
                const QByteArray raw(DBFReadStringAttribute(dbf, r, f));
                // Integer and double fields are both read as doubles, so both print with four
                // decimals.
                if (type == FTInteger || type == FTDouble)
                    v = DBFReadDoubleAttribute(dbf, r, f);
                else if (type == FTDate)
                    v = QDate::fromString(QString::fromLatin1(raw), QStringLiteral("yyyyMMdd"));
                else
                    v = QString(QStringDecoder("windows-1251").decode(raw.trimmed()));
            }
            line << Canonical(v);
        }
        table << line;
    }
    DBFClose(dbf);
    return table;
}

Table ReadDbfWithDbfread(const QString& path)
{
    // Fields are decoded as cp1251 to match the shapelib reader, and r.values() keeps the fields
    // in file order.
    static const char* script = R"(
import sys, json, datetime, dbfread
t = dbfread.DBF(sys.argv[1], encoding='cp1251')
def cell(v):
    if isinstance(v, datetime.date): return v.strftime('%Y-%m-%d')
    return v
print(json.dumps({'rows': [[cell(v) for v in r.values()] for r in t]}))
)";
    return tableFromJson(
        runPython(QString::fromUtf8(script), path).object().value(QStringLiteral("rows")).toArray());
}

}  // namespace exporttest
