/*
 * Builds the column list that follows ORDER BY for a record list, from field indexes and sort
 * directions kept in two parallel 1-based lists. GetSql joins the ColumnSql of each pair with
 * commas and skips any pair that yields nothing. ColumnSql expands a computed field into its
 * sub-fields and lowers text columns, so that letter case does not affect the order.
 */
#include "file/DbListOrder.h"

#include "file/DbListFields.h"

namespace RyFile {

TDbListOrder::TDbListOrder() = default;

TDbListOrder::~TDbListOrder() = default;

UnicodeString TDbListOrder::ColumnSql(int field, TSort sort, const TDbListFields* fields) const {
    if (!fields)
        return {};
    // A computed field has no column, so it sorts by each of its sub-fields in turn, in the same
    // direction and recursively. Sub-fields 2 (text NAME) and 4 (integer AGE), descending, give
    // "LOWER (NAME) DESC, AGE DESC".
    if (fields->FieldType(field) == ftComputed) {
        const Ry::TSortedList<int>& subFields = fields->SubFields(field);
        UnicodeString items;
        for (int k = 1; k <= subFields.Count(); ++k) {
            const UnicodeString item = ColumnSql(subFields[k], sort, fields);
            if (item.isEmpty())
                continue;
            if (!items.isEmpty())
                items += QStringLiteral(", ");
            items += item;
        }
        return items;
    }
    const UnicodeString name = fields->FieldName(field);
    // An index without a name, such as one outside the field list, writes nothing.
    if (name.isEmpty())
        return {};
    UnicodeString item = fields->FieldType(field) == ftText ? QStringLiteral("LOWER (") + name + u')' : name;
    if (sort == soDescending)
        item += QStringLiteral(" DESC");
    return item;
}

void TDbListOrder::Assign(const TDbListOrder& other) {
    FieldIndexes = other.FieldIndexes;
    Sorts = other.Sorts;
}

bool TDbListOrder::operator==(const TDbListOrder& other) const {
    return FieldIndexes == other.FieldIndexes && Sorts == other.Sorts;
}

void TDbListOrder::Clear() {
    FieldIndexes.Clear();
    Sorts.Clear();
}

void TDbListOrder::Add(int field, TSort sort) {
    FieldIndexes.Add(field);
    Sorts.Add(sort);
}

void TDbListOrder::Merge(const TDbListOrder& other) {
    for (int i = 1; i <= other.FieldIndexes.Count(); ++i) {
        const int field = other.FieldIndexes[i];
        // Only fields not already present are added, and an existing field keeps its own
        // direction: own (2 ascending) merged with (2 descending, 5 ascending) gives (2 ascending,
        // 5 ascending).
        if (FieldIndexes.Find(field) == 0)
            Add(field, other.Sorts[i]);
    }
}

bool TDbListOrder::IsEmpty() const {
    return FieldIndexes.Count() == 0;
}

// Outside the list this gives 0, an index the field list reads as a field without a name.
int TDbListOrder::FieldAt(int i) const {
    return i >= 1 && i <= FieldIndexes.Count() ? FieldIndexes[i] : 0;
}

TDbListOrder::TSort TDbListOrder::SortAt(int i) const {
    return i >= 1 && i <= Sorts.Count() ? Sorts[i] : soAscending;
}

UnicodeString TDbListOrder::GetSql(const TDbListFields* fields) const {
    UnicodeString sql;
    for (int i = 1; i <= FieldIndexes.Count(); ++i) {
        const UnicodeString item = ColumnSql(FieldIndexes[i], Sorts[i], fields);
        if (item.isEmpty())
            continue;
        if (!sql.isEmpty())
            sql += QStringLiteral(", ");
        sql += item;
    }
    return sql;
}

} // namespace RyFile
