/*
 * Checks the text TTimeValue produces: FormatTime with letter patterns and with @ templates,
 * FormatTimeTemplate with its groups and integer formats, and FormatDate with day, month and year
 * letters, plus the DateOfDay day-number conversion. Most tests loop over a table of cases, and
 * SCOPED_TRACE names the pattern and microsecond value of the row that fails. Date tests set a
 * locale with TLocaleScope for the life of a block, because names and the short date pattern come
 * from the current locale.
 */
#include "LocaleScope.h"
#include "QtPrinters.h"
#include "TimeUnits.h"
#include "core/System.h"
#include "core/TimeValue.h"

#include <gtest/gtest.h>

namespace {

// The value 0; in the tables it prints empty for patterns whose letters are all lower case.
const TTimeValue Zero;
const TTimeValue FivePointThree(5'300'000);
const TTimeValue SixtyFivePointFour(65'432'000);
const TTimeValue OneHourTwo(3'723'456'789);
// Minus 1.25 seconds; letter patterns print the magnitude after a leading minus.
const TTimeValue MinusOnePointTwoFive(-1'250'000);

// Builds a UnicodeString from a UTF-16 literal through QString::fromUtf16, so patterns and
// expected texts have the type FormatTime takes and returns.
UnicodeString Text(const char16_t* text) {
    return QString::fromUtf16(text);
}

QLocale English() {
    return QLocale(QLocale::English, QLocale::UnitedKingdom);
}

} // namespace

// Lower-case h, m and s print unpadded when they lead and vanish with the separator after them
// while zero, so FivePointThree under h:m:s.xx gives 5.30; upper-case letters always print two
// digits; each x adds one decimal.
TEST(TimeFormat, FormatTimePrintsThePatternsInUse) {
    struct Case {
        const char16_t* pattern;
        const char16_t* expected[6]; // for the six values below, in order
    };
    // SessionStart is a date-time at 9:05:30; only its time of day is printed, and the lone s.xx
    // row gives 330.00, minutes folded into seconds but not the 9 hours.
    const TTimeValue values[6] = {Zero,       FivePointThree,       SixtyFivePointFour,
                                  OneHourTwo, MinusOnePointTwoFive, SessionStart};
    for (const Case& c : {
             Case{u"h:m:s.xx", {u"", u"5.30", u"1:05.43", u"1:02:03.45", u"-1.25", u"9:05:30.00"}},
             Case{u"h:m:S.xx", {u"00.00", u"05.30", u"1:05.43", u"1:02:03.45", u"-01.25", u"9:05:30.00"}},
             Case{u"h:M:S.x", {u"00:00.0", u"00:05.3", u"01:05.4", u"1:02:03.4", u"-00:01.2", u"9:05:30.0"}},
             Case{u"h:m:S", {u"00", u"05", u"1:05", u"1:02:03", u"-01", u"9:05:30"}},
             // The hours are never added to lone seconds.
             Case{u"s.xx", {u"", u"5.30", u"65.43", u"123.45", u"-1.25", u"330.00"}},
             Case{u"H:M", {u"00:00", u"00:00", u"00:01", u"01:02", u"-00:00", u"09:05"}},
             Case{u"HM", {u"0000", u"0000", u"0001", u"0102", u"-0000", u"0905"}},
             Case{u"h:m:s.xxxxxx",
                  {u"", u"5.300000", u"1:05.432000", u"1:02:03.456789", u"-1.250000", u"9:05:30.000000"}},
         }) {
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(testing::Message()
                         << Text(c.pattern).toStdString() << " value " << values[i].Value());
            EXPECT_EQ(values[i].FormatTime(Text(c.pattern)), Text(c.expected[i]));
        }
    }
}

// One rule per row. A repeated letter prints once, so HH:M keeps the second H as text; H grows
// past two digits for 123 hours; x s gives four decimals, 4320, the decimal count being the length
// from the first x to the end; m:s of OneHourTwo prints 02:03 with the hour dropped.
TEST(TimeFormat, FormatTimeLetterRules) {
    struct Case {
        TTimeValue value;
        const char16_t* pattern;
        const char16_t* expected;
    };
    for (const Case& c : {
             Case{TTimeValue(41804 * Day), u"h:m:s.xx", u"0.00"}, // midnight is not the value 0
             Case{FivePointThree, u"", u""},
             Case{Zero, u"", u""},
             // Without letters the pattern comes back, signed; for 0 it is empty.
             Case{FivePointThree, u"abc", u"abc"},
             Case{MinusOnePointTwoFive, u"abc", u"-abc"},
             Case{Zero, u"abc", u""},
             // Only the first occurrence of a letter counts.
             Case{TTimeValue(Hour + 2 * 60'000'000), u"HH:M", u"01H:02"},
             Case{TTimeValue(123 * Hour + 4 * 60'000'000 + 5'000'000), u"H:M:S", u"123:04:05"},
             // A run of more than six x stays as it is.
             Case{SixtyFivePointFour, u"s.xxxxxxx", u"65.xxxxxxx"},
             // The decimals take every character from the first x to the end.
             Case{SixtyFivePointFour, u"x s", u"4320"},
             Case{SixtyFivePointFour, u"m:s", u"1:05"},
             Case{OneHourTwo, u"m:s", u"02:03"},
             Case{TTimeValue(Hour), u"s", u"00"},
             Case{TTimeValue(3'723'000'000), u"s", u"123"},
             // Literal text is not protected: the m of "Time" is the first m.
             Case{SixtyFivePointFour, u"Time h:m", u"Ti1e m"},
             Case{MinusOnePointTwoFive, u"H:M", u"-00:00"},
             // A lower-case letter at the very end has no separator to take along.
             Case{SixtyFivePointFour, u"S.xxh", u"05.43"},
             Case{FivePointThree, u"s:h", u"5:"},
             // Hours of a long duration are not reduced to a day.
             Case{TTimeValue(30 * Hour + 5'000'000), u"h:m:s", u"30:00:05"},
         }) {
        SCOPED_TRACE(testing::Message() << Text(c.pattern).toStdString() << " value " << c.value.Value());
        EXPECT_EQ(c.value.FormatTime(Text(c.pattern)), Text(c.expected));
    }
}

// A pattern starting with @ is a template: each group (letter:format:alternative) prints its unit
// through the integer format, or, for a lower-case letter whose unit is zero, the alternative, and
// literal text is copied. The negative value prints with no minus sign.
TEST(TimeFormat, TemplatesPrintGroupsAndTheirAlternatives) {
    const UnicodeString clock = Text(u"@(h:%d:)h (m:%02d:)m (S:%02d:).(x:%03d:)s");
    const UnicodeString lap = Text(u"@Lap (h:%d:-):(M:%02d)");
    struct Case {
        TTimeValue value;
        const UnicodeString& pattern;
        const char16_t* expected;
    };
    for (const Case& c : {
             // With every unit zero, the h and m groups print their empty alternative and drop the
             // text after them, while S and x still print, giving 00.000s.
             Case{Zero, clock, u"00.000s"},
             Case{FivePointThree, clock, u"05.300s"},
             Case{SixtyFivePointFour, clock, u"01m 05.432s"},
             Case{OneHourTwo, clock, u"1h 02m 03.456s"},
             Case{MinusOnePointTwoFive, clock, u"01.250s"},
             Case{SessionStart, clock, u"9h 05m 30.000s"},
             Case{Zero, lap, u"Lap -00"},
             Case{SixtyFivePointFour, lap, u"Lap -01"},
             Case{TTimeValue(Hour + 2 * 60'000'000), lap, u"Lap 1:02"},
         }) {
        SCOPED_TRACE(testing::Message() << c.pattern.toStdString() << " value " << c.value.Value());
        EXPECT_EQ(c.value.FormatTime(c.pattern), Text(c.expected));
    }
}

// FormatTimeTemplate takes the template without @. A malformed group either ends the output where
// it starts or prints nothing while the text after it survives; a longer letter field and extra
// fields still format the seconds.
TEST(TimeFormat, TemplateOddGroupsEndOrDropTheirPart) {
    struct Case {
        const char16_t* format;
        const char16_t* expected;
    };
    for (const Case& c : {
             Case{u"a(H:%d)b(c", u"a0b"},   // unclosed group ends the output
             Case{u"a)b(H:%d)c", u"a)b"},   // ")" before the "(" ends it too
             Case{u"(:x)rest", u""},        // empty letter field
             Case{u"(Q:%d)rest", u"rest"},  // unknown letter prints nothing
             Case{u"(x:%3d)rest", u"rest"}, // decimals need one of the fixed formats
             Case{u"(S)rest", u"rest"},     // empty format prints nothing
             Case{u"(Sec:%d:zero:extra)s", u"5s"},
             Case{u"(X:%06d)", u"432000"},
             Case{u"(s:%d:none) left", u"5 left"},
             Case{u"plain", u"plain"},
             Case{u"", u""},
         }) {
        SCOPED_TRACE(testing::Message() << Text(c.format).toStdString());
        EXPECT_EQ(SixtyFivePointFour.FormatTimeTemplate(Text(c.format)), Text(c.expected));
    }
    // The alternative of a zero unit drops the literal text that follows its group.
    EXPECT_EQ(Zero.FormatTimeTemplate(Text(u"[(s:%d:none) left]")), Text(u"[none"));
}

// Accepted is one d or i conversion with optional -, +, space, 0 and # flags, a width and a
// precision, or no conversion at all; %% prints one percent sign, and the rows match printf's
// output for 5.
TEST(TimeFormat, TemplateFormatsPrintOneIntegerConversion) {
    // 5 seconds, 0 minutes.
    const TTimeValue five(5'000'000);
    struct Case {
        const char16_t* format;
        const char16_t* seconds;
    };
    for (const Case& c : {
             Case{u"%d", u"5"},          Case{u"%i", u"5"},          Case{u"%02d", u"05"},
             Case{u"%5d", u"    5"},     Case{u"%-5d|", u"5    |"},  Case{u"%+d", u"+5"},
             Case{u"% d", u" 5"},        Case{u"%+ d", u"+5"},       Case{u"%05d", u"00005"},
             Case{u"%-05d|", u"5    |"}, Case{u"%+05d", u"+0005"},   Case{u"%.3d", u"005"},
             Case{u"%6.3d", u"   005"},  Case{u"%06.3d", u"   005"}, // a precision turns the zero padding off
             Case{u"%#d", u"5"},         Case{u"%.d", u"5"},         Case{u"sec %d%%", u"sec 5%"},
             Case{u"%%d", u"%d"},        Case{u"none", u"none"},
         }) {
        SCOPED_TRACE(testing::Message() << Text(c.format).toStdString());
        EXPECT_EQ(five.FormatTimeTemplate(Text(u"(S:") + Text(c.format) + Text(u")")), Text(c.seconds));
    }
    // A precision of 0 prints no digit for 0.
    EXPECT_EQ(five.FormatTimeTemplate(Text(u"[(M:%.0d)]")), Text(u"[]"));
    // The minutes are 0 here; the width still pads the empty digit string to three spaces.
    EXPECT_EQ(five.FormatTimeTemplate(Text(u"[(M:%3.0d)]")), Text(u"[   ]"));
}

// Rejected: other conversions, length modifiers, two conversions, * widths, positional arguments,
// a lone or trailing %, the ' flag, and widths or precisions above 100.
TEST(TimeFormat, TemplateFormatOutsideOneIntegerConversionPrintsNothing) {
    // The format of a group is a caller's text: it must never reach a general formatter.
    const TTimeValue five(5'000'000);
    for (const char16_t* format : {
             u"%s",   u"%n",   u"%p",    u"%x",        u"%f",
             u"%c",   u"%ld",  u"%lld",  u"%hd",       u"%hhd",
             u"%zd",  u"%jd",  u"%d%d",  u"%d and %i", u"%*d",
             u"%.*d", u"%1$d", u"%",     u"abc%",      u"%5",
             u"%-",   u"%'d",  u"%101d", u"%.101d",    u"%99999999999999999999d",
             u"%S",   u"%ls",
         }) {
        SCOPED_TRACE(testing::Message() << Text(format).toStdString());
        // The angle brackets lie outside the group, so <> shows the rejected group printed nothing
        // while the text around it was kept.
        EXPECT_EQ(five.FormatTimeTemplate(Text(u"<(S:") + Text(format) + Text(u")>")), Text(u"<>"));
    }
    // The largest field still accepted.
    EXPECT_EQ(five.FormatTimeTemplate(Text(u"(S:%100d)")), UnicodeString(99, u' ') + u'5');
}

// DateOfDay splits a day number into year, month and day through its reference arguments; FromDate
// turns them back into the day's microsecond value.
TEST(TimeFormat, DateOfDayInvertsFromDate) {
    struct Case {
        std::int32_t dayNumber;
        int year, month, day;
    };
    for (const Case& c : {
             // Day 0 is 30 December 1899; the last two rows reach year 0 and year 10000, which
             // FromDate rejects.
             Case{41804, 2014, 6, 14},
             Case{0, 1899, 12, 30},
             Case{-1, 1899, 12, 29},
             Case{2, 1900, 1, 1},
             Case{61, 1900, 3, 1},
             Case{36585, 2000, 2, 29},
             Case{-693593, 1, 1, 1},
             Case{-693594, 0, 12, 31},
             Case{2958465, 9999, 12, 31},
             Case{2958466, 10000, 1, 1},
         }) {
        SCOPED_TRACE(c.dayNumber);
        int year = 0;
        int month = 0;
        int day = 0;
        TTimeValue::DateOfDay(c.dayNumber, year, month, day);
        EXPECT_EQ(year, c.year);
        EXPECT_EQ(month, c.month);
        EXPECT_EQ(day, c.day);
    }
    // Every day of the calendar's range, across the leap rules of 1900 and 2000.
    for (std::int32_t number = -693593; number <= 2958465; number += 13) {
        int year = 0;
        int month = 0;
        int day = 0;
        TTimeValue::DateOfDay(number, year, month, day);
        // Day is int64, so number * Day is computed in 64 bits; ASSERT stops the loop at the first
        // mismatch.
        ASSERT_EQ(TTimeValue::FromDate(year, month, day).Value(), number * Day) << number;
    }
}

// d and dd print the day, ddd and dddd the short and full weekday; m to mmmm do the same for the
// month; y and yy print two year digits, yyyy four; quoted text loses its quotes, an unclosed
// quote copies the rest, and the value 0 prints nothing.
TEST(TimeFormat, FormatDateUnderAnEnglishLocale) {
    const TLocaleScope locale(English());
    struct Case {
        TTimeValue value;
        const char16_t* pattern;
        const char16_t* expected;
    };
    // A single-digit day and month, so the rows tell d from dd and m from mm.
    const TTimeValue fifthOfMarch = TTimeValue::FromDate(2009, 3, 5);
    for (const Case& c : {
             Case{SessionStart, u"dddd dd mmmm yyyy", u"Saturday 14 June 2014"},
             Case{SessionStart, u"yymmdd", u"140614"},
             Case{SessionStart, u"ddd d mmm yy", u"Sat 14 Jun 14"},
             Case{fifthOfMarch, u"d/m/yyyy", u"5/3/2009"},
             Case{fifthOfMarch, u"dd.mm.yy", u"05.03.09"},
             // Letters in either case.
             Case{fifthOfMarch, u"DDDD DD MMMM YYYY", u"Thursday 05 March 2009"},
             Case{fifthOfMarch, u"Dd-mM-yY", u"05-03-09"},
             // Quoted text is copied without its quotes; other characters as they stand.
             Case{fifthOfMarch, u"'day' d \"of\" mmmm", u"day 5 of March"},
             Case{fifthOfMarch, u"'dd", u"dd"},
             Case{fifthOfMarch, u"[d] # y", u"[5] # 09"},
             Case{fifthOfMarch, u"", u""},
             // Days before 30 December 1899, and the day a negative duration falls on.
             Case{TTimeValue(-Day), u"yyyy-mm-dd dddd", u"1899-12-29 Friday"},
             Case{TTimeValue::FromDate(1, 1, 1), u"yyyy-mm-dd", u"0001-01-01"},
             Case{TTimeValue(-1), u"yyyy-mm-dd", u"1899-12-30"},
             Case{Zero, u"dddd dd mmmm yyyy", u""},
             Case{Zero, u"'text'", u""},
         }) {
        SCOPED_TRACE(testing::Message() << Text(c.pattern).toStdString() << " value " << c.value.Value());
        EXPECT_EQ(c.value.FormatDate(Text(c.pattern)), Text(c.expected));
    }
}

TEST(TimeFormat, FormatDateIgnoresTheTimeOfDay) {
    const TLocaleScope locale(English());
    const TTimeValue midnight(41804 * Day);
    // 23:59 later on the same day, so both must print the same date.
    const TTimeValue lateEvening = midnight + TTimeValue::FromTime(23, 59, 0, 0);
    EXPECT_EQ(lateEvening.FormatDate(Text(u"dddd dd mmmm yyyy")),
              midnight.FormatDate(Text(u"dddd dd mmmm yyyy")));
    EXPECT_EQ(midnight.FormatDate(Text(u"dddd dd mmmm yyyy")), Text(u"Saturday 14 June 2014"));
}

// Each TLocaleScope ends with its braces, so the French locale is gone before the German one is
// set; numeric patterns such as yymmdd print the same under any locale.
TEST(TimeFormat, FormatDateTakesNamesFromTheLocale) {
    {
        const TLocaleScope locale(QLocale(QLocale::French, QLocale::France));
        EXPECT_EQ(SessionStart.FormatDate(Text(u"dddd dd mmmm yyyy")), Text(u"samedi 14 juin 2014"));
        EXPECT_EQ(SessionStart.FormatDate(Text(u"yymmdd")), Text(u"140614"));
    }
    {
        const TLocaleScope locale(QLocale(QLocale::German, QLocale::Germany));
        EXPECT_EQ(SessionStart.FormatDate(Text(u"dddd dd mmmm yyyy")), Text(u"Samstag 14 Juni 2014"));
        EXPECT_EQ(TTimeValue::FromDate(2009, 3, 5).FormatDate(Text(u"dddd d mmmm")),
                  Text(u"Donnerstag 5 März"));
    }
}

// GetShortDateFormat returns a pattern in FormatDate's letters for the current locale; the rows
// show it differs by locale, QLocale::c() included.
TEST(TimeFormat, FormatDatePrintsTheShortDatePattern) {
    struct Case {
        QLocale locale;
        const char16_t* expected;
    };
    for (const Case& c : {
             Case{QLocale(QLocale::German, QLocale::Germany), u"14.06.14"},
             Case{QLocale::c(), u"14 Jun 2014"},
             Case{QLocale(QLocale::English, QLocale::UnitedStates), u"6/14/14"},
         }) {
        const TLocaleScope locale(c.locale);
        SCOPED_TRACE(testing::Message() << RySystem::GetShortDateFormat().toStdString());
        EXPECT_EQ(SessionStart.FormatDate(RySystem::GetShortDateFormat()), Text(c.expected));
    }
}
