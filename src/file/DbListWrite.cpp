// The write side of TDbList: every write runs in a transaction over the database, raises the
// table's change counter (once per batch of the list), keeps the caches in place and notifies.
#include "core/Numbers.h"
#include "core/RyString.h"
#include "file/Db.h"
#include "file/DbList.h"
#include "file/DbStatementValues.h"
#include "file/FileException.h"
#include "file/SqlText.h"
#include "file/Transaction.h"
#include "file/Translation.h"

namespace RyFile {

// Placeholders and bound values must be appended in the same order.
void TDbList::AppendKeyCondition(int cidx) {
    FSql += "CIDX=?";
    FValues.AddNumber(cidx);
}

// Binds a number when the field stores the value as one, otherwise the text cut to the field.
// CacheStored makes the same choice, so the cache matches the table.
void TDbList::AppendStoredValue(int field, const UnicodeString& value) {
    FSql += '?';
    std::int64_t number = 0;
    if (FFields->StoredNumber(field, value, number))
        FValues.AddNumber(number);
    else
        FValues.AddText(FFields->CutText(field, value));
}

// Every statement starts here. This resets the text to the verb and the table name and drops the
// previous statement's values.
void TDbList::StartStatement(const char* verb) {
    FSql.assign(verb);
    FSql += FTableUtf8;
    FValues.Clear();
}

void TDbList::FinishWrite(TTransaction& transaction) {
    FDatabase->ExecuteBound(FSql, FValues);
    MarkUpdatedAndCommit(transaction);
}

void TDbList::MarkUpdatedAndCommit(TTransaction& transaction) {
    // Inside a batch of the list its EndUpdate raises the counter once for all writes.
    if (!IsUpdating())
        FDatabase->MarkUpdated(FCounterName);
    transaction.Commit();
}

void TDbList::NotifyOutsideBatch() {
    if (!IsUpdating())
        ChangeObservable().Notify();
}

int TDbList::NewKey(const TDbValueMap&) {
    // A list without database has no key source (the import's key synchronisation asks anyway).
    return FDatabase ? NextKeyAfterTable(FTableName) : 0;
}

int TDbList::LargestKey() {
    // NULL (an empty table) reads as the empty text, and so as 0.
    std::int32_t largest = 0;
    TryStrToInt(
        FDatabase->ExecuteSingleResultQuery(QStringLiteral("SELECT MAX(CIDX) FROM ") + FTableName, {}),
        largest);
    return largest;
}

// Reads the largest key and asks for the next one within one transaction. With a largest key of 41
// it passes 42; at the 32-bit maximum it passes the key itself rather than overflow.
int TDbList::NextKeyAfterTable(const UnicodeString& counterName) {
    TTransaction transaction(FDatabase);
    transaction.Start();
    const int largest = LargestKey();
    const int key = FDatabase->NextKey(counterName, largest < MaxInt32Value() ? largest + 1 : largest);
    transaction.Commit();
    return key;
}

// Mirrors AppendStoredValue, so a cached row reads as the row just written.
void TDbList::CacheStored(TDbListRow& row, int field, const UnicodeString& value) const {
    // In memory only the cache is the store: it keeps what it is given.
    std::int64_t number = 0;
    if (FMode == dmMemoryOnly)
        row.Set(field, value);
    else if (FFields->StoredNumber(field, value, number))
        row.SetNumber(field, number);
    else
        row.Set(field, FFields->CutText(field, value));
}

// An empty map counts as default, so inserting it writes nothing.
bool TDbList::IsDefaultRecord(const TDbValueMap& values) {
    for (const auto& [field, value] : values)
        if (value != FFields->DefaultValue(field))
            return false;
    return true;
}

// The hooks do nothing here. Before-hooks run inside the write's transaction; after-hooks run once
// the cache is updated.
void TDbList::BeforeInsert(int, const TDbValueMap&) {}

void TDbList::AfterInsert(int, const TDbValueMap&) {}

void TDbList::BeforeUpdate(int, const TDbValueMap&) {}

void TDbList::AfterUpdate(int, const TDbValueMap&) {}

bool TDbList::CanDelete(const Ry::TList<int>&) {
    return true;
}

void TDbList::BeforeDelete(const Ry::TList<int>&) {}

// Insert checks with key 0, so 0 selects the insert sentence. The first "%s" is replaced by the
// caption and the value.
UnicodeString TDbList::UniqueErrorText(int cidx, int field, const UnicodeString& value) const {
    using RyTranslation::Translate;
    const UnicodeString section = QStringLiteral("Database");
    UnicodeString text =
        Translate(section, QStringLiteral("FieldError"), QStringLiteral("Le champ %s est déjà utilisé."));
    text = RyString::ReplaceFirst(text, QStringLiteral("%s"),
                                  FFields->FilterCaption(field) + QStringLiteral(" (") + value + u')');
    text += u' ';
    text += cidx == 0 ? Translate(section, QStringLiteral("InsertRecordError"),
                                  QStringLiteral("Impossible d'insérer cette fiche."))
                      : Translate(section, QStringLiteral("UpdateRecordError"),
                                  QStringLiteral("Impossible de mettre à jour la fiche."));
    return text;
}

// Searches the whole table, not the list's filter, and throws on the first other row holding the
// value.
void TDbList::CheckUnique(int cidx, const TDbValueMap& values) {
    if (!FDatabase)
        return;
    for (const auto& [field, value] : values) {
        if (!FFields->IsUnique(field))
            continue;
        // A text goes to the filter cut but with its quotes as given: the filter doubles them,
        // once, so a value holding a quote finds its stored twin.
        const UnicodeString text = FFields->FieldType(field) == ftText
                                       ? FFields->CutText(field, value)
                                       : FFields->NormalizeValue(field, value);
        // Defaults are never checked, so any number of rows may hold a field's default.
        if (text == FFields->DefaultValue(field))
            continue;
        Ry::TPtr<TDbListFilter> filter(NewFilter());
        filter->AddCondition(TDbListFilter::opAnd, field, TDbListFilter::ctEqual, text);
        const UnicodeString where = filter->GetSql(FFields.Get());
        if (where.isEmpty())
            continue;
        // Several rows may already share the value (a table filled before the field was
        // unique): the first one is the conflict.
        const int found =
            FirstCidx(QStringLiteral("SELECT CIDX FROM ") + FTableName + QStringLiteral(" WHERE ") + where);
        if (found != 0 && found != cidx)
            throw Exception(UniqueErrorText(cidx, field, value));
    }
}

// Works through FindCidx, so it searches only under the list's filter, and from the cache where
// the mode allows. On success it gives the key and field of the first duplicate found.
bool TDbList::FindDuplicate(const TDbValueMap& values, int& cidx, int& field) {
    for (const auto& [index, value] : values) {
        if (!FFields->IsUnique(index) || value.isEmpty())
            continue;
        cidx = FindCidx(index, value);
        if (cidx != 0) {
            field = index;
            return true;
        }
    }
    return false;
}

// Gives the new key, or 0 when nothing is written. Memory-only lists take FVersion as the key.
// Otherwise the key comes from NewKey, after the unique check, inside one transaction.
int TDbList::Insert(const TDbValueMap& values, int cidx) {
    if (IsDefaultRecord(values))
        return 0;
    const int fieldCount = FFields->Count();
    if (FMode == dmMemoryOnly) {
        if (cidx == 0)
            cidx = FVersion;
    } else {
        if (!FDatabase)
            return 0;
        TTransaction transaction(FDatabase);
        transaction.Start();
        CheckUnique(0, values);
        if (cidx == 0)
            cidx = NewKey(values);
        BeforeInsert(cidx, values);
        StartStatement("INSERT INTO ");
        FSql += " VALUES (?";
        FValues.AddNumber(cidx);
        auto value = values.begin();
        // Walks fields and values together, so values must iterate in ascending field order.
        // Absent fields take their default; computed fields have no column.
        for (int i = 1; i <= fieldCount; ++i) {
            if (FFields->FieldType(i) == ftComputed)
                continue;
            while (value != values.end() && value->first < i)
                ++value;
            FSql += ',';
            AppendStoredValue(i, value != values.end() && value->first == i ? value->second
                                                                            : FFields->DefaultValue(i));
        }
        FSql += ')';
        FinishWrite(transaction);
    }
    ++FVersion;
    // A key already in the list is not cached again. Clearing the value index keeps FindCidx from
    // missing the new row. A record count of -1 stays unknown.
    if (FMode != dmNoCache && FCidxList.FindInIndex(cidx) == 0) {
        FValueIndex.clear();
        FCidxList.Add(cidx);
        TDbListRow& row = FRows.Row(cidx);
        row.Reserve(fieldCount + 1);
        row.SetNumber(0, cidx);
        auto value = values.begin();
        for (int j = 1; j <= fieldCount; ++j) {
            if (FFields->FieldType(j) == ftComputed)
                continue;
            while (value != values.end() && value->first < j)
                ++value;
            CacheStored(row, j,
                        value != values.end() && value->first == j ? value->second
                                                                   : FFields->DefaultValue(j));
        }
        if (FRecordCount != -1)
            ++FRecordCount;
    }
    AfterInsert(cidx, values);
    NotifyOutsideBatch();
    return cidx;
}

// With fields 1 (text), 2 (computed) and 3 (number), field 3 takes the second piece.
int TDbList::InsertFromText(const UnicodeString& text, int cidx) {
    // Positions count the stored fields only, as RecordToText writes them.
    const UnicodeString separator = QStringLiteral("|#|");
    TDbValueMap values;
    int position = 0;
    for (int i = 1; i <= FFields->Count(); ++i)
        if (FFields->FieldType(i) != ftComputed)
            values[i] = RyString::GetField(text, separator, ++position);
    return Insert(values, cidx);
}

int TDbList::InsertFrom(TDbList* source, int sourceCidx, int cidx) {
    TDbValueMap values;
    for (int i = 1; i <= FFields->Count(); ++i)
        if (FFields->FieldType(i) != ftComputed)
            values[i] = source->GetValue(sourceCidx, i);
    return Insert(values, cidx);
}

// Copies rows in the source's order, each with a new key, inside the transaction started here.
void TDbList::ImportAll(TDbList* source) {
    TTransaction transaction(FDatabase);
    transaction.Start();
    Ry::TList<int> cidxs;
    source->SelectCidx(nullptr, source->Order(), cidxs);
    for (int i = 1; i <= cidxs.Count(); ++i)
        InsertFrom(source, cidxs[i], 0);
    transaction.Commit();
}

// Only stored fields are written, and only rows already cached are updated in place.
void TDbList::Update(int cidx, const TDbValueMap& values) {
    if (FMode != dmMemoryOnly) {
        if (!FDatabase)
            return;
        TTransaction transaction(FDatabase);
        transaction.Start();
        CheckUnique(cidx, values);
        BeforeUpdate(cidx, values);
        StartStatement("UPDATE ");
        FSql += " SET ";
        const std::size_t setStart = FSql.size();
        for (const auto& [field, value] : values) {
            if (FFields->FieldType(field) == ftComputed)
                continue;
            if (FSql.size() != setStart)
                FSql += ',';
            AppendUtf8(FSql, FFields->FieldName(field));
            FSql += '=';
            AppendStoredValue(field, value);
        }
        // No stored field means nothing is written, and the version, caches and notification are
        // left alone. BeforeUpdate has already run by then.
        if (FSql.size() == setStart)
            return;
        FSql += " WHERE ";
        AppendKeyCondition(cidx);
        FinishWrite(transaction);
    }
    ++FVersion;
    if (FMode != dmNoCache) {
        FValueIndex.clear();
        if (TDbListRow* row = FRows.Find(cidx))
            for (const auto& [field, value] : values)
                if (FFields->FieldType(field) != ftComputed)
                    CacheStored(*row, field, value);
    }
    AfterUpdate(cidx, values);
    NotifyOutsideBatch();
}

void TDbList::SetValueAsInt64(int cidx, int field, std::int64_t value) {
    Update(cidx, TDbValueMap{{field, UnicodeString::number(value)}});
}

// CanDelete is asked before the empty check, unless forced. One statement deletes all keys, joined
// by OR.
void TDbList::Delete(const Ry::TList<int>& cidxs, bool force) {
    if (!force && !CanDelete(cidxs))
        return;
    if (cidxs.Count() == 0)
        return;
    if (FMode != dmMemoryOnly) {
        if (!FDatabase)
            return;
        TTransaction transaction(FDatabase);
        transaction.Start();
        BeforeDelete(cidxs);
        StartStatement("DELETE FROM ");
        FSql += " WHERE ";
        for (int i = 1; i <= cidxs.Count(); ++i) {
            if (i > 1)
                FSql += " OR ";
            AppendKeyCondition(cidxs[i]);
        }
        FinishWrite(transaction);
    }
    ++FVersion;
    if (FMode != dmNoCache) {
        FValueIndex.clear();
        // Keys that are not cached are skipped, so the record count changes only for rows the list
        // held.
        for (int i = 1; i <= cidxs.Count(); ++i) {
            const int cidx = cidxs[i];
            const int position = FCidxList.FindInIndex(cidx);
            if (position == 0)
                continue;
            FCidxList.Delete(position);
            FRows.Erase(cidx);
            if (FRecordCount != -1)
                --FRecordCount;
        }
    }
    NotifyOutsideBatch();
}

// BeforeDelete gets the keys under the list's filter, and only those rows are deleted. The cache
// is then emptied and the count set to 0.
void TDbList::DeleteAll() {
    if (FMode != dmMemoryOnly) {
        if (!FDatabase)
            return;
        TTransaction transaction(FDatabase);
        transaction.Start();
        {
            Ry::TList<int> cidxs;
            SelectCidx(nullptr, nullptr, cidxs);
            BeforeDelete(cidxs);
        }
        UnicodeString sql = QStringLiteral("DELETE FROM ") + FTableName;
        if (const UnicodeString where = FilterSql(); !where.isEmpty())
            sql += QStringLiteral(" WHERE ") + where;
        // The filter's values are in its text: one statement of its own, not a shape to keep.
        FDatabase->Execute(sql);
        MarkUpdatedAndCommit(transaction);
    }
    ++FVersion;
    if (FMode != dmNoCache) {
        FValueIndex.clear();
        FCidxList.Clear();
        FRows.Clear();
        FRecordCount = 0;
    }
    NotifyOutsideBatch();
}

// The cached key list is unchanged, since the same two keys remain.
void TDbList::SwapCidx(int a, int b) {
    if (FMode != dmMemoryOnly) {
        if (!FDatabase)
            return;
        TTransaction transaction(FDatabase);
        transaction.Start();
        const auto update = [this](int to, int from) {
            StartStatement("UPDATE ");
            FSql += " SET ";
            AppendKeyCondition(to);
            FSql += " WHERE ";
            AppendKeyCondition(from);
        };
        // 0 is never a record's key: the row a is parked there while b takes its key.
        update(0, a);
        FDatabase->ExecuteBound(FSql, FValues);
        update(a, b);
        FDatabase->ExecuteBound(FSql, FValues);
        update(b, 0);
        FinishWrite(transaction);
    }
    ++FVersion;
    if (FMode != dmNoCache) {
        FValueIndex.clear();
        TDbListRow* rowA = FRows.Find(a);
        TDbListRow* rowB = FRows.Find(b);
        // When only one of the rows is cached, both are erased so that neither holds the other's
        // values.
        if (rowA && rowB) {
            std::swap(*rowA, *rowB);
            // Column 0 names the key the row now stands under.
            rowA->SetNumber(0, a);
            rowB->SetNumber(0, b);
        } else {
            FRows.Erase(a);
            FRows.Erase(b);
        }
    }
    NotifyOutsideBatch();
}

} // namespace RyFile
