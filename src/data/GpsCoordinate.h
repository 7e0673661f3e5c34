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
    // values, with the trigonometry shared by the samples within one minute of each other.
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

struct TSinCos {
    double Sin;
    double Cos;
};

// A coded value's angle is its whole minutes plus the ten-thousandths of a minute after them.
// The sine and cosine of the whole minutes come from the library, once for all the samples of
// a lap within one minute; the part under a minute (below 2.9e-4 rad) is added by the angle
// sum with the first terms of its own sine and cosine, the next ones lying below 1e-19: the
// result is the library's own within a bit or two: a nanometre on the ground.
inline TSinCos WholeMinutesSinCos(std::int32_t value) {
    const std::int32_t degrees = value / 1000000;
    const std::int32_t minutes = (value / 10000) % 100;
    const double angle = (degrees + MinuteDegrees[minutes + 99]) * Pi / 180.0;
    return {std::sin(angle), std::cos(angle)};
}

inline TSinCos SinCos(std::int32_t value, const TSinCos& wholeMinutes) {
    const double rest = (value % 10000) * (0.0001 / 60.0 * Pi / 180.0);
    const double square = rest * rest;
    const double sinRest = rest - rest * square * (1.0 / 6.0);
    const double cosRestLessOne = square * (square * (1.0 / 24.0) - 0.5);
    return {wholeMinutes.Sin + (wholeMinutes.Sin * cosRestLessOne + wholeMinutes.Cos * sinRest),
            wholeMinutes.Cos + (wholeMinutes.Cos * cosRestLessOne - wholeMinutes.Sin * sinRest)};
}

// The sine and cosine of the whole minutes of the last value asked for: the samples of a lap
// stay within a minute of each other for hundreds in a row.
class TWholeMinutesCache {
public:
    const TSinCos& Of(std::int32_t value) {
        const std::int32_t key = value / 10000;
        if (!Filled || key != Key) {
            Value = WholeMinutesSinCos(value);
            Key = key;
            Filled = true;
        }
        return Value;
    }

private:
    bool Filled = false;
    std::int32_t Key = 0;
    TSinCos Value{0, 1};
};

// The position of a coordinate from the sine and cosine of its latitude and longitude and its
// altitude in decimetres.
inline RyGeometry::TPoint3D Point3D(const TSinCos& phi, const TSinCos& lambda, std::int32_t altitude) {
    const double h = altitude * 0.1;
    const double n = SemiMajorAxis / std::sqrt(1.0 - EccentricitySquared * phi.Sin * phi.Sin);
    return {(n + h) * phi.Cos * lambda.Cos, (n + h) * phi.Cos * lambda.Sin,
            (n * (1.0 - EccentricitySquared) + h) * phi.Sin};
}

} // namespace GpsMath

template <typename TVisit>
void TGpsCoordinate::VisitPoints3D(const TGpsCoordinate* coordinates, int count, TVisit visit) {
    GpsMath::TWholeMinutesCache latitudes;
    GpsMath::TWholeMinutesCache longitudes;
    for (int i = 0; i < count; ++i) {
        const TGpsCoordinate& c = coordinates[i];
        if (c.IsEmpty()) {
            visit(i, RyGeometry::TPoint3D());
            continue;
        }
        visit(i, GpsMath::Point3D(GpsMath::SinCos(c.Latitude, latitudes.Of(c.Latitude)),
                                  GpsMath::SinCos(c.Longitude, longitudes.Of(c.Longitude)), c.Altitude));
    }
}

} // namespace Data
