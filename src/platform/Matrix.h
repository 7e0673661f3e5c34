#pragma once

#include <QTransform>

// The canvas matrix. Points are row vectors: a point p maps to p x M, and A * B applies A to a
// point first, then B (QTransform works that way).
using TMatrix = QTransform;

// Translation by (dx, dy).
TMatrix CreateTranslationMatrix(float dx, float dy);
// Rotation by angle radians: rows (cos, sin, 0), (-sin, cos, 0), (0, 0, 1). With the y axis
// pointing down the screen a positive angle turns clockwise.
TMatrix CreateRotationMatrix(float angle);
