#pragma once

#include "core/Point3D.h"
#include "core/Ptr.h"
#include "platform/Bitmap.h"
#include "platform/UnicodeString.h"

class TCanvas;

namespace Display {

class TMarkerImages;

// One marker image drawn with a lap's track. Copies share the bitmap; the last copy to go
// deletes it.
struct TDisplayBitmap {
    TDisplayBitmap();

    // Fills this value with the image of the start-up directory's file, centred in a square a
    // quarter larger than its width and turned so that its x axis points along direction (a
    // unit vector); the square stands half its side out from position along direction. Both
    // are in path coordinates. A missing file gives a 0 x 0 square that draws nothing. The image
    // comes through images when given (read again only when its file changed, turned once per
    // direction), else from disk.
    TDisplayBitmap& LoadRotated(const UnicodeString& fileName, const RyGeometry::TPoint3D& position,
                                const RyGeometry::TPoint3D& direction, TMarkerImages* images = nullptr);
    void Draw(TCanvas& canvas) const;

    // Draw without smoothing: the slower canvases cannot afford it at replay rates.
    bool HighSpeed;
    TRectF Source;
    TRectF Destination;
    Ry::TPtr<TBitmap> Bitmap;
};

} // namespace Display
