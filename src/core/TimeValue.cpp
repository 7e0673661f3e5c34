/*
 * Converts calendar dates to day numbers counted from 30 December 1899 and back, and builds or
 * splits TTimeValue counts of microseconds from days, fractions of a day and clock parts. Now and
 * FromDate turn a date into a day number through DayNumber, and FromDays scales its fraction
 * through Scale. Most sums and products go through the Ry wrap helpers, so an overflow wraps
 * around instead of being undefined. SplitTime takes TimeOfDay first, which tells a date-time from
 * a duration by DateTimeBound.
 */
#include "core/TimeValue.h"

#include "core/Wrap.h"
#include "platform/Clock.h"

namespace {

// Gregorian rule: 1900 is no leap year, 2000 is one.
bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// The day number of a valid calendar date (years 1 to 9999), or nothing.
bool DayNumber(int year, int month, int day, std::int64_t& result) {
    static constexpr int MonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                             {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};
    // The calendar takes each part as a 16-bit unsigned number.
    const int y = static_cast<std::uint16_t>(year);
    const int m = static_cast<std::uint16_t>(month);
    const int d = static_cast<std::uint16_t>(day);
    // On any failed test result is left as the caller set it, so a caller that starts from 0 keeps
    // 0.
    if (y < 1 || y > 9999 || m < 1 || m > 12)
        return false;
    const int* lengths = MonthDays[IsLeapYear(y) ? 1 : 0];
    if (d < 1 || d > lengths[m - 1])
        return false;
    // Days of the full months before m plus d: 1 March 2000 gives 31 + 29 + 1 = 61.
    int dayOfYear = d;
    for (int i = 0; i < m - 1; ++i)
        dayOfYear += lengths[i];
    const std::int64_t before = y - 1;
    // Days of all years before y by the leap rule, less 693594 so that 30 December 1899 is day 0:
    // year 1899 gives 692770 + 474 - 18 + 4 = 693230, plus 364, which is 693594, so the result is
    // 0; 1 January 1900 gives 2.
    result = before * 365 + before / 4 - before / 100 + before / 400 + dayOfYear - 693594;
    return true;
}

// The factor 10^(6 - decimals) that turns a fraction into microseconds: 3 decimals give 1000, 6
// give 1, 0 give 1,000,000.
std::int64_t Scale(std::int32_t decimals) {
    std::int64_t scale = 1;
    for (std::int32_t i = decimals; i < 6; ++i)
        scale *= 10;
    return scale;
}

} // namespace

TTimeValue TTimeValue::Now() {
    const Platform::TLocalDateTime now = Platform::LocalNow();
    std::int64_t day = 0;
    // A failed conversion leaves day at 0, and the result is then the time of day alone.
    DayNumber(now.Year, now.Month, now.Day, day);
    return TTimeValue(Ry::WrapMul(day, OneDay)) +
           FromTime(now.Hour, now.Minute, now.Second, now.Millisecond * 1000);
}

TTimeValue TTimeValue::FromDays(std::int32_t day, std::int64_t fraction, std::int32_t decimals) {
    const std::int64_t whole = Ry::WrapMul(day, OneDay);
    // A zero fraction or decimals outside 0 to 6 keep only the whole days.
    if (fraction == 0 || decimals < 0 || decimals > 6)
        return TTimeValue(whole);
    return TTimeValue(Ry::WrapAdd(whole, Ry::WrapMul(fraction, Scale(decimals))));
}

TTimeValue TTimeValue::FromDate(int year, int month, int day) {
    std::int64_t number = 0;
    if (!DayNumber(year, month, day, number))
        return TTimeValue();
    // No wrapping is needed: the largest day number, that of 31 December 9999 (about 2.96
    // million), times OneDay stays far below the 64-bit limit.
    return TTimeValue(number * OneDay);
}

void TTimeValue::DateOfDay(std::int32_t dayNumber, int& year, int& month, int& day) {
    // Counted from 1 March of year 0, so that the leap day ends a counting year; 400-year eras
    // start with floor division so that negative day numbers land in the right era.
    const std::int64_t z = std::int64_t{dayNumber} + 693899;
    // Floor division: z = -1 gives era -1, not 0.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t dayOfEra = z - era * 146097;
    // Day 0 traced: z = 693899, era 4, dayOfEra 109511, yearOfEra 299, dayOfYear 304, shiftedMonth
    // 9, so day 30, month 12 and year 1899.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    // January and February close the counting year that began the March before, so they belong to
    // the next calendar year.
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

TTimeValue TTimeValue::FromTime(std::int32_t hours, std::int32_t minutes, std::int32_t seconds,
                                std::int32_t microseconds) {
    // Out-of-range parts simply add up: 25 hours give 90,000 seconds.
    const std::int64_t totalSeconds =
        Ry::WrapAdd(Ry::WrapAdd(Ry::WrapMul(hours, 3600), Ry::WrapMul(minutes, 60)), std::int64_t{seconds});
    return TTimeValue(Ry::WrapAdd(Ry::WrapMul(totalSeconds, OneSecond), std::int64_t{microseconds}));
}

TTimeValue TTimeValue::operator+(TTimeValue other) const {
    return TTimeValue(Ry::WrapAdd(FValue, other.FValue));
}

TTimeValue TTimeValue::operator-(TTimeValue other) const {
    return TTimeValue(Ry::WrapSub(FValue, other.FValue));
}

TTimeValue& TTimeValue::operator+=(TTimeValue other) {
    FValue = Ry::WrapAdd(FValue, other.FValue);
    return *this;
}

std::int64_t TTimeValue::Days() const {
    return FValue / OneDay;
}

TTimeValue TTimeValue::TimeOfDay() const {
    // Durations, negative ones included, lie below the bound and come back unchanged.
    if (FValue < DateTimeBound)
        return *this;
    return TTimeValue(FValue % OneDay);
}

void TTimeValue::SplitTime(std::int32_t& hours, std::int32_t& minutes, std::int32_t& seconds,
                           std::int32_t& microseconds) const {
    if (FValue == 0) {
        hours = minutes = seconds = microseconds = 0;
        return;
    }
    // The magnitude as an unsigned count keeps even the most negative value exact.
    const std::int64_t ofDay = TimeOfDay().FValue;
    const std::uint64_t a =
        ofDay < 0 ? 0 - static_cast<std::uint64_t>(ofDay) : static_cast<std::uint64_t>(ofDay);
    // 3,723,500,000 µs splits into 1 hour, 2 minutes, 3 seconds and 500,000 microseconds.
    const std::uint64_t t = a / OneSecond;
    const std::uint64_t h = t / 3600;
    const std::uint64_t m = (t - h * 3600) / 60;
    hours = static_cast<std::int32_t>(h);
    minutes = static_cast<std::int32_t>(m);
    seconds = static_cast<std::int32_t>(t - h * 3600 - m * 60);
    microseconds = static_cast<std::int32_t>(a % OneSecond);
}

TTimeValue TTimeValue::Abs() const {
    // Zero and negative values both take the wrapping negation; zero stays 0.
    return FValue > 0 ? *this : TTimeValue(Ry::WrapSub(0, FValue));
}
