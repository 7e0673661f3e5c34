/*
 * Checks the numeric helpers: MinOf and MaxOf, RandomInRange scaled from a single draw, rounding
 * of doubles to 64-bit integers, the integer limits, fixed-point texts with and without grouping,
 * and strict integer parsing. The random cases set the Script of a TScriptedRandom made in the
 * test to the draw value k and read its Draws count. The text cases run under a TLocaleScope, so
 * each one fixes the separators it expects.
 */
#include "core/Numbers.h"

#include "CiSkip.h"
#include "LocaleScope.h"
#include "QtPrinters.h"
#include "ScriptedRandom.h"

#include <clocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

// The doubles show the rule: an equal or unordered comparison yields the second argument. So
// MaxOf(0.0, -0.0) is -0.0, and a NaN comes out only when it is passed second.
TEST(Numbers, MinOfAndMaxOfReturnTheSecondArgumentOnATie) {
    EXPECT_EQ(MinOf(1, 2), 1);
    EXPECT_EQ(MinOf(2, 1), 1);
    EXPECT_EQ(MinOf(-3, -3), -3);
    EXPECT_EQ(MaxOf(1, 2), 2);
    EXPECT_EQ(MaxOf(2, 1), 2);
    EXPECT_EQ(MaxOf(MinInt32Value(), MaxInt32Value()), MaxInt32Value());

    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::signbit(MaxOf(0.0, -0.0)));
    EXPECT_FALSE(std::signbit(MaxOf(-0.0, 0.0)));
    EXPECT_EQ(MaxOf(nan, 1.0), 1.0);
    EXPECT_TRUE(std::isnan(MaxOf(1.0, nan)));
    EXPECT_EQ(MaxOf(2.5, 1.0), 2.5);
}

// Each expected value is lo + floor(k * (hi - lo + 1) / 32768) for a draw k in 0..32767. For
// 0..2500 the size is 2501, so k = 14 gives 35014 / 32768 = 1.07, that is 1, and k = 13 gives
// 0.99, that is 0.
TEST(Numbers, RandomInRangeScalesOneFifteenBitDrawEvenOverTheWholeRange) {
    struct Case {
        std::int64_t lo, hi;
        int k;
        std::int64_t expected;
    };
    for (const Case& c : {
             Case{0, 2500, 13, 0},
             Case{0, 2500, 14, 1},
             Case{0, 2500, 16384, 1250},
             Case{0, 2500, 32767, 2500},
             Case{0, 99999, 0, 0},
             Case{0, 99999, 1, 3},
             Case{0, 99999, 32767, 99996},
             Case{10, 11, 16383, 10},
             Case{10, 11, 16384, 11},
             // More than 2^63 values: a size taken in 64 bits wrapped, and every draw gave lo.
             Case{MinInt64Value(), MaxInt64Value(), 0, MinInt64Value()},
             Case{MinInt64Value(), MaxInt64Value(), 16384, 0},
             Case{MinInt64Value(), MaxInt64Value(), 32767, MaxInt64Value() - (std::int64_t{1} << 49) + 1},
             Case{-1, MaxInt64Value(), 0, -1},
             Case{-1, MaxInt64Value(), 16384, (std::int64_t{1} << 62) - 1},
             Case{MinInt64Value(), -1, 16384, MinInt64Value() / 2},
         }) {
        // A fresh source for each case, so Draws counts only this case's call and must be exactly
        // one.
        TScriptedRandom random;
        random.Script = {c.k};
        // Over the full int64 range the size is 2^64, so k = 16384 lands halfway at lo + 2^63 = 0
        // and k = 32767 at lo + 2^64 - 2^49.
        EXPECT_EQ(RandomInRange(c.lo, c.hi), c.expected) << c.lo << ".." << c.hi << " k=" << c.k;
        EXPECT_EQ(random.Draws, 1);
    }
}

// An empty or reversed range, where hi is not above lo, returns lo without using the random
// source.
TEST(Numbers, RandomInRangeWithoutARangeDrawsNothing) {
    TScriptedRandom random;
    EXPECT_EQ(RandomInRange(5, 5), 5);
    EXPECT_EQ(RandomInRange(7, 3), 7);
    EXPECT_EQ(random.Draws, 0);
}

// Draws at both ends and in the middle must all keep a range lying wholly below zero within
// -5..-1.
TEST(Numbers, RandomInRangeStaysInRangeBelowZero) {
    TScriptedRandom random;
    for (int k : {0, 1, 16384, 32766, 32767}) {
        random.Script = {k};
        const std::int64_t negative = RandomInRange(-5, -1);
        EXPECT_GE(negative, -5) << k;
        EXPECT_LE(negative, -1) << k;
    }
}

// Halves go toward plus infinity, so -2.5 gives -2 and 2.5 gives 3. NaN gives 0, and values beyond
// the int64 range clamp to its ends.
TEST(Numbers, RoundToInt64TakesHalvesUpward) {
    struct Case {
        double x;
        std::int64_t expected;
    };
    for (const Case& c : {
             Case{2.5, 3},
             Case{-2.5, -2},
             Case{0.5, 1},
             Case{-0.5, 0},
             Case{-0.6, -1},
             Case{1.5, 2},
             Case{-1.5, -1},
             Case{359.5, 360},
             Case{0.49999999999999994, 0},
             Case{-0.5000000000000001, -1},
             Case{0.0, 0},
             Case{-7.0, -7},
             Case{4503599627370497.0, 4503599627370497},
             Case{std::numeric_limits<double>::quiet_NaN(), 0},
             Case{1e300, MaxInt64Value()},
             Case{-1e300, MinInt64Value()},
             Case{-9223372036854775808.0, MinInt64Value()},
         }) {
        // 0.49999999999999994 is the largest double below 0.5, and adding 0.5 to it in double
        // arithmetic gives exactly 1.0, so the expected 0 cannot come from a plain floor of that
        // sum. 4503599627370497 is 2^52 + 1, where a double has no fraction bits left.
        EXPECT_EQ(RoundToInt64(c.x), c.expected) << c.x;
    }
}

// The minimum is written as minus the maximum minus one because the literal for its magnitude does
// not fit the signed type.
TEST(Numbers, IntegerLimits) {
    EXPECT_EQ(MaxInt32Value(), 2147483647);
    EXPECT_EQ(MinInt32Value(), -2147483647 - 1);
    EXPECT_EQ(MaxInt64Value(), 9223372036854775807LL);
    EXPECT_EQ(MinInt64Value(), -9223372036854775807LL - 1);
}

// The value counts units of 10^-decimals, so 5 with 3 decimals is 0.005, padded with leading
// zeros. A negative decimals count gives no decimal places, as -42 with -2 shows.
TEST(Numbers, FormatFixedPlacesTheDecimalSeparator) {
    const TLocaleScope locale(QLocale::c());
    struct Case {
        std::int64_t value;
        int decimals;
        const char* text;
    };
    for (const Case& c : {
             Case{0, 0, "0"},
             Case{0, 2, "0.00"},
             Case{5, 3, "0.005"},
             Case{-5, 3, "-0.005"},
             Case{123456, 1, "12345.6"},
             Case{-123456, 2, "-1234.56"},
             Case{12, 5, "0.00012"},
             Case{-1234, 0, "-1234"},
             Case{1234567, 0, "1234567"},
             Case{MinInt64Value(), 0, "-9223372036854775808"},
             Case{123456789, 9, "0.123456789"},
             Case{-42, -2, "-42"},
         }) {
        EXPECT_EQ(FormatFixed(c.value, c.decimals), QString::fromUtf8(c.text))
            << c.value << ' ' << c.decimals;
    }
}

// Groups of three are counted leftward from the decimal separator and only in the integer part. So
// 100000 with 3 decimals is 100.000 with no group separator.
TEST(Numbers, FormatFixedGroupedCountsGroupsFromTheDecimalSeparator) {
    const TLocaleScope locale(QLocale::c());
    struct Case {
        std::int64_t value;
        int decimals;
        const char* text;
    };
    for (const Case& c : {
             Case{123, 0, "123"},
             Case{-123, 0, "-123"},
             Case{999, 0, "999"},
             Case{1000, 0, "1,000"},
             Case{-1000, 0, "-1,000"},
             Case{1234567, 0, "1,234,567"},
             Case{-123456, 0, "-123,456"},
             Case{123456, 1, "12,345.6"},
             Case{-12345678, 3, "-12,345.678"},
             Case{100000, 3, "100.000"},
             Case{5, 3, "0.005"},
         }) {
        EXPECT_EQ(FormatFixedGrouped(c.value, c.decimals), QString::fromUtf8(c.text))
            << c.value << ' ' << c.decimals;
    }
}

// The separators come from the locale set by TLocaleScope; the German one swaps them and gives
// 12.345,67.
TEST(Numbers, FixedTextsUseTheUserSeparators) {
    {
        const TLocaleScope locale(QLocale(QLocale::German, QLocale::Germany));
        EXPECT_EQ(FormatFixedGrouped(1234567, 2), QStringLiteral("12.345,67"));
        EXPECT_EQ(FormatFixed(1234567, 2), QStringLiteral("12345,67"));
        EXPECT_EQ(FormatFixedGrouped(-1234567, 0), QStringLiteral("-1.234.567"));
    }
    {
        const QLocale french(QLocale::French, QLocale::France);
        const TLocaleScope locale(french);
        // The French group separator is read from QLocale instead of being written out, so the
        // case holds for whatever one-character separator that locale gives.
        const QString group = french.groupSeparator();
        ASSERT_EQ(group.size(), 1);
        EXPECT_EQ(FormatFixedGrouped(1234567, 2), QStringLiteral("12") + group + QStringLiteral("345,67"));
    }
}

// The application object sets the C locale from the environment; a locale with a decimal comma
// must not reach the number texts.
TEST(Numbers, FixedTextsIgnoreTheCLocale) {
    // The current LC_NUMERIC name is copied into a string because the text setlocale returns may
    // be overwritten by the next setlocale call.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    const char* comma = nullptr;
    // Locale names are spelled differently across systems, so several spellings are tried and the
    // first installed one is kept.
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_NUMERIC, name)) {
            comma = name;
            break;
        }
    }
    if (!comma) {
        SKIP_OR_FAIL_IN_CI("no locale with a decimal comma is installed");
    }
    const std::string point = std::localeconv()->decimal_point;
    const TLocaleScope locale(QLocale::c());
    const QString text = FormatFixedGrouped(1234567, 2);
    // The locale is restored before any assertion, because a failed ASSERT returns from the test
    // and would leave the comma locale set for the tests that follow.
    std::setlocale(LC_NUMERIC, previous.c_str());
    // Confirms that the chosen locale really gave the C library a decimal comma; without it the
    // test would prove nothing.
    ASSERT_EQ(point, ",") << comma << " must give the C library a decimal comma";
    EXPECT_EQ(text, QStringLiteral("12,345.67"));
}

// A refused text must leave the output at its prior value, here 42. Leading zeros and one sign are
// accepted; spaces, hex, decimals, doubled signs and non-ASCII digits are refused.
TEST(Numbers, StrictIntegerParseTakesOnlyASignAndDigitsThatFit) {
    struct Case {
        const char16_t* text;
        bool parses;
        std::int64_t value;
    };
    const Case cases32[] = {
        {u"0", true, 0},          {u"-0", true, 0},       {u"+17", true, 17},
        {u"-2147483648", true, MinInt32Value()},           {u"2147483647", true, MaxInt32Value()},
        {u"0002147483647", true, MaxInt32Value()},         {u"2147483648", false, 0},
        {u"-2147483649", false, 0}, {u"", false, 0},      {u"-", false, 0},
        {u"+", false, 0},         {u" 1", false, 0},      {u"1 ", false, 0},
        {u"1a", false, 0},        {u"0x10", false, 0},    {u"$10", false, 0},
        {u"1.0", false, 0},       {u"--1", false, 0},     {u"\u0661", false, 0}, // Arabic-Indic one
    };
    for (const Case& c : cases32) {
        std::int32_t value = 42;
        EXPECT_EQ(TryStrToInt(QString::fromUtf16(c.text), value), c.parses) << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(value, c.parses ? c.value : 42) << QString::fromUtf16(c.text).toStdString();
    }
    // The 64-bit parser accepts 2147483648, which the 32-bit one refused, and has its own limits
    // one past each end.
    const Case cases64[] = {
        {u"-9223372036854775808", true, MinInt64Value()}, {u"9223372036854775807", true, MaxInt64Value()},
        {u"9223372036854775808", false, 0},               {u"-9223372036854775809", false, 0},
        {u"2147483648", true, 2147483648LL},              {u" 5", false, 0},
    };
    for (const Case& c : cases64) {
        std::int64_t value = 42;
        EXPECT_EQ(TryStrToInt64(QString::fromUtf16(c.text), value), c.parses) << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(value, c.parses ? c.value : 42) << QString::fromUtf16(c.text).toStdString();
    }
}
