#pragma once

#include "platform/UnicodeString.h"

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

namespace RyFile {

// One cached row of a record list: column 0 holds the key, column k the stored text of field k.
// Most stored values are integers (keys, times, coordinates, flags), so a text that is the
// plain decimal form of a 64-bit number is kept as that number and given back as the same
// text; any other text is kept as it came. A cell is 16 bytes, and a row of integers costs one
// allocation.
class TDbListRow {
public:
    // The row holds the column (an absent column reads as the field's default).
    bool Has(int column) const;
    // The text of the column; "" when it is absent.
    UnicodeString Text(int column) const;
    // The column as a number when the row holds it as one; false for a text or an absent
    // column.
    bool Number(int column, std::int64_t& value) const;
    // The text of the column as it stands, for texts that are not numbers; null otherwise.
    const UnicodeString* StoredText(int column) const;

    // Room for columns 0 to columns - 1, so that filling a row allocates once.
    void Reserve(int columns) { Cells.reserve(static_cast<std::size_t>(columns)); }
    void Set(int column, const UnicodeString& text);
    void SetNumber(int column, std::int64_t value);

private:
    using TCell = std::variant<std::monostate, std::int64_t, std::unique_ptr<UnicodeString>>;

    TCell& CellFor(int column);

    std::vector<TCell> Cells;
};

} // namespace RyFile
