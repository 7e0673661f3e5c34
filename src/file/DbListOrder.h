#pragma once

#include "core/List.h"
#include "core/SortedList.h"
#include "platform/UnicodeString.h"

namespace RyFile {

class TDbListFields;

// The order of a record list's rows: fields, most significant first, each ascending or
// descending. GetSql gives the text that follows " ORDER BY ".
class TDbListOrder {
public:
    // The direction of one order entry; stored and compared as a 32-bit value.
    enum TSort : int { soAscending = 0, soDescending = 1 };

    TDbListOrder();
    // The item or items of one field: a computed field expands to its sub-fields.
    virtual UnicodeString ColumnSql(int field, TSort sort, const TDbListFields* fields) const;
    virtual ~TDbListOrder();
    TDbListOrder(const TDbListOrder&) = delete;
    TDbListOrder& operator=(const TDbListOrder&) = delete;

    virtual void Assign(const TDbListOrder& other);
    virtual bool operator==(const TDbListOrder& other) const;
    virtual void Clear();
    // A field already present is appended again.
    virtual void Add(int field, TSort sort);
    // Appends the other order's fields that this one lacks, with their directions.
    virtual void Merge(const TDbListOrder& other);
    virtual bool IsEmpty() const;
    // Entry i (1-based); 0 and soAscending outside the entries.
    virtual int FieldAt(int i) const;
    virtual TSort SortAt(int i) const;
    // The list without the keyword; empty when nothing is written.
    virtual UnicodeString GetSql(const TDbListFields* fields) const;

private:
    Ry::TSortedList<int> FieldIndexes;
    Ry::TList<TSort> Sorts;
};

} // namespace RyFile
