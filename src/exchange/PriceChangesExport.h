#pragma once

#include "reception/PriceChanges.h"

#include <QList>
#include <QString>

// The changes of a receive as a file for other programs, through the price export's writers:
// CSV (ExportCsv) or an Excel 2007+ workbook (ExportXlsx), one row per change in the order given,
// a caption row first. Another type raises "Неверно передан параметр ExportType (%d)"; a file
// that cannot be written raises as the price export does.
void ExportPriceChanges(int exportType, const QString& path, const QList<PriceChange>& changes);

// The export type of a file name's suffix (".csv", ".xlsx"), -1 for any other.
int PriceChangesExportTypeOf(const QString& path);
