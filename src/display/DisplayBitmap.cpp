#include "display/DisplayBitmap.h"

#include "core/System.h"
#include "platform/RasterCanvas.h"

#include <algorithm>
#include <cmath>

namespace Display {

TDisplayBitmap::TDisplayBitmap() : HighSpeed(!RySystem::IsDirect2DCanvas()) {}

TDisplayBitmap& TDisplayBitmap::LoadRotated(const UnicodeString& fileName,
                                            const RyGeometry::TPoint3D& position,
                                            const RyGeometry::TPoint3D& direction, TBitmapFiles* files) {
    const UnicodeString path = RySystem::GetStartupDirectory() + fileName;
    const TBitmap image = files ? files->Load(path) : LoadBitmapFromFile(path);
    const int width = image.width();
    const int height = image.height();
    const int side = static_cast<int>(width * 1.25);
    const float half = static_cast<float>(side * 0.5);

    Bitmap = Ry::TPtr<TBitmap>(new TBitmap(CreateBitmap(side, side)));
    TRasterCanvas canvas(Bitmap.Get());
    if (canvas.BeginScene()) {
        canvas.Clear(0x00FFFFFF);
        canvas.MultyMatrix(CreateTranslationMatrix(half, half));
        // A unit x rounded just past 1 would make the angle NaN and the image vanish.
        double angle = std::acos(std::clamp(direction.x, -1.0, 1.0));
        if (direction.y < 0)
            angle = -angle;
        canvas.MultyMatrix(CreateRotationMatrix(static_cast<float>(angle)));
        const float w = static_cast<float>(width / 2);
        const float h = static_cast<float>(height / 2);
        canvas.DrawBitmap(image, {0, 0, static_cast<float>(width), static_cast<float>(height)},
                          {-w, -h, w, h}, 1, false);
        canvas.EndScene();
    }

    Source = {0, 0, static_cast<float>(side), static_cast<float>(side)};
    const RyGeometry::TPoint3D c = position + direction * (side * 0.5);
    Destination = {static_cast<float>(c.x - half), static_cast<float>(c.y - half),
                   static_cast<float>(c.x + half), static_cast<float>(c.y + half)};
    return *this;
}

void TDisplayBitmap::Draw(TCanvas& canvas) const {
    if (Bitmap.Get())
        canvas.DrawBitmap(*Bitmap, Source, Destination, 1, HighSpeed);
}

} // namespace Display
