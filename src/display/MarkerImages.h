#pragma once

#include "core/Ptr.h"
#include "platform/Bitmap.h"
#include "platform/BitmapFiles.h"
#include "platform/UnicodeString.h"

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace Display {

// The marker images of the track's marks: each file read again only when it changed, and each
// image turned to a direction drawn once. A new zoom places the marks anew but turns their
// images the same way: the map's scale does not change a lap's direction of travel.
class TMarkerImages {
public:
    // The image of the file at path, as TBitmapFiles gives it.
    TBitmap Load(const UnicodeString& path) { return FFiles.Load(path); }
    // The image turned by angle (radians), made by turn when this image was not turned so
    // before: copies share it.
    Ry::TPtr<TBitmap> Turned(const TBitmap& image, float angle, const std::function<TBitmap()>& turn);

private:
    TBitmapFiles FFiles;
    // By the image's cache key (a changed file gives another) and the angle's bits.
    std::map<std::pair<qint64, std::uint32_t>, Ry::TPtr<TBitmap>> FTurned;
    std::int64_t FPixels = 0;
};

} // namespace Display
