/*
 * Converts a coded coordinate to radians or to an earth-centred position through GpsMath; a new
 * one is the empty coordinate (both -1), which ToPoint3D turns into a default point.
 */
#include "data/GpsCoordinate.h"

#include "core/Debug.h"

namespace Data {

TGpsCoordinate::TGpsCoordinate() : Latitude(-1), Longitude(-1), Altitude(0), Speed(0), Gforce() {
    DebugTrace(QStringLiteral("TGpsCoordinate"), QStringLiteral("Constructor"), UnicodeString());
}

double TGpsCoordinate::LatitudeRad() const {
    return GpsMath::CodedToRadians(Latitude);
}

double TGpsCoordinate::LongitudeRad() const {
    return GpsMath::CodedToRadians(Longitude);
}

RyGeometry::TPoint3D TGpsCoordinate::ToPoint3D() const {
    if (IsEmpty())
        return {};
    // The same arithmetic VisitPoints3D uses, without its whole-minute cache.
    return GpsMath::Point3D(GpsMath::SinCos(Latitude, GpsMath::WholeMinutesSinCos(Latitude)),
                            GpsMath::SinCos(Longitude, GpsMath::WholeMinutesSinCos(Longitude)), Altitude);
}

} // namespace Data
