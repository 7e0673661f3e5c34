/*
 * Stores a statement's values in one UTF-8 byte buffer with the end offset of each, and expands a
 * statement shape by writing each value as a quoted literal at its "?".
 */
#include "file/DbStatementValues.h"

#include "file/SqlText.h"

namespace RyFile {

void TDbStatementValues::AddNumber(std::int64_t number) {
    AppendNumber(Bytes, number);
    Ends.push_back(Bytes.size());
}

void TDbStatementValues::AddText(QStringView text) {
    AppendUtf8(Bytes, text);
    Ends.push_back(Bytes.size());
}

std::string_view TDbStatementValues::Value(int index) const {
    const auto i = static_cast<std::size_t>(index);
    // A value runs from the previous value's end to its own: ends 2 and 5 give index 1 the bytes 2
    // to 4.
    const std::size_t start = i == 0 ? 0 : Ends[i - 1];
    return std::string_view(Bytes).substr(start, Ends[i] - start);
}

std::string ExpandStatement(std::string_view shape, const TDbStatementValues& values) {
    std::string text;
    text.reserve(shape.size() + 16 * static_cast<std::size_t>(values.Count()));
    bool quoted = false;
    int next = 0;
    for (const char c : shape) {
        if (c == '\'')
            quoted = !quoted;
        // A "?" inside quotes, or past the last value, stays as it is.
        if (c != '?' || quoted || next >= values.Count()) {
            text += c;
            continue;
        }
        const std::string_view value = values.Value(next++);
        text += '\'';
        for (const char v : value) {
            if (v == '\'')
                text += '\'';
            text += v;
        }
        text += '\'';
    }
    return text;
}

} // namespace RyFile
