// The questions a TDbList answers about its table: from its caches where the mode holds the
// whole table, from the database otherwise.
#include "core/Numbers.h"
#include "core/RyString.h"
#include "file/Db.h"
#include "file/DbList.h"
#include "file/DbQuery.h"

#include <algorithm>
#include <set>
#include <vector>

namespace RyFile {

// Returns true at once when the key is in the cached key list. In whole-table and memory-only
// modes that list holds every row, so a miss there is final. Otherwise the database is asked, but
// only when there is one and the key is not 0.
bool TDbList::Contains(int cidx) {
    if (FCidxList.FindInIndex(cidx) != 0)
        return true;
    if (FMode == dmWholeTable || FMode == dmMemoryOnly || !FDatabase || cidx == 0)
        return false;
    UnicodeString sql = QStringLiteral("SELECT CIDX FROM ") + FTableName + QStringLiteral(" WHERE CIDX='") +
                        UnicodeString::number(cidx) + u'\'';
    // The list's own filter is ANDed in, so a row outside the filter counts as absent.
    if (const UnicodeString where = FilterSql(); !where.isEmpty())
        sql += QStringLiteral(" AND(") + where + QStringLiteral(" )");
    std::int32_t found = 0;
    // No row means an empty answer, which fails to parse and gives false. A row must give back the
    // very key to count.
    return TryStrToInt(FDatabase->ExecuteSingleResultQuery(sql, {}), found) && found == cidx;
}

// Gives the key of the row whose field holds the text, or 0 for none. A unique field in
// whole-table or memory-only mode is answered from an index built over all cached rows on first
// use. Other modes reuse earlier database answers, then ask the database.
int TDbList::FindCidx(int field, const UnicodeString& value) {
    if (FFields->IsUnique(field) && (FMode == dmWholeTable || FMode == dmMemoryOnly)) {
        auto index = FValueIndex.find(field);
        if (index == FValueIndex.end()) {
            index = FValueIndex.emplace(field, std::map<UnicodeString, int>{}).first;
            std::map<UnicodeString, int>& values = index->second;
            // Seeded before the loop, so the empty text gives 0 unless some row holds an empty
            // value in the field.
            values[UnicodeString()] = 0;
            // Ascending keys: when several rows hold the same text, the highest key wins.
            for (const int cidx : FRows.Keys())
                values[FRows.Find(cidx)->Text(field)] = cidx;
        }
        const auto found = index->second.find(value);
        return found == index->second.end() ? 0 : found->second;
    }
    // In memory only, a field that is not unique cannot be searched, so the answer is 0.
    if (FMode == dmMemoryOnly)
        return 0;
    // Holds earlier database answers, 0 included, so a value once not found is not asked again
    // until a write clears the index.
    if (FMode != dmNoCache) {
        if (const auto index = FValueIndex.find(field); index != FValueIndex.end())
            if (const auto found = index->second.find(value); found != index->second.end())
                return found->second;
    }
    // The empty text is never sent to the database.
    if (!FDatabase || value.isEmpty())
        return 0;
    Ry::TPtr<TDbListFilter> filter(NewFilter());
    filter->AddCondition(TDbListFilter::opAnd, field, TDbListFilter::ctEqual, value);
    const UnicodeString where = filter->GetSql(FFields.Get());
    // A condition that makes no text gives 0 rather than a query without WHERE.
    if (where.isEmpty())
        return 0;
    UnicodeString sql = QStringLiteral("SELECT CIDX FROM ") + FTableName + QStringLiteral(" WHERE ") + where;
    if (const UnicodeString listWhere = FilterSql(); !listWhere.isEmpty())
        sql += QStringLiteral(" AND(") + listWhere + QStringLiteral(" )");
    const int cidx = FirstCidx(sql);
    if (FMode != dmNoCache)
        FValueIndex[field][value] = cidx;
    return cidx;
}

// Fills the result with keys from the database in query order, with 0 for any value that does not
// parse. Filter: the list's filter and the given one ANDed, else whichever exists. Order: the
// given order, else the list's order, else CIDX.
void TDbList::SelectCidx(const TDbListFilter* filter, const TDbListOrder* order, Ry::TList<int>& result) {
    result.Clear();
    if (!FDatabase)
        return;
    UnicodeString sql = QStringLiteral("SELECT CIDX FROM ") + FTableName;
    UnicodeString where;
    if (filter && FFilter.Get()) {
        Ry::TPtr<TDbListFilter> both(NewFilter());
        both->AddFilter(TDbListFilter::opAnd, FFilter.Get());
        both->AddFilter(TDbListFilter::opAnd, filter);
        where = both->GetSql(FFields.Get());
    } else if (filter) {
        where = filter->GetSql(FFields.Get());
    } else {
        where = FilterSql();
    }
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    UnicodeString orderSql;
    // A given order whose text is empty leaves out ORDER BY altogether. It does not fall back to
    // the list's order.
    if (order)
        orderSql = order->GetSql(FFields.Get());
    else if (FOrder.Get())
        orderSql = OrderSql();
    else
        orderSql = QStringLiteral("CIDX");
    if (!orderSql.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + orderSql;
    TDbQuery query;
    FDatabase->ExecuteQuery(sql, query);
    for (int r = 1; r <= query.RowCount(); ++r) {
        std::int32_t cidx = 0;
        TryStrToInt(query.Value(1, r), cidx);
        result.Add(cidx);
    }
}

// From the cache: non-empty values, each once, then sorted. From the database: SELECT DISTINCT
// under the list's filter. The empty value is not dropped there, and the rows are added in the
// query's order.
void TDbList::DistinctValues(int field, Ry::TSortedList<UnicodeString>& result) {
    result.Clear();
    if (FMode == dmWholeTable || FMode == dmMemoryOnly) {
        std::set<UnicodeString> met;
        for (int i = 1; i <= FCidxList.Count(); ++i) {
            const UnicodeString value = GetValue(FCidxList[i], field);
            if (!value.isEmpty() && met.insert(value).second)
                result.Add(value);
        }
        result.SortAscending();
        return;
    }
    if (!FDatabase)
        return;
    const UnicodeString name = FFields->FieldName(field);
    const int type = FFields->FieldType(field);
    // A field with neither a column name nor a computed expression cannot be queried.
    if (name.isEmpty() && type != ftComputed)
        return;
    UnicodeString expression = name;
    UnicodeString orderSql = name;
    // A computed field is selected through its expression and ordered through what TDbListOrder
    // writes for it ascending.
    if (type == ftComputed) {
        expression = TDbListFilter::ComputedExpression(*FFields, field, false);
        Ry::TPtr<TDbListOrder> order(NewOrder());
        order->Add(field, TDbListOrder::soAscending);
        orderSql = order->GetSql(FFields.Get());
    }
    UnicodeString sql =
        QStringLiteral("SELECT DISTINCT(") + expression + QStringLiteral(") FROM ") + FTableName;
    if (const UnicodeString where = FilterSql(); !where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    sql += QStringLiteral(" ORDER BY ") + orderSql;
    TDbQuery query;
    FDatabase->ExecuteQuery(sql, query);
    for (int r = 1; r <= query.RowCount(); ++r)
        result.Add(query.Value(1, r));
}

// Computed and bool fields have no maximum and give "". The field's default is the floor. With
// numbers -5 and -2 and default "0", the result is "0".
UnicodeString TDbList::MaxValue(int field) {
    const int type = FFields->FieldType(field);
    if (type == ftComputed || type == ftBool)
        return {};
    const UnicodeString defaultValue = FFields->DefaultValue(field);
    if (FMode == dmWholeTable || FMode == dmMemoryOnly) {
        // Text compares as text: "b" is larger than "abc".
        if (type == ftText) {
            UnicodeString largest = defaultValue;
            for (int i = 1; i <= FCidxList.Count(); ++i) {
                const UnicodeString value = GetValue(FCidxList[i], field);
                if (value > largest)
                    largest = value;
            }
            return largest;
        }
        // The default is parsed as a 32-bit number. One that does not parse starts the search at
        // 0.
        std::int32_t start = 0;
        TryStrToInt(defaultValue, start);
        std::int64_t largest = start;
        for (int i = 1; i <= FCidxList.Count(); ++i)
            largest = std::max(largest, GetValueAsInt64(FCidxList[i], field));
        return UnicodeString::number(largest);
    }
    // Without a database the answer is "0", whatever the field's type.
    if (!FDatabase)
        return QStringLiteral("0");
    UnicodeString sql =
        QStringLiteral("SELECT MAX(") + FFields->FieldName(field) + QStringLiteral(") FROM ") + FTableName;
    if (const UnicodeString where = FilterSql(); !where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    return FDatabase->ExecuteSingleResultQuery(sql, defaultValue);
}

// One filter per distinct value, each a single equality condition. A text or computed filter is
// named by its value. A bool filter is named by the caption on the first filter only. Any other
// type gets "caption : formatted value".
void TDbList::BuildValueFilters(int field, Ry::TList<Ry::TPtr<TDbListFilter>>& result) {
    result.Clear();
    Ry::TSortedList<UnicodeString> values;
    DistinctValues(field, values);
    const int type = FFields->FieldType(field);
    // Two bool values are taken in the reverse of their sorted order.
    if (type == ftBool && values.Count() == 2)
        values.Swap(1, 2);
    for (int i = 1; i <= values.Count(); ++i) {
        const UnicodeString value = values[i];
        Ry::TPtr<TDbListFilter> filter(NewFilter());
        if (type == ftText || type == ftComputed)
            filter->SetName(value);
        else if (type == ftBool) {
            if (i == 1)
                filter->SetName(FFields->FilterCaption(field));
        } else
            filter->SetName(FFields->FilterCaption(field) + QStringLiteral(" : ") +
                            FFields->FormatValue(field, value));
        filter->AddCondition(TDbListFilter::opAnd, field, TDbListFilter::ctEqual, value);
        result.Add(filter);
    }
}

} // namespace RyFile
