#pragma once

#include "platform/UnicodeString.h"

#include <cstdint>
#include <limits>

// Each returns a copy of one argument: the second one when the two are equal and, for
// doubles, when either is NaN.
int MinOf(int a, int b);
int MaxOf(int a, int b);
double MaxOf(double a, double b);

// A random integer from lo to hi inclusive, from one 15-bit draw of the platform's generator
// (so a range wider than 32768 values is covered in steps); lo when hi <= lo, without a draw.
std::int64_t RandomInRange(std::int64_t lo, std::int64_t hi);

// The nearest integer, exact halves toward positive infinity. NaN gives 0, and values beyond
// the 64-bit range give its nearest limit.
std::int64_t RoundToInt64(double x);
// The integer part, toward zero, with the same limits: NaN gives 0, values beyond the 64-bit
// range give its nearest limit.
std::int64_t TruncToInt64(double x);

constexpr std::int32_t MaxInt32Value() {
    return std::numeric_limits<std::int32_t>::max();
}
constexpr std::int32_t MinInt32Value() {
    return std::numeric_limits<std::int32_t>::min();
}
constexpr std::int64_t MaxInt64Value() {
    return std::numeric_limits<std::int64_t>::max();
}
constexpr std::int64_t MinInt64Value() {
    return std::numeric_limits<std::int64_t>::min();
}

// The text of value / 10^decimals with the user's decimal separator; digits are never
// grouped. Decimals run from 0 to 9: fewer count as 0, more as 9.
UnicodeString FormatFixed(std::int64_t value, int decimals);

// FormatFixed with the user's thousand separator between groups of three digits of the
// whole part.
UnicodeString FormatFixedGrouped(std::int64_t value, int decimals);

// The strict decimal parse that fields, record lists and settings share: an optional sign
// ("+" or "-") and at least one ASCII digit, nothing else (no blanks, no hexadecimal), and the
// number must fit the width. On failure value is left unchanged and the result is false.
bool TryStrToInt(const UnicodeString& text, std::int32_t& value);
bool TryStrToInt64(const UnicodeString& text, std::int64_t& value);
