#pragma once

#include <QDateTime>
#include <QString>

// The main window's caption: the program's title and the date of the price list it works with,
// in the formats of the current locale.

// At start, from the stored date (a day count from 1899-12-30, 0 when there is none):
// "Электронный заказ ООО "ТАРВЕЛ компани" [прайс-лист от <short date>]", or the title with
// " (прайс-лист отсутствует)".
QString StartCaption(double priceListDate);

// After a price list was loaded:
// "Электронный заказ ООО "ТАРВЕЛ компани" [прайс-лист от <short date> <long time>]".
QString PriceListCaption(const QDateTime& priceListDate);
