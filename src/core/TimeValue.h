#pragma once

#include "platform/UnicodeString.h"

#include <cstdint>

// A point in time or a length of time, in microseconds. A date-time counts whole days from
// 30 December 1899 (local wall-clock time) times one day plus the microseconds since local
// midnight; a duration is a plain count and may be negative. 0 means no value.
class TTimeValue {
public:
    static constexpr std::int64_t OneSecond = 1'000'000;
    static constexpr std::int64_t OneDay = 86'400'000'000;
    // From 9999 hours on a value is taken to be a date-time (from 19 February 1901 15:00).
    static constexpr std::int64_t DateTimeBound = 9999LL * 3600 * OneSecond;

    TTimeValue() = default;
    // Stored values come back from the database and the logger as plain counts.
    explicit TTimeValue(std::int64_t value) : FValue(value) {}

    // The current local date-time, to the millisecond.
    static TTimeValue Now();
    // The day times one day, plus a fraction of a day given with 0 (seconds) to 6
    // (microseconds) decimals; any other number of decimals drops the fraction.
    static TTimeValue FromDays(std::int32_t day, std::int64_t fraction, std::int32_t decimals);
    // Midnight of a calendar date; 0 for a date that does not exist.
    static TTimeValue FromDate(int year, int month, int day);
    // The calendar date of a day number in the proleptic Gregorian calendar, days before
    // 30 December 1899 included.
    static void DateOfDay(std::int32_t dayNumber, int& year, int& month, int& day);
    // No range test: every argument simply adds up.
    static TTimeValue FromTime(std::int32_t hours, std::int32_t minutes, std::int32_t seconds,
                               std::int32_t microseconds);

    TTimeValue operator+(TTimeValue other) const;
    TTimeValue operator-(TTimeValue other) const;
    TTimeValue& operator+=(TTimeValue other);
    bool operator==(TTimeValue other) const { return FValue == other.FValue; }
    bool operator!=(TTimeValue other) const { return FValue != other.FValue; }
    bool operator>(TTimeValue other) const { return FValue > other.FValue; }
    bool operator<(TTimeValue other) const { return FValue < other.FValue; }

    std::int64_t& Value() { return FValue; }
    const std::int64_t& Value() const { return FValue; }

    // The day number of a date-time, truncated toward zero.
    std::int64_t Days() const;
    // For a date-time the microseconds since its midnight; a duration unchanged.
    TTimeValue TimeOfDay() const;
    // The magnitude of TimeOfDay split into units; the hours of a duration are not reduced to
    // a day, and the sign is dropped.
    void SplitTime(std::int32_t& hours, std::int32_t& minutes, std::int32_t& seconds,
                   std::int32_t& microseconds) const;
    TTimeValue Abs() const;

    // The date of the value by a date pattern (d, dd, ddd, dddd, m, mm, mmm, mmmm, yy, yyyy in
    // either case, text in single or double quotes copied as it stands), with the day and month
    // names of the user's locale; empty for 0. The time of day plays no part.
    UnicodeString FormatDate(const UnicodeString& pattern) const;
    // The value by a time pattern of the letters H, h, M, m, S, s and x; a pattern that begins
    // with "@" is a template (FormatTimeTemplate of the rest).
    UnicodeString FormatTime(const UnicodeString& pattern) const;
    // Literal text with groups "(letter:format:alternative)"; the format is a caller's text and
    // is printed only when it is literal text around one integer conversion.
    UnicodeString FormatTimeTemplate(const UnicodeString& format) const;

private:
    std::int64_t FValue = 0;
};
