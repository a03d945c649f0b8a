/*
 * Writes a list of price changes as a CSV file or an XLSX workbook with nine fixed columns.
 * ExportPriceChanges picks the writer by export type, and writeAll feeds it one value row per
 * change between Begin and Finish. valuesOf maps each change onto the columns in the order
 * kChangeColumns declares them.
 */
#include "exchange/PriceChangesExport.h"

#include "common/OrvikError.h"
#include "exchange/CsvWriter.h"
#include "exchange/ExportWriter.h"
#include "exchange/XlsxWriter.h"

#include <QFileInfo>
#include <array>
#include <memory>

namespace {

// Each column's position here is the index valuesOf fills, so adding or moving a column means
// changing both together.
const std::array<ExportColumn, 9> kChangeColumns{{
    {"KIND", "изменение", "изменение", 16, ExportKind::Text, 20, 0},
    {"DRUGNAME", "наименование", "наименование", 45, ExportKind::Text, 105, 0},
    {"MAKERTITLE", "производитель", "производитель", 25, ExportKind::Text, 50, 0},
    {"OUTDATEMIN", "срок годности", "срок годности", 14, ExportKind::Date, 8, 0},
    {"OLDPRICE", "старая цена", "старая цена", 12, ExportKind::Currency, 15, 2},
    {"NEWPRICE", "новая цена", "новая цена", 12, ExportKind::Currency, 15, 2},
    {"PERCENT", "изменение, %", "изменение, %", 12, ExportKind::Float, 10, 2},
    {"OLDSTOCK", "был остаток", "был остаток", 12, ExportKind::Integer, 11, 0},
    {"NEWSTOCK", "остаток", "остаток", 10, ExportKind::Integer, 11, 0},
}};

std::array<QVariant, 9> valuesOf(const PriceChange& c)
{
    // A null value stays null, so the cell is left empty; any other value is converted, so a
    // stored text price "12.50" is written as the number 12.5.
    const auto integer = [](const QVariant& v) { return v.isNull() ? QVariant() : QVariant(v.toLongLong()); };
    const auto number = [](const QVariant& v) { return v.isNull() ? QVariant() : QVariant(v.toDouble()); };
    // The expiry date is given only for goods with a limited life and a valid date; otherwise the
    // cell stays empty.
    return {PriceChangeKindCaption(c.kind),
            c.title,
            c.maker,
            c.limitLife && c.outDateMin.isValid() ? QVariant(c.outDateMin) : QVariant(),
            number(c.oldPrice),
            number(c.newPrice),
            number(c.percent),
            integer(c.oldStock),
            integer(c.newStock)};
}

template <class Writer>
void writeAll(Writer& writer, const QList<PriceChange>& changes)
{
    writer.Begin(changes.size());
    for (const PriceChange& c : changes) writer.WriteValues(valuesOf(c));
    writer.Finish();
}

}  // namespace

void ExportPriceChanges(int exportType, const QString& path, const QList<PriceChange>& changes)
{
    if (exportType == ExportCsv) {
        CsvWriter writer(path, kChangeColumns);
        writeAll(writer, changes);
    } else if (exportType == ExportXlsx) {
        XlsxWriter writer(path, kChangeColumns);
        writeAll(writer, changes);
    } else {
        throw OrvikError(QStringLiteral("Неверно передан параметр ExportType (%1)").arg(exportType));
    }
}

int PriceChangesExportTypeOf(const QString& path)
{
    // The suffix is the part after the last dot, compared without case: "Changes.CSV" gives
    // ExportCsv, "a.tar.xlsx" gives ExportXlsx, and a name without a dot gives -1.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("csv")) return ExportCsv;
    if (suffix == QLatin1String("xlsx")) return ExportXlsx;
    return -1;
}
