/*
 * Builds SQL statement text as UTF-8 bytes appended to a std::string: plain text, text with each
 * single quote doubled for a quoted literal, or a decimal integer.
 */
#include "file/SqlText.h"

#include <QStringEncoder>
#include <charconv>

namespace RyFile {

void AppendUtf8(std::string& sql, QStringView text) {
    if (text.isEmpty())
        return;
    QStringEncoder encoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    const std::size_t start = sql.size();
    // requiredSpace is an upper bound: the string grows to it, then is cut back to where the
    // encoder stopped.
    sql.resize(start + static_cast<std::size_t>(encoder.requiredSpace(text.size())));
    char* const end = encoder.appendToBuffer(sql.data() + start, text);
    sql.resize(static_cast<std::size_t>(end - sql.data()));
}

void AppendQuotedUtf8(std::string& sql, QStringView text) {
    qsizetype from = 0;
    // For "it's" this appends "it", then "''", then "s", giving "it''s".
    for (qsizetype quote = text.indexOf(u'\''); quote >= 0; quote = text.indexOf(u'\'', from)) {
        AppendUtf8(sql, text.mid(from, quote - from));
        sql += "''";
        from = quote + 1;
    }
    AppendUtf8(sql, text.mid(from));
}

void AppendNumber(std::string& sql, std::int64_t number) {
    // Twenty-four characters hold the longest int64, "-9223372036854775808", which has 20.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    sql.append(digits, result.ptr);
}

} // namespace RyFile
