#include "display/MarkerImages.h"

#include <bit>

namespace Display {

namespace {

// A lap shows eleven images, and the laps shown one after another each add theirs: past this
// many pixels (16 MB) every turned image is made again.
constexpr std::int64_t MostPixels = std::int64_t{1} << 22;

} // namespace

Ry::TPtr<TBitmap> TMarkerImages::Turned(const TBitmap& image, float angle,
                                        const std::function<TBitmap()>& turn) {
    const auto key = std::make_pair(image.cacheKey(), std::bit_cast<std::uint32_t>(angle));
    const auto found = FTurned.find(key);
    if (found != FTurned.end())
        return found->second;
    Ry::TPtr<TBitmap> turned(new TBitmap(turn()));
    const std::int64_t pixels = std::int64_t{turned->width()} * turned->height();
    if (FPixels + pixels > MostPixels) {
        FTurned.clear();
        FPixels = 0;
    }
    FTurned.emplace(key, turned);
    FPixels += pixels;
    return turned;
}

} // namespace Display
