#include "display/MarkerImages.h"

#include <bit>

namespace Display {

namespace {

// A lap shows eleven images at most; the laps shown one after another each add theirs, and
// past this many every turned image is made again.
constexpr std::size_t MostTurned = 256;

} // namespace

Ry::TPtr<TBitmap> TMarkerImages::Turned(const TBitmap& image, float angle,
                                        const std::function<TBitmap()>& turn) {
    const auto key = std::make_pair(image.cacheKey(), std::bit_cast<std::uint32_t>(angle));
    const auto found = FTurned.find(key);
    if (found != FTurned.end())
        return found->second;
    if (FTurned.size() >= MostTurned)
        FTurned.clear();
    Ry::TPtr<TBitmap> turned(new TBitmap(turn()));
    FTurned.emplace(key, turned);
    return turned;
}

} // namespace Display
