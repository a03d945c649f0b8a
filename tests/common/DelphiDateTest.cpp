/*
 * Tests conversion between QDateTime or QDate and the Delphi date format: a double counting days
 * from 1899-12-30, with the time of day as the fraction. The tests cover rounding to milliseconds,
 * handling of values that cannot be used, and the settings time stamp. That stamp is a day number
 * where day 1 is 0001-01-01, paired with milliseconds since midnight, and it converts to and from
 * the same double.
 */
#include "common/DelphiDate.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

QDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s, ms));
}

}  // namespace

// Negative values keep the fraction as the time of day rather than counting back from midnight.
// −1.25 is day −1 (1899-12-29) at 0.25 × 24 h = 06:00, and −2.75 is 1899-12-28 at 18:00.
TEST(DelphiDate, DayCountFrom30December1899WithTimeAsFraction)
{
    struct Case {
        const char* name;
        double value;
        QDateTime dateTime;
    };
    const Case cases[] = {
        {"zero is the epoch", 0.0, at(1899, 12, 30)},
        {"day 1", 1.0, at(1899, 12, 31)},
        {"day 2 is 1900-01-01", 2.0, at(1900, 1, 1)},
        {"2000-01-01", 36526.0, at(2000, 1, 1)},
        {"noon", 36526.5, at(2000, 1, 1, 12)},
        {"18:00", 40617.75, at(2011, 3, 15, 18)},
        {"last date a price row may carry is before 65537", 65537.0, at(2079, 6, 6)},
        {"before the epoch the fraction is still the time", -1.25, at(1899, 12, 29, 6)},
        {"two days before, 18:00", -2.75, at(1899, 12, 28, 18)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DelphiToDateTime(c.value), c.dateTime);
        EXPECT_EQ(DelphiToDate(c.value), c.dateTime.date());
        EXPECT_DOUBLE_EQ(DateTimeToDelphi(c.dateTime), c.value);
        // DateToDelphi gives the whole day with no fraction, so it equals the value truncated
        // toward zero, for example −1 for −1.25.
        EXPECT_EQ(DateToDelphi(c.dateTime.date()), std::trunc(c.value));
    }
}

TEST(DelphiDate, TimeIsRoundedToMillisecondsAndNeverSpillsIntoTheNextDay)
{
    // 13:14:15 plus 0.123 s expressed as a fraction of 86400 s; the conversion must recover the
    // 123 ms exactly.
    const double hms = (13 * 3600 + 14 * 60 + 15) / 86400.0 + 0.123 / 86400.0;
    EXPECT_EQ(DelphiToDateTime(40517 + hms), at(2010, 12, 5, 13, 14, 15, 123));
    // This fraction rounds to 86 400 000 ms, one full day. The result is held at 23:59:59.999 of
    // the same date instead of moving to the next day.
    EXPECT_EQ(DelphiToDateTime(40517.9999999999), at(2010, 12, 5, 23, 59, 59, 999));
    EXPECT_EQ(DelphiToDate(40517.9999999999), QDate(2010, 12, 5));
    // The day part of −0.5 is 0 and the fraction 0.5 is noon, so this is noon on the epoch day.
    EXPECT_EQ(DelphiToDateTime(-0.5), at(1899, 12, 30, 12));  // -0.5 and 0.5 name the same moment
}

TEST(DelphiDate, UnusableValuesGiveInvalidResultsAndInvalidInputGivesZero)
{
    // NaN, both infinities and 1e300, which is far past any representable date, must each give
    // invalid results.
    for (double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity(), 1e300}) {
        EXPECT_FALSE(DelphiToDateTime(v).isValid()) << v;
        EXPECT_FALSE(DelphiToDate(v).isValid()) << v;
    }
    // Invalid input converts to 0.0, the same value as the epoch itself.
    EXPECT_EQ(DateTimeToDelphi(QDateTime()), 0.0);
    EXPECT_EQ(DateToDelphi(QDate()), 0.0);
}

// Date 693594 is the epoch, so 730120 − 693594 = 36526 is 2000-01-01. 43 200 000 ms is half a day,
// which gives 36526.5.
TEST(DelphiDate, SettingsTimeStampUsesDayOneAsFirstOfJanuaryOfYearOne)
{
    struct Case {
        const char* name;
        int date;
        int time;
        double value;
    };
    const Case cases[] = {
        {"693594 is the epoch", 693594, 0, 0.0},
        {"2000-01-01 noon", 730120, 43200000, 36526.5},
        {"2011-03-15 18:00", 734211, 64800000, 40617.75},
        {"day before the epoch", 693593, 21600000, -1.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(TimeStampToDateTime(c.date, c.time), c.value);
        const TTimeStamp ts = DateTimeToTimeStamp(c.value);
        EXPECT_EQ(ts.Date, c.date);
        EXPECT_EQ(ts.Time, c.time);
    }
    // Day 1 with time 0 must come back as 0001-01-01.
    EXPECT_EQ(DelphiToDate(TimeStampToDateTime(1, 0)), QDate(1, 1, 1));
    // 45 296 789 ms = 12 h (43 200 000) + 34 min (2 040 000) + 56 789 ms, so 12:34:56.789.
    EXPECT_EQ(DelphiToDateTime(TimeStampToDateTime(734211, 45296789)), at(2011, 3, 15, 12, 34, 56, 789));
}

TEST(DelphiDate, TimeStampSurvivesTheRoundTripToTheMillisecond)
{
    // The times include the first millisecond, the last one (86 399 999) and a non-round value.
    // Together with dates on both sides of 2000, they check that passing through the double loses
    // no millisecond.
    for (int date : {693594, 730120, 734211, 767000})
        for (int time : {0, 1, 999, 43200000, 45296789, 86399999}) {
            const TTimeStamp ts = DateTimeToTimeStamp(TimeStampToDateTime(date, time));
            EXPECT_EQ(ts.Date, date) << date << " " << time;
            EXPECT_EQ(ts.Time, time) << date << " " << time;
        }
}
