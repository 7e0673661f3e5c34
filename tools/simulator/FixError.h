#pragma once

#include "Draw.h"
#include "TrackLayout.h"

#include <cstdint>

namespace LoggerSim {

struct TGeneratedShape;

// How a real GPS fix misses where the car is: a slow wander of a few metres, a speed a little
// off, a fix repeated for several samples while the receiver loses the sky, one now and then
// landing tens of metres aside. Drawn from the shape's seed apart from the drive's own draws, so
// that the drive stays the same with or without them.
class TFixError {
public:
    TFixError(const TGeneratedShape& shape, double period);

    // The next fix's error, in sample order.
    struct TReading {
        TEastNorth Wander;   // metres added to the car's true position by the wander
        TEastNorth Aside;    // and by a stray fix
        int SpeedTenths = 0; // added to a moving car's speed; a standing car's whole speed
        bool Held = false;   // the fix repeats the sample before (position, speed, altitude)
    };
    // `left` is the unit vector to the left of the road, where a stray fix lands (or right).
    TReading Next(bool standing, const TEastNorth& left);

private:
    double FPeriod;
    double FWander;
    int FDropoutEvery;
    int FDropoutSamples;
    int FStrayEvery;
    double FStrayMetres;
    int FStrayRun;
    double FStrayMetres2;
    double FStraySide = 0; // the side the current run of stray fixes lands on, 1 or -1
    TDraw FDraw;
    long FSample = 0;
    TEastNorth FAt;       // the wander's offset
    TEastNorth FVelocity; // and its drift, m/s
};

} // namespace LoggerSim
