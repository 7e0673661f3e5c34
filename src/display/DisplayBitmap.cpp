/*
 * Loads a marker image, turns it about its own centre inside a transparent square a quarter wider
 * than the image, and records where that square stands in path coordinates so that Draw can blit
 * it in one call. Draw shows nothing until LoadRotated has set the bitmap.
 */
#include "display/DisplayBitmap.h"

#include "core/System.h"
#include "display/MarkerImages.h"
#include "platform/RasterCanvas.h"

#include <algorithm>
#include <cmath>

namespace Display {

TDisplayBitmap::TDisplayBitmap() : HighSpeed(!RySystem::IsDirect2DCanvas()) {}

TDisplayBitmap& TDisplayBitmap::LoadRotated(const UnicodeString& fileName,
                                            const RyGeometry::TPoint3D& position,
                                            const RyGeometry::TPoint3D& direction, TMarkerImages* images) {
    const UnicodeString path = RySystem::GetStartupDirectory() + fileName;
    const TBitmap image = images ? images->Load(path) : LoadBitmapFromFile(path);
    const int width = image.width();
    const int height = image.height();
    // Example: a 40-pixel-wide image gets a 50-pixel square, so half is 25.
    const int side = static_cast<int>(width * 1.25);
    const float half = static_cast<float>(side * 0.5);
    // A unit x rounded just past 1 would make the angle NaN and the image vanish.
    double turn = std::acos(std::clamp(direction.x, -1.0, 1.0));
    // acos only gives 0 to pi, so the sign of y picks the turning side: direction (0, -1) gives
    // -pi/2.
    if (direction.y < 0)
        turn = -turn;
    const auto angle = static_cast<float>(turn);

    const auto turned = [&] {
        TBitmap square = CreateBitmap(side, side);
        TRasterCanvas canvas(&square);
        if (canvas.BeginScene()) {
            // A fully transparent background, so the square's corners draw nothing.
            canvas.Clear(0x00FFFFFF);
            canvas.MultyMatrix(CreateTranslationMatrix(half, half));
            canvas.MultyMatrix(CreateRotationMatrix(angle));
            const float w = static_cast<float>(width / 2);
            const float h = static_cast<float>(height / 2);
            canvas.DrawBitmap(image, {0, 0, static_cast<float>(width), static_cast<float>(height)},
                              {-w, -h, w, h}, 1, false);
            canvas.EndScene();
        }
        return square;
    };
    Bitmap = images ? images->Turned(image, angle, turned) : Ry::TPtr<TBitmap>(new TBitmap(turned()));

    Source = {0, 0, static_cast<float>(side), static_cast<float>(side)};
    // Example: position (10, 0), direction (1, 0) and side 50 put c at (35, 0), so the square
    // spans x 10 to 60.
    const RyGeometry::TPoint3D c = position + direction * (side * 0.5);
    Destination = {static_cast<float>(c.x - half), static_cast<float>(c.y - half),
                   static_cast<float>(c.x + half), static_cast<float>(c.y + half)};
    return *this;
}

void TDisplayBitmap::Draw(TCanvas& canvas) const {
    // Bitmap is empty until LoadRotated has run.
    if (Bitmap.Get())
        canvas.DrawBitmap(*Bitmap, Source, Destination, 1, HighSpeed);
}

} // namespace Display
