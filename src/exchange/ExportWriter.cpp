/*
 * Chooses the writer for an export type, and turns failed writes into the errors the user sees.
 */
#include "exchange/ExportWriter.h"

#include "common/OrvikError.h"
#include "common/uUtils.h"
#include "exchange/CsvWriter.h"
#include "exchange/DbfWriter.h"
#include "exchange/XlsWriter.h"
#include "exchange/XlsxWriter.h"

#include <QFileInfo>

std::unique_ptr<ExportWriter> MakeExportWriter(int exportType, const QString& path)
{
    // A number outside 0 to 3 falls through to the error below, which shows that number in its
    // text.
    switch (exportType) {
        case ExportXls:
            return std::make_unique<XlsWriter>(path);
        case ExportDbf:
            return std::make_unique<DbfWriter>(path);
        case ExportCsv:
            return std::make_unique<CsvWriter>(path);
        case ExportXlsx:
            return std::make_unique<XlsxWriter>(path);
    }
    throw OrvikError(QStringLiteral("Неверно передан параметр ExportType (%1)").arg(exportType));
}

void RaiseWriteError(const QString& path)
{
    // Asked while the partial file still holds what was written of it.
    if (DiskFullAt(path))
        throw DiskFullError(
            DiskFullText(QStringLiteral("Экспорт прайс-листа"), QFileInfo(path).absolutePath()));
    // Any other failure gets the general message, which names the path as it was given.
    throw OrvikError(QStringLiteral("Невозможно записать файл:\r\n%1").arg(path));
}
