#pragma once

#include "Draw.h"
#include "Drive.h"

#include <array>
#include <cstddef>
#include <vector>

namespace LoggerSim {

// One lap or run, driven in thirds (the sectors) each at a pace of its own, as a driver is
// quicker in one part than in another, the whole taking exactly its periods. A stretch on the
// pit lane's limiter (`limitedFrom` to `limitedTo` metres) is driven at its limit whatever the
// driver's pace: the rest of the lap makes up its time.
class TLapTiming {
public:
    TLapTiming(const TDrive& drive, double length, double seconds, TDraw& draw, double limitedFrom = 0,
               double limitedTo = -1);

    TDrive::TState At(double seconds) const;
    // When the car passes that distance, in seconds into the lap.
    double SecondsAt(double distance) const;
    // When the car passes the end of third i (1 or 2), in seconds into the lap.
    double Passed(int i) const { return FPassed[static_cast<std::size_t>(i)]; }
    double PaceAt(double distance) const;

private:
    // A stretch of the lap at one pace, from Full seconds into the lap at full pace, Start
    // seconds into this one.
    struct TPart {
        double Full = 0;
        double Start = 0;
        double Pace = 1;
        std::size_t Third = 0;
        bool Limited = false;
    };

    std::size_t ThirdOf(double distance) const;

    const TDrive& FDrive;
    double FLength;
    double FLimitedFrom;
    double FLimitedTo;
    std::vector<TPart> FParts;
    std::array<double, 3> FThirdPace{};
    std::array<double, 3> FPassed{};
};

} // namespace LoggerSim
