/*
 * Builds the main window's title from the price-list date, with dates and times written in the
 * process's default locale.
 */
#include "common/WindowCaption.h"

#include "common/DelphiDate.h"

#include <QLocale>

namespace {

const QString kTitle = QStringLiteral("Электронный заказ ООО \"ТАРВЕЛ компани\"");

}  // namespace

QString StartCaption(double priceListDate)
{
    // A stored date of 0 is taken as no price list.
    if (priceListDate == 0) return kTitle + QStringLiteral(" (прайс-лист отсутствует)");
    return kTitle + QStringLiteral(" [прайс-лист от %1]")
                        .arg(QLocale().toString(DelphiToDate(priceListDate), QLocale::ShortFormat));
}

QString PriceListCaption(const QDateTime& priceListDate)
{
    const QLocale locale;
    // The long time format without a time zone (the stored time is wall-clock time).
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // Removing every 't' drops the zone from the locale's pattern, and trimmed clears the space it
    // leaves.
    timeFormat.remove(QLatin1Char('t'));
    timeFormat = timeFormat.trimmed();
    return kTitle + QStringLiteral(" [прайс-лист от %1 %2]")
                        .arg(locale.toString(priceListDate.date(), QLocale::ShortFormat),
                             locale.toString(priceListDate.time(), timeFormat));
}
