/*
 * Builds the translation and rotation matrices for the canvas.
 */
#include "platform/Matrix.h"

#include <cmath>

TMatrix CreateTranslationMatrix(float dx, float dy) {
    return TMatrix::fromTranslate(dx, dy);
}

TMatrix CreateRotationMatrix(float angle) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // For angle pi/2, the point (1, 0) maps to (c, s) = (0, 1).
    return TMatrix(c, s, -s, c, 0, 0);
}
