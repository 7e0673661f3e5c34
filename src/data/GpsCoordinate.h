#pragma once

#include "core/Point3D.h"
#include "data/GforceXYZ.h"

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
    // ToPoint3D of count coordinates at once, into out: the same values, faster for a lap's
    // thousands of samples.
    static void ToPoints3D(const TGpsCoordinate* coordinates, int count, RyGeometry::TPoint3D* out);
};

} // namespace Data
