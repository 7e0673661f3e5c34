#pragma once

#include "platform/Bitmap.h"
#include "platform/RectF.h"

#include <QByteArray>
#include <functional>

class TCanvas;

namespace Display {

// A part of a panel that stays the same from frame to frame (the g-force panel's target, say),
// drawn once on a bitmap at the screen's own resolution and copied on every frame: QPainter
// strokes a ring or an antialiased line on a widget in about a tenth of a millisecond.
class TPanelLayer {
public:
    // Copies the layer onto canvas over rect (canvas coordinates), drawing it first with draw,
    // in the same coordinates, when key, rect or the screen's resolution differ from the last
    // drawing. Where the canvas's matrix does more than move by whole pixels, a copy would not
    // land on whole pixels: draw runs on the canvas itself. A drawing that throws leaves no
    // layer behind.
    void Draw(TCanvas& canvas, const TRectF& rect, const QByteArray& key,
              const std::function<void(TCanvas&)>& draw);
    void Clear();

private:
    bool FValid = false;
    QByteArray FKey;
    TRectF FRect;
    float FRatio = 1;
    // Where the bitmap lies, in canvas coordinates before the matrix: rect's whole pixels.
    TRectF FPlace;
    TBitmap FBitmap;
};

} // namespace Display
