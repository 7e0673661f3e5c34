#include "display/DisplayBitmap.h"

#include "core/System.h"

namespace Display {

TDisplayBitmap::TDisplayBitmap() : HighSpeed(!RySystem::IsDirect2DCanvas()) {}

} // namespace Display
