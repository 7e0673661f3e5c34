#pragma once

#include <QImage>

// A bitmap that the drawing code loads, transforms and draws.
using TBitmap = QImage;

// A rectangle of single-precision floats: left, top, right, bottom.
struct TRectF {
    float Left = 0;
    float Top = 0;
    float Right = 0;
    float Bottom = 0;
};
