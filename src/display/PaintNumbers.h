#pragma once

#include "core/Numbers.h"

#include <algorithm>
#include <cstdint>

namespace Display {

// The integer part of a stored value for a label or a cell. A crafted or garbled session can
// hold speeds and distances far past any integer, or NaN: those draw nonsense (the nearest
// limit, or 0 for NaN) instead of an undefined conversion.
inline std::int32_t TruncToInt32(double x) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(TruncToInt64(x), MinInt32Value(), MaxInt32Value()));
}

} // namespace Display
