#include "display/PanBound.h"

#include "display/DisplayLap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace Display {

TPanBound::TPanBound(const TDisplayLap& lap1, double rotationDegrees, double halfWidth, double halfHeight)
    : Lap1(lap1), Cos(std::cos(rotationDegrees * std::numbers::pi / 180)),
      Sin(std::sin(rotationDegrees * std::numbers::pi / 180)), HalfWidth(std::max(halfWidth, 0.0)),
      HalfHeight(std::max(halfHeight, 0.0)) {}

QPointF TPanBound::Hold(const QPointF& pan) const {
    // The panel around a pan holds a point exactly when the pan lies in the panel's rectangle
    // around that point: the pans that show the trace are the union of those rectangles, and
    // the nearest of them is the nearest over the points.
    QPointF nearest = pan;
    double shortest = std::numeric_limits<double>::infinity();
    const int n = Lap1.Points.Count();
    for (int i = 1; i <= n; ++i) {
        const RyGeometry::TPoint3D& p = Lap1.Points.GetRef(i);
        const double px = p.x - Lap1.Centre.x;
        const double py = p.y - Lap1.Centre.y;
        const double x = px - pan.x();
        const double y = py - pan.y();
        // Where the panel shows the point, from its centre: turned as the paint turns the map.
        const double u = x * Cos - y * Sin;
        const double v = x * Sin + y * Cos;
        const double heldU = std::clamp(u, -HalfWidth, HalfWidth);
        const double heldV = std::clamp(v, -HalfHeight, HalfHeight);
        const double distance = std::hypot(u - heldU, v - heldV);
        if (distance == 0)
            return pan;
        if (distance < shortest) {
            shortest = distance;
            // The pan that puts the point at the panel's edge, turned back; from the point, so that
            // a pan far off leaves no rounding error in it.
            nearest = QPointF(px - (heldU * Cos + heldV * Sin), py - (-heldU * Sin + heldV * Cos));
        }
    }
    return nearest;
}

QPointF TPanBound::WithinBox(const QPointF& pan) const {
    const double halfWidth = (Lap1.Max.x - Lap1.Min.x) * 0.5;
    const double halfHeight = (Lap1.Max.y - Lap1.Min.y) * 0.5;
    return {std::clamp(pan.x(), -halfWidth, halfWidth), std::clamp(pan.y(), -halfHeight, halfHeight)};
}

} // namespace Display
