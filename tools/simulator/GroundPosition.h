#pragma once

#include "SessionDescription.h"

#include <cmath>
#include <cstdint>

// Ground positions in the logger's coding, for made-up sessions: the simulator's tracks and the
// tests' synthetic circuits. Computed from the ellipsoid's local radii on their own, so that a
// test can hold the program's projection against them.
namespace LoggerSim {

constexpr double Pi = 3.141592653589793;
constexpr double SemiMajorAxis = 6378137.0;
constexpr double EccentricitySquared = 0.00669438000426084;

// Degrees to the logger's coding: whole degrees * 1,000,000 + minutes * 10,000.
inline std::int32_t CodedDegrees(double degrees) {
    double whole = std::floor(degrees);
    auto units = static_cast<std::int32_t>(std::lround((degrees - whole) * 60 * 10000));
    if (units >= 600000) {
        units -= 600000;
        whole += 1;
    }
    return static_cast<std::int32_t>(whole) * 1000000 + units;
}

// The logger's coding back to degrees.
inline double DecodedDegrees(std::int32_t coded) {
    return coded / 1000000 + (coded % 1000000) / 10000.0 / 60;
}

// The ellipsoid's radii of curvature at latitude phi (radians): along the meridian, and across it.
struct TRadii {
    double Meridian = 0;
    double Normal = 0;
};

inline TRadii RadiiAt(double phi) {
    const double w = 1 - EccentricitySquared * std::sin(phi) * std::sin(phi);
    return {SemiMajorAxis * (1 - EccentricitySquared) / std::pow(w, 1.5), SemiMajorAxis / std::sqrt(w)};
}

// The point east and north (metres) of a centre given in degrees, on the ellipsoid's local
// radii of curvature: good to millimetres over a few hundred metres, to centimetres over a few
// kilometres.
inline TPoint CodedAt(double centreLatitude, double centreLongitude, double east, double north) {
    const double phi0 = centreLatitude * Pi / 180;
    const double phi = phi0 + north / RadiiAt(phi0).Meridian;
    const double lambda = centreLongitude * Pi / 180 + east / (RadiiAt(phi).Normal * std::cos(phi));
    return {CodedDegrees(phi * 180 / Pi), CodedDegrees(lambda * 180 / Pi)};
}

// A coded position back on the ground: metres east and north of a coded origin, on the
// ellipsoid's local radii there, for tests that measure what a session's fixes show.
struct TGroundMetres {
    double East = 0;
    double North = 0;
};

inline TGroundMetres MetresFrom(const TPoint& p, const TPoint& origin) {
    const double phi = DecodedDegrees(origin.Latitude) * Pi / 180;
    const TRadii radii = RadiiAt(phi);
    return {(DecodedDegrees(p.Longitude) - DecodedDegrees(origin.Longitude)) * Pi / 180 * radii.Normal *
                std::cos(phi),
            (DecodedDegrees(p.Latitude) - DecodedDegrees(origin.Latitude)) * Pi / 180 * radii.Meridian};
}

} // namespace LoggerSim
