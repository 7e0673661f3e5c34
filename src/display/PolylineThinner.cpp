#include "display/PolylineThinner.h"

#include <cmath>

namespace Display {

using RyGeometry::TPoint3D;

namespace {

double CrossZ(double ax, double ay, double bx, double by) {
    return ax * by - ay * bx;
}

} // namespace

std::vector<TPoint3D> ThinPolyline(const std::vector<TPoint3D>& points, double tolerance) {
    std::vector<TPoint3D> kept;
    if (points.empty())
        return kept;
    kept.push_back(points.front());
    const double tolerance2 = tolerance * tolerance;
    // The directions from the anchor (the last point kept) whose lines pass within tolerance of
    // every point since: a cone from the right bound counterclockwise to the left one. Only the
    // bounds' directions count, not their lengths. The candidate is the latest point that could
    // end the line from the anchor.
    TPoint3D anchor = points.front();
    bool cone = false;
    double leftX = 0;
    double leftY = 0;
    double rightX = 0;
    double rightY = 0;
    std::size_t candidate = 0;
    double reach2 = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const TPoint3D& p = points[i];
        for (;;) {
            const double vx = p.x - anchor.x;
            const double vy = p.y - anchor.y;
            const double d2 = vx * vx + vy * vy;
            // Near the anchor every line from it passes near the point.
            if (d2 <= tolerance2)
                break;
            // A point outside the cone, or back nearer the anchor than the candidate (the line
            // would end short of a point before), ends the line at the candidate.
            if (cone &&
                (d2 < reach2 || CrossZ(rightX, rightY, vx, vy) < 0 || CrossZ(vx, vy, leftX, leftY) < 0)) {
                anchor = points[candidate];
                kept.push_back(anchor);
                cone = false;
                reach2 = 0;
                continue;
            }
            // The lines within tolerance of p: its direction turned either way by the angle
            // whose sine is tolerance / d, as vectors d times as long as the cosine's.
            const double along = std::sqrt(d2 - tolerance2);
            const double lx = vx * along - vy * tolerance;
            const double ly = vy * along + vx * tolerance;
            const double rx = vx * along + vy * tolerance;
            const double ry = vy * along - vx * tolerance;
            if (!cone || CrossZ(leftX, leftY, lx, ly) < 0) {
                leftX = lx;
                leftY = ly;
            }
            if (!cone || CrossZ(rightX, rightY, rx, ry) > 0) {
                rightX = rx;
                rightY = ry;
            }
            cone = true;
            candidate = i;
            reach2 = d2;
            break;
        }
    }
    const std::size_t last = points.size() - 1;
    if (cone && candidate != last)
        kept.push_back(points[candidate]);
    if (last > 0 && (kept.back().x != points[last].x || kept.back().y != points[last].y ||
                     kept.back().z != points[last].z || kept.size() == 1))
        kept.push_back(points[last]);
    return kept;
}

} // namespace Display
