/*
 * Stores one cached row so that integer texts cost no allocation. Texts that read as plain 64-bit
 * numbers become numbers. Columns 0 to 5 keep numbers inline, with bits marking whether each holds
 * a number or a text. Texts of those columns, and every value of later columns, live in the beside
 * block of variant cells. That block grows to the highest column written. Number and Text read
 * whichever form is stored.
 */
#include "file/DbListRow.h"

#include "core/Numbers.h"

namespace RyFile {

namespace {

// The text is exactly what UnicodeString::number makes of its value: no sign "+", no leading
// zero, no "-0". Only such a text can be kept as a number and given back unchanged.
bool IsPlainNumber(const UnicodeString& text, std::int64_t& value) {
    // Rejects "+5", "05" and "-0"; accepts "0" and "-12". Those are exactly the texts that survive
    // a round trip unchanged.
    if (!TryStrToInt64(text, value) || text[0] == u'+')
        return false;
    // The index of the first digit: 1 after a minus sign.
    const qsizetype digits = text[0] == u'-' ? 1 : 0;
    // A leading zero is allowed only as the whole text "0". "-0" fails because a sign precedes it;
    // "05" fails because a digit follows it.
    return !(text[digits] == u'0' && (text.size() > digits + 1 || digits == 1));
}

} // namespace

static_assert(sizeof(TDbListRow) <= 64, "a row of the key and five numbers is one cache line");

// Inline columns answer from their bits. Later columns answer from whether their cell holds
// anything.
bool TDbListRow::Has(int column) const {
    if (column >= 0 && column < InlineColumns)
        return ((NumberColumns | TextColumns) & Bit(column)) != 0;
    const TCell* cell = BesideCell(column);
    return cell && !std::holds_alternative<std::monostate>(*cell);
}

UnicodeString TDbListRow::Text(int column) const {
    std::int64_t number = 0;
    if (Number(column, number))
        return UnicodeString::number(number);
    const UnicodeString* text = StoredText(column);
    return text ? *text : UnicodeString();
}

// An inline column without its text bit gives null. This is checked before the cell is read.
const UnicodeString* TDbListRow::StoredText(int column) const {
    if (column >= 0 && column < InlineColumns && (TextColumns & Bit(column)) == 0)
        return nullptr;
    const TCell* cell = BesideCell(column);
    const auto* text = cell ? std::get_if<std::unique_ptr<UnicodeString>>(cell) : nullptr;
    return text ? text->get() : nullptr;
}

// Reserve(10) makes a block of 10 cells, covering columns 0 to 9. Cells 0 to 5 are included
// because texts of the inline columns live there too.
void TDbListRow::Reserve(int columns) {
    if (columns > InlineColumns)
        BesideCell(columns - 1);
}

const TDbListRow::TCell* TDbListRow::BesideCell(int column) const {
    return column >= 0 && static_cast<std::uint32_t>(column) < BesideCount
               ? &Beside[static_cast<std::size_t>(column)]
               : nullptr;
}

// Grows to exactly the asked column, moving every old cell. Writing columns one by one would
// reallocate each time, which Reserve avoids.
TDbListRow::TCell& TDbListRow::BesideCell(int column) {
    const auto index = static_cast<std::uint32_t>(column);
    if (index >= BesideCount) {
        auto grown = std::make_unique<TCell[]>(index + 1);
        for (std::uint32_t k = 0; k < BesideCount; ++k)
            grown[k] = std::move(Beside[k]);
        Beside = std::move(grown);
        BesideCount = index + 1;
    }
    return Beside[index];
}

// Columns below 6, negatives included, never keep a number in a cell, so they give false here.
bool TDbListRow::BesideNumber(int column, std::int64_t& value) const {
    if (column < InlineColumns)
        return false;
    const TCell* cell = BesideCell(column);
    const auto* number = cell ? std::get_if<std::int64_t>(cell) : nullptr;
    if (!number)
        return false;
    value = *number;
    return true;
}

void TDbListRow::SetBesideNumber(int column, std::int64_t value) {
    if (column >= InlineColumns)
        BesideCell(column) = value;
}

// Frees an inline column's text when SetNumber turns it into a number.
void TDbListRow::DropText(int column) {
    BesideCell(column) = std::monostate();
    TextColumns &= static_cast<std::uint8_t>(~Bit(column));
}

// Negative columns are ignored. For columns from 6 on, the new text replaces whatever the cell
// held, a number included.
void TDbListRow::Set(int column, const UnicodeString& text) {
    if (column < 0)
        return;
    std::int64_t value = 0;
    if (IsPlainNumber(text, value)) {
        SetNumber(column, value);
        return;
    }
    BesideCell(column) = std::make_unique<UnicodeString>(text);
    if (column < InlineColumns) {
        TextColumns |= Bit(column);
        NumberColumns &= static_cast<std::uint8_t>(~Bit(column));
    }
}

// Releases the beside block; later writes grow it again.
void TDbListRow::Clear() {
    NumberColumns = 0;
    TextColumns = 0;
    Beside.reset();
    BesideCount = 0;
}

} // namespace RyFile
