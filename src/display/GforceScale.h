#pragma once

#include "platform/RectF.h"

#include <algorithm>

namespace Display {

// The g-force panel's scale in pixels: the side of the largest square the panel holds. The
// target is then round and whole in a panel of any shape a splitter or a small screen gives it,
// and a g across stands as far from the centre as a g along.
inline double GforceSide(const TRectF& rect) {
    return std::max(0.0, static_cast<double>(std::min(rect.Width(), rect.Height())));
}

} // namespace Display
