/*
 * Checks how a filter turns its conditions and sub-filters into SQL text against a field
 * description, how filters compare, copy and round-trip through their text form, and how an order
 * writes its ORDER BY text and merges another order. Most tests use a fixture with six plain
 * fields. The computed-field test uses TComputedFields from the shared fixture header instead.
 * Every expectation compares generated text exactly, so any change in spacing, case or quoting of
 * the SQL shows up here.
 */
#include "DbListFixture.h"
#include "QtPrinters.h"
#include "file/DbListFields.h"
#include "file/DbListFilter.h"
#include "file/DbListOrder.h"

#include <gtest/gtest.h>

using RyFile::TDbListFilter;
using RyFile::TDbListOrder;

namespace {

// 1 CDATETIME (time), 2 CDRIVER, 3 CTRACK (text), 4 CLAPS, 5 CBESTTIME (integer), 6 CGF (flag),
// 7 a computed field "%s - %s" over CDRIVER and CTRACK, 8 a computed field over CTRACK and CLAPS.
class FilterOrder : public ::testing::Test {
protected:
    // Field numbers follow the order of the AddField calls from 1, so CDATETIME is 1 and CGF is 6,
    // matching the numbers every test passes.
    FilterOrder() {
        Fields.AddField(RyFile::ftTime, "CDATETIME");
        Fields.AddField(RyFile::ftText, "CDRIVER");
        Fields.AddField(RyFile::ftText, "CTRACK");
        Fields.AddField(RyFile::ftInteger, "CLAPS");
        Fields.AddField(RyFile::ftInteger, "CBESTTIME");
        Fields.AddField(RyFile::ftBool, "CGF");
    }

    RyFile::TDbListFields Fields;
};

} // namespace

// Each case puts one condition on a fresh filter. Text fields are compared lowered on both sides,
// so "Bay's End" becomes 'bay''s end' with the quote doubled. Between splits its value at "|", and
// a missing upper bound gives ''. A field past the six (9) or an unknown condition code (7) writes
// no text at all.
TEST_F(FilterOrder, ConditionTextsOfEveryCodeAndType) {
    struct Case {
        int field;
        TDbListFilter::TCondition condition;
        QString value;
        QString sql;
    };
    for (const Case& c : {
             Case{3, TDbListFilter::ctContains, "Spa", "LOWER(CTRACK) LIKE '%spa%'"},
             Case{3, TDbListFilter::ctEqual, "Bay's End", "LOWER(CTRACK) = 'bay''s end'"},
             Case{3, TDbListFilter::ctBeginsWith, "50%", "LOWER(CTRACK) LIKE '50%%'"},
             Case{5, TDbListFilter::ctBetween, "60000|90000",
                  "CBESTTIME >= '60000' AND CBESTTIME <= '90000'"},
             Case{5, TDbListFilter::ctBetween, "60000", "CBESTTIME >= '60000' AND CBESTTIME <= ''"},
             Case{4, TDbListFilter::ctNotEqual, "3", "CLAPS <> '3'"},
             Case{4, TDbListFilter::ctGreater, "10", "CLAPS > '10'"},
             Case{1, TDbListFilter::ctLess, "ABC", "CDATETIME < 'ABC'"}, // case kept off text fields
             Case{6, TDbListFilter::ctEqual, "1", "CGF = '1'"},
             // Placeholders inside values are written as they stand.
             Case{2, TDbListFilter::ctEqual, "$$", "LOWER(CDRIVER) = '$$'"},
             Case{5, TDbListFilter::ctBetween, "$2$|9", "CBESTTIME >= '$2$' AND CBESTTIME <= '9'"},
             Case{9, TDbListFilter::ctEqual, "x", ""},
             Case{2, static_cast<TDbListFilter::TCondition>(7), "x", ""},
         }) {
        SCOPED_TRACE(c.sql.toStdString());
        TDbListFilter filter;
        // The joiner of the first written condition is never printed, so opOr here leaves no "OR"
        // in any expected text.
        filter.AddCondition(TDbListFilter::opOr, c.field, c.condition, c.value);
        EXPECT_EQ(filter.GetSql(&Fields), c.sql);
    }
}

// Conditions that write no text are dropped together with their joiners, and sub-filters are
// wrapped in parentheses.
TEST_F(FilterOrder, JoinersSubFiltersAndSkippedConditions) {
    TDbListFilter spa;
    spa.AddCondition(TDbListFilter::opOr, 3, TDbListFilter::ctContains, "Spa");
    TDbListFilter laps;
    laps.AddCondition(TDbListFilter::opOr, 99, TDbListFilter::ctEqual, "gone"); // vanishes, no joiner
    laps.AddCondition(TDbListFilter::opAnd, 4, TDbListFilter::ctGreater, "10");
    laps.AddCondition(TDbListFilter::opAnd, 3, TDbListFilter::ctEqual, "Bay's End");
    laps.AddCondition(TDbListFilter::opOr, 2, static_cast<TDbListFilter::TCondition>(-1), "x");
    // Field 99 and code -1 write nothing, so the opAnd of the CLAPS condition becomes the first
    // and is not printed.
    EXPECT_EQ(laps.GetSql(&Fields), "CLAPS > '10' AND LOWER(CTRACK) = 'bay''s end'");

    TDbListFilter empty;
    TDbListFilter outOfFields;
    // Field 0 lies below the first field and writes nothing. IsEmpty still reports false, so it
    // counts conditions, not written text.
    outOfFields.AddCondition(TDbListFilter::opAnd, 0, TDbListFilter::ctEqual, "x");
    EXPECT_EQ(outOfFields.GetSql(&Fields), "");
    EXPECT_FALSE(outOfFields.IsEmpty());
    EXPECT_TRUE(empty.IsEmpty());

    // Only sub-filters that write text appear, each in parentheses. The empty filter and the null
    // pointer add neither "()" nor a joiner, so the two remaining parts are joined by laps' OR.
    TDbListFilter both;
    both.AddFilter(TDbListFilter::opAnd, &spa);
    both.AddFilter(TDbListFilter::opAnd, &empty); // no "()" for a filter without text
    both.AddFilter(TDbListFilter::opOr, &laps);
    both.AddFilter(TDbListFilter::opOr, nullptr);
    EXPECT_EQ(both.GetSql(&Fields),
              "(LOWER(CTRACK) LIKE '%spa%') OR (CLAPS > '10' AND LOWER(CTRACK) = 'bay''s end')");
    EXPECT_FALSE(both.IsEmpty());
    EXPECT_EQ(TDbListFilter().GetSql(&Fields), "");
}

// A computed field expands into its sub-fields, joined by the literal text between the two "%s" of
// its format. In a filter, each text sub-field is lowered. ComputedExpression with false leaves
// them as they are.
TEST(FilterOrderComputed, ComputedFieldJoinsItsSubFieldsInFilterOrderAndDistinctExpression) {
    TComputedFields computed;
    TDbListFilter filter;
    filter.AddCondition(TDbListFilter::opAnd, 7, TDbListFilter::ctContains, "Blue - SPA");
    EXPECT_EQ(filter.GetSql(&computed), "LOWER(CDRIVER)||' - '||LOWER(CTRACK) LIKE '%blue - spa%'");
    EXPECT_EQ(TDbListFilter::ComputedExpression(computed, 7, false), "CDRIVER||' - '||CTRACK");

    // Field 8 covers CTRACK (text, lowered as "LOWER (CTRACK)") and CLAPS (integer, written
    // plainly). CTRACK therefore appears twice, once from each computed field.
    TDbListOrder order;
    order.Add(7, TDbListOrder::soDescending);
    order.Add(8, TDbListOrder::soDescending);
    EXPECT_EQ(order.GetSql(&computed),
              "LOWER (CDRIVER) DESC, LOWER (CTRACK) DESC, LOWER (CTRACK) DESC, CLAPS DESC");
}

// Equality compares content recursively, names included. Two distinct sub-filter objects with the
// same conditions count as equal.
TEST_F(FilterOrder, EqualityComparesContentNamesIncluded) {
    TDbListFilter a, b, subA, subB;
    subA.AddCondition(TDbListFilter::opAnd, 3, TDbListFilter::ctEqual, "Spa");
    subB.AddCondition(TDbListFilter::opAnd, 3, TDbListFilter::ctEqual, "Spa");
    for (TDbListFilter* f : {&a, &b})
        f->AddCondition(TDbListFilter::opAnd, 4, TDbListFilter::ctGreater, "3");
    a.AddFilter(TDbListFilter::opOr, &subA);
    b.AddFilter(TDbListFilter::opOr, &subB);
    EXPECT_TRUE(a == b); // different sub-filter objects, equal content
    subB.SetName("spa");
    EXPECT_TRUE(a != b);
    // Clearing the sub-filter's name makes the sub-filters equal again, so the following
    // inequality comes only from b's own name.
    subB.SetName("");
    b.SetName("Laps");
    EXPECT_FALSE(a == b);

    TDbListFilter copy;
    // Assign copies the whole content, so the copy equals b and writes the same SQL.
    copy.Assign(b);
    EXPECT_TRUE(copy == b);
    EXPECT_EQ(copy.GetSql(&Fields), b.GetSql(&Fields));
}

// The text form is the name, then the count of conditions, then each condition's parts, every
// piece ended by "|". An empty filter therefore saves as "|0|".
TEST_F(FilterOrder, TextFormRoundTripsNameAndConditions) {
    TDbListFilter filter;
    filter.SetName("Spa");
    filter.AddCondition(TDbListFilter::opAnd, 3, TDbListFilter::ctEqual, "Spa");
    EXPECT_EQ(filter.SaveToText(), "Spa|1|0|3|0|Spa|");
    EXPECT_EQ(TDbListFilter().SaveToText(), "|0|");

    TDbListFilter sub;
    filter.AddFilter(TDbListFilter::opAnd, &sub);
    filter.AddCondition(TDbListFilter::opOr, 5, TDbListFilter::ctLess, "90000");
    TDbListFilter loaded;
    loaded.LoadFromText(filter.SaveToText());
    EXPECT_EQ(loaded.SaveToText(), filter.SaveToText());
    // The sub-filter is empty, so GetSql agrees whether or not the loaded filter carries it.
    EXPECT_EQ(loaded.GetSql(&Fields), filter.GetSql(&Fields)); // the empty sub-filter writes nothing

    // Text with no separator loads as a name with zero conditions.
    loaded.LoadFromText("abc");
    EXPECT_EQ(loaded.GetName(), "abc");
    EXPECT_EQ(loaded.SaveToText(), "abc|0|");
    // "x|2|1|4|" declares two conditions but gives only part of the first. Every missing part
    // loads as 0 or empty text, so the filter saves two full conditions: "1|4|0||" and "0|0|0||".
    loaded.LoadFromText("x|2|1|4|");
    EXPECT_EQ(loaded.SaveToText(), "x|2|1|4|0||0|0|0||");
}

// Entries are kept per Add call, and GetSql writes an item only for fields that have a name.
TEST_F(FilterOrder, OrderItemsEntriesAndMerge) {
    TDbListOrder order;
    EXPECT_EQ(order.GetSql(&Fields), "");
    EXPECT_TRUE(order.IsEmpty());
    order.Add(1, TDbListOrder::soDescending);
    EXPECT_EQ(order.GetSql(&Fields), "CDATETIME DESC");
    order.Clear();
    order.Add(2, TDbListOrder::soAscending);
    order.Add(99, TDbListOrder::soAscending); // no name: no item
    order.Add(1, TDbListOrder::soDescending);
    EXPECT_EQ(order.GetSql(&Fields), "LOWER (CDRIVER), CDATETIME DESC");
    // The entries are 2, 99 and 1 at positions 1 to 3, so FieldAt(3) is 1. Positions 0 and 4 lie
    // outside and give field 0 and soAscending.
    EXPECT_EQ(order.FieldAt(0), 0);
    EXPECT_EQ(order.FieldAt(4), 0);
    EXPECT_EQ(order.FieldAt(3), 1);
    EXPECT_EQ(order.SortAt(3), TDbListOrder::soDescending);
    EXPECT_EQ(order.SortAt(4), TDbListOrder::soAscending);

    TDbListOrder track, other;
    track.Add(3, TDbListOrder::soAscending);
    other.Add(1, TDbListOrder::soDescending);
    other.Add(3, TDbListOrder::soDescending);
    // Merge appends only the fields not already present. Field 3 keeps its own ascending sort, and
    // field 1 is added after it.
    track.Merge(other);
    TDbListOrder expected;
    expected.Add(3, TDbListOrder::soAscending);
    expected.Add(1, TDbListOrder::soDescending);
    EXPECT_TRUE(track == expected);
    // Add does not look for the field, unlike Merge, so field 3 now has two entries and the orders
    // differ.
    track.Add(3, TDbListOrder::soDescending); // Add appends a second entry
    EXPECT_FALSE(track == expected);
    TDbListOrder copy;
    copy.Assign(track);
    EXPECT_TRUE(copy == track);
}
