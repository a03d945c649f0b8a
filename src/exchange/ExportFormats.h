#pragma once

#include "exchange/ExportColumns.h"

#include <QLocale>
#include <QString>

// How exported values are written as text. The files are for Russian programs: their formats
// are Russian whatever the machine's locale (common/ProgramLocale.h), and every price is rounded
// by the program's one money rule (common/Money.h) in every format.

// The row hook of the workbook and DBF exports: the customer's price as a currency value
// (four decimals), then written with two decimals, a half away from zero; `locale` gives the
// decimal separator, no thousands separator.
QString QExportBeforeExportRow(double price, const QLocale& locale);

// A value in a CSV file: integers "0", currency and other amounts "#,###,##0.00" (decimal comma,
// a no-break space between thousands), dates "dd.mm.yyyy", text as it is; a missing value is
// empty.
QString CsvValueText(ExportKind kind, const QVariant& value);
