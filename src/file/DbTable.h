#pragma once

#include "core/List.h"
#include "core/Ptr.h"
#include "platform/UnicodeString.h"

namespace RyFile {

// The column type codes of a table description and the SQL type CreateTable writes for each.
enum TDbColumnType : int {
    dtString = 0,  // TEXT
    dtText = 1,    // TEXT
    dtInteger = 2, // INTEGER
    dtInt64 = 3,   // INTEGER
    dtBlob = 4,    // BLOB
};

// The description of a table to create: its name and its columns in the order they were added.
class TDbTable {
public:
    struct Column {
        UnicodeString Name;
        int Type = dtText;
        // Kept with the column; the CREATE TABLE statement does not use it.
        int Size = 0;
        bool Key = false;
    };

    explicit TDbTable(const UnicodeString& name);
    ~TDbTable();

    // Appends a column; a duplicate name is not checked.
    void AddColumn(const UnicodeString& name, int type, int size, bool key);

    UnicodeString GetName() const { return Name; }
    int ColumnCount() const { return Columns.Count(); }
    // Out of range: "".
    UnicodeString ColumnName(int i) const;
    // Out of range: dtText.
    int ColumnType(int i) const;
    // Out of range: false.
    bool ColumnIsKey(int i) const;

private:
    UnicodeString Name;
    Ry::TList<Ry::TPtr<Column>> Columns;
};

} // namespace RyFile
