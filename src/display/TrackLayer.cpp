#include "display/TrackLayer.h"

#include "display/DisplayLap.h"
#include "platform/Canvas.h"

#include <QPolygonF>
#include <cmath>

namespace Display {

namespace {

// Room for antialiased edges around the drawing.
constexpr float Padding = 2;

} // namespace

bool TTrackLayer::Prepare(TCanvas& canvas, const TKey& key, const TMatrix& rotation, const TRectF& bounds,
                          std::int64_t maxPixels, const std::function<void(TCanvas&)>& drawScene) {
    if (FValid && key == FKey)
        return true;
    Clear();
    const QRectF turned =
        rotation.map(QPolygonF(QRectF(bounds.Left, bounds.Top, bounds.Width(), bounds.Height())))
            .boundingRect();
    const double left = std::floor(turned.left() - Padding);
    const double top = std::floor(turned.top() - Padding);
    const double width = std::ceil(turned.right() + Padding) - left;
    const double height = std::ceil(turned.bottom() + Padding) - top;
    if (!(width > 0 && height > 0) || width * height > static_cast<double>(maxPixels))
        return false;

    TBitmap bitmap = CreateBitmap(static_cast<int>(width), static_cast<int>(height));
    {
        std::unique_ptr<TCanvas> layer = canvas.CreateBitmapCanvas(bitmap);
        layer->BeginScene();
        layer->Clear(0x00000000);
        layer->MultyMatrix(CreateTranslationMatrix(static_cast<float>(-left), static_cast<float>(-top)));
        layer->MultyMatrix(rotation);
        try {
            drawScene(*layer);
        } catch (...) {
            layer->EndScene();
            throw;
        }
        layer->EndScene();
    }
    FBitmap = std::move(bitmap);
    FPlace = {static_cast<float>(left), static_cast<float>(top), static_cast<float>(left + width),
              static_cast<float>(top + height)};
    FKey = key;
    FValid = true;
    return true;
}

void TTrackLayer::Draw(TCanvas& canvas) const {
    // The layer's pixels land on whole pixels: no smoothing, a plain copy.
    canvas.DrawBitmap(FBitmap, {0, 0, FPlace.Width(), FPlace.Height()}, FPlace, 1, true);
}

void TTrackLayer::Clear() {
    FValid = false;
    FKey = TKey();
    FBitmap = TBitmap();
}

} // namespace Display
