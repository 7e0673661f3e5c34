/*
 * Builds a table description from appended columns and answers column questions by index, with a
 * fixed default for any index outside 1 to ColumnCount.
 */
#include "file/DbTable.h"

namespace RyFile {

TDbTable::TDbTable(const UnicodeString& name) : Name(name) {}

TDbTable::~TDbTable() = default;

void TDbTable::AddColumn(const UnicodeString& name, int type, int size, bool key) {
    Columns.Add(Ry::TPtr<Column>(new Column{name, type, size, key}));
}

UnicodeString TDbTable::ColumnName(int i) const {
    // Columns count from 1, so index 0 is out of range too.
    if (i < 1 || i > Columns.Count())
        return {};
    return Columns.GetRef(i)->Name;
}

int TDbTable::ColumnType(int i) const {
    if (i < 1 || i > Columns.Count())
        return dtText;
    return Columns.GetRef(i)->Type;
}

bool TDbTable::ColumnIsKey(int i) const {
    if (i < 1 || i > Columns.Count())
        return false;
    return Columns.GetRef(i)->Key;
}

} // namespace RyFile
