#pragma once

#include "core/Ptr.h"
#include "platform/Bitmap.h"
#include "platform/Matrix.h"
#include "platform/RectF.h"

#include <cstdint>
#include <functional>
#include <vector>

class TCanvas;

namespace Display {

class TDisplayLap;

// What stays on the track panel from frame to frame (grid, marks, images and traces),
// rendered once on a bitmap in the view's turned frame and drawn each frame by a plain move:
// stroking thousands of wide, translucent segments on every frame costs far more than a frame
// period. The bitmap is drawn again only when something it shows changes, or, when the whole
// scene would make too large a bitmap (a close view of a large track), when the view leaves
// the part around it that the bitmap holds.
class TTrackLayer {
public:
    // What the rendered layer depends on. The layer holds the laps it shows: a lap removed
    // and another made in its place could otherwise share its address and pass for it.
    struct TLapKey {
        Ry::TPtr<TDisplayLap> Lap;
        std::uint32_t Colour = 0;
        double Scale = 0;
        double OffsetX = 0;
        double OffsetY = 0;
        double MinX = 0;
        double MinY = 0;
        double MaxX = 0;
        double MaxY = 0;
        bool operator==(const TLapKey& other) const {
            return Lap.Get() == other.Lap.Get() && Colour == other.Colour && Scale == other.Scale &&
                   OffsetX == other.OffsetX && OffsetY == other.OffsetY && MinX == other.MinX &&
                   MinY == other.MinY && MaxX == other.MaxX && MaxY == other.MaxY;
        }
    };
    struct TKey {
        double Rotation = 0;
        bool AllLaps = false;
        std::vector<TLapKey> Laps;
        bool operator==(const TKey&) const = default;
    };

    // Renders the layer when the key differs from the last one or the view left the part the
    // layer holds: bounds (path coordinates) is all that can be drawn, rotation the view's turn,
    // view the panel's place in the turned frame, drawScene draws in path coordinates. The
    // whole scene is rendered when it takes at most maxPixels, else the view and a margin
    // around it. A drawing that throws leaves no layer behind.
    void Prepare(TCanvas& canvas, const TKey& key, const TMatrix& rotation, const TRectF& bounds,
                 const TRectF& view, std::int64_t maxPixels, const std::function<void(TCanvas&)>& drawScene);
    // Draws the layer on a canvas whose matrix maps the turned frame to the panel; nothing when
    // the view shows nothing of the scene.
    void Draw(TCanvas& canvas) const;
    void Clear();

private:
    bool FValid = false;
    TKey FKey;
    // The bitmap over FPixels, which are kept from one drawing to the next: a new bitmap of a
    // million pixels costs the system's zeroing of its memory on top of the clearing.
    std::vector<std::uint32_t> FPixels;
    TBitmap FBitmap;
    // Where the bitmap lies in the turned frame, and the views it serves: all when it holds
    // the whole scene.
    TRectF FPlace;
    float FRatio = 1;
    bool FWhole = false;
    TRectF FServes;
};

} // namespace Display
