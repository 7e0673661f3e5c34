#pragma once

#include "core/Point3D.h"

#include <vector>

namespace Display {

// The points of a polyline that a stroke of it needs (x and y; z is kept as it is): a point is
// left out when the line from the last point kept to a later one passes within tolerance of it,
// so that the polyline through the points kept strays nowhere further than tolerance from the
// one through all of them. A smooth lap seen whole has dozens of samples along every
// straight-looking stretch, and the stroke pays for each of them. The first and the last point
// are always kept; points is not changed.
std::vector<RyGeometry::TPoint3D> ThinPolyline(const std::vector<RyGeometry::TPoint3D>& points,
                                               double tolerance);

} // namespace Display
