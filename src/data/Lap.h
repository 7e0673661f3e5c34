#pragma once

#include "core/Speed.h"
#include "core/TimeValue.h"

#include <cstdint>

namespace Data {

// One lap: its row key, its session's key, the 1-based positions of its first and last GPS
// sample in the session's samples, its time and its five sector times and speed points.
struct TLap {
    std::int32_t Id = 0;
    std::int32_t Session = 0;
    std::int32_t Start = 0;
    std::int32_t End = 0;
    TTimeValue Time;
    TTimeValue SectorTimes[5];
    TSpeed Speeds[5];
};

} // namespace Data
