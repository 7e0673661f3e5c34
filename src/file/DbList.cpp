/*
 * Keeps one database table, keyed by its integer column CIDX, as a cached and observable list of
 * records. Open binds the list to a database and a cache mode, creates the table when it is
 * missing, and reads it through OnExternUpdate. The observer also takes that path whenever the
 * database reports a change from elsewhere. FVersion follows the table's change counter, while
 * FCidxListVersion and FRecordCount say how current the key list and the count are;
 * RefreshCidxList and Count bring them up to date on demand. BeginUpdate and EndUpdate fold the
 * writes of a batch into one counter step and one notification, and GetValue answers from FRows or
 * asks the database, as the mode says.
 */
#include "file/DbList.h"

#include "core/Numbers.h"
#include "core/RyString.h"
#include "file/Db.h"
#include "file/DbQuery.h"
#include "file/DbTable.h"
#include "file/ExternUpdateObserver.h"
#include "file/FileException.h"
#include "file/Transaction.h"
#include "platform/Sleep.h"

#include <algorithm>

namespace RyFile {

namespace {

// A stored or cached text read as a key or count: 0 when it is not a decimal integer.
int ToInt(const UnicodeString& text) {
    std::int32_t value = 0;
    TryStrToInt(text, value);
    return value;
}

} // namespace

// The change counter carries the table's name, and the name is converted once to 8-bit text for
// the statements built in FSql.
TDbList::TDbList(const UnicodeString& tableName, Ry::TPtr<TDbListFields> fields)
    : FTableName(tableName), FCounterName(tableName), FFields(std::move(fields)),
      FTableUtf8(RyString::ToAnsiString(tableName).toStdString()) {}

TDbList::~TDbList() {
    // The observer goes first: it detaches from the database, which may outlive the list.
    FObserver = {};
    FValueIndex.clear();
    FRows.Clear();
    FCidxList.Clear();
}

UnicodeString TDbList::ClassName() const {
    return QStringLiteral("TDbList");
}

UnicodeString TDbList::FileName() const {
    return FDatabase ? FDatabase->FileName() : UnicodeString();
}

void TDbList::SpareHook1() {}

int TDbList::SpareQuery() {
    return 0;
}

void TDbList::SpareHook2() {}

void TDbList::OnTableCreated() {}

void TDbList::OnFileTakenOver() {
    CreateTableIfMissing();
}

UnicodeString TDbList::SpareText() {
    return {};
}

int TDbList::Mode() const {
    return FMode;
}

TDbListFields* TDbList::Fields() const {
    return FFields.Get();
}

TDbListOrder* TDbList::Order() const {
    return FOrder.Get();
}

TDbListFilter* TDbList::Filter() const {
    return FFilter.Get();
}

TDbListOrder* TDbList::NewOrder() const {
    return new TDbListOrder;
}

TDbListFilter* TDbList::NewFilter() const {
    return new TDbListFilter;
}

int TDbList::Version() const {
    return FVersion;
}

bool TDbList::IsCurrent() const {
    // The file generation and the cached counter must both match: after another program writes, a
    // cached counter of 8 against a version of 7 makes the list stale until OnExternUpdate reads
    // again.
    return !FDatabase || FMode == dmMemoryOnly ||
           (FFileGeneration == FDatabase->FileGeneration() &&
            FVersion == FDatabase->CachedUpdateCount(FCounterName));
}

UnicodeString TDbList::FilterSql() const {
    return FFilter.Get() ? FFilter->GetSql(FFields.Get()) : UnicodeString();
}

UnicodeString TDbList::OrderSql() const {
    return FOrder.Get() ? FOrder->GetSql(FFields.Get()) : UnicodeString();
}

// Batches -------------------------------------------------------------------------------------

bool TDbList::IsUpdating() const {
    return FBatchStart != -1;
}

bool TDbList::BeginUpdate() {
    // A nested call returns false and leaves the running batch as it is.
    if (FBatchStart != -1)
        return false;
    // Records whether the database began a transaction for this batch, so EndUpdate and
    // CancelUpdate close only what this list opened; a counter value of 0 makes ExternVersion read
    // the stored counter afresh.
    FBatchOpenedTransaction = FDatabase && FDatabase->BeginUpdate();
    FBatchStart = FVersion;
    FBatchCounterValue = 0;
    return true;
}

void TDbList::EndUpdate() {
    if (FBatchStart == -1)
        return;
    // The version moved when a write in the batch raised it: a batch that starts at 7 and is
    // raised to 10 by three writes ends at 8, the one step the database counter takes.
    const bool moved = FBatchStart != FVersion;
    if (moved) {
        // The database counter rises once for the batch, and the version with it. In memory the
        // version is also the next key: it never goes back, or a key would be handed out twice.
        if (FMode != dmMemoryOnly)
            FVersion = FBatchStart + 1;
        if (FDatabase)
            FDatabase->MarkUpdated(FCounterName);
    }
    if (FDatabase && FBatchOpenedTransaction)
        FDatabase->EndUpdate();
    // The batch is closed before observers are told, so they see IsUpdating false and can read or
    // start a batch of their own.
    FBatchStart = -1;
    if (moved)
        ChangeObservable().Notify();
}

void TDbList::CancelUpdate() {
    if (FBatchStart == -1)
        return;
    // The version stays where the writes raised it and so differs from the counter the rollback
    // leaves, which makes the next OnExternUpdate read the table again.
    if (FDatabase && FBatchOpenedTransaction)
        FDatabase->CancelUpdate();
    FBatchStart = -1;
}

int TDbList::ExternVersion() {
    // Without a database the next version itself is the answer.
    if (!FDatabase)
        return FVersion + 1;
    if (FBatchStart == -1)
        return FDatabase->UpdateCount(FCounterName) + 1;
    // Inside a batch the stored counter is read once and its successor kept, so every write of the
    // batch gets the same value: with a stored counter of 7 each call returns 8 until the batch
    // ends.
    if (FBatchCounterValue == 0)
        FBatchCounterValue = FDatabase->UpdateCount(FCounterName) + 1;
    return FBatchCounterValue;
}

// Opening -------------------------------------------------------------------------------------

void TDbList::ResetForOpen() {
    FVersion = 0;
    FCidxListVersion = 0;
    FBatchStart = -1;
    FRecordCount = 0;
    // In memory the key list survives reopening: keys 3, 9 and 4 give version 10, a current key
    // list and a count of 3.
    if (FMode == dmMemoryOnly) {
        int largest = 0;
        for (int i = 1; i <= FCidxList.Count(); ++i)
            largest = std::max(largest, FCidxList[i]);
        FVersion = largest + 1;
        FCidxListVersion = FVersion;
        FRecordCount = FCidxList.Count();
        return;
    }
    // With a database every cache starts empty; an existing table is read into them by
    // OnExternUpdate afterwards.
    FCidxList.Clear();
    FRows.Clear();
    FValueIndex.clear();
}

bool TDbList::CreateTableIfMissing() {
    TDbTable table(FTableName);
    // CIDX comes first, so in a table made here it is column 1 of a SELECT * and the first cell in
    // OnExternUpdate; the stored fields follow in field order.
    table.AddColumn(QStringLiteral("CIDX"), dtInteger, 0, true);
    for (int i = 1; i <= FFields->Count(); ++i) {
        const int type = FFields->FieldType(i);
        // Computed fields are built from other fields when read and get no column; 64-bit and time
        // fields take 64-bit columns, and every other non-text type a plain integer column.
        if (type == ftComputed)
            continue;
        if (type == ftText)
            table.AddColumn(FFields->FieldName(i), dtText, FFields->MaxLength(i), FFields->IsKey(i));
        else if (type == ftInt64 || type == ftTime)
            table.AddColumn(FFields->FieldName(i), dtInt64, 0, FFields->IsKey(i));
        else
            table.AddColumn(FFields->FieldName(i), dtInteger, 0, FFields->IsKey(i));
    }
    // The table and what the hook puts in it (the rows of an older table version) stand or fall
    // together: a failed hook takes the new table back with it, so the next try, or the next
    // start of the program, finds no table and migrates again instead of opening an empty one.
    return FDatabase->CreateTableIfMissing(table, [this] { OnTableCreated(); });
}

void TDbList::Open(TDb* database, int mode) {
    // The old observer goes before anything is reset, so no change reported during the reopen
    // reads into half-set state.
    FObserver = {};
    FMode = mode;
    // Memory-only mode drops the database, so every later check of FDatabase treats the list as
    // detached.
    FDatabase = mode == dmMemoryOnly ? nullptr : database;
    ResetForOpen();
    bool created = false;
    FFileGeneration = FDatabase ? FDatabase->FileGeneration() : 0;
    if (FDatabase) {
        // Inside a batch that someone else opened on the database a failed creation cannot be
        // taken back here, and waiting would not mend it: it goes to the caller at once.
        const bool inOuterBatch = FDatabase->IsUpdating();
        for (int attempt = 1;; ++attempt) {
            try {
                created = CreateTableIfMissing();
                break;
            } catch (const Exception& e) {
                // Whatever a failed hook put in the caches went with the rollback: each try,
                // and the list left behind by the last one, starts from the state set above.
                ResetForOpen();
                // A lock held through the whole busy wait is not waited for again.
                if (inOuterBatch || dynamic_cast<const TLockTimeout*>(&e))
                    throw;
                // The pause comes before the count check, so the last failing try also waits
                // before its failure goes to the caller: five tries take five pauses.
                Platform::Sleep(OpenRetryDelay);
                if (attempt >= OpenTries)
                    throw;
            }
        }
    }
    // An existing table is read now, while a table just created is not, and the caches stay as
    // ResetForOpen left them; in memory-only mode the call returns at once.
    if (!created)
        OnExternUpdate();
    // The observer is attached last, so extern changes reach the list only once it is open.
    if (FDatabase)
        FObserver =
            Ry::TPtr<Ry::TObserver>(new TExternUpdateObserver(this, &FDatabase->ExternUpdateObservable()));
}

// Refreshing ----------------------------------------------------------------------------------

void TDbList::FillRow(TDbListRow& row, const TDbQuery& query, int queryRow) {
    const TDbQuery::TRow& values = *query.Rows.GetRef(queryRow);
    row.Reserve(values.Count());
    // Column 1 of the query is CIDX, so row slot k takes column k+1; slot 0, the key, is set by
    // the caller.
    for (int k = 1; k < values.Count(); ++k)
        row.Set(k, values.GetRef(k + 1));
}

bool TDbList::FileTakenOver() const {
    return FDatabase && FFileGeneration != FDatabase->FileGeneration();
}

bool TDbList::OnExternUpdate() {
    if (!FDatabase || FMode == dmMemoryOnly)
        return true;
    // A failed takeover keeps the old generation, so the next call tries it again before reading
    // anything.
    if (FFileGeneration != FDatabase->FileGeneration()) {
        try {
            OnFileTakenOver();
        } catch (const Exception&) {
            return false;
        }
        FFileGeneration = FDatabase->FileGeneration();
    }
    const int counter = FDatabase->CachedUpdateCount(FCounterName);
    if (counter == FVersion)
        return true;
    if (FMode == dmWholeTable) {
        UnicodeString sql = QStringLiteral("SELECT * FROM ") + FTableName;
        if (const UnicodeString where = FilterSql(); !where.isEmpty())
            sql += QStringLiteral(" WHERE ") + where;
        // Without an order object the rows come in key order; an order object whose SQL is empty
        // leaves the order to the database.
        if (FOrder.Get()) {
            if (const UnicodeString order = OrderSql(); !order.isEmpty())
                sql += QStringLiteral(" ORDER BY ") + order;
        } else {
            sql += QStringLiteral(" ORDER BY CIDX");
        }
        // Read into new caches: a read that fails half-way leaves the old ones as they were.
        Ry::TList<int> keys;
        TDbListRows rows;
        try {
            FDatabase->VisitRows(sql, [&](const std::vector<TDbCell>& cells) {
                if (cells.empty())
                    return;
                // Slot 0 holds the key and slot k the cell at k, and number cells stay numbers, so
                // GetValueAsInt answers them without parsing text.
                const int cidx = cells.front().AsInt();
                keys.Add(cidx);
                TDbListRow& row = rows.Row(cidx);
                row.Reserve(static_cast<int>(cells.size()));
                row.SetNumber(0, cidx);
                for (std::size_t k = 1; k < cells.size(); ++k) {
                    if (cells[k].IsNumber)
                        row.SetNumber(static_cast<int>(k), cells[k].Number);
                    else
                        row.Set(static_cast<int>(k), cells[k].Text);
                }
            });
        } catch (const Exception&) {
            // A failed read returns false with the version unchanged, so the next notification
            // tries again.
            return false;
        }
        // The new caches replace the old ones only after a complete read, and the value index goes
        // with the old rows.
        FRecordCount = keys.Count();
        FValueIndex.clear();
        FCidxList = keys;
        FRows.Swap(rows);
        FVersion = FCidxListVersion = FDatabase->CachedUpdateCount(FCounterName);
    } else {
        // In modes 0 and 1 nothing positional is kept: -1 makes Count ask the database, and mode 1
        // reads its rows again as they are asked for.
        FRecordCount = -1;
        FValueIndex.clear();
        FCidxList.Clear();
        FRows.Clear();
        FVersion = FDatabase->CachedUpdateCount(FCounterName);
    }
    ChangeObservable().Notify();
    ExternUpdateObservable().Notify();
    return true;
}

void TDbList::RefreshCidxList() {
    if (FCidxListVersion == FVersion)
        return;
    // Only mode 2 with an order object re-reads keys; in every other case the list as it stands is
    // taken as current.
    if (FMode == dmWholeTable && FOrder.Get() && FDatabase) {
        UnicodeString sql = QStringLiteral("SELECT CIDX FROM ") + FTableName;
        if (const UnicodeString where = FilterSql(); !where.isEmpty())
            sql += QStringLiteral(" WHERE ") + where;
        if (const UnicodeString order = OrderSql(); !order.isEmpty())
            sql += QStringLiteral(" ORDER BY ") + order;
        TDbQuery query;
        try {
            FDatabase->ExecuteQuery(sql, query);
        } catch (const Exception&) {
            // A failed query leaves the two versions apart, so the next positional read tries
            // again.
            return;
        }
        // A count that differs means the table moved under the list: the list keeps the keys
        // of the rows it holds, stale, and the next positional read asks again. Emptied, it
        // would show a table of rows as one of none until the watch next reads the table.
        if (query.RowCount() == FRecordCount) {
            FCidxList.Clear();
            for (int r = 1; r <= FRecordCount; ++r)
                FCidxList.Add(ToInt(query.Value(1, r)));
            FCidxListVersion = FVersion;
        }
        return;
    }
    FCidxListVersion = FVersion;
}

// Positional reads ----------------------------------------------------------------------------

int TDbList::Count() {
    if (FRecordCount != -1)
        return FRecordCount;
    if (!FDatabase)
        return 0;
    UnicodeString sql = QStringLiteral("SELECT COUNT(*) FROM ") + FTableName;
    if (const UnicodeString where = FilterSql(); !where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    // A result that is no decimal integer counts as 0 records, and the count stays cached until
    // OnExternUpdate resets it.
    FRecordCount = ToInt(FDatabase->ExecuteSingleResultQuery(sql, {}));
    return FRecordCount;
}

int TDbList::CidxAt(int position) {
    // Only modes 2 and 3 keep keys by position; in the other modes every position gives 0, and so
    // does a position outside 1 to the list's count.
    if (FMode != dmWholeTable && FMode != dmMemoryOnly)
        return 0;
    if (FCidxListVersion != FVersion)
        RefreshCidxList();
    return position >= 1 && position <= FCidxList.Count() ? FCidxList[position] : 0;
}

const Ry::TQuickFindList<int>& TDbList::CidxList() {
    if ((FMode == dmWholeTable || FMode == dmMemoryOnly) && FCidxListVersion != FVersion)
        RefreshCidxList();
    return FCidxList;
}

int TDbList::FirstCidx(const UnicodeString& sql) {
    TDbQuery query;
    // Unlike RefreshCidxList, a failing query is not caught here.
    FDatabase->ExecuteQuery(sql, query);
    return query.RowCount() > 0 ? ToInt(query.Value(1, 1)) : 0;
}

// Value reads ---------------------------------------------------------------------------------

TDbListRow& TDbList::ReadRow(int cidx) {
    // The row enters the cache before the query, so a key with no record stays cached with only
    // its key, and later reads answer defaults without asking again.
    TDbListRow& row = FRows.Row(cidx);
    row.SetNumber(0, cidx);
    TDbQuery query;
    FDatabase->ExecuteQuery(QStringLiteral("SELECT * FROM ") + FTableName + QStringLiteral(" WHERE CIDX='") +
                                UnicodeString::number(cidx) + u'\'',
                            query);
    if (query.RowCount() == 1)
        FillRow(row, query, 1);
    return row;
}

UnicodeString TDbList::GetValue(int cidx, int field) {
    // Key 0 stands for no record and always reads as the default.
    if (cidx == 0)
        return FFields->DefaultValue(field);
    if (FMode != dmNoCache) {
        const TDbListRow* row = FRows.Find(cidx);
        if (!row) {
            // In modes 2 and 3 the cache holds every record the list shows, so a key missing from
            // it reads as the default.
            if (FMode != dmRowsOnDemand)
                return FFields->DefaultValue(field);
            if (!FDatabase)
                return {};
            row = &ReadRow(cidx);
        }
        // A stored field missing from the row reads as its default; a computed field has no slot
        // and is built from its sub-fields.
        if (row->Has(field))
            return row->Text(field);
        if (FFields->FieldType(field) == ftComputed)
            return CompositeText(cidx, field);
        return FFields->DefaultValue(field);
    }
    // Mode 0: each value costs a query of its own, and the field's default is handed along with
    // it.
    if (!FDatabase)
        return {};
    if (FFields->FieldType(field) == ftComputed)
        return CompositeText(cidx, field);
    const UnicodeString name = FFields->FieldName(field);
    // An index without a field has no name and gives empty text.
    if (name.isEmpty())
        return {};
    return FDatabase->ExecuteSingleResultQuery(QStringLiteral("SELECT ") + name + QStringLiteral(" FROM ") +
                                                   FTableName + QStringLiteral(" WHERE CIDX='") +
                                                   UnicodeString::number(cidx) + u'\'',
                                               FFields->DefaultValue(field));
}

UnicodeString TDbList::CompositeText(int cidx, int field) {
    UnicodeString text = FFields->Format(field);
    const Ry::TSortedList<int> subFields = FFields->SubFields(field);
    // Each sub-field, in ascending index, fills the first "%s" still left: format "%s:%s" with
    // sub-fields 2 and 5 shown as "3" and "61" gives "3:61".
    for (int s = 1; s <= subFields.Count(); ++s)
        text = RyString::ReplaceFirst(text, QStringLiteral("%s"), GetDisplayValue(cidx, subFields[s]));
    return text;
}

UnicodeString TDbList::GetDisplayValue(int cidx, int field) {
    return FFields->FormatValue(field, GetValue(cidx, field));
}

int TDbList::GetValueAsInt(int cidx, int field) {
    return ValueAsInt(cidx, CachedRow(cidx), field);
}

int TDbList::TextAsInt(int cidx, int field) {
    return ToInt(GetValue(cidx, field));
}

std::int64_t TDbList::GetValueAsInt64(int cidx, int field) {
    return ValueAsInt64(cidx, CachedRow(cidx), field);
}

std::int64_t TDbList::TextAsInt64(int cidx, int field) {
    std::int64_t value = 0;
    TryStrToInt64(GetValue(cidx, field), value);
    return value;
}

bool TDbList::GetValueAsBool(int cidx, int field) {
    return GetValue(cidx, field) == u"1";
}

UnicodeString TDbList::RecordToText(int cidx) {
    UnicodeString text;
    for (int i = 1; i <= FFields->Count(); ++i)
        if (FFields->FieldType(i) != ftComputed)
            text += GetValue(cidx, i) + QStringLiteral("|#|");
    return text;
}

} // namespace RyFile
