#include "common/Money.h"

#include <cmath>

namespace {

// The largest currency value: a 64-bit count of ten-thousandths.
constexpr long double kCurrencyLimit = 922337203685477.0L;

}  // namespace

// The figures are computed in 80-bit extended precision, the precision in which the stored
// amounts were always rounded.

double RoundCurrency4(double value)
{
    // A currency value is the amount times 10000 in a 64-bit integer; the conversion rounds
    // to nearest with ties to even (the default rounding mode).
    const long double scaled = std::nearbyint(static_cast<long double>(value) * 10000.0L);
    return static_cast<double>(scaled / 10000.0L);
}

qint64 MoneyKopecks(double value)
{
    const long double amount = static_cast<long double>(value);
    if (!std::isfinite(amount) || std::fabs(amount) >= kCurrencyLimit) return 0;
    const qint64 units = static_cast<qint64>(std::nearbyint(amount * 10000.0L));
    const qint64 magnitude = units < 0 ? -units : units;
    const qint64 kopecks = (magnitude + 50) / 100;
    return units < 0 ? -kopecks : kopecks;
}

double RoundMoney(double value)
{
    return static_cast<double>(MoneyKopecks(value)) / 100.0;
}

QString MoneyText(double value, const QString& decimalPoint, const QString& groupSeparator)
{
    const qint64 kopecks = MoneyKopecks(value);
    const qint64 magnitude = kopecks < 0 ? -kopecks : kopecks;
    const QString roubles = QString::number(magnitude / 100);
    QString text;
    text.reserve(roubles.size() + roubles.size() / 3 + 4);
    if (kopecks < 0) text += QLatin1Char('-');
    for (qsizetype i = 0, n = roubles.size(); i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) text += groupSeparator;
        text += roubles.at(i);
    }
    text += decimalPoint;
    text += QString::number(magnitude % 100).rightJustified(2, QLatin1Char('0'));
    return text;
}

QString MoneyText(double value, const QLocale& locale, bool grouped)
{
    return MoneyText(value, locale.decimalPoint(), grouped ? locale.groupSeparator() : QString());
}

double RoundMarginPercent(double value)
{
    const long double magnitude = std::trunc(std::fabs(static_cast<long double>(value)) * 100.0L + 0.5L);
    const long double rounded = magnitude / 100.0L;
    return static_cast<double>(value < 0 ? -rounded : rounded);
}
