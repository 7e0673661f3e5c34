#include "data/GpsCoordinate.h"

#include "core/Debug.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Data {

namespace {

constexpr double Pi = 3.141592653589793;
constexpr double SemiMajorAxis = 6378137.0;
constexpr double EccentricitySquared = 0.00669438000426084;

// minutes / 60.0 for the whole minutes -99 to 99 of a coded value, exactly the doubles the
// division gives: a lap's conversion is bound by its divisions.
constexpr std::array<double, 199> MinuteDegrees = [] {
    std::array<double, 199> table{};
    for (int minutes = -99; minutes <= 99; ++minutes)
        table[minutes + 99] = minutes / 60.0;
    return table;
}();

double CodedToRadians(std::int32_t value) {
    const std::int32_t degrees = value / 1000000;
    const std::int32_t minutes = (value / 10000) % 100;
    const std::int32_t fraction = value % 10000;
    const double angle = degrees + MinuteDegrees[minutes + 99] + fraction * 0.0001 / 60.0;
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
    // The radians are taken a few coordinates ahead of the trigonometry that needs them: their
    // divisions then run beside the library calls for the coordinates before, instead of
    // holding up each conversion in turn.
    constexpr int Ahead = 8;
    double phi[Ahead];
    double lambda[Ahead];
    for (int i = 0; i < std::min(Ahead, count); ++i) {
        phi[i] = CodedToRadians(coordinates[i].Latitude);
        lambda[i] = CodedToRadians(coordinates[i].Longitude);
    }
    for (int i = 0; i < count; ++i) {
        const int slot = i % Ahead;
        const double latitude = phi[slot];
        const double longitude = lambda[slot];
        if (i + Ahead < count) {
            phi[slot] = CodedToRadians(coordinates[i + Ahead].Latitude);
            lambda[slot] = CodedToRadians(coordinates[i + Ahead].Longitude);
        }
        const TGpsCoordinate& c = coordinates[i];
        out[i] = c.IsEmpty() ? RyGeometry::TPoint3D() : Point3D(latitude, longitude, c.Altitude);
    }
}

} // namespace Data
