/*
 * Draws a layer once on a bitmap at the canvas's pixel ratio and copies that bitmap on later
 * frames while key, rect and ratio stay the same. Draw checks the matrix first and redraws on a
 * change. Clear forces the next Draw to redraw.
 */
#include "display/PanelLayer.h"

#include "platform/Canvas.h"

#include <cmath>

namespace Display {

namespace {

// Exact test: a translation such as 10.5 fails it, so the layer is drawn on the canvas itself.
bool WholeNumber(double x) {
    return std::floor(x) == x;
}

bool SameRect(const TRectF& a, const TRectF& b) {
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

} // namespace

void TPanelLayer::Draw(TCanvas& canvas, const TRectF& rect, const QByteArray& key,
                       const std::function<void(TCanvas&)>& draw) {
    const TMatrix& matrix = canvas.Matrix();
    if (matrix.type() > QTransform::TxTranslate || !WholeNumber(matrix.dx()) || !WholeNumber(matrix.dy())) {
        draw(canvas);
        return;
    }
    const float ratio = canvas.PixelRatio();
    if (!FValid || key != FKey || ratio != FRatio || !SameRect(rect, FRect)) {
        // FValid stays false from here until the new bitmap is fully drawn.
        Clear();
        const float left = std::floor(rect.Left);
        const float top = std::floor(rect.Top);
        // Whole-pixel bounds, e.g. rect 2.3 to 10.6 gives left 2 and width 9; at ratio 1.5 the
        // bitmap is ceil(13.5) = 14 pixels wide.
        const float width = std::ceil(rect.Right) - left;
        const float height = std::ceil(rect.Bottom) - top;
        TBitmap bitmap = CreateBitmap(static_cast<int>(std::ceil(width * ratio)),
                                      static_cast<int>(std::ceil(height * ratio)));
        // A null bitmap is stored and marked valid too, so it is not drawn again until key, rect
        // or ratio change.
        if (!bitmap.isNull()) {
            bitmap.setDevicePixelRatio(ratio);
            DrawOnBitmap(canvas, bitmap, CreateTranslationMatrix(-left, -top), draw);
        }
        FBitmap = std::move(bitmap);
        // The bitmap's own pixels may reach a little past the rectangle at a fractional ratio.
        FPlace = {left, top, left + static_cast<float>(FBitmap.width() / static_cast<double>(ratio)),
                  top + static_cast<float>(FBitmap.height() / static_cast<double>(ratio))};
        FKey = key;
        FRect = rect;
        FRatio = ratio;
        FValid = true;
    }
    // The layer's pixels land on whole pixels: a plain copy.
    CopyBitmap(canvas, FBitmap, FPlace);
}

void TPanelLayer::Clear() {
    FValid = false;
    FKey.clear();
    FBitmap = TBitmap();
}

} // namespace Display
