#include "common/DelphiDate.h"

#include <cmath>

namespace {

const QDate kEpoch(1899, 12, 30);

// Time of day of the fraction in whole milliseconds. A fraction that rounds up to a whole
// day stays on its own day as its last millisecond, so the day is always the integer part.
int millisecondsOfFraction(double fraction)
{
    const double ms = std::round(std::fabs(fraction) * double(kMSecsPerDay));
    return ms >= double(kMSecsPerDay) ? kMSecsPerDay - 1 : int(ms);
}

// Day count plus the time of day; before the epoch the time is subtracted, which keeps the
// "integer part is the day, fraction is the time" reading of negative values.
double compose(qint64 days, int timeMs)
{
    const double time = double(timeMs) / double(kMSecsPerDay);
    return days < 0 ? double(days) - time : double(days) + time;
}

bool inRange(double value)
{
    // QDate covers far more, but keep the day count well inside int arithmetic.
    return std::isfinite(value) && std::fabs(value) < 1.0e9;
}

}  // namespace

double DateToDelphi(const QDate& date)
{
    return date.isValid() ? double(kEpoch.daysTo(date)) : 0.0;
}

double DateTimeToDelphi(const QDateTime& dateTime)
{
    if (!dateTime.isValid()) return 0.0;
    return compose(kEpoch.daysTo(dateTime.date()), dateTime.time().msecsSinceStartOfDay());
}

QDate DelphiToDate(double value)
{
    if (!inRange(value)) return {};
    return kEpoch.addDays(qint64(std::trunc(value)));
}

QDateTime DelphiToDateTime(double value)
{
    const QDate date = DelphiToDate(value);
    if (!date.isValid()) return {};
    const double fraction = value - std::trunc(value);
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(millisecondsOfFraction(fraction)));
}

TTimeStamp DateTimeToTimeStamp(double delphi)
{
    const double days = std::trunc(delphi);
    return {int(days) + kDelphiDateDelta, millisecondsOfFraction(delphi - days)};
}

double TimeStampToDateTime(int date, int timeMs)
{
    return compose(qint64(date) - kDelphiDateDelta, timeMs);
}
