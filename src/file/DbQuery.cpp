#include "file/DbQuery.h"

namespace RyFile {

TDbQuery::TDbQuery() = default;

TDbQuery::~TDbQuery() = default;

void TDbQuery::Clear() {
    Rows.Clear();
    ColumnNames.Clear();
}

UnicodeString TDbQuery::ColumnName(int i) const {
    return ColumnNames.GetRef(i);
}

UnicodeString TDbQuery::Value(int column, int row) const {
    // A copy of the row's pointer keeps the row alive while its text is copied out.
    const Ry::TPtr<TRow> values = Rows.Get(row);
    if (!values.Get())
        throw ::Exception(QStringLiteral("TList : GetRef out of index"));
    return values->GetRef(column);
}

} // namespace RyFile
