/*
 * Escapes text for this program's XML files and restores it on reading. Encode replaces each of
 * the five markup characters with its predefined entity. Decode scans once for '&' followed,
 * within LongestReference characters, by ';'. It hands the body between them to Reference, which
 * knows the five entity names and passes '#' forms to NumericReference.
 */
#include "file/XmlUtf8Encoder.h"

#include <optional>

namespace RyFile {

namespace {

// The longest reference we restore: "&#x10FFFF;" and "&#1114111;" fit, so no number overflows.
constexpr qsizetype LongestReference = 10;

bool IsCodePoint(char32_t value) {
    // Zero and the surrogate range are refused, so '&#0;' and '&#xD800;' stay in the text as
    // written.
    return value >= 1 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
}

// The text a numeric reference's body ("#65", "#x41") stands for; nothing when it is not one.
std::optional<UnicodeString> NumericReference(QStringView body) {
    if (body.size() < 2 || body[0] != u'#')
        return std::nullopt;
    // Example: the body '#x41' is hex, its digits '41' give 4 * 16 + 1 = 65, and the result is
    // 'A'.
    const bool hex = body[1] == u'x' || body[1] == u'X';
    const QStringView digits = body.mid(hex ? 2 : 1);
    if (digits.isEmpty())
        return std::nullopt;
    char32_t value = 0;
    for (const QChar c : digits) {
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c.unicode() - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            digit = c.unicode() - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            digit = c.unicode() - u'A' + 10;
        if (digit < 0)
            return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
        // The check after every digit keeps the value from growing beyond 0x10FFFF, so char32_t
        // cannot overflow whatever the digits.
        if (value > 0x10FFFF)
            return std::nullopt;
    }
    if (!IsCodePoint(value))
        return std::nullopt;
    // A code point above U+FFFF becomes a surrogate pair, so the result may be two UTF-16 units.
    return UnicodeString::fromUcs4(&value, 1);
}

std::optional<UnicodeString> Reference(QStringView body) {
    if (body == u"amp")
        return UnicodeString(u'&');
    if (body == u"lt")
        return UnicodeString(u'<');
    if (body == u"gt")
        return UnicodeString(u'>');
    if (body == u"quot")
        return UnicodeString(u'"');
    if (body == u"apos")
        return UnicodeString(u'\'');
    return NumericReference(body);
}

} // namespace

QStringConverter::Encoding TXmlUtf8Encoder::GetEncoding() const {
    return QStringConverter::Utf8;
}

UnicodeString TXmlUtf8Encoder::GetEncodingName() const {
    return QStringLiteral("UTF-8");
}

UnicodeString TXmlUtf8Encoder::Encode(const UnicodeString& text) const {
    UnicodeString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            result += u"&amp;";
            break;
        case u'<':
            result += u"&lt;";
            break;
        case u'>':
            result += u"&gt;";
            break;
        case u'"':
            result += u"&quot;";
            break;
        case u'\'':
            result += u"&apos;";
            break;
        default:
            result += c;
        }
    }
    return result;
}

UnicodeString TXmlUtf8Encoder::Decode(const UnicodeString& text) const {
    UnicodeString result;
    result.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == u'&') {
            const qsizetype end = text.indexOf(u';', i + 1);
            // end - i is the distance from '&' to ';'. For '&amp;' at i = 0, end is 4, within the
            // limit, and the body mid(1, 3) is 'amp'. Without a ';', end is -1 and the test fails.
            if (end > i && end - i <= LongestReference) {
                if (const std::optional<UnicodeString> restored =
                        Reference(QStringView(text).mid(i + 1, end - i - 1))) {
                    result += *restored;
                    i = end + 1;
                    continue;
                }
            }
        }
        // A '&' that starts no restorable reference is copied, and scanning goes on at the next
        // character. So '&&amp;' gives '&&'.
        result += text[i];
        ++i;
    }
    return result;
}

} // namespace RyFile
