#pragma once

#include "file/DbListRow.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace RyFile {

// The row cache of a record list: the cached row of each key. Rows live in blocks that never
// move, so that a row stays where it was made until it is erased, and reading a table of tens
// of thousands of samples allocates once every thousand rows instead of once or twice a row.
// The blocks double from 16 rows up to 1,024, so that a table of a few rows takes little room
// and a block is still in the cache when its rows are filled. A key finds its row through a
// table indexed by the key itself while the keys are small and close together (the tables
// number their rows 1, 2, 3 ...), through a hash for any other key.
class TDbListRows {
public:
    TDbListRows() = default;
    TDbListRows(const TDbListRows&) = delete;
    TDbListRows& operator=(const TDbListRows&) = delete;

    // The key's row; null when it has none.
    TDbListRow* Find(int cidx) {
        if (cidx >= 0 && static_cast<std::size_t>(cidx) < SlotByKey.size()) {
            if (const std::uint32_t slot = SlotByKey[static_cast<std::size_t>(cidx)]; slot != 0)
                return &Slot(slot - 1);
        }
        return FindElsewhere(cidx);
    }
    const TDbListRow* Find(int cidx) const { return const_cast<TDbListRows*>(this)->Find(cidx); }
    // The key's row, made without any column when it has none.
    TDbListRow& Row(int cidx);
    // Forgets the key's row, if any.
    void Erase(int cidx);
    void Clear();
    void Swap(TDbListRows& other) noexcept;
    std::size_t Size() const { return RowCount; }
    // The keys that have a row, in ascending order.
    std::vector<int> Keys() const;

private:
    static constexpr std::uint32_t FirstBlockRows = 16;
    static constexpr std::uint32_t LargestBlockRows = 1024;
    // The blocks that double: 16, 16, 32, ... 512 rows, 1,024 in all.
    static constexpr std::size_t GrowingBlocks = 7;

    // Block 0 holds slots 0 to 15, block b from 1 to 6 the 16 * 2^(b-1) slots from
    // 16 * 2^(b-1), and every block after them 1,024 slots.
    static std::size_t BlockOf(std::uint32_t slot);
    static std::uint32_t BlockStart(std::size_t block) {
        if (block >= GrowingBlocks)
            return static_cast<std::uint32_t>(block - GrowingBlocks + 1) * LargestBlockRows;
        return block == 0 ? 0 : FirstBlockRows << (block - 1);
    }
    static std::uint32_t BlockRows(std::size_t block) {
        return block == 0 ? FirstBlockRows : BlockStart(block + 1) - BlockStart(block);
    }
    TDbListRow& Slot(std::uint32_t slot) {
        const std::size_t block = BlockOf(slot);
        return Blocks[block][slot - BlockStart(block)];
    }
    TDbListRow* FindElsewhere(int cidx);
    std::uint32_t NewSlot();
    // Whether a new key belongs in the table by key: near enough to the keys held that the
    // table stays at most a few times as long as the rows are many.
    bool KeyFitsTable(int cidx) const;

    std::vector<std::unique_ptr<TDbListRow[]>> Blocks;
    // Slots handed out so far, erased ones included.
    std::uint32_t SlotsUsed = 0;
    std::vector<std::uint32_t> FreeSlots;
    // Slot + 1 of the row of each key from 0 on; 0 where a key has no row there.
    std::vector<std::uint32_t> SlotByKey;
    // The slots of keys outside that table: negative, or far beyond the keys held.
    std::unordered_map<int, std::uint32_t> SlotElsewhere;
    std::size_t RowCount = 0;
};

} // namespace RyFile
