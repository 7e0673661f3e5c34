/*
 * Maps each key to a row kept in blocks that are never moved or freed until Clear. Slots are
 * numbered across the blocks and handed out in order. Erased slots are reused last-freed first. A
 * key goes to the direct table when it is close to the keys held, otherwise to the hash. Either
 * way it leads to a slot that Slot turns into a block and offset.
 */
#include "file/DbListRows.h"

#include <algorithm>
#include <bit>

namespace RyFile {

// Slot 40: 40 / 16 = 2, bit width 2, so block 2, which starts at 32. Slot 1500 is at or above
// 1,024, so it is in block 6 + 1 = 7.
std::size_t TDbListRows::BlockOf(std::uint32_t slot) {
    if (slot >= LargestBlockRows)
        return GrowingBlocks - 1 + slot / LargestBlockRows;
    return slot < FirstBlockRows ? 0 : static_cast<std::size_t>(std::bit_width(slot / FirstBlockRows));
}

TDbListRow* TDbListRows::FindElsewhere(int cidx) {
    if (SlotElsewhere.empty())
        return nullptr;
    const auto found = SlotElsewhere.find(cidx);
    return found == SlotElsewhere.end() ? nullptr : &Slot(found->second);
}

// Slots come in order, so a new block is needed only when the slot is the first of the next block.
std::uint32_t TDbListRows::NewSlot() {
    if (!FreeSlots.empty()) {
        const std::uint32_t slot = FreeSlots.back();
        FreeSlots.pop_back();
        return slot;
    }
    const std::uint32_t slot = SlotsUsed++;
    const std::size_t block = BlockOf(slot);
    if (block == Blocks.size())
        Blocks.push_back(std::make_unique<TDbListRow[]>(BlockRows(block)));
    return slot;
}

// With 100 rows, key 250 fits (250 <= 264) and key 300 goes to the hash. Negative keys always go
// to the hash.
bool TDbListRows::KeyFitsTable(int cidx) const {
    if (cidx < 0)
        return false;
    const auto key = static_cast<std::size_t>(cidx);
    return key < SlotByKey.size() || key <= 2 * RowCount + 64;
}

TDbListRow& TDbListRows::Row(int cidx) {
    if (TDbListRow* row = Find(cidx))
        return *row;
    const std::uint32_t slot = NewSlot();
    if (KeyFitsTable(cidx)) {
        const auto key = static_cast<std::size_t>(cidx);
        if (key >= SlotByKey.size())
            SlotByKey.resize(std::max(key + 1, 2 * SlotByKey.size()), 0);
        // Slot + 1 is stored so that 0 can mark an unused entry.
        SlotByKey[key] = slot + 1;
    } else {
        SlotElsewhere.emplace(cidx, slot);
    }
    ++RowCount;
    return Slot(slot);
}

// An unknown key is ignored. The row stays in its block, cleared, and its slot is queued for
// reuse.
void TDbListRows::Erase(int cidx) {
    std::uint32_t slot = 0;
    if (cidx >= 0 && static_cast<std::size_t>(cidx) < SlotByKey.size() &&
        SlotByKey[static_cast<std::size_t>(cidx)] != 0) {
        slot = SlotByKey[static_cast<std::size_t>(cidx)] - 1;
        SlotByKey[static_cast<std::size_t>(cidx)] = 0;
    } else if (const auto found = SlotElsewhere.find(cidx); found != SlotElsewhere.end()) {
        slot = found->second;
        SlotElsewhere.erase(found);
    } else {
        return;
    }
    // Cleared now so that a reused slot starts without columns, as Row promises.
    Slot(slot).Clear();
    FreeSlots.push_back(slot);
    --RowCount;
}

// Frees every block: rows found earlier are no longer valid.
void TDbListRows::Clear() {
    Blocks.clear();
    SlotsUsed = 0;
    FreeSlots.clear();
    SlotByKey.clear();
    SlotElsewhere.clear();
    RowCount = 0;
}

void TDbListRows::Swap(TDbListRows& other) noexcept {
    Blocks.swap(other.Blocks);
    std::swap(SlotsUsed, other.SlotsUsed);
    FreeSlots.swap(other.FreeSlots);
    SlotByKey.swap(other.SlotByKey);
    SlotElsewhere.swap(other.SlotElsewhere);
    std::swap(RowCount, other.RowCount);
}

// The table scan yields keys in ascending order. Keys from the hash are added after them, so
// sorting is needed only then.
std::vector<int> TDbListRows::Keys() const {
    std::vector<int> keys;
    keys.reserve(RowCount);
    for (std::size_t cidx = 0; cidx < SlotByKey.size(); ++cidx)
        if (SlotByKey[cidx] != 0)
            keys.push_back(static_cast<int>(cidx));
    if (!SlotElsewhere.empty()) {
        for (const auto& [cidx, slot] : SlotElsewhere)
            keys.push_back(cidx);
        std::sort(keys.begin(), keys.end());
    }
    return keys;
}

} // namespace RyFile
