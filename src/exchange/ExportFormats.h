#pragma once

#include "exchange/ExportColumns.h"

#include <QLocale>
#include <QString>

// How exported values are written as text. The locale is the system's (its decimal and
// thousands separators and its short date); the caller reads it once on the GUI thread.

// The row hook of the workbook and DBF exports: the customer's price as a currency value
// (four decimals), then written with two decimals, a half away from zero.
double RowHookPrice(double price);
// The same value as the hook writes it: "0.00" with the system's decimal separator.
QString QExportBeforeExportRow(double price, const QLocale& locale);

// A value in a CSV file: integers "0", currency and other amounts "#,###,##0.00", dates in
// the short date format, text as it is; a missing value is empty.
QString CsvValueText(ExportKind kind, const QVariant& value, const QLocale& locale);
