#pragma once

// A point of single-precision floats, as the drawing code passes positions to the canvas.
struct TPointF {
    float X = 0;
    float Y = 0;
};
