#pragma once

#include <QLocale>
#include <QString>
#include <QtGlobal>

// The program's rounding rules for money and percentages.
//
// Money is decided in decimal, never on the binary fraction of a double: a price is first taken
// to the currency's own four decimals (the value it stands for: 14.725 is held as 14.72499…),
// and that exact count of ten-thousandths is then rounded to kopecks with a half going away from
// zero. Every order line, every exported file, every printed or shown sum uses this one rule and
// MoneyText below, so that the same price never reads one kopeck apart in two places.

// Four decimals, a half goes to the even neighbour (a currency value). Works in extended precision
// on the binary value it is given, as the stored figures were computed.
double RoundCurrency4(double value);

// The value in whole kopecks: four decimals first, then two with a half away from zero.
// Beyond the currency's range (or not a number) the result is 0.
qint64 MoneyKopecks(double value);
// The same as a number of roubles: the price of an order line, a price written into a file.
double RoundMoney(double value);

// The value rounded as MoneyKopecks, written with two decimals: `decimalPoint` before the
// kopecks, `groupSeparator` (empty: none) between groups of three digits ("1 083,82").
QString MoneyText(double value, const QString& decimalPoint, const QString& groupSeparator = QString());
// The same with the separators of `locale` (the window's: QLocale()); `grouped` puts its
// thousands separator between the groups.
QString MoneyText(double value, const QLocale& locale, bool grouped);

// Margin percentage to two decimals: trunc(value * 100 + 0.5) / 100 for values of 0 and
// above; a negative value is rounded as its mirror image (halves away from zero).
double RoundMarginPercent(double value);
