#include "display/TrackLayer.h"

#include "display/DisplayLap.h"
#include "platform/Canvas.h"

#include <QPolygonF>
#include <algorithm>
#include <cmath>

namespace Display {

namespace {

// Room for antialiased edges around the drawing.
constexpr double Padding = 2;
// How far the view may move before a layer that holds only its surroundings is drawn again.
constexpr double MinMargin = 128;
constexpr double MaxMargin = 512;

} // namespace

void TTrackLayer::Prepare(TCanvas& canvas, const TKey& key, const TMatrix& rotation, const TRectF& bounds,
                          const TRectF& view, std::int64_t maxPixels,
                          const std::function<void(TCanvas&)>& drawScene) {
    const auto contains = [](const TRectF& outer, const TRectF& inner) {
        return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right &&
               inner.Bottom <= outer.Bottom;
    };
    // The layer is made at the screen's own resolution.
    const float ratio = canvas.PixelRatio();
    if (FValid && key == FKey && ratio == FRatio && (FWhole || contains(FServes, view)))
        return;
    Clear();
    const QRectF turned =
        rotation.map(QPolygonF(QRectF(bounds.Left, bounds.Top, bounds.Width(), bounds.Height())))
            .boundingRect()
            .adjusted(-Padding, -Padding, Padding, Padding);
    QRectF place = turned;
    const bool whole = turned.width() * turned.height() <= static_cast<double>(maxPixels);
    if (!whole) {
        // The view and a margin round it: it moves that far before the layer is drawn again.
        const double margin = std::clamp(std::max(view.Width(), view.Height()) / 4.0, MinMargin, MaxMargin);
        FServes = {static_cast<float>(view.Left - margin), static_cast<float>(view.Top - margin),
                   static_cast<float>(view.Right + margin), static_cast<float>(view.Bottom + margin)};
        place &= QRectF(QPointF(FServes.Left, FServes.Top), QPointF(FServes.Right, FServes.Bottom));
    }
    const double left = std::floor(place.left());
    const double top = std::floor(place.top());
    const double width = std::ceil(place.right()) - left;
    const double height = std::ceil(place.bottom()) - top;

    TBitmap bitmap;
    if (width > 0 && height > 0) {
        const auto columns = static_cast<int>(std::ceil(width * ratio));
        const auto rows = static_cast<int>(std::ceil(height * ratio));
        const std::size_t pixels = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
        if (FPixels.size() < pixels)
            FPixels.resize(pixels);
        // Cleared to transparent as one block: QImage::fill goes pixel by pixel.
        std::fill_n(FPixels.begin(), pixels, 0u);
        bitmap = TBitmap(reinterpret_cast<uchar*>(FPixels.data()), columns, rows, columns * 4,
                         QImage::Format_ARGB32_Premultiplied);
        bitmap.setDevicePixelRatio(ratio);
        DrawOnBitmap(canvas, bitmap,
                     rotation * CreateTranslationMatrix(static_cast<float>(-left), static_cast<float>(-top)),
                     drawScene);
    }
    FBitmap = std::move(bitmap);
    // The bitmap's own pixels may reach a little past the place at a fractional ratio.
    const double placeWidth = FBitmap.isNull() ? width : FBitmap.width() / static_cast<double>(ratio);
    const double placeHeight = FBitmap.isNull() ? height : FBitmap.height() / static_cast<double>(ratio);
    FPlace = {static_cast<float>(left), static_cast<float>(top), static_cast<float>(left + placeWidth),
              static_cast<float>(top + placeHeight)};
    FWhole = whole;
    FRatio = ratio;
    FKey = key;
    FValid = true;
}

void TTrackLayer::Draw(TCanvas& canvas) const {
    // The layer's pixels land on whole pixels: a plain copy.
    CopyBitmap(canvas, FBitmap, FPlace);
}

void TTrackLayer::Clear() {
    FValid = false;
    FKey = TKey();
    FBitmap = TBitmap();
}

} // namespace Display
