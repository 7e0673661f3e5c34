/*
 * Describes the fields of a list: each has a type, a name and caption, a default, a display
 * format, bounds and flags, kept in a 1-based list with a map from name to index. Every getter
 * goes through FieldAt, so an index outside the list answers as an unnamed text field with empty
 * or zero values instead of failing. The same descriptions turn a value text into what the table
 * stores, with text cut to its length and numbers parsed and clamped, either as quoted SQL text or
 * appended to a UTF-8 statement. They also turn a stored text back into display text. DisplayWidth
 * sizes a field, and CollectFields orders field indexes, placing each computed field beside the
 * fields it is built from.
 */
#include "file/DbListFields.h"

#include "core/Numbers.h"
#include "core/RyString.h"
#include "core/System.h"
#include "core/TimeValue.h"
#include "file/SqlText.h"

#include <algorithm>

namespace RyFile {

TDbListFields::TDbListFields() = default;

TDbListFields::~TDbListFields() {
    ValueTextMaps.clear();
    FieldList.Clear();
    IndexByName.clear();
}

void TDbListFields::AddField(int type, const UnicodeString& name) {
    Ry::TPtr<Field> field(new Field);
    field->Type = type;
    field->Name = name;
    field->Caption = name;
    // Every type but text and computed defaults to "0"; Maximum is set by type, while Minimum
    // keeps the field's initial value.
    if (type != ftText && type != ftComputed)
        field->Default = QStringLiteral("0");
    if (type == ftDate)
        field->Format = RySystem::GetShortDateFormat();
    else if (type == ftTime)
        field->Format = QStringLiteral("h:m:s.xxxxxx");
    switch (type) {
    case ftBool:
        field->Maximum = 1;
        break;
    case ftInteger:
    case ftList:
    case ftDate:
        field->Maximum = MaxInt32Value();
        break;
    case ftInt64:
    case ftTime:
        field->Maximum = MaxInt64Value();
        break;
    default:
        break;
    }
    FieldList.Add(field);
    // A repeated name leads to the later field; the first field added gets index 1.
    IndexByName[name] = FieldList.Count();
}

Ry::TPtr<TDbListFields::Field> TDbListFields::FieldAt(int index) const {
    // Indexes are 1-based; outside 1 to Count an empty pointer comes back, which the getters below
    // turn into text type, empty text, 0 or false.
    if (index < 1 || index > FieldList.Count())
        return {};
    return FieldList.GetRef(index);
}

void TDbListFields::SetMaxLength(int index, int length) {
    if (auto field = FieldAt(index); field.Get())
        field->MaxLength = length;
}

void TDbListFields::SetMinimum(int index, std::int64_t value) {
    if (auto field = FieldAt(index); field.Get())
        field->Minimum = value;
}

void TDbListFields::SetMaximum(int index, std::int64_t value) {
    if (auto field = FieldAt(index); field.Get())
        field->Maximum = value;
}

void TDbListFields::SetUnique(int index, bool value) {
    if (auto field = FieldAt(index); field.Get())
        field->Unique = value;
}

int TDbListFields::FieldType(int index) const {
    const auto field = FieldAt(index);
    return field.Get() ? field->Type : ftText;
}

bool TDbListFields::IsKey(int index) const {
    const auto field = FieldAt(index);
    return field.Get() && field->Key;
}

UnicodeString TDbListFields::FieldName(int index) const {
    const auto field = FieldAt(index);
    return field.Get() ? field->Name : UnicodeString();
}

UnicodeString TDbListFields::Caption(int index) const {
    const auto field = FieldAt(index);
    return field.Get() ? field->Caption : UnicodeString();
}

UnicodeString TDbListFields::FilterCaption(int index) const {
    const auto field = FieldAt(index);
    return field.Get() ? field->Caption : UnicodeString();
}

UnicodeString TDbListFields::ColumnCaption(int index) const {
    const auto field = FieldAt(index);
    return field.Get() ? field->Caption : UnicodeString();
}

UnicodeString TDbListFields::DefaultValue(int index) const {
    const auto field = FieldAt(index);
    return field.Get() ? field->Default : UnicodeString();
}

UnicodeString TDbListFields::Format(int index) const {
    const auto field = FieldAt(index);
    return field.Get() ? field->Format : UnicodeString();
}

int TDbListFields::MaxLength(int index) const {
    const auto field = FieldAt(index);
    return field.Get() ? field->MaxLength : 0;
}

int TDbListFields::Decimals(int index) const {
    const auto field = FieldAt(index);
    return field.Get() ? field->Decimals : 0;
}

std::int64_t TDbListFields::Minimum(int index) const {
    const auto field = FieldAt(index);
    return field.Get() ? field->Minimum : 0;
}

std::int64_t TDbListFields::Maximum(int index) const {
    const auto field = FieldAt(index);
    return field.Get() ? field->Maximum : 0;
}

bool TDbListFields::IsUnique(int index) const {
    const auto field = FieldAt(index);
    return field.Get() && field->Unique;
}

bool TDbListFields::IsEnabled(int index) const {
    const auto field = FieldAt(index);
    return field.Get() && field->Enabled;
}

bool TDbListFields::IsVisible(int index) const {
    const auto field = FieldAt(index);
    return field.Get() && field->Visible;
}

int TDbListFields::SpareInt1() const {
    return 2;
}

int TDbListFields::SpareInt2() const {
    return 0;
}

int TDbListFields::SpareInt3() const {
    return 0;
}

const std::map<int, UnicodeString>& TDbListFields::ValueTexts(int index) const {
    const auto found = ValueTextMaps.find(index);
    if (found != ValueTextMaps.end())
        return found->second;
    // A static empty map lets a reference be returned for fields without value texts.
    static const std::map<int, UnicodeString> empty;
    return empty;
}

const Ry::TSortedList<int>& TDbListFields::SubFields(int index) const {
    if (index >= 1 && index <= FieldList.Count())
        return FieldList.GetRef(index)->SubFields;
    static const Ry::TSortedList<int> empty;
    return empty;
}

int TDbListFields::Alignment(int index) const {
    const auto field = FieldAt(index);
    if (!field.Get())
        return 0;
    switch (field->Type) {
    case ftInteger:
    case ftInt64:
    case ftBool:
    case ftDate:
        return 1;
    case ftTime:
        return 2;
    default:
        return 0;
    }
}

int TDbListFields::DisplayWidth(int index) const {
    const auto field = FieldAt(index);
    if (!field.Get())
        return 0;
    int c = static_cast<int>(ColumnCaption(index).size());
    // Captions shorter than five characters get one more column; the caption is the floor for
    // every type, and computed fields are also capped at 24.
    if (c < 5)
        ++c;
    const auto threeQuarters = [](std::int64_t x) { return static_cast<int>(x * 3 / 4); };
    switch (field->Type) {
    case ftText:
        // Text takes three quarters of its maximum length, at most 24: a maximum of 40 gives 30,
        // cut to 24; with no maximum the caption decides.
        return std::max(c, std::min(threeQuarters(MaxLength(index)), 24));
    case ftInteger:
    case ftInt64: {
        // The longer of the two bounds as decimal text, plus one: bounds -5 and 999 give 4.
        const auto longest = std::max(UnicodeString::number(Maximum(index)).size(),
                                      UnicodeString::number(Minimum(index)).size());
        return std::max(c, 1 + static_cast<int>(longest));
    }
    case ftList: {
        int w = 6;
        for (const auto& [value, text] : ValueTexts(index))
            w = std::max(w, static_cast<int>(text.size()));
        return std::max(c, w);
    }
    case ftBool:
        return std::max(c, 6);
    case ftDate:
        // Dates and times are as wide as a sample value in the field's format.
        return std::max(c, static_cast<int>(TTimeValue::FromDays(1, 0, 0).FormatDate(Format(index)).size()));
    case ftTime:
        return std::max(
            c, static_cast<int>(TTimeValue::FromTime(10, 10, 10, 0).FormatTime(Format(index)).size()));
    case ftComputed: {
        std::int64_t s = 0;
        const Ry::TSortedList<int>& subFields = field->SubFields;
        // Three quarters of the sub-fields' widths added up, at most 24 even when the caption is
        // longer; a computed sub-field recurses.
        for (int i = 1; i <= subFields.Count(); ++i)
            s += DisplayWidth(subFields[i]);
        return std::min(24, std::max(c, threeQuarters(s)));
    }
    default:
        return 0;
    }
}

int TDbListFields::IndexOf(const UnicodeString& name) const {
    const auto found = IndexByName.find(name);
    return found == IndexByName.end() ? 0 : found->second;
}

void TDbListFields::CollectFields(Ry::TSortedList<int>& list, bool all) const {
    for (int i = 1; i <= Count(); ++i) {
        // Disabled fields are left out, and hidden ones unless all is set; stored fields go in by
        // index, and a computed field without sub-fields is left out.
        if (!IsEnabled(i) || (!all && !IsVisible(i)))
            continue;
        const auto field = FieldAt(i);
        if (field->Type != ftComputed) {
            list.Add(i);
            continue;
        }
        if (field->SubFields.Count() == 0)
            continue;
        const int first = field->SubFields[1];
        // A computed field goes in before the first stored entry at or past its smallest
        // sub-field, or before a computed entry whose smallest sub-field is larger: stored 1, 2, 3
        // and field 4 built from 2 and 3 give 1, 4, 2, 3.
        int j = 1;
        while (j <= list.Count()) {
            const int entry = list[j];
            if (FieldType(entry) == ftComputed) {
                if (FieldAt(entry)->SubFields[1] > first)
                    break;
            } else if (entry >= first) {
                break;
            }
            ++j;
        }
        list.Insert(j, i);
    }
}

namespace {

Ry::TList<int> Collected(const TDbListFields& fields, bool all) {
    Ry::TSortedList<int> list;
    fields.CollectFields(list, all);
    return list;
}

} // namespace

// Variants 1 and 3 take every enabled field; variants 2, 4 and 5 take only the visible ones.
Ry::TList<int> TDbListFields::FieldIndexes1() const {
    return Collected(*this, true);
}

Ry::TList<int> TDbListFields::FieldIndexes2() const {
    return Collected(*this, false);
}

Ry::TList<int> TDbListFields::FieldIndexes3() const {
    return Collected(*this, true);
}

Ry::TList<int> TDbListFields::FieldIndexes4() const {
    return Collected(*this, false);
}

Ry::TList<int> TDbListFields::FieldIndexes5() const {
    return Collected(*this, false);
}

std::int32_t TDbListFields::Int32WithFallback(int index, const UnicodeString& text) const {
    std::int32_t value = 0;
    // The text, else the field's default, else 0: "12" gives 12, and "abc" with default "0" gives
    // 0.
    if (TryStrToInt(text, value) || TryStrToInt(DefaultValue(index), value))
        return value;
    return 0;
}

std::int64_t TDbListFields::Int64WithFallback(int index, const UnicodeString& text) const {
    std::int64_t value = 0;
    if (TryStrToInt64(text, value) || TryStrToInt64(DefaultValue(index), value))
        return value;
    return 0;
}

UnicodeString TDbListFields::CutText(int index, const UnicodeString& value) const {
    const int length = MaxLength(index);
    // A maximum of 0 or less means no limit.
    if (length <= 0 || value.size() <= length)
        return value;
    qsizetype cut = length;
    // The cut never splits a surrogate pair: with a maximum of 5 and a character in units 5 and 6,
    // only 4 units stay; value[cut] exists because the text is longer than the maximum.
    if (value[cut - 1].isHighSurrogate() && value[cut].isLowSurrogate())
        --cut;
    return value.left(cut);
}

std::int64_t TDbListFields::NormalizedNumber(const Field& field, int index,
                                             const UnicodeString& value) const {
    // 64-bit and time values are neither clamped nor given their default: a text that is no number
    // stores 0.
    if (field.Type == ftInt64 || field.Type == ftTime) {
        std::int64_t number = 0;
        return TryStrToInt64(value, number) ? number : 0;
    }
    std::int64_t number = Int32WithFallback(index, value);
    const std::int64_t minimum = Minimum(index);
    const std::int64_t maximum = Maximum(index);
    // Equal bounds mean no bounds; bounds 0 and 1 turn "5" into 1.
    if (minimum != maximum) {
        if (number < minimum)
            number = minimum;
        if (number > maximum)
            number = maximum;
    }
    return number;
}

UnicodeString TDbListFields::NormalizeValue(int index, const UnicodeString& value) const {
    const auto field = FieldAt(index);
    const int type = field.Get() ? field->Type : ftText;
    if (type == ftText)
        return RyString::QuoteSql(CutText(index, value));
    // Relies on the type order, text below the numeric types and computed above them; computed and
    // unknown types give empty text.
    if (type > ftText && type < ftComputed)
        return UnicodeString::number(NormalizedNumber(*field, index, value));
    return {};
}

bool TDbListFields::StoredNumber(int index, const UnicodeString& value, std::int64_t& number) const {
    const auto field = FieldAt(index);
    // False for text, computed and unknown types, with number left untouched.
    if (!field.Get() || field->Type <= ftText || field->Type >= ftComputed)
        return false;
    number = NormalizedNumber(*field, index, value);
    return true;
}

void TDbListFields::AppendNormalizedValue(int index, const UnicodeString& value, std::string& sql) const {
    const auto field = FieldAt(index);
    const int type = field.Get() ? field->Type : ftText;
    // As NormalizeValue, but appended to the statement buffer; a computed field appends nothing.
    if (type == ftText)
        AppendQuotedUtf8(sql, CutText(index, value));
    else if (type > ftText && type < ftComputed)
        AppendNumber(sql, NormalizedNumber(*field, index, value));
}

UnicodeString TDbListFields::FormatValue(int index, const UnicodeString& stored) const {
    switch (FieldType(index)) {
    case ftText:
        return stored;
    case ftInteger: {
        const std::int32_t n = Int32WithFallback(index, stored);
        // Zero shows as empty text for integers, and for 64-bit numbers only when they have no
        // decimals; negative decimals count as none.
        return n == 0 ? UnicodeString() : FormatFixedGrouped(n, std::max(Decimals(index), 0));
    }
    case ftInt64: {
        const std::int64_t v = Int64WithFallback(index, stored);
        const int decimals = Decimals(index);
        if (decimals >= 1)
            return FormatFixedGrouped(v, decimals);
        return v == 0 ? UnicodeString() : FormatFixedGrouped(v, 0);
    }
    case ftList: {
        const auto& texts = ValueTexts(index);
        const auto found = texts.find(Int32WithFallback(index, stored));
        // A list value without a text shows empty.
        return found == texts.end() ? UnicodeString() : found->second;
    }
    case ftBool:
        // Only "1" shows as "X".
        return stored == u"1" ? QStringLiteral("X") : UnicodeString();
    case ftDate:
        return TTimeValue::FromDays(Int32WithFallback(index, stored), 0, 0).FormatDate(Format(index));
    case ftTime:
        return TTimeValue(Int64WithFallback(index, stored)).FormatTime(Format(index));
    case ftComputed: {
        // The format with every "%s" removed is what CompositeText gives when all sub-fields show
        // empty, and it shows as empty: format "%s:%s" and stored ":" give empty text.
        const UnicodeString empty = RyString::ReplaceAll(Format(index), QStringLiteral("%s"), {});
        return stored == empty ? UnicodeString() : RyString::TrimControls(stored);
    }
    default:
        return {};
    }
}

} // namespace RyFile
