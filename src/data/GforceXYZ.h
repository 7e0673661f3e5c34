#pragma once

#include <cstdint>

namespace Data {

// One three-axis g-force sample: the logger's value minus 1000 on each axis. Storage packs
// the four fields into one 64-bit integer, so the layout is fixed at 8 bytes.
struct TGforceXYZ {
    std::int16_t X = 0;
    std::int16_t Y = 0;
    std::int16_t Z = 0;
    std::int16_t Spare = 0;
};

static_assert(sizeof(TGforceXYZ) == 8);

// The sample as the column "CG" stores it: X in bits 0-15, Y in 16-31, Z in 32-47, Spare in
// 48-63, each axis as its 16-bit two's-complement pattern. Built by shifts, so the stored
// value does not depend on the machine's byte order.
inline std::int64_t GforceToInt64(const TGforceXYZ& g) {
    const auto bits = [](std::int16_t axis) {
        return static_cast<std::uint64_t>(static_cast<std::uint16_t>(axis));
    };
    return static_cast<std::int64_t>(bits(g.X) | bits(g.Y) << 16 | bits(g.Z) << 32 | bits(g.Spare) << 48);
}

inline TGforceXYZ GforceFromInt64(std::int64_t value) {
    const auto bits = static_cast<std::uint64_t>(value);
    const auto axis = [bits](int shift) {
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(bits >> shift & 0xFFFFu));
    };
    return {axis(0), axis(16), axis(32), axis(48)};
}

} // namespace Data
