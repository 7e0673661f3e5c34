#include "file/DbListImportFromTable.h"

#include "core/Numbers.h"
#include "file/Db.h"
#include "file/DbQuery.h"
#include "file/FileException.h"
#include "file/Transaction.h"

#include <algorithm>

namespace RyFile {

TDbListImportFromTable::TDbListImportFromTable(TDbList* target, TDb* source,
                                               const UnicodeString& oldTableName)
    : Target(target), Source(source), OldTableName(oldTableName) {}

TDbListImportFromTable::~TDbListImportFromTable() = default;

UnicodeString TDbListImportFromTable::SourceColumn(const UnicodeString& targetColumn) const {
    const auto found = ColumnMap.find(targetColumn);
    return found == ColumnMap.end() ? targetColumn : found->second;
}

void TDbListImportFromTable::BeforeImportRow(int&, TDbValueMap&) {}

void TDbListImportFromTable::SyncKeyCounter(int largest) {
    const TDbValueMap none;
    int key = Target->NewKey(none);
    while (key < largest) {
        const int next = Target->NewKey(none);
        if (next == key)
            break;
        key = next;
    }
}

bool TDbListImportFromTable::CanTakeOver(int cidx, const TDbValueMap& values) {
    // A key the new table holds already (a row before it under the same key, in an old table
    // without primary key), or a unique value another row holds: the database, or the list,
    // would refuse the row, and with it the whole import.
    if (cidx == 0 || Target->Contains(cidx))
        return false;
    try {
        Target->CheckUnique(0, values);
    } catch (const Exception&) {
        return false;
    }
    return true;
}

void TDbListImportFromTable::MapColumn(const UnicodeString& sourceColumn, const UnicodeString& targetColumn) {
    ColumnMap[targetColumn] = sourceColumn;
}

void TDbListImportFromTable::Import() {
    if (Target->Database() == Source && Target->TableName() == OldTableName)
        return;
    TTransaction listBatch(Target);
    TTransaction sourceBatch(Source);
    listBatch.Start();
    sourceBatch.Start();

    const TDbListFields& fields = *Target->Fields();
    std::map<UnicodeString, int> fieldOfColumn;
    for (int i = 1; i <= fields.Count(); ++i)
        fieldOfColumn[SourceColumn(fields.FieldName(i))] = i;

    TDbQuery query;
    Source->ExecuteQuery(QStringLiteral("SELECT * FROM ") + OldTableName, query);
    // The field each column feeds (0: none, -1: the key), worked out once for all rows.
    std::vector<int> columnTarget(static_cast<std::size_t>(query.ColumnCount()) + 1, 0);
    for (int c = 1; c <= query.ColumnCount(); ++c) {
        const UnicodeString name = query.ColumnName(c);
        if (name == u"CIDX")
            columnTarget[c] = -1;
        else if (const auto found = fieldOfColumn.find(name); found != fieldOfColumn.end())
            columnTarget[c] = found->second;
    }
    // The key counter goes past the keys of the rows left behind too: a left row's key handed
    // out again would give a new row the name of the left row's own tables ("TS9_PTS_V1" of
    // row 9), which the new row's tables would then take over.
    int largest = 0;
    // The old table goes only when every one of its rows is in the new one: a row left behind
    // would be lost with it.
    bool everyRowTaken = true;
    for (int r = 1; r <= query.RowCount(); ++r) {
        TDbValueMap values;
        int cidx = 0;
        for (int c = 1; c <= query.ColumnCount(); ++c) {
            if (columnTarget[c] == -1) {
                std::int32_t key = 0;
                cidx = TryStrToInt(query.Value(c, r), key) ? key : 0;
            } else if (columnTarget[c] > 0) {
                values[columnTarget[c]] = query.Value(c, r);
            }
        }
        if (cidx == 0) {
            everyRowTaken = false;
            continue;
        }
        largest = std::max(largest, cidx);
        BeforeImportRow(cidx, values);
        if (!CanTakeOver(cidx, values) || Target->Insert(values, cidx) == 0) {
            everyRowTaken = false;
            continue;
        }
        // The key the row went in under, which the hook may have changed.
        largest = std::max(largest, cidx);
    }
    SyncKeyCounter(largest);

    if (everyRowTaken) {
        Source->Execute(QStringLiteral("DROP TABLE ") + OldTableName);
        Source->DeleteKey(OldTableName);
        Source->DeleteUpdates(OldTableName);
    }
    sourceBatch.Commit();
    listBatch.Commit();
    Target->OnExternUpdate();
}

} // namespace RyFile
