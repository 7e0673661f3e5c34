#pragma once

#include "core/List.h"
#include "core/Ptr.h"
#include "core/SortedList.h"
#include "platform/UnicodeString.h"

#include <cstdint>
#include <map>
#include <string>

namespace RyFile {

// The field types of a record list; the stored tables rely on the codes.
enum TDbFieldType : int {
    ftText = 0,
    ftInteger = 1,
    ftInt64 = 2,
    ftList = 3,
    ftBool = 4,
    ftDate = 5,
    ftTime = 6,
    // No column of its own: a text made of the display texts of other fields.
    ftComputed = 7,
};

// The columns of one record list: per field its type, name, caption, default, format, limits and
// flags, and what depends on the type: the text a value is written as between the quotes of an
// SQL literal, and the text a stored value is shown as. Field indexes are 1-based; any other
// index reads as a text field without name, limits or default.
class TDbListFields {
public:
    struct Field {
        int Type = ftText;
        bool Key = false;
        UnicodeString Name;
        UnicodeString Caption;
        UnicodeString Default;
        UnicodeString Format;
        int MaxLength = 255;
        int Decimals = 0;
        std::int64_t Minimum = 0;
        std::int64_t Maximum = 0;
        bool Unique = false;
        bool Enabled = true;
        bool Visible = true;
        Ry::TSortedList<int> SubFields;
    };

    TDbListFields();
    virtual void CollectFields(Ry::TSortedList<int>& list, bool all) const;
    virtual ~TDbListFields();
    TDbListFields(const TDbListFields&) = delete;
    TDbListFields& operator=(const TDbListFields&) = delete;

    virtual UnicodeString Caption(int index) const;
    virtual UnicodeString FilterCaption(int index) const;
    virtual UnicodeString ColumnCaption(int index) const;
    virtual UnicodeString DefaultValue(int index) const;
    virtual UnicodeString Format(int index) const;
    virtual int MaxLength(int index) const;
    virtual int Decimals(int index) const;
    virtual std::int64_t Minimum(int index) const;
    virtual std::int64_t Maximum(int index) const;
    virtual bool IsUnique(int index) const;
    virtual bool IsEnabled(int index) const;
    virtual bool IsVisible(int index) const;
    virtual int SpareInt1() const;
    virtual const std::map<int, UnicodeString>& ValueTexts(int index) const;
    virtual const Ry::TSortedList<int>& SubFields(int index) const;
    virtual int DisplayWidth(int index) const;
    virtual int Alignment(int index) const;
    virtual int SpareInt2() const;
    virtual int IndexOf(const UnicodeString& name) const;
    virtual Ry::TList<int> FieldIndexes1() const;
    virtual Ry::TList<int> FieldIndexes2() const;
    virtual Ry::TList<int> FieldIndexes3() const;
    virtual Ry::TList<int> FieldIndexes4() const;
    virtual Ry::TList<int> FieldIndexes5() const;
    // The value as it is written between the single quotes of an SQL literal.
    virtual UnicodeString NormalizeValue(int index, const UnicodeString& value) const;
    virtual UnicodeString FormatValue(int index, const UnicodeString& stored) const;
    virtual int SpareInt3() const;

    void AddField(int type, const UnicodeString& name);
    void SetMaxLength(int index, int length);
    void SetMinimum(int index, std::int64_t value);
    void SetMaximum(int index, std::int64_t value);
    void SetUnique(int index, bool value);

    int Count() const { return FieldList.Count(); }
    int FieldType(int index) const;
    bool IsKey(int index) const;
    UnicodeString FieldName(int index) const;

    // A text value cut to the field's maximum length, its quotes not doubled yet. The cut never
    // splits a surrogate pair: half a pair would be stored as U+FFFD.
    UnicodeString CutText(int index, const UnicodeString& value) const;
    // The number a value of an integer field (types 1 to 6) is stored as, parsed and clamped
    // as NormalizeValue writes it; false for a text or computed field.
    bool StoredNumber(int index, const UnicodeString& value, std::int64_t& number) const;
    // NormalizeValue appended as UTF-8 to an SQL text under construction, without building the
    // intermediate texts: the same result, for the insert path that writes thousands of rows.
    void AppendNormalizedValue(int index, const UnicodeString& value, std::string& sql) const;

private:
    Ry::TPtr<Field> FieldAt(int index) const;
    // The number NormalizeValue writes for an integer field (types 1 to 6).
    std::int64_t NormalizedNumber(const Field& field, int index, const UnicodeString& value) const;
    // A 32-bit parse, else the default parsed, else 0.
    std::int32_t Int32WithFallback(int index, const UnicodeString& text) const;
    std::int64_t Int64WithFallback(int index, const UnicodeString& text) const;

    std::map<UnicodeString, int> IndexByName;
    Ry::TList<Ry::TPtr<Field>> FieldList;
    std::map<int, std::map<int, UnicodeString>> ValueTextMaps;
};

} // namespace RyFile
