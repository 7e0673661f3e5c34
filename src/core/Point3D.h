#pragma once

namespace RyGeometry {

// A point in metres: earth-centred coordinates, or a position on a lap's local plane.
struct TPoint3D {
    double x = 0;
    double y = 0;
    double z = 0;
};

} // namespace RyGeometry
