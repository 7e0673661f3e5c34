/*
 * Keeps the canvas matrix and offers two helpers: one draws into a bitmap through a canvas of the
 * same kind, the other copies a bitmap onto a canvas.
 */
#include "platform/Canvas.h"

void TCanvas::SetMatrix(const TMatrix& matrix) {
    FMatrix = matrix;
}

void TCanvas::MultyMatrix(const TMatrix& matrix) {
    // With row vectors, the new matrix acts on points before the one already set.
    FMatrix = matrix * FMatrix;
}

void DrawOnBitmap(TCanvas& canvas, TBitmap& bitmap, const TMatrix& matrix,
                  const std::function<void(TCanvas&)>& draw) {
    std::unique_ptr<TCanvas> painter = canvas.CreateBitmapCanvas(bitmap);
    // A 0 x 0 bitmap has no scene, so draw is never called.
    if (!painter->BeginScene())
        return;
    painter->MultyMatrix(matrix);
    try {
        draw(*painter);
    } catch (...) {
        painter->EndScene();
        throw;
    }
    painter->EndScene();
}

void CopyBitmap(TCanvas& canvas, const TBitmap& bitmap, const TRectF& place) {
    if (bitmap.isNull())
        return;
    // The source is the whole bitmap, drawn at full opacity with highSpeed set.
    canvas.DrawBitmap(bitmap, {0, 0, static_cast<float>(bitmap.width()), static_cast<float>(bitmap.height())},
                      place, 1, true);
}
