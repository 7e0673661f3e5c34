#pragma once

#include "platform/UnicodeString.h"

#include <array>
#include <cstdint>
#include <memory>
#include <variant>

namespace RyFile {

// One cached row of a record list: column 0 holds the key, column k the stored text of field k.
// Most stored values are integers (keys, times, coordinates, flags), so a text that is the
// plain decimal form of a 64-bit number is kept as that number and given back as the same
// text; any other text is kept as it came. The first six columns keep their numbers in the row
// itself, 64 bytes in all: a row of a table of samples (the key and five numbers) is one cache
// line and costs no allocation. Texts and further columns are kept beside the row, in one
// block of cells.
class TDbListRow {
public:
    // The row holds the column (an absent column reads as the field's default).
    bool Has(int column) const;
    // The text of the column; "" when it is absent.
    UnicodeString Text(int column) const;
    // The column as a number when the row holds it as one; false for a text or an absent
    // column.
    bool Number(int column, std::int64_t& value) const {
        if (column < 0 || column >= InlineColumns)
            return BesideNumber(column, value);
        if ((NumberColumns & Bit(column)) == 0)
            return false;
        value = Numbers[static_cast<std::size_t>(column)];
        return true;
    }
    // The text of the column as it stands, for texts that are not numbers; null otherwise.
    const UnicodeString* StoredText(int column) const;

    // Room for columns 0 to columns - 1, so that filling a row allocates at most once.
    void Reserve(int columns);
    void Set(int column, const UnicodeString& text);
    void SetNumber(int column, std::int64_t value) {
        if (column < 0 || column >= InlineColumns) {
            SetBesideNumber(column, value);
            return;
        }
        if ((TextColumns & Bit(column)) != 0)
            DropText(column);
        Numbers[static_cast<std::size_t>(column)] = value;
        NumberColumns |= Bit(column);
    }
    // Every column absent again.
    void Clear();

private:
    // Beside the row: cell k < InlineColumns holds the text of column k, when it holds one;
    // cell k >= InlineColumns holds column k.
    using TCell = std::variant<std::monostate, std::int64_t, std::unique_ptr<UnicodeString>>;
    static constexpr int InlineColumns = 6;

    static std::uint8_t Bit(int column) { return static_cast<std::uint8_t>(1u << column); }
    const TCell* BesideCell(int column) const;
    // The cell of the column, the block grown to hold it.
    TCell& BesideCell(int column);
    bool BesideNumber(int column, std::int64_t& value) const;
    void SetBesideNumber(int column, std::int64_t value);
    void DropText(int column);

    std::array<std::int64_t, InlineColumns> Numbers{};
    // Bit k: column k holds a number in Numbers, or a text in the cell beside.
    std::uint8_t NumberColumns = 0;
    std::uint8_t TextColumns = 0;
    std::uint32_t BesideCount = 0;
    std::unique_ptr<TCell[]> Beside;
};

} // namespace RyFile
