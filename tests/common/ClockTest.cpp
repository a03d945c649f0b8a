/*
 * Checks that testsupport::ClockOverride makes Clock::now and Clock::today return a fixed moment,
 * can move that moment with set(), and restores the real clock when it goes out of scope.
 */
#include "TestSupport.h"
#include "common/Clock.h"

#include <gtest/gtest.h>

TEST(Clock, OverrideSetsTodayAndNowAndIsUndone)
{
    const QDateTime fixed(QDate(2004, 3, 1), QTime(18, 0));
    {
        testsupport::ClockOverride clock(fixed);
        EXPECT_EQ(Clock::now(), fixed);
        EXPECT_EQ(Clock::today(), QDate(2004, 3, 1));
        clock.set(fixed.addDays(1));
        EXPECT_EQ(Clock::today(), QDate(2004, 3, 2));
    }
    // Outside the override's scope the real date is back, which is some year after 2020 rather
    // than the fixed 2004.
    EXPECT_GT(Clock::today().year(), 2020);
}
