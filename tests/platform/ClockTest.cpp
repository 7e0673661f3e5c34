#include "platform/Clock.h"

#include "ManualClock.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace {

// The precise wall clock: glibc's time() reads a coarse clock that can still show the previous
// second for a few milliseconds after the precise one has moved on.
std::time_t PreciseSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

} // namespace

TEST(Clock, SystemClockReadsLocalWallClockTime) {
    const std::time_t before = PreciseSeconds();
    const Platform::TLocalDateTime now = Platform::LocalNow();
    const std::time_t after = PreciseSeconds();
    struct tm local {};
    local.tm_year = now.Year - 1900;
    local.tm_mon = now.Month - 1;
    local.tm_mday = now.Day;
    local.tm_hour = now.Hour;
    local.tm_min = now.Minute;
    local.tm_sec = now.Second;
    local.tm_isdst = -1;
    ::tzset();
    const std::time_t reading = std::mktime(&local);
    // The reading lies between the two instants, read back through the local time zone.
    EXPECT_GE(reading, before);
    EXPECT_LE(reading, after);
    EXPECT_GE(now.Millisecond, 0);
    EXPECT_LT(now.Millisecond, 1000);
}

TEST(Clock, AnInstalledClockReplacesTheSystemClockForItsScope) {
    {
        TManualClock clock({2014, 6, 14, 9, 5, 30, 250});
        const Platform::TLocalDateTime now = Platform::LocalNow();
        EXPECT_EQ(now.Year, 2014);
        EXPECT_EQ(now.Millisecond, 250);
        EXPECT_EQ(clock.Readings, 1);
    }
    EXPECT_GT(Platform::LocalNow().Year, 2014);
}
