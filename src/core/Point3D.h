/*
 * Vector arithmetic on points in metres: componentwise sum, difference and scaling, plus the dot
 * and cross products and the Euclidean length.
 */
#pragma once

#include <cmath>

namespace RyGeometry {

// A point in metres: earth-centred coordinates, or a position on a lap's local plane.
struct TPoint3D {
    double x = 0;
    double y = 0;
    double z = 0;
};

inline TPoint3D operator+(const TPoint3D& a, const TPoint3D& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

inline TPoint3D operator-(const TPoint3D& a, const TPoint3D& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

inline TPoint3D operator*(const TPoint3D& a, double k) {
    return {a.x * k, a.y * k, a.z * k};
}

inline TPoint3D operator/(const TPoint3D& a, double k) {
    return {a.x / k, a.y / k, a.z / k};
}

inline double Dot(const TPoint3D& a, const TPoint3D& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Right-handed cross product: (1,0,0) crossed with (0,1,0) gives (0,0,1).
inline TPoint3D Cross(const TPoint3D& a, const TPoint3D& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Square root of the point's dot product with itself: (3,4,0) gives sqrt(25) = 5.
inline double Length(const TPoint3D& a) {
    return std::sqrt(Dot(a, a));
}

} // namespace RyGeometry
