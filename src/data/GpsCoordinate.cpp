#include "data/GpsCoordinate.h"

#include "core/Debug.h"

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

RyGeometry::TPoint3D TGpsCoordinate::ToPoint3D() const {
    if (IsEmpty())
        return {};
    const double phi = LatitudeRad();
    const double lambda = LongitudeRad();
    const double h = Altitude * 0.1;
    const double sinPhi = std::sin(phi);
    const double n = SemiMajorAxis / std::sqrt(1.0 - EccentricitySquared * sinPhi * sinPhi);
    return {(n + h) * std::cos(phi) * std::cos(lambda), (n + h) * std::cos(phi) * std::sin(lambda),
            (n * (1.0 - EccentricitySquared) + h) * sinPhi};
}

} // namespace Data
