#pragma once

#include "core/List.h"
#include "platform/UnicodeString.h"

namespace RyFile {

class TDbListFields;

// Which rows of a table a record list works on: conditions on fields, joined by AND or OR, and
// bracketed sub-filters. GetSql gives the text that follows " WHERE ". Sub-filters are not
// owned: they must outlive every use of the filter.
class TDbListFilter {
public:
    // The stored text form of a filter writes these as their decimal numbers: keep the values.
    enum TCondition : int {
        ctEqual = 0,
        ctBeginsWith = 1,
        ctContains = 2,
        ctBetween = 3,
        ctNotEqual = 4,
        ctGreater = 5,
        ctLess = 6
    };
    enum TOperator : int { opAnd = 0, opOr = 1 };

    TDbListFilter();
    virtual ~TDbListFilter();
    TDbListFilter(const TDbListFilter&) = delete;
    TDbListFilter& operator=(const TDbListFilter&) = delete;

    // Both filters then share the same sub-filter objects.
    virtual void Assign(const TDbListFilter& other);
    // Compares content, sub-filters included; the name counts, letter case too.
    virtual bool operator==(const TDbListFilter& other) const;
    virtual bool operator!=(const TDbListFilter& other) const;
    virtual void Clear();
    virtual void SetName(const UnicodeString& name);
    virtual void AddCondition(TOperator op, int field, TCondition condition, const UnicodeString& value);
    // A null sub-filter is ignored.
    virtual void AddFilter(TOperator op, const TDbListFilter* filter);
    virtual bool IsEmpty() const;
    virtual UnicodeString GetName() const;
    // The condition without the keyword; empty when nothing is written.
    virtual UnicodeString GetSql(const TDbListFields* fields) const;
    // Name and conditions from the text form; sub-filters are dropped.
    virtual void LoadFromText(const UnicodeString& text);
    // "name|count|op|field|condition|value|...|": sub-filters are not part of it.
    virtual UnicodeString SaveToText() const;

    // The SQL expression of a computed field: the text of its format between the "%s" marks
    // as quoted pieces, joined by "||" to its sub-fields' columns, lowered or not.
    static UnicodeString ComputedExpression(const TDbListFields& fields, int field, bool lowered);

private:
    UnicodeString Name;
    Ry::TList<TOperator> Operators;
    Ry::TList<int> FieldIndexes;
    Ry::TList<TCondition> Conditions;
    Ry::TList<UnicodeString> Values;
    Ry::TList<TOperator> FilterOperators;
    Ry::TList<const TDbListFilter*> Filters;
};

} // namespace RyFile
