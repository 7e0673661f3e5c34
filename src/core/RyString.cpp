#include "core/RyString.h"

#include "core/Debug.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <charconv>

namespace RyString {

namespace {

// Counting stops here: a text of this many delimiters or more reports no fields at all.
constexpr int FieldLimit = 999;

bool IsBlank(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\r' || u == u'\n' || u == u'\t';
}

// Stateless, so that an unfinished sequence at the very end is converted to U+FFFD instead of
// being kept back for a next chunk that never comes; a leading byte order mark is part of the
// text and is kept as U+FEFF in both directions.
constexpr auto ConverterFlags = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

} // namespace

UnicodeString ReverseString(const UnicodeString& text) {
    UnicodeString result = text;
    std::reverse(result.begin(), result.end());
    return result;
}

AnsiString ToAnsiString(const UnicodeString& text) {
    QStringEncoder encoder(QStringConverter::Utf8, ConverterFlags);
    return encoder.encode(text);
}

UnicodeString FromAnsiString(QByteArrayView bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, ConverterFlags);
    return decoder.decode(bytes);
}

UnicodeString QuoteSql(const UnicodeString& text) {
    if (!text.contains(u'\''))
        return text;
    UnicodeString result;
    result.reserve(text.size() + text.count(u'\''));
    for (QChar c : text) {
        if (c == u'\'')
            result += u'\'';
        result += c;
    }
    return result;
}

UnicodeString TrimControls(const UnicodeString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= u' ')
        ++first;
    while (last > first && text[last - 1].unicode() <= u' ')
        --last;
    return text.mid(first, last - first);
}

UnicodeString TrimBlanksRight(const UnicodeString& text) {
    qsizetype end = text.size();
    while (end > 0 && IsBlank(text[end - 1]))
        --end;
    return text.left(end);
}

UnicodeString TrimBlanksLeft(const UnicodeString& text) {
    qsizetype start = 0;
    while (start < text.size() && IsBlank(text[start]))
        ++start;
    return text.mid(start);
}

UnicodeString TrimBlanks(const UnicodeString& text) {
    return TrimBlanksLeft(TrimBlanksRight(text));
}

UnicodeString ReplaceFirst(const UnicodeString& text, const UnicodeString& key, const UnicodeString& newKey) {
    if (key.isEmpty() || key == newKey)
        return text;
    const qsizetype at = text.indexOf(key, 0, Qt::CaseSensitive);
    if (at < 0)
        return text;
    return text.left(at) + newKey + text.mid(at + key.size());
}

UnicodeString ReplaceAll(const UnicodeString& text, const UnicodeString& key, const UnicodeString& newKey) {
    if (key.isEmpty() || key == newKey)
        return text;
    if (newKey.contains(key, Qt::CaseSensitive)) {
        DebugWarning("RyString", "ReplaceAll", "Key in newkey - key=" + key + " newkey=" + newKey);
        return text;
    }

    // Every search starts again at the front, so a replacement that forms a new occurrence with
    // its neighbours is replaced too. When the new text is shorter than the key each replacement
    // shortens the text and the loop ends by itself; otherwise it can go on for ever ("ab" by
    // "bbaa" in "aab" grows without end), and whether it ends cannot be told in advance. A run
    // whose text grows, or whose replacements go on, far beyond what the occurrences of the
    // original text account for is refused. That also refuses a few contrived runs that would
    // end after exponential growth ("ab" by "bba" in "aaaaaaaab"); no caller replaces that way.
    const bool mayNotEnd = newKey.size() >= key.size();
    const qint64 base = qint64(text.size()) + 1;
    const qint64 lengthLimit = 4 * base * (qint64(newKey.size()) + 1);
    const qint64 replacementLimit = base * base;

    UnicodeString working = text;
    qint64 replacements = 0;
    for (qsizetype at = working.indexOf(key, 0, Qt::CaseSensitive); at >= 0;
         at = working.indexOf(key, 0, Qt::CaseSensitive)) {
        if (mayNotEnd && (working.size() > lengthLimit || replacements >= replacementLimit)) {
            DebugWarning("RyString", "ReplaceAll", "Endless replacement - key=" + key + " newkey=" + newKey);
            return text;
        }
        working = working.left(at) + newKey + working.mid(at + key.size());
        ++replacements;
    }
    return working;
}

int CountFields(const UnicodeString& text, const UnicodeString& delimiter) {
    if (text.isEmpty() || delimiter.isEmpty())
        return 0;
    int found = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(delimiter, from, Qt::CaseSensitive);
        if (at < 0)
            return found + 1;
        if (++found == FieldLimit)
            return 0;
        from = at + delimiter.size();
    }
}

UnicodeString GetField(const UnicodeString& text, const UnicodeString& delimiter, int field) {
    if (text.isEmpty() || delimiter.isEmpty() || field <= 0)
        return {};
    qsizetype from = 0;
    for (int skip = 1; skip < field; ++skip) {
        const qsizetype at = text.indexOf(delimiter, from, Qt::CaseSensitive);
        if (at < 0)
            return {};
        from = at + delimiter.size();
    }
    const qsizetype end = text.indexOf(delimiter, from, Qt::CaseSensitive);
    return end < 0 ? text.mid(from) : text.mid(from, end - from);
}

int CountLines(const UnicodeString& text) {
    if (text.isEmpty())
        return 0;
    if (!text.contains(u'\n'))
        return 1;
    const UnicodeString crLf = QStringLiteral("\r\n");
    return CountFields(text, text.contains(crLf) ? crLf : QStringLiteral("\n"));
}

void AssignNumber(UnicodeString& text, std::int64_t number) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    const auto length = static_cast<qsizetype>(result.ptr - digits);
    text.resize(length);
    QChar* const out = text.data();
    for (qsizetype i = 0; i < length; ++i)
        out[i] = QLatin1Char(digits[i]);
}

} // namespace RyString
