#pragma once

#include "platform/Bitmap.h"
#include "platform/RectF.h"

#include <cstdint>
#include <map>
#include <tuple>

class TCanvas;

namespace Display {

// What a disc shows.
enum class TDiscParts { Fill, Outline, FillAndOutline };

// Discs as copies of drawings made beforehand (the position and alignment markers of the track
// panel, the dots and peaks of the g-force panel): one per fill colour, ring colour, size,
// quarter-pixel offset and screen resolution, drawn on a bitmap once and copied onto the panel
// on every frame. QPainter fills or strokes one such disc in about a tenth of a millisecond, and
// a frame shows dozens of them.
class TMarkerSprites {
public:
    // Fills disc (canvas coordinates) at opacity in the canvas's fill and strokes its outline
    // at opacity with the canvas's stroke, or only one of them. The copy lands within an eighth
    // of a pixel of the disc; where the canvas's matrix does more than turn and move, the disc is
    // drawn itself.
    void Draw(TCanvas& canvas, const TRectF& disc, float opacity,
              TDiscParts parts = TDiscParts::FillAndOutline);
    void Clear() { FSprites.clear(); }

private:
    // Fill, ring, ring thickness and opacity (their bits), width, height, offsets in quarters,
    // and the screen's pixel ratio (its bits).
    using TKey = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, float, float, int,
                            int, std::uint32_t>;
    std::map<TKey, TBitmap> FSprites;
};

} // namespace Display
