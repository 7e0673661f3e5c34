#include "file/DbListImportFromTable.h"

#include "core/Numbers.h"
#include "file/Db.h"
#include "file/DbQuery.h"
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
    int largest = 0;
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
        if (cidx == 0)
            continue;
        BeforeImportRow(cidx, values);
        Target->Insert(values, cidx);
        largest = std::max(largest, cidx);
    }
    SyncKeyCounter(largest);

    Source->Execute(QStringLiteral("DROP TABLE ") + OldTableName);
    Source->DeleteKey(OldTableName);
    Source->DeleteUpdates(OldTableName);
    sourceBatch.Commit();
    listBatch.Commit();
    Target->OnExternUpdate();
}

} // namespace RyFile
