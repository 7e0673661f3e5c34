#pragma once

#include <cstdint>

namespace RyFile {

// One mapping over the code points U+0000 to U+FFFF, stored for constant-time lookup without
// allocation: the code points are cut into blocks of 1 << BlockShift; identical blocks share one
// block number. The entry of a code point is the run of Values from its offset to the next offset
// in its block's row of Offsets (block size + 1 bytes per block number).
struct TUnicodeTable {
    int BlockShift;
    const std::uint16_t* BlockIndex;  // block number of each block of code points
    const std::uint8_t* Offsets;      // per block number: block size + 1 offsets into its values
    const std::uint32_t* ValueStarts; // per block number: index of its first value in Values
    const std::uint16_t* Values;
};

// An entry of exactly this one value leaves the character unchanged.
constexpr std::uint16_t UnicodeTableUnchanged = 0xFFFF;

// Generated from ICU's character data (tools/unicode); the same data as Unicode 5.2.
extern const TUnicodeTable UnicodeFoldTable;
extern const TUnicodeTable UnicodeLowerTable;
extern const TUnicodeTable UnicodeUpperTable;
extern const TUnicodeTable UnicodeTitleTable;
extern const TUnicodeTable UnicodeUnaccentTable;

} // namespace RyFile
