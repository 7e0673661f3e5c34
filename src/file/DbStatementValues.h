#pragma once

#include "platform/UnicodeString.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace RyFile {

// The values of one statement whose text holds a "?" for each of them, in order. Each is bound
// as a text, as the quoted literal '...' in its place would give it (the column's type decides
// what is stored), so the statement is compiled once for every row of the same shape. The
// values lie in one buffer that the writer keeps and reuses from statement to statement.
//
//   values.Clear();
//   values.AddNumber(12);
//   values.AddText(u"Bay's End");
//   db.ExecuteBound("INSERT INTO T VALUES (?,?)", values);
class TDbStatementValues {
public:
    void Clear() {
        Bytes.clear();
        Ends.clear();
    }
    // The decimal text of the number.
    void AddNumber(std::int64_t number);
    // The text as UTF-8, its quotes as they are.
    void AddText(QStringView text);

    int Count() const { return static_cast<int>(Ends.size()); }
    // The value at index (0-based) as UTF-8.
    std::string_view Value(int index) const;

private:
    std::string Bytes;
    std::vector<std::size_t> Ends;
};

// The statement with each "?" that stands outside a quoted literal replaced by its value as
// an SQL literal (in quotes, its quotes doubled): the text the values stand for, which the
// statement trace shows and a failure names.
std::string ExpandStatement(std::string_view shape, const TDbStatementValues& values);

} // namespace RyFile
