// The text operations of TTimeValue: the date pattern, the time pattern and the time template.

#include "core/RyString.h"
#include "core/System.h"
#include "core/TimeValue.h"

#include <QLocale>
#include <algorithm>
#include <charconv>

namespace {

// Decimal digits of a magnitude, with leading zeros up to minDigits. Written here rather than
// through the C library: its formatting follows a C locale that Qt may switch.
UnicodeString Digits(std::uint64_t magnitude, qsizetype minDigits) {
    char buffer[24];
    const char* end = std::to_chars(buffer, buffer + sizeof buffer, magnitude).ptr;
    const qsizetype length = end - buffer;
    UnicodeString text;
    if (length < minDigits)
        text.fill(u'0', minDigits - length);
    text += QLatin1String(buffer, length);
    return text;
}

UnicodeString Digits(std::int32_t unit, qsizetype minDigits) {
    return Digits(static_cast<std::uint64_t>(unit), minDigits);
}

std::int32_t PowerOfTen(int exponent) {
    std::int32_t power = 1;
    for (int i = 0; i < exponent; ++i)
        power *= 10;
    return power;
}

// ---- Integer formats of template groups -------------------------------------------------------

// A template's format comes from the caller. Only literal text, "%%" and at most one integer
// conversion ("%" flags "-+ 0#", width, precision, then d or i) are printed; anything else
// (strings, "%n", length modifiers, "*", several conversions) would hand the caller's text to
// a general formatter and prints nothing instead.
struct TIntegerFormat {
    UnicodeString Before;
    UnicodeString After;
    bool HasConversion = false;
    bool LeftAlign = false;
    bool PlusSign = false;
    bool SpaceSign = false;
    bool ZeroPad = false;
    int Width = 0;
    int Precision = -1; // none
};

// A width or precision beyond this asks for a text no panel can show; refusing it keeps a
// caller's format from making huge texts.
constexpr int MaxFieldWidth = 100;

bool IsAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Reads the digits at position i, if any, into number; false when the number is too large.
bool ReadFieldNumber(const UnicodeString& format, qsizetype& i, int& number) {
    while (i < format.size() && IsAsciiDigit(format[i])) {
        number = number * 10 + (format[i].unicode() - u'0');
        if (number > MaxFieldWidth)
            return false;
        ++i;
    }
    return true;
}

bool ParseIntegerFormat(const UnicodeString& format, TIntegerFormat& result) {
    UnicodeString* literal = &result.Before;
    qsizetype i = 0;
    const qsizetype n = format.size();
    while (i < n) {
        const QChar c = format[i++];
        if (c != u'%') {
            literal->append(c);
            continue;
        }
        if (i < n && format[i] == u'%') {
            literal->append(u'%');
            ++i;
            continue;
        }
        if (result.HasConversion)
            return false;
        for (; i < n; ++i) {
            const char16_t flag = format[i].unicode();
            if (flag == u'-')
                result.LeftAlign = true;
            else if (flag == u'+')
                result.PlusSign = true;
            else if (flag == u' ')
                result.SpaceSign = true;
            else if (flag == u'0')
                result.ZeroPad = true;
            else if (flag != u'#') // no alternative form for decimals
                break;
        }
        if (!ReadFieldNumber(format, i, result.Width))
            return false;
        if (i < n && format[i] == u'.') {
            ++i;
            result.Precision = 0;
            if (!ReadFieldNumber(format, i, result.Precision))
                return false;
        }
        if (i >= n || (format[i] != u'd' && format[i] != u'i'))
            return false;
        ++i;
        result.HasConversion = true;
        literal = &result.After;
    }
    return true;
}

UnicodeString ApplyIntegerFormat(const TIntegerFormat& format, std::int32_t value) {
    if (!format.HasConversion)
        return format.Before + format.After;
    const std::uint64_t magnitude = value < 0
                                        ? 0 - static_cast<std::uint64_t>(static_cast<std::int64_t>(value))
                                        : static_cast<std::uint64_t>(value);
    // A precision of 0 prints no digit for 0.
    const UnicodeString digits = format.Precision == 0 && value == 0
                                     ? UnicodeString()
                                     : Digits(magnitude, std::max(format.Precision, 1));
    const UnicodeString sign = value < 0          ? UnicodeString(u'-')
                               : format.PlusSign  ? UnicodeString(u'+')
                               : format.SpaceSign ? UnicodeString(u' ')
                                                  : UnicodeString();
    const qsizetype padding = format.Width - sign.size() - digits.size();
    UnicodeString field;
    if (padding <= 0)
        field = sign + digits;
    else if (format.LeftAlign)
        field = sign + digits + UnicodeString(padding, u' ');
    else if (format.ZeroPad && format.Precision < 0)
        field = sign + UnicodeString(padding, u'0') + digits;
    else
        field = UnicodeString(padding, u' ') + sign + digits;
    return format.Before + field + format.After;
}

// The value by a caller's format, or nothing when the format is not one we print.
UnicodeString PrintInteger(const UnicodeString& format, std::int32_t value) {
    TIntegerFormat parsed;
    if (!ParseIntegerFormat(format, parsed))
        return {};
    return ApplyIntegerFormat(parsed, value);
}

// ---- Date patterns --------------------------------------------------------------------------

char16_t LowerAscii(QChar c) {
    const char16_t code = c.unicode();
    return code >= u'A' && code <= u'Z' ? static_cast<char16_t>(code - u'A' + u'a') : code;
}

// The last two digits of the year, also for years before year 1.
std::int32_t YearOfCentury(int year) {
    const int rest = year % 100;
    return rest < 0 ? rest + 100 : rest;
}

UnicodeString FullYear(int year) {
    const UnicodeString digits = Digits(static_cast<std::uint64_t>(year < 0 ? -std::int64_t{year} : year), 4);
    return year < 0 ? u'-' + digits : digits;
}

} // namespace

UnicodeString TTimeValue::FormatDate(const UnicodeString& pattern) const {
    if (FValue == 0)
        return {};
    const auto dayNumber = static_cast<std::int32_t>(Days());
    int year = 0;
    int month = 0;
    int day = 0;
    DateOfDay(dayNumber, year, month, day);
    // Day 0 was a Saturday; the locale counts the weekdays from 1 for Monday.
    const int sinceSaturday = ((dayNumber % 7) + 7) % 7;
    const int weekday = (sinceSaturday + 5) % 7 + 1;
    const QLocale& locale = RySystem::GetLocaleSettings();

    UnicodeString text;
    const qsizetype n = pattern.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = pattern[i];
        if (c == u'\'' || c == u'"') {
            qsizetype close = pattern.indexOf(c, i + 1);
            if (close < 0)
                close = n;
            text += pattern.mid(i + 1, close - i - 1);
            i = close + 1;
            continue;
        }
        const char16_t letter = LowerAscii(c);
        if (letter != u'd' && letter != u'm' && letter != u'y') {
            text += c;
            ++i;
            continue;
        }
        qsizetype count = 1;
        while (i + count < n && LowerAscii(pattern[i + count]) == letter)
            ++count;
        i += count;
        if (letter == u'd') {
            if (count <= 2)
                text += Digits(day, count);
            else if (count == 3)
                text += locale.dayName(weekday, QLocale::ShortFormat);
            else
                text += locale.dayName(weekday, QLocale::LongFormat);
        } else if (letter == u'm') {
            if (count <= 2)
                text += Digits(month, count);
            else if (count == 3)
                text += locale.monthName(month, QLocale::ShortFormat);
            else
                text += locale.monthName(month, QLocale::LongFormat);
        } else {
            text += count <= 2 ? Digits(YearOfCentury(year), 2) : FullYear(year);
        }
    }
    return text;
}

UnicodeString TTimeValue::FormatTime(const UnicodeString& pattern) const {
    if (pattern.isEmpty())
        return {};
    if (pattern.front() == u'@')
        return FormatTimeTemplate(pattern.mid(1));
    if (FValue == 0 && !pattern.contains(u'H') && !pattern.contains(u'M') && !pattern.contains(u'S'))
        return {};

    std::int32_t hours = 0;
    std::int32_t minutes = 0;
    std::int32_t seconds = 0;
    std::int32_t microseconds = 0;
    SplitTime(hours, minutes, seconds, microseconds);

    // Every step searches the text as the steps before it left it, sign included.
    UnicodeString text = FValue < 0 ? u'-' + pattern : pattern;
    qsizetype at = -1;

    bool hourLetter = true;
    if ((at = text.indexOf(u'H')) >= 0)
        text.replace(at, 1, Digits(hours, 2));
    else if ((at = text.indexOf(u'h')) >= 0) {
        if (hours == 0)
            text.remove(at, 2); // with its separator
        else
            text.replace(at, 1, Digits(hours, 1));
    } else
        hourLetter = false;

    bool minuteLetter = true;
    if ((at = text.indexOf(u'M')) >= 0)
        text.replace(at, 1, Digits(minutes, 2));
    else if ((at = text.indexOf(u'm')) >= 0) {
        if (hours == 0 && minutes == 0)
            text.remove(at, 2);
        else
            text.replace(at, 1, Digits(minutes, hours == 0 ? 1 : 2));
    } else
        minuteLetter = false;

    if ((at = text.indexOf(u'S')) >= 0)
        text.replace(at, 1, Digits(seconds, 2));
    else if ((at = text.indexOf(u's')) >= 0) {
        if (hours == 0 && minutes == 0)
            text.replace(at, 1, Digits(seconds, 1));
        else {
            // Seconds alone carry the minutes, but never the hours.
            const std::int32_t shown =
                !hourLetter && !minuteLetter && minutes > 0 ? seconds + 60 * minutes : seconds;
            text.replace(at, 1, Digits(shown, 2));
        }
    }

    // The decimals run from the first x to the end of the text.
    if ((at = text.indexOf(u'x')) >= 0) {
        const qsizetype count = text.size() - at;
        if (count <= 6) {
            const int decimals = static_cast<int>(count);
            text.replace(at, count, Digits(microseconds / PowerOfTen(6 - decimals), decimals));
        }
    }
    return text;
}

UnicodeString TTimeValue::FormatTimeTemplate(const UnicodeString& format) const {
    std::int32_t hours = 0;
    std::int32_t minutes = 0;
    std::int32_t seconds = 0;
    std::int32_t microseconds = 0;
    SplitTime(hours, minutes, seconds, microseconds);

    const UnicodeString Colon(u':');
    UnicodeString output;
    UnicodeString rest = format;
    bool copy = true;
    for (;;) {
        const qsizetype open = rest.indexOf(u'(');
        if (open < 0)
            break;
        if (copy && open > 0)
            output += rest.left(open);
        const qsizetype close = rest.indexOf(u')');
        if (close < 0 || close < open) {
            copy = false;
            break;
        }
        const UnicodeString group = rest.mid(open + 1, close - open - 1);
        const UnicodeString letterField = RyString::GetField(group, Colon, 1);
        if (letterField.isEmpty()) {
            copy = false;
            break;
        }
        const UnicodeString unitFormat = RyString::GetField(group, Colon, 2);
        const UnicodeString alternative = RyString::GetField(group, Colon, 3);
        rest.remove(0, close + 1);
        copy = true;

        const bool hoursZero = hours == 0;
        const bool minutesZero = hoursZero && minutes == 0;
        const bool secondsZero = minutesZero && seconds == 0;
        switch (letterField.front().unicode()) {
        case u'h':
        case u'H':
            if (letterField.front() == u'h' && hoursZero) {
                output += alternative;
                copy = false;
            } else
                output += PrintInteger(unitFormat, hours);
            break;
        case u'm':
        case u'M':
            if (letterField.front() == u'm' && minutesZero) {
                output += alternative;
                copy = false;
            } else
                output += PrintInteger(unitFormat, minutes);
            break;
        case u's':
        case u'S':
            if (letterField.front() == u's' && secondsZero) {
                output += alternative;
                copy = false;
            } else
                output += PrintInteger(unitFormat, seconds);
            break;
        case u'x':
        case u'X':
            // Only the six fixed decimal formats say how many decimals they print.
            if (unitFormat.size() == 4 && unitFormat.startsWith(QStringView(u"%0")) &&
                unitFormat.endsWith(u'd') && unitFormat[2] >= u'1' && unitFormat[2] <= u'6') {
                const int decimals = unitFormat[2].unicode() - u'0';
                output += PrintInteger(unitFormat, microseconds / PowerOfTen(6 - decimals));
            }
            break;
        default:
            break;
        }
    }
    if (copy && !rest.isEmpty())
        output += rest;
    return output;
}
