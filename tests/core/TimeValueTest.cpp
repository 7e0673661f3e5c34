/*
 * Checks how TTimeValue builds microsecond counts from dates, day counts and clock parts, with day
 * 0 on 30 December 1899, how it splits them into units and days, and how its arithmetic and
 * comparisons behave at the limits of int64. Tables run in loops under SCOPED_TRACE. Now is
 * checked against a TManualClock whose Time the test sets and whose Readings it counts, and
 * against the system clock.
 */
#include "core/TimeValue.h"

#include "ManualClock.h"
#include "TimeUnits.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

// Extremes of the microsecond count, for the wraparound and magnitude rows.
constexpr std::int64_t Min64 = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t Max64 = std::numeric_limits<std::int64_t>::max();

} // namespace

// Invalid dates give 0, the same value as 30 December 1899; each part is first cut to 16 bits
// unsigned, so 14 - 65536 becomes 14 and -1 becomes 65535, an invalid year.
TEST(TimeValue, FromDateCountsGregorianDaysFromDecember1899) {
    struct Case {
        int year, month, day;
        std::int64_t dayNumber; // 0 also for an invalid date
    };
    for (const Case& c : {
             Case{2014, 6, 14, 41804},
             Case{1899, 12, 30, 0},
             Case{1899, 12, 29, -1},
             Case{1900, 1, 1, 2},
             Case{1900, 2, 28, 60},
             Case{1900, 3, 1, 61}, // 1900 has no 29 February
             Case{2000, 2, 29, 36585},
             Case{1, 1, 1, -693593},
             Case{9999, 12, 31, 2958465},
             Case{2014, 2, 29, 0},
             Case{1900, 2, 29, 0},
             Case{2014, 13, 1, 0},
             Case{2014, 4, 31, 0},
             Case{2014, 1, 0, 0},
             Case{0, 1, 1, 0},
             Case{10000, 1, 1, 0},
             // Each part is cut to 16 bits unsigned.
             Case{2014 + 65536, 6, 14, 41804},
             Case{2014, 6 + 65536, 14 - 65536, 41804},
             Case{-1, 1, 1, 0},
         }) {
        SCOPED_TRACE(testing::Message() << c.year << '-' << c.month << '-' << c.day);
        EXPECT_EQ(TTimeValue::FromDate(c.year, c.month, c.day).Value(), c.dayNumber * Day);
    }
}

// The fraction counts units of 10^-decimals seconds: 1500 with 3 decimals is 1.5 s; decimals
// outside 0 to 6, as 7 and -1, drop the fraction; a negative fraction subtracts.
TEST(TimeValue, FromDaysScalesTheFractionByItsDecimals) {
    struct Case {
        std::int32_t day;
        std::int64_t fraction;
        std::int32_t decimals;
        std::int64_t expected;
    };
    for (const Case& c : {
             Case{41804, 0, 0, 41804 * Day},
             Case{0, 1500, 3, 1'500'000},
             Case{0, 15, 1, 1'500'000},
             Case{0, 5, 0, 5'000'000},
             Case{0, 7, 2, 70'000},
             Case{0, 7, 4, 700},
             Case{0, 7, 5, 70},
             Case{0, 7, 6, 7},
             Case{1, 7, 7, Day},
             Case{1, 7, -1, Day},
             Case{-2, -500, 3, -2 * Day - 500'000},
         }) {
        SCOPED_TRACE(testing::Message() << c.day << ' ' << c.fraction << ' ' << c.decimals);
        EXPECT_EQ(TTimeValue::FromDays(c.day, c.fraction, c.decimals).Value(), c.expected);
    }
    EXPECT_EQ(TTimeValue::FromDays(41804, 0, 0), TTimeValue::FromDate(2014, 6, 14));
}

// Parts are summed without range checks, so 90 minutes and negative seconds pass through, and 9999
// hours lands exactly on DateTimeBound.
TEST(TimeValue, FromTimeAddsUpWithoutRangeTest) {
    struct Case {
        std::int32_t h, m, s, us;
        std::int64_t expected;
    };
    for (const Case& c : {
             Case{1, 2, 3, 456789, 3'723'456'789},
             Case{0, 90, 0, 0, 5'400'000'000},
             Case{0, 0, -1, 0, -1'000'000},
             Case{9999, 0, 0, 0, TTimeValue::DateTimeBound},
             Case{0, 0, 0, -1, -1},
         }) {
        SCOPED_TRACE(testing::Message() << c.h << ':' << c.m << ':' << c.s << '.' << c.us);
        EXPECT_EQ(TTimeValue::FromTime(c.h, c.m, c.s, c.us).Value(), c.expected);
    }
    EXPECT_EQ(TTimeValue::FromDate(2014, 6, 14) + TTimeValue::FromTime(9, 5, 30, 0), SessionStart);
}

// Values from DateTimeBound (9999 h) up reduce to their time of day modulo Day, 9999 h to 15 h
// since 9999 = 416 × 24 + 15; smaller values, negatives included, come back whole.
TEST(TimeValue, TimeOfDayTellsDateTimesFromDurationsAt9999Hours) {
    struct Case {
        std::int64_t value, expected;
    };
    for (const Case& c : {
             Case{9998 * Hour, 9998 * Hour},
             Case{TTimeValue::DateTimeBound - 1, TTimeValue::DateTimeBound - 1},
             Case{9999 * Hour, 15 * Hour},
             Case{SessionStart.Value(), 32'730'000'000},
             Case{-5 * Hour, -5 * Hour},
             Case{Min64, Min64},
             Case{Max64, Max64 % Day},
         }) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(TTimeValue(c.value).TimeOfDay().Value(), c.expected);
    }
}

// The sign is dropped and hours are not reduced to days: -65,432,000 splits into 0 h 1 min 5 s
// 432,000 µs.
TEST(TimeValue, SplitTimeGivesTheUnitsOfTheMagnitude) {
    struct Case {
        std::int64_t value;
        std::int32_t h, m, s, us;
    };
    for (const Case& c : {
             Case{0, 0, 0, 0, 0},
             Case{-65'432'000, 0, 1, 5, 432'000},
             Case{30 * Hour, 30, 0, 0, 0},
             Case{SessionStart.Value(), 9, 5, 30, 0},
             Case{TTimeValue::DateTimeBound - 1, 9998, 59, 59, 999'999},
             Case{-(3000 * Hour + 1), 3000, 0, 0, 1},
         }) {
        SCOPED_TRACE(c.value);
        std::int32_t h = -1, m = -1, s = -1, us = -1;
        TTimeValue(c.value).SplitTime(h, m, s, us);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(us, c.us);
    }
    // The most negative count has no positive counterpart; its split stays defined.
    std::int32_t h = 0, m = 0, s = 0, us = 0;
    TTimeValue(Min64).SplitTime(h, m, s, us);
    // 775,808 is the last six digits of 2^63, the magnitude of Min64.
    EXPECT_EQ(us, 775'808);
}

// Days truncates toward zero, so -1 µs falls on day 0 while one µs before -Day falls on day -1;
// Abs of Min64 wraps back to Min64.
TEST(TimeValue, DaysTruncatesTowardZeroAndAbsDropsTheSign) {
    EXPECT_EQ(SessionStart.Days(), 41804);
    EXPECT_EQ(TTimeValue(-1).Days(), 0);
    EXPECT_EQ(TTimeValue(-Day - 1).Days(), -1);
    EXPECT_EQ(TTimeValue(-1).Abs().Value(), 1);
    EXPECT_EQ(TTimeValue(0).Abs().Value(), 0);
    EXPECT_EQ(TTimeValue(5).Abs().Value(), 5);
    EXPECT_EQ(TTimeValue(Min64).Abs().Value(), Min64);
}

TEST(TimeValue, ArithmeticWrapsAroundAndComparesSigned) {
    EXPECT_EQ((TTimeValue(5) + TTimeValue(-7)).Value(), -2);
    EXPECT_EQ((TTimeValue(5) - TTimeValue(7)).Value(), -2);
    EXPECT_EQ((TTimeValue(Max64) + TTimeValue(1)).Value(), Min64);
    EXPECT_EQ((TTimeValue(Min64) - TTimeValue(1)).Value(), Max64);
    // Default-constructed, total starts at 0, as the 3 on the next line shows.
    TTimeValue total;
    EXPECT_EQ((total += TTimeValue(3)).Value(), 3);
    total += TTimeValue(Max64);
    // 3 + Max64 wraps past the top to Min64 + 2.
    EXPECT_EQ(total.Value(), Min64 + 2);
    // Value() gives a writable reference to the count.
    total.Value() = 42;
    EXPECT_EQ(total, TTimeValue(42));
    EXPECT_NE(total, TTimeValue(43));
    EXPECT_TRUE(TTimeValue(-1) < TTimeValue(0));
    EXPECT_TRUE(TTimeValue(0) > TTimeValue(Min64));
    EXPECT_FALSE(TTimeValue(3) < TTimeValue(3));
    EXPECT_FALSE(TTimeValue(3) > TTimeValue(3));
    // Day counts far outside the calendar wrap instead of being undefined.
    EXPECT_EQ(TTimeValue::FromDays(std::numeric_limits<std::int32_t>::max(), 0, 0).Value(),
              static_cast<std::int64_t>(static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) *
                                        static_cast<std::uint64_t>(Day)));
}

// While a TManualClock exists, Now reads its Time and each call counts one reading; the time
// carries milliseconds, giving whole-millisecond values.
TEST(TimeValue, NowReadsTheLocalClockToTheMillisecond) {
    TManualClock clock({2014, 6, 14, 9, 5, 30, 250});
    const TTimeValue first = TTimeValue::Now();
    EXPECT_EQ(clock.Readings, 1);
    EXPECT_EQ(first, SessionStart + TTimeValue(250'000));
    // A change to Time after construction shows in the next reading.
    clock.Time.Second = 31;
    const TTimeValue second = TTimeValue::Now();
    EXPECT_EQ((second - first).Value(), 1'000'000);

    // A day before day 0 gives -Day plus the time of day.
    clock.Time = {1899, 12, 29, 12, 0, 0, 999};
    EXPECT_EQ(TTimeValue::Now().Value(), -Day + 12 * Hour + 999'000);

    // The last millisecond of 2014 lies 1000 µs before the start of 2015.
    clock.Time = {2014, 12, 31, 23, 59, 59, 999};
    EXPECT_EQ(TTimeValue::Now(), TTimeValue::FromDate(2015, 1, 1) - TTimeValue(1000));
}

// Read from the system clock, the count is still a multiple of 1000, whole milliseconds.
TEST(TimeValue, NowFromTheSystemClockHasWholeMilliseconds) {
    const TTimeValue now = TTimeValue::Now();
    EXPECT_EQ(now.Value() % 1000, 0);
    EXPECT_TRUE(now > TTimeValue::FromDate(2020, 1, 1));
}
