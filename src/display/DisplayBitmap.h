#pragma once

#include "core/Ptr.h"
#include "platform/Bitmap.h"

namespace Display {

// One marker image drawn with a lap's track. Copies share the bitmap; the last copy to go
// deletes it.
struct TDisplayBitmap {
    TDisplayBitmap();

    // Draw without smoothing: the slower canvases cannot afford it at replay rates.
    bool HighSpeed;
    TRectF Source;
    TRectF Destination;
    Ry::TPtr<TBitmap> Bitmap;
};

} // namespace Display
