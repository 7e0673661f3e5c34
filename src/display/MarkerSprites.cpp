#include "display/MarkerSprites.h"

#include "platform/Canvas.h"

#include <bit>
#include <cmath>

namespace Display {

namespace {

// Colours that change with braking make new sprites; past this many they are all drawn anew.
constexpr std::size_t MostSprites = 1024;

// A whole-pixel origin and the quarter-pixel offset (0 to 3) of a position.
void Split(double position, int& origin, int& quarters) {
    origin = static_cast<int>(std::floor(position));
    quarters = static_cast<int>(std::lround((position - origin) * 4));
    if (quarters == 4) {
        ++origin;
        quarters = 0;
    }
}

} // namespace

void TMarkerSprites::Draw(TCanvas& canvas, const TRectF& disc, float opacity, TDiscParts parts) {
    const bool filled = parts != TDiscParts::Outline;
    const bool outlined = parts != TDiscParts::Fill;
    const TMatrix saved = canvas.Matrix();
    // A turn keeps a circle as it is; a scale or a skew would change it.
    const bool turnOnly = saved.isAffine() && std::fabs(std::hypot(saved.m11(), saved.m12()) - 1) < 1e-6 &&
                          std::fabs(saved.m11() - saved.m22()) < 1e-6 &&
                          std::fabs(saved.m12() + saved.m21()) < 1e-6;
    const bool round = disc.Width() == disc.Height() || saved.m12() == 0;
    if (!turnOnly || !round || !(disc.Width() > 0) || !(disc.Height() > 0)) {
        if (filled)
            canvas.FillEllipse(disc, opacity);
        if (outlined)
            canvas.DrawEllipse(disc, opacity);
        return;
    }

    // The sprite holds the disc, its outline and the edges' antialiasing, and room to move the
    // disc by up to a pixel inside it.
    const float thickness = outlined ? canvas.StrokeThickness : 0;
    const int side = static_cast<int>(std::ceil(std::max(disc.Width(), disc.Height()) + thickness + 4));
    const QPointF centre = saved.map(QPointF((disc.Left + disc.Right) * 0.5, (disc.Top + disc.Bottom) * 0.5));
    int x;
    int y;
    int quartersX;
    int quartersY;
    Split(centre.x() - side * 0.5, x, quartersX);
    Split(centre.y() - side * 0.5, y, quartersY);
    // Drawn at the screen's own resolution, copied at the canvas's.
    const float ratio = canvas.PixelRatio();
    const int pixels = static_cast<int>(std::ceil(side * ratio));
    // A part not shown, or shown in no colour, is a transparent one.
    const TKey key{filled && canvas.Fill.Kind == TBrushKind::Solid ? canvas.Fill.Color : 0,
                   outlined && canvas.Stroke.Kind == TBrushKind::Solid ? canvas.Stroke.Color : 0,
                   std::bit_cast<std::uint32_t>(thickness),
                   std::bit_cast<std::uint32_t>(opacity),
                   disc.Width(),
                   disc.Height(),
                   quartersX,
                   quartersY,
                   std::bit_cast<std::uint32_t>(ratio)};
    auto found = FSprites.find(key);
    if (found == FSprites.end()) {
        if (FSprites.size() >= MostSprites)
            FSprites.clear();
        TBitmap sprite = CreateBitmap(pixels, pixels);
        sprite.setDevicePixelRatio(ratio);
        const float left = static_cast<float>(side * 0.5 + quartersX * 0.25 - disc.Width() * 0.5);
        const float top = static_cast<float>(side * 0.5 + quartersY * 0.25 - disc.Height() * 0.5);
        const TRectF place{left, top, left + disc.Width(), top + disc.Height()};
        DrawOnBitmap(canvas, sprite, TMatrix(), [&](TCanvas& painter) {
            painter.Fill = canvas.Fill;
            painter.Stroke = canvas.Stroke;
            painter.StrokeThickness = canvas.StrokeThickness;
            if (filled)
                painter.FillEllipse(place, opacity);
            if (outlined)
                painter.DrawEllipse(place, opacity);
        });
        found = FSprites.emplace(key, std::move(sprite)).first;
    }
    canvas.SetMatrix(CreateTranslationMatrix(static_cast<float>(x), static_cast<float>(y)));
    const float copied = static_cast<float>(pixels / static_cast<double>(ratio));
    canvas.DrawBitmap(found->second, {0, 0, static_cast<float>(pixels), static_cast<float>(pixels)},
                      {0, 0, copied, copied}, 1, true);
    canvas.SetMatrix(saved);
}

} // namespace Display
