#include "display/PanBound.h"

#include "display/DisplayLap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace Display {

namespace {

double SquaredLength(const QPointF& p) {
    return p.x() * p.x() + p.y() * p.y();
}

// Whether the line from a to b meets the rectangle of the given half extents around the origin,
// edges included.
bool LineMeetsPanel(const QPointF& a, const QPointF& b, double halfWidth, double halfHeight) {
    const QPointF d = b - a;
    // The part of the line, 0 at a and 1 at b, on the inner side of each edge in turn.
    double enters = 0;
    double leaves = 1;
    const std::array<std::pair<double, double>, 4> edges = {{{-d.x(), a.x() + halfWidth},
                                                             {d.x(), halfWidth - a.x()},
                                                             {-d.y(), a.y() + halfHeight},
                                                             {d.y(), halfHeight - a.y()}}};
    for (const auto& [towards, room] : edges) {
        if (towards == 0) {
            if (room < 0)
                return false;
            continue;
        }
        const double at = room / towards;
        if (towards < 0)
            enters = std::max(enters, at);
        else
            leaves = std::min(leaves, at);
        if (enters > leaves)
            return false;
    }
    return true;
}

} // namespace

TPanBound::TPanBound(const TDisplayLap& lap1, double rotationDegrees, double halfWidth, double halfHeight)
    : Lap1(lap1), Cos(std::cos(rotationDegrees * std::numbers::pi / 180)),
      Sin(std::sin(rotationDegrees * std::numbers::pi / 180)), HalfWidth(std::max(halfWidth, 0.0)),
      HalfHeight(std::max(halfHeight, 0.0)) {}

QPointF TPanBound::Hold(const QPointF& pan) const {
    // The panel around a pan shows a point exactly when the pan lies in the panel's rectangle
    // around that point: the pans that show the trace are the union of those rectangles swept
    // along the trace, and the nearest of them brings the trace's nearest point (a fix, or a
    // point of a line between two where it passes a corner of the panel) to the panel's edge.
    const int n = Lap1.Points.Count();
    // A fix from the trace's centre, in metres of the plane.
    const auto fix = [this](int i) {
        const RyGeometry::TPoint3D& p = Lap1.Points.GetRef(i);
        return QPointF(p.x - Lap1.Centre.x, p.y - Lap1.Centre.y);
    };
    // Where the panel shows a point, from its centre: turned as the paint turns the map.
    const auto onPanel = [&](const QPointF& q) {
        const double x = q.x() - pan.x();
        const double y = q.y() - pan.y();
        return QPointF(x * Cos - y * Sin, x * Sin + y * Cos);
    };
    QPointF nearest = pan;
    double shortest = std::numeric_limits<double>::infinity(); // squared
    // The pan that shows the plane point q at the panel point r, turned back; from the point, so
    // that a pan far off leaves no rounding error in it.
    const auto consider = [&](double distance, const QPointF& q, const QPointF& r) {
        if (distance < shortest) {
            shortest = distance;
            nearest = QPointF(q.x() - (r.x() * Cos + r.y() * Sin), q.y() - (-r.x() * Sin + r.y() * Cos));
        }
    };
    const std::array<QPointF, 4> corners = {QPointF(-HalfWidth, -HalfHeight), QPointF(HalfWidth, -HalfHeight),
                                            QPointF(HalfWidth, HalfHeight), QPointF(-HalfWidth, HalfHeight)};
    QPointF lastFix;
    QPointF last;
    for (int i = 1; i <= n; ++i) {
        const QPointF q = fix(i);
        const QPointF a = onPanel(q);
        const QPointF held(std::clamp(a.x(), -HalfWidth, HalfWidth),
                           std::clamp(a.y(), -HalfHeight, HalfHeight));
        const double away = SquaredLength(a - held);
        if (away == 0)
            return pan;
        consider(away, q, held);
        const QPointF along = a - last;
        const double length = SquaredLength(along);
        // A line of length 0 is its fix, taken above. No line comes nearer than the panel is to
        // the line's box: most lines of a long trace are passed by that alone.
        const double gapU =
            std::max({0.0, std::min(last.x(), a.x()) - HalfWidth, -HalfWidth - std::max(last.x(), a.x())});
        const double gapV =
            std::max({0.0, std::min(last.y(), a.y()) - HalfHeight, -HalfHeight - std::max(last.y(), a.y())});
        if (i > 1 && length > 0 && gapU * gapU + gapV * gapV < shortest) {
            if (LineMeetsPanel(last, a, HalfWidth, HalfHeight))
                return pan;
            // Off the panel, the line comes nearest at a corner of it, to the line's point
            // nearest that corner.
            for (const QPointF& corner : corners) {
                const double t = std::clamp(QPointF::dotProduct(corner - last, along) / length, 0.0, 1.0);
                consider(SquaredLength(last + along * t - corner), lastFix + (q - lastFix) * t, corner);
            }
        }
        lastFix = q;
        last = a;
    }
    return nearest;
}

QPointF TPanBound::WithinBox(const QPointF& pan) const {
    const double halfWidth = (Lap1.Max.x - Lap1.Min.x) * 0.5;
    const double halfHeight = (Lap1.Max.y - Lap1.Min.y) * 0.5;
    return {std::clamp(pan.x(), -halfWidth, halfWidth), std::clamp(pan.y(), -halfHeight, halfHeight)};
}

} // namespace Display
