#pragma once

#include "core/List.h"
#include "core/Ptr.h"
#include "platform/UnicodeString.h"

namespace RyFile {

// The result of a query: the column names and every row as texts, both 1-based. A NULL value
// is the empty text; numbers come in SQLite's text form.
class TDbQuery {
public:
    // One result row: the text of each column in column order. Final, so that the counted
    // pointer deletes exactly the list it was given.
    class TRow final : public Ry::TList<UnicodeString> {};

    TDbQuery();
    ~TDbQuery();

    // Removes all rows, then all column names.
    void Clear();

    int RowCount() const { return Rows.Count(); }
    int ColumnCount() const { return ColumnNames.Count(); }
    // Throws "TList : GetRef out of index" for a column outside 1..ColumnCount.
    UnicodeString ColumnName(int i) const;
    // Column first. A bad column throws as ColumnName does; a bad row is a caller error.
    UnicodeString Value(int column, int row) const;

    Ry::TList<UnicodeString> ColumnNames;
    Ry::TList<Ry::TPtr<TRow>> Rows;
};

} // namespace RyFile
