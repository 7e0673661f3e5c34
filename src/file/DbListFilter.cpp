/*
 * Builds the condition text that follows WHERE for a record-list filter, and stores the filter's
 * conditions in a pipe-separated text form. Each condition is kept across four parallel 1-based
 * lists (operator, field index, condition code, value), which AddCondition and LoadFromText always
 * append to together, so position i in each list belongs to the same condition. Sub-filters are a
 * separate pair of lists holding their operators and borrowed pointers. GetSql asks the field list
 * for each field's column name or, for a computed field, a concatenation from ComputedExpression,
 * then appends each sub-filter's own SQL in brackets. SaveToText and LoadFromText carry only the
 * name and the conditions.
 */
#include "file/DbListFilter.h"

#include "core/Numbers.h"
#include "core/RyString.h"
#include "file/DbListFields.h"

namespace RyFile {

namespace {

// Separates the fields of the text form and, in a between condition's value, the lower bound from
// the upper one, as in "10|20".
const UnicodeString Separator = QStringLiteral("|");

// Numbers of the text form: what is not a number reads as 0.
int NumberOf(const UnicodeString& text) {
    std::int32_t value = 0;
    TryStrToInt(text, value);
    return value;
}

} // namespace

TDbListFilter::TDbListFilter() = default;

TDbListFilter::~TDbListFilter() {
    // Clear only empties the lists: sub-filters are dropped from the list, not destroyed.
    Clear();
}

void TDbListFilter::Assign(const TDbListFilter& other) {
    if (&other == this)
        return; // Clear would empty the source first
    Clear();
    Name = other.Name;
    Operators = other.Operators;
    FieldIndexes = other.FieldIndexes;
    Conditions = other.Conditions;
    Values = other.Values;
    FilterOperators = other.FilterOperators;
    Filters = other.Filters;
}

bool TDbListFilter::operator==(const TDbListFilter& other) const {
    if (Name != other.Name || Operators != other.Operators || FieldIndexes != other.FieldIndexes ||
        Conditions != other.Conditions || Values != other.Values ||
        FilterOperators != other.FilterOperators || Filters.Count() != other.Filters.Count())
        return false;
    for (int j = 1; j <= Filters.Count(); ++j) {
        const TDbListFilter* mine = Filters[j];
        const TDbListFilter* theirs = other.Filters[j];
        // The same pointer, or two nulls, counts as equal without comparing content; otherwise one
        // null makes the filters unequal, and two sub-filters are compared by content,
        // recursively.
        if (mine == theirs)
            continue;
        if (!mine || !theirs || *mine != *theirs)
            return false;
    }
    return true;
}

bool TDbListFilter::operator!=(const TDbListFilter& other) const {
    return !(*this == other);
}

void TDbListFilter::Clear() {
    Name.clear();
    Operators.Clear();
    FieldIndexes.Clear();
    Conditions.Clear();
    Values.Clear();
    FilterOperators.Clear();
    Filters.Clear();
}

void TDbListFilter::SetName(const UnicodeString& name) {
    Name = name;
}

// All four lists grow together; GetSql and SaveToText read entry i of each as one condition.
void TDbListFilter::AddCondition(TOperator op, int field, TCondition condition, const UnicodeString& value) {
    Operators.Add(op);
    FieldIndexes.Add(field);
    Conditions.Add(condition);
    Values.Add(value);
}

void TDbListFilter::AddFilter(TOperator op, const TDbListFilter* filter) {
    // Skipping nulls keeps FilterOperators and Filters the same length, and lets IsEmpty and
    // GetSql dereference every entry.
    if (!filter)
        return;
    FilterOperators.Add(op);
    Filters.Add(filter);
}

bool TDbListFilter::IsEmpty() const {
    // Conditions count here even when GetSql writes nothing for them, for example on a field
    // without a name.
    for (int j = 1; j <= Filters.Count(); ++j)
        if (!Filters[j]->IsEmpty())
            return false;
    return Conditions.Count() == 0;
}

UnicodeString TDbListFilter::GetName() const {
    return Name;
}

UnicodeString TDbListFilter::ComputedExpression(const TDbListFields& fields, int field, bool lowered) {
    const UnicodeString format = fields.Format(field);
    const Ry::TSortedList<int>& subFields = fields.SubFields(field);
    const UnicodeString mark = QStringLiteral("%s");
    // For format "%s, %s" with sub-fields named A and B, the pieces are "", ", " and "", so n is
    // 3. The loop then gives LOWER(A)||', '||LOWER(B) when lowered.
    const int n = RyString::CountFields(format, mark);
    UnicodeString expression;
    for (int k = 1; k <= n; ++k) {
        const UnicodeString piece = RyString::GetField(format, mark, k);
        if (!piece.isEmpty()) {
            if (!expression.isEmpty())
                expression += QStringLiteral("||");
            expression += u'\'' + piece + u'\'';
        }
        // A column follows every piece but the last, and only while sub-fields remain: surplus
        // marks write nothing and surplus sub-fields are not used.
        if (k < n && k <= subFields.Count()) {
            if (!expression.isEmpty())
                expression += QStringLiteral("||");
            const UnicodeString name = fields.FieldName(subFields[k]);
            expression += lowered ? QStringLiteral("LOWER(") + name + u')' : name;
        }
    }
    return expression;
}

UnicodeString TDbListFilter::GetSql(const TDbListFields* fields) const {
    UnicodeString sql;
    for (int i = 1; i <= Conditions.Count(); ++i) {
        const int field = FieldIndexes[i];
        // Without a field list, every name is empty and every type is text, so every condition is
        // skipped and ComputedExpression is never reached with a null list.
        const UnicodeString name = fields ? fields->FieldName(field) : UnicodeString();
        const int type = fields ? fields->FieldType(field) : ftText;
        // An index outside the field list reads as a text field without a name and writes nothing;
        // a computed field needs no name because it has no column of its own.
        if (name.isEmpty() && type != ftComputed)
            continue;
        const TCondition condition = Conditions[i];
        // A code that no text belongs to (a foreign text form) would leave a joiner without a
        // term, which the database rejects: such a condition writes nothing at all.
        if (condition < ctEqual || condition > ctLess)
            continue;
        // The operator of the first condition written is ignored: a joiner goes only between two
        // terms.
        if (!sql.isEmpty()) {
            if (Operators[i] == opAnd)
                sql += QStringLiteral(" AND ");
            else if (Operators[i] == opOr)
                sql += QStringLiteral(" OR ");
        }
        UnicodeString left;
        // Text and computed fields compare without regard to letter case, because the column and
        // the literal are both lowered; other types compare their stored values as they are.
        if (type == ftText)
            left = QStringLiteral("LOWER(") + name + u')';
        else if (type == ftComputed)
            left = ComputedExpression(*fields, field, true);
        else
            left = name;
        const bool lowered = type == ftText || type == ftComputed;
        const auto literal = [lowered](const UnicodeString& value) {
            const UnicodeString quoted = RyString::QuoteSql(value);
            return lowered ? quoted.toLower() : quoted;
        };
        const UnicodeString& value = Values.GetRef(i);
        switch (condition) {
        case ctEqual:
            // For the text field NAME and the value "O'Neil": LOWER(NAME) = 'o''neil'.
            sql += left + QStringLiteral(" = '") + literal(value) + u'\'';
            break;
        case ctBeginsWith:
            sql += left + QStringLiteral(" LIKE '") + literal(value) + QStringLiteral("%'");
            break;
        case ctContains:
            sql += left + QStringLiteral(" LIKE '%") + literal(value) + QStringLiteral("%'");
            break;
        case ctBetween:
            // Both bounds are inclusive: "10|20" on the integer field AGE gives AGE >= '10' AND
            // AGE <= '20'.
            sql += left + QStringLiteral(" >= '") + literal(RyString::GetField(value, Separator, 1)) +
                   QStringLiteral("' AND ") + left + QStringLiteral(" <= '") +
                   literal(RyString::GetField(value, Separator, 2)) + u'\'';
            break;
        case ctNotEqual:
            sql += left + QStringLiteral(" <> '") + literal(value) + u'\'';
            break;
        case ctGreater:
            sql += left + QStringLiteral(" > '") + literal(value) + u'\'';
            break;
        case ctLess:
            sql += left + QStringLiteral(" < '") + literal(value) + u'\'';
            break;
        }
    }
    // Sub-filters always come after every condition, in the order they were added.
    for (int j = 1; j <= Filters.Count(); ++j) {
        const UnicodeString inner = Filters[j]->GetSql(fields);
        // "()" would be rejected by the database: an empty sub-filter selects nothing away.
        if (inner.isEmpty())
            continue;
        if (!sql.isEmpty()) {
            if (FilterOperators[j] == opAnd)
                sql += QStringLiteral(" AND ");
            else if (FilterOperators[j] == opOr)
                sql += QStringLiteral(" OR ");
        }
        // The brackets keep a sub-filter's own joiners from binding to outer terms: "A OR B"
        // joined by AND gives "X AND (A OR B)".
        sql += u'(' + inner + u')';
    }
    return sql;
}

// Clearing first makes the text replace the filter's content rather than extend it.
void TDbListFilter::LoadFromText(const UnicodeString& text) {
    Clear();
    Name = RyString::GetField(text, Separator, 1);
    // A count that is not a number reads as 0, and then no conditions are read.
    const int count = NumberOf(RyString::GetField(text, Separator, 2));
    for (int i = 1; i <= count; ++i) {
        // Conditions start at the third field and take four fields each: condition 1 reads fields
        // 3 to 6, condition 2 reads fields 7 to 10.
        const int at = 3 + 4 * (i - 1);
        // Codes are cast without a range check; GetSql skips any condition code outside the known
        // range.
        Operators.Add(static_cast<TOperator>(NumberOf(RyString::GetField(text, Separator, at))));
        FieldIndexes.Add(NumberOf(RyString::GetField(text, Separator, at + 1)));
        Conditions.Add(static_cast<TCondition>(NumberOf(RyString::GetField(text, Separator, at + 2))));
        Values.Add(RyString::GetField(text, Separator, at + 3));
    }
}

UnicodeString TDbListFilter::SaveToText() const {
    // The name "Open" with one AND condition on field 3, Contains "x", gives "Open|1|0|3|2|x|": a
    // separator follows every value, the last one too.
    UnicodeString text = Name + Separator + UnicodeString::number(Conditions.Count()) + Separator;
    for (int i = 1; i <= Conditions.Count(); ++i)
        text += UnicodeString::number(static_cast<int>(Operators[i])) + Separator +
                UnicodeString::number(FieldIndexes[i]) + Separator +
                UnicodeString::number(static_cast<int>(Conditions[i])) + Separator + Values[i] + Separator;
    return text;
}

} // namespace RyFile
