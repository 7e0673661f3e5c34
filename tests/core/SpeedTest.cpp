/*
 * Tests TSpeed, which holds a fixed-point value that is written and read at a chosen number of
 * decimals. Held builds a speed from a value in thousandths. The cases cover scaling between
 * decimals in SetValue and GetValue, ToText under a locale set by TLocaleScope, km/h to mph
 * conversion, and the > comparison.
 */
#include "core/Speed.h"

#include "LocaleScope.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

TSpeed Held(std::int32_t thousandths) {
    TSpeed speed;
    // SetValue returns a speed, so a call can chain straight into GetValue.
    return speed.SetValue(thousandths, 3);
}

} // namespace

TEST(Speed, SetValueAndGetValueScaleByTheirDecimals) {
    struct Set {
        std::int32_t value, decimals, held;
    };
    // SetValue scales up to thousandths: 1234 at 1 decimal is 123.4, held as 123400.
    for (const Set& s : {Set{123, 0, 123000}, Set{1234, 1, 123400}, Set{12345, 2, 123450},
                         Set{123456, 3, 123456}, Set{-7, 1, -700}}) {
        TSpeed speed;
        EXPECT_EQ(speed.SetValue(s.value, s.decimals).GetValue(3), s.held) << s.value << ' ' << s.decimals;
    }
    TSpeed speed = Held(555);
    // Decimals of 4 or -1 leave the held 555 untouched.
    EXPECT_EQ(speed.SetValue(7, 4).GetValue(3), 555);
    EXPECT_EQ(speed.SetValue(7, -1).GetValue(3), 555);
    EXPECT_EQ(TSpeed().GetValue(3), 0);

    struct Get {
        std::int32_t held, decimals, expected;
    };
    // GetValue truncates toward zero: -1999 at 0 decimals gives -1, not -2, and decimals above 3
    // return the held value unchanged.
    for (const Get& g : {Get{123456, 0, 123}, Get{123456, 1, 1234}, Get{123456, 2, 12345},
                         Get{123456, 3, 123456}, Get{123456, 5, 123456}, Get{-1999, 0, -1},
                         Get{-1999, 1, -19}, Get{-1999, 2, -199}, Get{-1999, 3, -1999}})
        EXPECT_EQ(Held(g.held).GetValue(g.decimals), g.expected) << g.held << ' ' << g.decimals;
}

TEST(Speed, ToTextCutsSurplusDigitsAndShowsNothingForZero) {
    const TLocaleScope locale(QLocale::c());
    struct Case {
        std::int32_t held, decimals;
        const char* text;
    };
    for (const Case& c : {
             // Surplus digits are cut, not rounded (123.456 at 1 decimal is 123.4). A zero value,
             // or decimals outside 0..3, gives an empty text, while a nonzero value below one
             // shows "0" or "0.0".
             Case{123456, 0, "123"}, Case{123456, 1, "123.4"}, Case{123456, 2, "123.45"},
             Case{123456, 3, "123.456"}, Case{123456, 4, ""}, Case{123456, -1, ""}, Case{0, 0, ""},
             Case{0, 3, ""}, Case{999, 0, "0"}, Case{50, 1, "0.0"}, Case{-1999, 0, "-1"},
             Case{-1999, 1, "-1.9"}, Case{-1999, 2, "-1.99"}, Case{-1999, 3, "-1.999"},
             Case{1234567, 0, "1234"}, // never grouped
         }) {
        EXPECT_EQ(Held(c.held).ToText(c.decimals), QString::fromUtf8(c.text)) << c.held << ' ' << c.decimals;
    }
}

TEST(Speed, ToTextUsesTheUserDecimalSeparator) {
    const TLocaleScope locale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(Held(123456).ToText(1), QStringLiteral("123,4"));
    EXPECT_EQ(Held(1234567).ToText(3), QStringLiteral("1234,567"));
}

TEST(Speed, KmhToMphRoundsTwiceToSinglePrecisionThenTruncates) {
    struct Case {
        std::int32_t kmh, mph;
    };
    for (const Case& c : {
             Case{0, 0},
             Case{1, 0},
             Case{999, 620},
             Case{1000, 621},
             Case{4857, 3018}, // 3017.9998... becomes 3018 in single precision
             Case{100000, 62137},
             Case{123456, 76712},
             Case{250000, 155342},
             Case{-1000, -621},
         }) {
        // 1000 thousandths km/h gives 621 thousandths mph, and negative values truncate toward
        // zero the same way.
        const TSpeed kmh = Held(c.kmh);
        EXPECT_EQ(kmh.KmhToMph().GetValue(3), c.mph) << c.kmh;
        // The conversion returns a new speed and leaves the source unchanged.
        EXPECT_EQ(kmh.GetValue(3), c.kmh);
    }
}

TEST(Speed, OnlyAStrictlyFasterSpeedIsGreater) {
    EXPECT_FALSE(Held(1000) > Held(1000));
    EXPECT_TRUE(Held(1001) > Held(1000));
    // Comparison is signed, so -5 is less than 1.
    EXPECT_FALSE(Held(-5) > Held(1));
}
