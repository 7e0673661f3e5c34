#pragma once

#include "file/DbList.h"
#include "platform/UnicodeString.h"

#include <map>

namespace RyFile {

class TDb;

// Takes the rows of an older version of a table over into the new table's record list, each
// under its own CIDX, then drops the old table with its key and change counters. Columns are
// matched by exact name unless mapped. A row that cannot be taken over (no usable CIDX, a
// CIDX taken already, only default values, a unique value another row holds) is left, and
// then the old table stays as it is, with its counters, so that no row is lost. Everything
// runs in one batch: when the database fails, nothing of the import remains.
//
//   RyFile::TDbListImportFromTable import(this, Database(), "TSESSIONS_V2");
//   import.Import();
class TDbListImportFromTable {
public:
    TDbListImportFromTable(TDbList* target, TDb* source, const UnicodeString& oldTableName);
    // Not virtual: always destroyed as its own type.
    ~TDbListImportFromTable();
    TDbListImportFromTable(const TDbListImportFromTable&) = delete;
    TDbListImportFromTable& operator=(const TDbListImportFromTable&) = delete;

    // The source column that feeds the target column.
    virtual UnicodeString SourceColumn(const UnicodeString& targetColumn) const;
    // Before each row is inserted; may change its key and values.
    virtual void BeforeImportRow(int& cidx, TDbValueMap& values);
    // Spends target keys until the key source stands at the largest key of the old table,
    // of the rows taken over and of those left behind.
    virtual void SyncKeyCounter(int largest);
    virtual void MapColumn(const UnicodeString& sourceColumn, const UnicodeString& targetColumn);
    virtual void Import();

private:
    // The row can go into the target: its key is free and its unique values too.
    bool CanTakeOver(int cidx, const TDbValueMap& values);

    TDbList* Target;
    TDb* Source;
    UnicodeString OldTableName;
    std::map<UnicodeString, UnicodeString> ColumnMap;
};

} // namespace RyFile
