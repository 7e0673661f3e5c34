#pragma once

#include "SessionDescription.h"

#include <cstdint>

namespace LoggerSim {

// The shape of a made-up session: so many samples spread over so many laps of three sectors.
// The defaults are what tarvex-simulator serves unless told otherwise.
struct TGeneratedShape {
    int Samples = 5000;
    int Laps = 5;
    bool Gforce = true;
    // Closed: laps of a 3.7 km circuit; finish line and sector points 1 and 2, laps close with
    // sector 3. Point-to-point: runs of a 1.7 km stage from a standing start; sector points 1,
    // 2 and 5 (the finish), which the host moves down to 3; the logger still numbers the last
    // sector 5.
    bool Closed = true;
    std::uint32_t Seed = 1;
    // The driver pulls into the pits half-way round the last lap, after its first sector point:
    // the session ends there, that lap unclosed. The logger's table then counts the laps it
    // closed and gives the best of them, as a real logger does. The samples stay as many.
    bool EndsMidLap = false;
};

// A session as a logger records it on the circuit or the stage: the car follows the road,
// its speed and g-forces follow the bends, and each lap's time is its samples' time. The
// samples and laps set the sample period: a lap at full pace takes about 95 s on the
// circuit and 60 s on the stage, and the seed lets each lap run up to 1.5 percent slower or
// faster. The same shape always gives the same session, byte for byte.
TSessionDescription GenerateSession(const TGeneratedShape& shape);

} // namespace LoggerSim
