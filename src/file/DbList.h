#pragma once

#include "core/List.h"
#include "core/Numbers.h"
#include "core/Observer.h"
#include "core/Ptr.h"
#include "core/QuickFindList.h"
#include "core/SortedList.h"
#include "file/CustomFile.h"
#include "file/DbListFields.h"
#include "file/DbListFilter.h"
#include "file/DbListOrder.h"
#include "file/DbListRows.h"
#include "file/DbStatementValues.h"

#include <cstdint>
#include <map>
#include <string>

namespace RyFile {

class TDb;
class TTransaction;
class TDbQuery;

// A record as handed to a list's insert and update: field index (1-based) to the value text,
// visited in ascending index. An index the map lacks is a value the caller did not supply.
using TDbValueMap = std::map<int, UnicodeString>;

// The cached, observable view of one table whose rows are keyed by the integer column "CIDX",
// one column per stored field after it. The cache mode decides what is kept in memory:
//   0 nothing (every read is a query), 1 rows read so far, 2 the whole table (every row that
//   passes the filter, in the list's order), 3 memory only (no database at all).
// The version mirrors the table's change counter in "TUPDATES": when the two differ, a write
// came from elsewhere (or a batch was rolled back) and the list re-reads.
//
//   TDbLaps::TDbLaps() : TDbList("TSESSIONS_LAPS_V1", MakeLapFields()) {}
//   laps.Open(&db, RyFile::TDbList::dmWholeTable);
//   const int cidx = laps.Insert({{1, "3"}, {2, "61250"}}, 0);
//   laps.GetValueAsInt(cidx, 2);
class TDbList : public TCustomFile {
public:
    enum TMode : int { dmNoCache = 0, dmRowsOnDemand = 1, dmWholeTable = 2, dmMemoryOnly = 3 };

    // Open tries this often, this far apart, while the database cannot be read or written.
    static constexpr int OpenTries = 5;
    static constexpr int OpenRetryDelay = 80;

    TDbList(const UnicodeString& tableName, Ry::TPtr<TDbListFields> fields);
    ~TDbList() override;

    UnicodeString ClassName() const override;
    UnicodeString FileName() const override;
    bool IsUpdating() const override;
    bool BeginUpdate() override;
    // Raises the version and the table's change counter once however many writes the batch
    // held, and notifies once.
    void EndUpdate() override;
    // Notifies nothing itself: the database's rollback makes the list re-read.
    void CancelUpdate() override;
    bool OnExternUpdate() override;

    virtual void SpareHook1();
    virtual int SpareQuery();
    virtual void SpareHook2();
    // Makes the key list current: re-read in the list's order in mode 2.
    virtual void RefreshCidxList();
    // Right after Open created the table, inside the same transaction: derived tables take over
    // the rows of an older table version here.
    virtual void OnTableCreated();
    // Another file took over at the database's path, before the list reads it again: the table
    // is made there when missing (a new file, an older backup), as Open made it.
    virtual void OnFileTakenOver();

    // The key of a new record: the table's counter in "TKEYS", past the table's largest key.
    virtual int NewKey(const TDbValueMap& values);
    // Throws RyFile::Exception when a unique field's value is held by another row.
    virtual void CheckUnique(int cidx, const TDbValueMap& values);
    // Every given value equals its field's default (true for an empty map).
    virtual bool IsDefaultRecord(const TDbValueMap& values);
    // True when a row holds one of the record's unique values; cidx and field then name it.
    virtual bool FindDuplicate(const TDbValueMap& values, int& cidx, int& field);
    virtual void BeforeInsert(int cidx, const TDbValueMap& values);
    virtual void AfterInsert(int cidx, const TDbValueMap& values);
    virtual void BeforeUpdate(int cidx, const TDbValueMap& values);
    virtual void AfterUpdate(int cidx, const TDbValueMap& values);
    virtual bool CanDelete(const Ry::TList<int>& cidxs);
    virtual void BeforeDelete(const Ry::TList<int>& cidxs);

    // Binds the list to a database in a cache mode (null: detached), or keeps it in memory
    // only (mode 3). A missing table is created and filled by OnTableCreated in one transaction,
    // so a failure takes both back. While the database fails, up to OpenTries tries
    // OpenRetryDelay ms apart; then the last failure goes to the caller, as does at once a lock
    // held through the whole busy wait.
    virtual void Open(TDb* database, int mode);
    virtual UnicodeString SpareText();
    virtual int Mode() const;
    virtual TDbListFields* Fields() const;
    virtual TDbListOrder* Order() const;
    virtual TDbListFilter* Filter() const;
    // New, empty objects owned by the caller.
    virtual TDbListOrder* NewOrder() const;
    virtual TDbListFilter* NewFilter() const;
    // One filter per distinct value of the field.
    virtual void BuildValueFilters(int field, Ry::TList<Ry::TPtr<TDbListFilter>>& result);
    virtual int Version() const;
    // The list holds what the last look at the file found: it read the file now at the
    // database's path as its counter stands (true without a database, and in memory).
    bool IsCurrent() const;
    // The stored change counter + 1 (read once per batch).
    virtual int ExternVersion();
    virtual int Count();
    virtual int CidxAt(int position);
    virtual const Ry::TQuickFindList<int>& CidxList();
    virtual UnicodeString GetValue(int cidx, int field);
    virtual UnicodeString GetDisplayValue(int cidx, int field);
    // The stored texts of the stored fields in field order, each followed by "|#|".
    virtual UnicodeString RecordToText(int cidx);
    virtual bool Contains(int cidx);
    virtual int FindCidx(int field, const UnicodeString& value);
    virtual void SelectCidx(const TDbListFilter* filter, const TDbListOrder* order, Ry::TList<int>& result);
    virtual void DistinctValues(int field, Ry::TSortedList<UnicodeString>& result);
    virtual UnicodeString MaxValue(int field);
    // Stores one record and returns its key; 0 when nothing was stored. cidx 0: a new key.
    virtual int Insert(const TDbValueMap& values, int cidx);
    virtual int InsertFromText(const UnicodeString& text, int cidx);
    virtual int InsertFrom(TDbList* source, int sourceCidx, int cidx);
    virtual void ImportAll(TDbList* source);
    virtual void Update(int cidx, const TDbValueMap& values);
    // Without force only when CanDelete agrees.
    virtual void Delete(const Ry::TList<int>& cidxs, bool force);
    // Every record the filter selects.
    virtual void DeleteAll();
    virtual void SwapCidx(int a, int b);

    int GetValueAsInt(int cidx, int field);
    std::int64_t GetValueAsInt64(int cidx, int field);
    // True only for the stored text "1".
    bool GetValueAsBool(int cidx, int field);
    void SetValueAsInt64(int cidx, int field, std::int64_t value);

    TDb* Database() const { return FDatabase; }
    UnicodeString TableName() const { return FTableName; }

protected:
    // Another file took the place of the one the table was made or found in (the database
    // followed its path): what the list holds is that file's until it reads again.
    bool FileTakenOver() const;
    // The cached row of the key, null when the list keeps none (mode 0, key 0, a row not read
    // yet): a record of several fields is then read with one look-up.
    const TDbListRow* CachedRow(int cidx) const {
        return FMode != dmNoCache && cidx != 0 ? FRows.Find(cidx) : nullptr;
    }
    // GetValueAsInt and GetValueAsInt64 of a row that CachedRow gave (or null). A number the
    // cache holds is answered without making its text.
    int ValueAsInt(int cidx, const TDbListRow* row, int field) {
        std::int64_t number = 0;
        if (row && row->Number(field, number))
            return number >= MinInt32Value() && number <= MaxInt32Value() ? static_cast<int>(number) : 0;
        return TextAsInt(cidx, field);
    }
    std::int64_t ValueAsInt64(int cidx, const TDbListRow* row, int field) {
        std::int64_t number = 0;
        if (row && row->Number(field, number))
            return number;
        return TextAsInt64(cidx, field);
    }

    // The next key of the named counter in "TKEYS", past the table's largest key: another
    // program may have written rows the counter does not know of. Both are read in one batch,
    // inside the caller's write batch when there is one.
    int NextKeyAfterTable(const UnicodeString& counterName);
    // The table's largest CIDX, 0 for an empty table; the database's failure goes to the caller.
    int LargestKey();

    // Set by derived tables, usually to objects made by NewOrder and NewFilter.
    Ry::TPtr<TDbListOrder> FOrder;
    Ry::TPtr<TDbListFilter> FFilter;

private:
    // GetValue read as a 32-bit or 64-bit number, 0 when it is not one.
    int TextAsInt(int cidx, int field);
    std::int64_t TextAsInt64(int cidx, int field);
    // The state Open sets before it reads or creates anything.
    void ResetForOpen();
    // Creates the table with the hook in a transaction of its own; false when it existed.
    bool CreateTableIfMissing();
    UnicodeString FilterSql() const;
    UnicodeString OrderSql() const;
    // The text of a computed field: its format with each "%s" filled by the next sub-field.
    UnicodeString CompositeText(int cidx, int field);
    // Mode 1: the row read from the database and kept, also when there is none.
    TDbListRow& ReadRow(int cidx);
    void FillRow(TDbListRow& row, const TDbQuery& query, int queryRow);
    // The first CIDX the query returns, 0 for none: several rows are no failure here.
    int FirstCidx(const UnicodeString& sql);
    // The cached column of a field as the table holds it once written: texts cut, numbers
    // parsed and clamped (in memory only: as given).
    void CacheStored(TDbListRow& row, int field, const UnicodeString& value) const;
    // A statement begun in FSql: the verb and the table's name, no value yet.
    void StartStatement(const char* verb);
    // "CIDX=?" appended to the statement under construction, the key its value.
    void AppendKeyCondition(int cidx);
    // "?" appended, the field's value as the table stores it (cut, clamped) its value.
    void AppendStoredValue(int field, const UnicodeString& value);
    // Runs the statement built in FSql with its values, then MarkUpdatedAndCommit.
    void FinishWrite(TTransaction& transaction);
    // Raises the table's counter outside a batch and commits.
    void MarkUpdatedAndCommit(TTransaction& transaction);
    void NotifyOutsideBatch();
    // The text of a conflict on a unique field.
    UnicodeString UniqueErrorText(int cidx, int field, const UnicodeString& value) const;

    TDb* FDatabase = nullptr;
    UnicodeString FTableName;
    UnicodeString FCounterName;
    int FMode = dmNoCache;
    Ry::TPtr<TDbListFields> FFields;
    int FVersion = -1;
    // The database's file generation the table was made or found in.
    int FFileGeneration = 0;
    int FBatchCounterValue = 0;
    int FCidxListVersion = -1;
    int FBatchStart = -1;
    bool FBatchOpenedTransaction = false;
    int FRecordCount = -1;
    Ry::TQuickFindList<int> FCidxList;
    // CIDX to its row: every insert looks its key up, and a table of samples holds tens of
    // thousands of rows.
    TDbListRows FRows;
    std::map<int, std::map<UnicodeString, int>> FValueIndex;
    Ry::TPtr<Ry::TObserver> FObserver;
    // Statements are built here, their shapes as UTF-8 and their values apart, both buffers kept
    // from one write to the next.
    std::string FSql;
    TDbStatementValues FValues;
    std::string FTableUtf8;
};

} // namespace RyFile
