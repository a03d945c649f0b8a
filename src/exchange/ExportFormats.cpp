#include "exchange/ExportFormats.h"

#include "common/Money.h"

#include <QDate>
#include <cmath>

double RowHookPrice(double price)
{
    // The currency value is an exact count of ten-thousandths; the two-decimal writing rounds
    // that count, not the binary fraction (12.345 is 12.35, although the double is below it).
    const qint64 units = qint64(std::llround(RoundCurrency4(price) * 10000.0));
    const qint64 magnitude = (units < 0 ? -units : units);
    const qint64 cents = (magnitude + 50) / 100;
    return double(units < 0 ? -cents : cents) / 100.0;
}

QString QExportBeforeExportRow(double price, const QLocale& locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return plain.toString(RowHookPrice(price), 'f', 2);
}

QString CsvValueText(ExportKind kind, const QVariant& value, const QLocale& locale)
{
    if (value.isNull()) return {};
    switch (kind) {
        case ExportKind::Integer:
            return QString::number(value.toLongLong());
        case ExportKind::Currency:
        case ExportKind::Float: {
            QLocale grouped = locale;
            grouped.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
            return grouped.toString(value.toDouble(), 'f', 2);
        }
        case ExportKind::Date:
            return locale.toString(value.toDate(), QLocale::ShortFormat);
        case ExportKind::Text:
            return value.toString();
    }
    return {};
}
