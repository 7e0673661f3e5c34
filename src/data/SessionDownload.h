#pragma once

#include "core/List.h"
#include "data/GpsCoordinate.h"
#include "data/Lap.h"

namespace Data {

// The body of one session: track points, laps and GPS samples.
struct TSessionDownload {
    // 0 the finish line, 1 to 5 the sector points, 6 to 10 the speed points; a point the
    // session lacks stays empty.
    TGpsCoordinate Points[11];
    Ry::TList<TLap> Laps;
    Ry::TList<TGpsCoordinate> Records;
};

} // namespace Data
