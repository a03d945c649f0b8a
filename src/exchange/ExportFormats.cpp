/*
 * Turns exported values into text: the price hook hands the price to MoneyText, and CsvValueText
 * picks its rule by the column's kind.
 */
#include "exchange/ExportFormats.h"

#include "common/Money.h"
#include "common/ProgramLocale.h"

#include <QDate>

QString QExportBeforeExportRow(double price, const QLocale& locale)
{
    return MoneyText(price, locale, false);
}

QString CsvValueText(ExportKind kind, const QVariant& value)
{
    // A null value is empty for every kind, before the kind is looked at.
    if (value.isNull()) return {};
    switch (kind) {
        case ExportKind::Integer:
            return QString::number(value.toLongLong());
        case ExportKind::Currency:
        case ExportKind::Float:
            // The margin and the reference prices are four-decimal values too.
            return RussianMoneyText(value.toDouble(), true);
        case ExportKind::Date:
            return DateText(value.toDate());
        case ExportKind::Text:
            return value.toString();
    }
    return {};
}
