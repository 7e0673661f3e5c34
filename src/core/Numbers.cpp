#include "core/Numbers.h"

#include "core/System.h"
#include "platform/Random.h"

#include <charconv>
#include <cmath>

int MinOf(int a, int b) {
    return a < b ? a : b;
}

int MaxOf(int a, int b) {
    return a > b ? a : b;
}

double MaxOf(double a, double b) {
    return a > b ? a : b;
}

std::int64_t RandomInRange(std::int64_t lo, std::int64_t hi) {
    if (hi <= lo)
        return lo;
    const int k = Platform::RandomDraw15();
    const float f = static_cast<float>(k) * (1.0f / 32768.0f);
    // The size of the range needs 65 bits when the range is wider than half of all values (the
    // whole range has 2^64 of them): taken in 64 bits it would wrap to 0 or below, and every
    // draw would give lo. The long double holds it exactly.
    const std::uint64_t span = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo);
    const long double size = static_cast<long double>(span) + 1.0L;
    const long double s = static_cast<long double>(lo) + size * f;
    // Below a lower bound of 0 the truncation toward zero can reach hi + 1: keep to the range.
    if (s >= static_cast<long double>(hi))
        return hi;
    if (s <= static_cast<long double>(lo))
        return lo;
    return static_cast<std::int64_t>(s);
}

std::int64_t RoundToInt64(double x) {
    if (std::isnan(x))
        return 0;
    if (x >= 9223372036854775808.0)
        return MaxInt64Value();
    if (x < -9223372036854775808.0)
        return MinInt64Value();
    std::int64_t v = static_cast<std::int64_t>(x);
    // Comparing the exact differences (not adding 0.5) keeps a value just below a half from
    // being rounded up.
    if (x - static_cast<double>(v) >= 0.5)
        ++v;
    if (x - static_cast<double>(v) < -0.5)
        --v;
    return v;
}

UnicodeString FormatFixed(std::int64_t value, int decimals) {
    // Never printf: the application object switches the C locale, which would change the point.
    char buffer[64];
    if (decimals <= 0) {
        const std::to_chars_result end = std::to_chars(buffer, buffer + sizeof buffer, value);
        return QString::fromLatin1(buffer, end.ptr - buffer);
    }
    if (decimals > 9)
        decimals = 9;
    std::int32_t p = 1;
    for (int i = 0; i < decimals; ++i)
        p *= 10;
    const double d = static_cast<double>(value) / static_cast<double>(p);
    const std::to_chars_result end =
        std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed, decimals);
    UnicodeString text = QString::fromLatin1(buffer, end.ptr - buffer);
    const qsizetype point = text.indexOf(u'.');
    if (point >= 0)
        text.replace(point, 1, RySystem::GetDecimalSeparator());
    return text;
}

UnicodeString FormatFixedGrouped(std::int64_t value, int decimals) {
    UnicodeString text = FormatFixed(value, decimals);
    const UnicodeString thousand = RySystem::GetThousandSeparator();
    qsizetype b = text.indexOf(RySystem::GetDecimalSeparator());
    if (b < 0)
        b = text.size();
    // b counts the characters before the separator; groups are counted leftward from it.
    for (b -= 3; b > 0; b -= 3) {
        if (text.at(b - 1) == u'-')
            break;
        text.insert(b, thousand);
    }
    return text;
}

namespace {

template <class TInt> bool TryParseDecimal(const UnicodeString& text, TInt& value) {
    const qsizetype length = text.size();
    if (length == 0)
        return false;
    qsizetype i = 0;
    const bool negative = text[0] == u'-';
    if (text[0] == u'-' || text[0] == u'+')
        ++i;
    if (i == length)
        return false;
    // Accumulate toward the negative side, which holds the larger magnitude.
    TInt result = 0;
    constexpr TInt lowest = std::numeric_limits<TInt>::min();
    for (; i < length; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        const TInt digit = static_cast<TInt>(c - u'0');
        if (result < (lowest + digit) / 10)
            return false;
        result = static_cast<TInt>(result * 10 - digit);
    }
    if (!negative) {
        if (result == lowest)
            return false;
        result = static_cast<TInt>(-result);
    }
    value = result;
    return true;
}

} // namespace

bool TryStrToInt(const UnicodeString& text, std::int32_t& value) {
    return TryParseDecimal(text, value);
}

bool TryStrToInt64(const UnicodeString& text, std::int64_t& value) {
    return TryParseDecimal(text, value);
}
