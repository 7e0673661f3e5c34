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

} // namespace Data
