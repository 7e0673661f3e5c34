#pragma once

#include "core/Point3D.h"
#include "data/GforceXYZ.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace Data {

// One GPS sample or track point. Latitude and longitude are magnitudes coded as
// degrees * 1,000,000 + minutes * 10,000; the hemisphere is chosen by the view.
// Latitude and longitude both -1 is the empty coordinate: no point at all.
struct TGpsCoordinate {
    TGpsCoordinate();

    std::int32_t Latitude;
    std::int32_t Longitude;
    std::int32_t Altitude; // decimetres
    std::int32_t Speed;    // tenths of km/h
    TGforceXYZ Gforce;

    bool IsEmpty() const { return Latitude == -1 && Longitude == -1; }
    double LatitudeRad() const;
    double LongitudeRad() const;
    // Earth-centred, earth-fixed position on the WGS-84 ellipsoid, in metres.
    RyGeometry::TPoint3D ToPoint3D() const;
    // ToPoint3D of count coordinates in order, each handed to visit(index, position): the same
    // values, faster for a lap's thousands of samples (see below).
    template <typename TVisit>
    static void VisitPoints3D(const TGpsCoordinate* coordinates, int count, TVisit visit);
};

// The conversion's arithmetic, inline so that a caller converting many coordinates keeps them
// all in one loop.
namespace GpsMath {

constexpr double Pi = 3.141592653589793;
constexpr double SemiMajorAxis = 6378137.0;
constexpr double EccentricitySquared = 0.00669438000426084;

// minutes / 60.0 for the whole minutes -99 to 99 of a coded value, exactly the doubles the
// division gives: a lap's conversion is bound by its divisions.
inline constexpr std::array<double, 199> MinuteDegrees = [] {
    std::array<double, 199> table{};
    for (int minutes = -99; minutes <= 99; ++minutes)
        table[minutes + 99] = minutes / 60.0;
    return table;
}();

inline double CodedToRadians(std::int32_t value) {
    const std::int32_t degrees = value / 1000000;
    const std::int32_t minutes = (value / 10000) % 100;
    const std::int32_t fraction = value % 10000;
    const double angle = degrees + MinuteDegrees[minutes + 99] + fraction * 0.0001 / 60.0;
    return angle * Pi / 180.0;
}

// The position of a coordinate from its radians and its altitude in decimetres.
inline RyGeometry::TPoint3D Point3D(double phi, double lambda, std::int32_t altitude) {
    const double h = altitude * 0.1;
    const double sinPhi = std::sin(phi);
    const double n = SemiMajorAxis / std::sqrt(1.0 - EccentricitySquared * sinPhi * sinPhi);
    return {(n + h) * std::cos(phi) * std::cos(lambda), (n + h) * std::cos(phi) * std::sin(lambda),
            (n * (1.0 - EccentricitySquared) + h) * sinPhi};
}

} // namespace GpsMath

template <typename TVisit>
void TGpsCoordinate::VisitPoints3D(const TGpsCoordinate* coordinates, int count, TVisit visit) {
    // The radians are taken a few coordinates ahead of the trigonometry that needs them: their
    // divisions then run beside the library calls for the coordinates before, instead of
    // holding up each conversion in turn.
    constexpr int Ahead = 8;
    double phi[Ahead];
    double lambda[Ahead];
    for (int i = 0; i < std::min(Ahead, count); ++i) {
        phi[i] = GpsMath::CodedToRadians(coordinates[i].Latitude);
        lambda[i] = GpsMath::CodedToRadians(coordinates[i].Longitude);
    }
    for (int i = 0; i < count; ++i) {
        const int slot = i % Ahead;
        const double latitude = phi[slot];
        const double longitude = lambda[slot];
        if (i + Ahead < count) {
            phi[slot] = GpsMath::CodedToRadians(coordinates[i + Ahead].Latitude);
            lambda[slot] = GpsMath::CodedToRadians(coordinates[i + Ahead].Longitude);
        }
        const TGpsCoordinate& c = coordinates[i];
        visit(i, c.IsEmpty() ? RyGeometry::TPoint3D() : GpsMath::Point3D(latitude, longitude, c.Altitude));
    }
}

} // namespace Data
