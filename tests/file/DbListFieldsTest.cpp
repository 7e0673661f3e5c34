/*
 * Tests the field list that describes a table's columns, whose indexes run from 1 to Count. The
 * tests cover the defaults AddField gives each type and the neutral readings for indexes outside
 * that range. They also cover case-sensitive name lookup, normalization of values into SQL text
 * (quote doubling, length cuts, strict integer parsing and clamping), display formatting by type
 * and display widths. Finally they check which fields are collected as stored, and the UTF-8 SQL
 * text helpers.
 */
#include "file/DbListFields.h"

#include "LocaleScope.h"
#include "QtPrinters.h"
#include "core/System.h"
#include "file/SqlText.h"

#include <gtest/gtest.h>

using RyFile::TDbListFields;

namespace {

// One field of each type, in type order: A text, B integer, C int64, D list, E bool, F date,
// G time, H computed.
Ry::TPtr<TDbListFields> EveryType() {
    Ry::TPtr<TDbListFields> fields(new TDbListFields);
    const char* names[] = {"A", "B", "C", "D", "E", "F", "G", "H"};
    // Type codes are passed as plain ints, so field i gets type i - 1 and its letter in the same
    // order.
    for (int type = 0; type < 8; ++type)
        fields->AddField(type, names[type]);
    return fields;
}

} // namespace

TEST(DbListFields, AddFieldGivesEachTypeItsDefaultsAndBadIndexesReadNeutral) {
    const auto fields = EveryType();
    struct Case {
        int index;
        const char* defaultValue;
        std::int64_t maximum;
        int alignment;
    };
    // Integer, list and date fields share the 32-bit maximum, while the int64 and time fields take
    // INT64_MAX and bool takes 1. Text and computed fields default to empty, every other type to
    // "0".
    for (const Case& c : {Case{1, "", 0, 0}, Case{2, "0", 2147483647, 1}, Case{3, "0", INT64_MAX, 1},
                          Case{4, "0", 2147483647, 0}, Case{5, "0", 1, 1}, Case{6, "0", 2147483647, 1},
                          Case{7, "0", INT64_MAX, 2}, Case{8, "", 0, 0}}) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(fields->FieldType(c.index), c.index - 1);
        EXPECT_EQ(fields->DefaultValue(c.index), c.defaultValue);
        EXPECT_EQ(fields->Maximum(c.index), c.maximum);
        EXPECT_EQ(fields->Minimum(c.index), 0);
        EXPECT_EQ(fields->MaxLength(c.index), 255);
        EXPECT_EQ(fields->Alignment(c.index), c.alignment);
        EXPECT_EQ(fields->Caption(c.index), fields->FieldName(c.index));
        EXPECT_TRUE(fields->IsEnabled(c.index) && fields->IsVisible(c.index));
        EXPECT_FALSE(fields->IsKey(c.index) || fields->IsUnique(c.index));
    }
    EXPECT_EQ(fields->Format(6), RySystem::GetShortDateFormat());
    EXPECT_EQ(fields->Format(7), "h:m:s.xxxxxx");

    // Indexes 0, 9 and -1 fall outside 1..8, so the setters change nothing and every getter
    // returns zero or empty.
    for (int bad : {0, 9, -1}) {
        fields->SetMaxLength(bad, 3);
        fields->SetUnique(bad, true);
        EXPECT_EQ(fields->FieldType(bad), 0);
        EXPECT_EQ(fields->FieldName(bad), "");
        EXPECT_EQ(fields->DefaultValue(bad), "");
        EXPECT_EQ(fields->Format(bad), "");
        EXPECT_EQ(fields->SubFields(bad).Count(), 0);
        EXPECT_EQ(fields->DisplayWidth(bad), 0);
        EXPECT_EQ(fields->Alignment(bad), 0);
        EXPECT_FALSE(fields->IsUnique(bad));
        // An out-of-range index normalizes as text with no length limit, so only the quote is
        // doubled.
        EXPECT_EQ(fields->NormalizeValue(bad, "l'a"), "l''a"); // a text without a length limit
    }
    EXPECT_EQ(fields->Count(), 8);
    EXPECT_EQ(fields->SpareInt1() + fields->SpareInt2() + fields->SpareInt3(), 2);
}

// A repeated name appends a second field rather than replacing the first. IndexOf returns the
// later field and compares case-sensitively, so "x" gives 0, the not-found result.
TEST(DbListFields, SameNameTwiceGivesTwoFieldsAndIndexOfTheLater) {
    TDbListFields fields;
    fields.AddField(RyFile::ftText, "X");
    fields.AddField(RyFile::ftInteger, "X");
    EXPECT_EQ(fields.Count(), 2);
    EXPECT_EQ(fields.IndexOf("X"), 2);
    EXPECT_EQ(fields.IndexOf("x"), 0);
}

// Each case must come out the same from NormalizeValue and from AppendNormalizedValue into SQL
// text.
TEST(DbListFields, NormalizeValueCutsQuotesParsesAndClamps) {
    auto fields = EveryType();
    fields->SetMaxLength(1, 16);
    struct Case {
        int index;
        QString value;
        QString normalized;
    };
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8F\x81"); // U+1F3C1, two code units
    for (const Case& c : {
             // With MaxLength set to 16, text is cut first and its quotes doubled afterwards. For
             // example, "Bay's End of the road" is cut to the 16 characters "Bay's End of the" and
             // becomes 17 once the quote is doubled.
             Case{1, "Twenty characters...", "Twenty character"},
             Case{1, "Bay's End of the road", "Bay''s End of the"},
             Case{2, "-5", "0"},
             Case{2, "42", "42"},
             Case{2, "no number", "0"},
             Case{2, "", "0"},
             Case{2, " 42", "0"}, // no blanks around a number
             Case{2, "2147483647", "2147483647"},
             Case{2, "2147483648", "0"},
             Case{2, "+7", "7"},
             Case{5, "1", "1"},
             Case{5, "7", "1"},
             Case{5, "-2", "0"},
             Case{3, "-3", "-3"},
             Case{3, "x", "0"},
             Case{7, "-9223372036854775808", "-9223372036854775808"},
             Case{8, "anything", ""},
         }) {
        SCOPED_TRACE(c.value.toStdString());
        EXPECT_EQ(fields->NormalizeValue(c.index, c.value), c.normalized);
        std::string sql;
        fields->AppendNormalizedValue(c.index, c.value, sql);
        EXPECT_EQ(QString::fromStdString(sql), c.normalized);
    }
    fields->SetMinimum(2, 5);
    fields->SetMaximum(2, 5);
    // When the minimum equals the maximum no bound applies, so -5 passes unchanged instead of
    // clamping to 5.
    EXPECT_EQ(fields->NormalizeValue(2, "-5"), "-5"); // equal bounds: no bound applies
    fields->SetMinimum(3, INT64_MIN);
    fields->SetMaximum(3, 0);
    EXPECT_EQ(fields->NormalizeValue(3, "3"), "3"); // 64-bit fields are never clamped
}

// The 15 'a's plus the two-unit flag make 17 units, and a cut at 16 would split the pair, so the
// whole pair goes. With 14 'a's the flag ends exactly at unit 16 and stays, and only the 'b' is
// cut.
TEST(DbListFields, TextCutToItsLengthNeverSplitsASurrogatePair) {
    TDbListFields fields;
    fields.AddField(RyFile::ftText, "CDRIVER");
    fields.SetMaxLength(1, 16);
    const QString flag = QString::fromUtf8("\xF0\x9F\x8F\x81");
    const QString name = QString(15, u'a') + flag + QStringLiteral("b");
    EXPECT_EQ(fields.NormalizeValue(1, name), QString(15, u'a'));
    std::string sql;
    fields.AppendNormalizedValue(1, name, sql);
    EXPECT_EQ(sql, std::string(15, 'a'));
    EXPECT_EQ(fields.NormalizeValue(1, QString(14, u'a') + flag + "b"), QString(14, u'a') + flag);
}

TEST(DbListFields, FormatValueShowsStoredTextsByType) {
    // The locale is pinned to US English so that thousands separators are commas.
    TLocaleScope locale(QLocale(QLocale::English, QLocale::UnitedStates));
    auto fields = EveryType();
    struct Case {
        int index;
        QString stored;
        QString shown;
    };
    // A zero reads as empty for the numeric, date and time fields, and bool shows "X" only for
    // exactly "1". The time 36610000000 is 36610 seconds (10 h 10 min 10 s) in microseconds. The
    // computed field's text is trimmed, while the plain text field's is not.
    for (const Case& c : {
             Case{1, " as is ", " as is "},
             Case{2, "0", ""},
             Case{2, "1234567", "1,234,567"},
             Case{2, "junk", ""},
             Case{3, "0", ""},
             Case{3, "-1234", "-1,234"},
             Case{4, "3", ""},
             Case{5, "1", "X"},
             Case{5, "0", ""},
             Case{5, " 1", ""},
             Case{5, "", ""},
             Case{6, "0", ""},
             Case{7, "0", ""},
             Case{7, "36610000000", "10:10:10.000000"},
             Case{8, " Blue - Spa\t", "Blue - Spa"},
         }) {
        SCOPED_TRACE(c.stored.toStdString());
        EXPECT_EQ(fields->FormatValue(c.index, c.stored), c.shown);
    }
    EXPECT_EQ(fields->FormatValue(9, "x"), "x"); // a bad index reads as a text field
}

TEST(DbListFields, DisplayWidthFromCaptionAndLimits) {
    TDbListFields fields;
    fields.AddField(RyFile::ftInteger, "CES");
    fields.AddField(RyFile::ftBool, "CGF");
    fields.AddField(RyFile::ftText, "CDRIVER");
    fields.AddField(RyFile::ftInt64, "CG");
    fields.SetMaxLength(3, 16);
    fields.SetMinimum(4, INT64_MIN);
    fields.SetMaximum(4, INT64_MAX);
    // The width depends on the caption and the type's limits, not only on the longest value. For
    // example, the 16-character text field is expected to read 12.
    EXPECT_EQ(fields.DisplayWidth(1), 11);
    EXPECT_EQ(fields.DisplayWidth(2), 6);
    EXPECT_EQ(fields.DisplayWidth(3), 12);
    EXPECT_EQ(fields.DisplayWidth(4), 21);
}

TEST(DbListFields, CollectFieldsTakesEveryIncludedStoredField) {
    const auto fields = EveryType();
    // The computed field H has no sub-fields: it is left out.
    const Ry::TList<int> all = fields->FieldIndexes1();
    ASSERT_EQ(all.Count(), 7);
    for (int i = 1; i <= 7; ++i)
        EXPECT_EQ(all[i], i);
    Ry::TSortedList<int> list;
    list.Add(99);
    // CollectFields adds the same seven stored fields without clearing the list first, so 99 stays
    // and the count becomes 8.
    fields->CollectFields(list, false);
    EXPECT_EQ(list.Count(), 8);
    EXPECT_EQ(list[1], 99); // appended, not emptied first
}

TEST(SqlText, Utf8PiecesWithQuotesDoubledAndNumbers) {
    std::string sql;
    // Each single quote is doubled, including both of the pair at the end, and É is written as its
    // UTF-8 bytes.
    RyFile::AppendQuotedUtf8(sql, u"l'Écluse ''");
    sql += ',';
    RyFile::AppendNumber(sql, INT64_MIN);
    sql += ',';
    // A lone surrogate cannot be encoded, so it is replaced instead of being copied, and the
    // following 'x' survives.
    RyFile::AppendUtf8(sql, QStringView(u"\xD800x")); // a lone surrogate
    EXPECT_EQ(sql, "l''\xC3\x89"
                   "cluse '''',-9223372036854775808,\xEF\xBF\xBDx");
}
