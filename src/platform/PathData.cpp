/*
 * Forwards each operation to the held QPainterPath, converting points and rectangles into Qt's
 * types.
 */
#include "platform/PathData.h"

void TPathData::MoveTo(const TPointF& p) {
    FPath.moveTo(p.X, p.Y);
}

void TPathData::LineTo(const TPointF& p) {
    FPath.lineTo(p.X, p.Y);
}

void TPathData::AddEllipse(const TRectF& rect) {
    // The rectangle is built from its two corners, because TRectF holds its right and bottom edges
    // rather than a width and height.
    FPath.addEllipse(QRectF(QPointF(rect.Left, rect.Top), QPointF(rect.Right, rect.Bottom)));
}

void TPathData::Clear() {
    FPath.clear();
}

bool TPathData::IsEmpty() const {
    return FPath.isEmpty();
}
