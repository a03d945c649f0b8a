#include "exchange/ExportColumns.h"

namespace {

// DBF: numbers as N with the listed lengths; the reference prices and the margin keep the four
// decimals they are stored with. CURTITLE is four wide so that a missing currency can read "null".
const std::array<ExportColumn, kExportColumnCount> kColumns{{
    {"GOODSID", "код", "код", 7, ExportKind::Integer, 11, 0},
    {"DRUGNAME", "наименование", "наименование", 45, ExportKind::Text, 105, 0},
    {"MAKERTITLE", "производитель", "производитель", 25, ExportKind::Text, 50, 0},
    {"DRUGOCOSTR", "цена с ндс", "цена с ндс", 10, ExportKind::Currency, 15, 2},
    {"MARGINPERCENT", "% нац", "нац", 7, ExportKind::Float, 10, 4},
    {"NDS", "ндс", "ндс", 7, ExportKind::Integer, 11, 0},
    {"REMAINDER", "остаток на складе", "остаток на складе", 10, ExportKind::Integer, 11, 0},
    {"PACK", "упаковка", "упаковка", 10, ExportKind::Text, 10, 0},
    {"OUTDATEMIN", "срок годности", "срок годности", 14, ExportKind::Date, 8, 0},
    {"MAKERCOST", "цена произв.", nullptr, 0, ExportKind::Float, 15, 4},
    {"RCOSTC", "цена реестра", nullptr, 0, ExportKind::Float, 15, 4},
    {"CURTITLE", "валюта", nullptr, 0, ExportKind::Text, 4, 0},
    {"RCOSTR", "реестр руб", nullptr, 0, ExportKind::Float, 15, 4},
}};

}  // namespace

const std::array<ExportColumn, kExportColumnCount>& ExportColumns()
{
    return kColumns;
}

QString CsvCaption(const ExportColumn& column)
{
    return QString::fromUtf8(column.csvCaption ? column.csvCaption : column.name);
}
