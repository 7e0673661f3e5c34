#pragma once

#include "platform/UnicodeString.h"

#include <array>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

namespace RyFile {

// One cached row of a record list: column 0 holds the key, column k the stored text of field k.
// Most stored values are integers (keys, times, coordinates, flags), so a text that is the
// plain decimal form of a 64-bit number is kept as that number and given back as the same
// text; any other text is kept as it came. A cell is 16 bytes. The first six columns live in
// the row itself, so that a row of a table of samples (the key and five numbers) costs no
// allocation; a wider row keeps its further columns beside it.
class TDbListRow {
public:
    // The row holds the column (an absent column reads as the field's default).
    bool Has(int column) const;
    // The text of the column; "" when it is absent.
    UnicodeString Text(int column) const;
    // The column as a number when the row holds it as one; false for a text or an absent
    // column.
    bool Number(int column, std::int64_t& value) const {
        const TCell* cell = CellAt(column);
        const auto* number = cell ? std::get_if<std::int64_t>(cell) : nullptr;
        if (!number)
            return false;
        value = *number;
        return true;
    }
    // The text of the column as it stands, for texts that are not numbers; null otherwise.
    const UnicodeString* StoredText(int column) const;

    // Room for columns 0 to columns - 1, so that filling a row allocates at most once.
    void Reserve(int columns);
    void Set(int column, const UnicodeString& text);
    void SetNumber(int column, std::int64_t value) {
        if (column >= 0)
            CellFor(column) = value;
    }
    // Every column absent again.
    void Clear();

private:
    using TCell = std::variant<std::monostate, std::int64_t, std::unique_ptr<UnicodeString>>;
    static constexpr int InlineColumns = 6;

    const TCell* CellAt(int column) const {
        if (column < 0)
            return nullptr;
        if (column < InlineColumns)
            return &Inline[static_cast<std::size_t>(column)];
        const std::size_t further = static_cast<std::size_t>(column - InlineColumns);
        return further < Further.size() ? &Further[further] : nullptr;
    }
    TCell& CellFor(int column) {
        if (column < InlineColumns)
            return Inline[static_cast<std::size_t>(column)];
        return FurtherCell(column);
    }
    TCell& FurtherCell(int column);

    std::array<TCell, InlineColumns> Inline;
    std::vector<TCell> Further;
};

} // namespace RyFile
