#include "data/GpsCoordinate.h"

#include "core/Debug.h"

#include <algorithm>
#include <cmath>

namespace Data {

namespace {

constexpr double Pi = 3.141592653589793;
constexpr double SemiMajorAxis = 6378137.0;
constexpr double EccentricitySquared = 0.00669438000426084;

double CodedToRadians(std::int32_t value) {
    const std::int32_t degrees = value / 1000000;
    const std::int32_t minutes = (value / 10000) % 100;
    const std::int32_t fraction = value % 10000;
    const double angle = degrees + minutes / 60.0 + fraction * 0.0001 / 60.0;
    return angle * Pi / 180.0;
}

} // namespace

TGpsCoordinate::TGpsCoordinate() : Latitude(-1), Longitude(-1), Altitude(0), Speed(0), Gforce() {
    DebugTrace(QStringLiteral("TGpsCoordinate"), QStringLiteral("Constructor"), UnicodeString());
}

double TGpsCoordinate::LatitudeRad() const {
    return CodedToRadians(Latitude);
}

double TGpsCoordinate::LongitudeRad() const {
    return CodedToRadians(Longitude);
}

namespace {

// The position of a coordinate from its radians and its altitude in decimetres.
inline RyGeometry::TPoint3D Point3D(double phi, double lambda, std::int32_t altitude) {
    const double h = altitude * 0.1;
    const double sinPhi = std::sin(phi);
    const double n = SemiMajorAxis / std::sqrt(1.0 - EccentricitySquared * sinPhi * sinPhi);
    return {(n + h) * std::cos(phi) * std::cos(lambda), (n + h) * std::cos(phi) * std::sin(lambda),
            (n * (1.0 - EccentricitySquared) + h) * sinPhi};
}

} // namespace

RyGeometry::TPoint3D TGpsCoordinate::ToPoint3D() const {
    if (IsEmpty())
        return {};
    return Point3D(LatitudeRad(), LongitudeRad(), Altitude);
}

void TGpsCoordinate::ToPoints3D(const TGpsCoordinate* coordinates, int count, RyGeometry::TPoint3D* out) {
    // The radians of a block of coordinates first, then the trigonometry: one coordinate's long
    // chain of divisions and library calls no longer waits on the one before, the processor
    // overlaps them.
    constexpr int Block = 64;
    double phi[Block];
    double lambda[Block];
    for (int start = 0; start < count; start += Block) {
        const int size = std::min(Block, count - start);
        const TGpsCoordinate* block = coordinates + start;
        for (int k = 0; k < size; ++k) {
            phi[k] = CodedToRadians(block[k].Latitude);
            lambda[k] = CodedToRadians(block[k].Longitude);
        }
        for (int k = 0; k < size; ++k)
            out[start + k] =
                block[k].IsEmpty() ? RyGeometry::TPoint3D() : Point3D(phi[k], lambda[k], block[k].Altitude);
    }
}

} // namespace Data
