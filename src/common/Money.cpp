#include "common/Money.h"

#include <cmath>

// The figures are computed in 80-bit extended precision, the precision in which the stored
// amounts were always rounded; a value that is a half only in its decimal writing may
// therefore go either way, exactly as before.

double RoundCurrency4(double value)
{
    // A currency value is the amount times 10000 in a 64-bit integer; the conversion rounds
    // to nearest with ties to even (the default rounding mode).
    const long double scaled = std::nearbyint(static_cast<long double>(value) * 10000.0L);
    return static_cast<double>(scaled / 10000.0L);
}

double RoundCents(double value)
{
    const long double cents = std::floor(static_cast<long double>(value) / 0.01L + 0.5L);
    return static_cast<double>(cents * 0.01L);
}

double RoundHalfAwayFromZero2(double value)
{
    const long double magnitude = std::floor(std::fabs(static_cast<long double>(value)) * 100.0L + 0.5L);
    const long double rounded = magnitude / 100.0L;
    return static_cast<double>(value < 0 ? -rounded : rounded);
}

double RoundMarginPercent(double value)
{
    const long double magnitude = std::trunc(std::fabs(static_cast<long double>(value)) * 100.0L + 0.5L);
    const long double rounded = magnitude / 100.0L;
    return static_cast<double>(value < 0 ? -rounded : rounded);
}
