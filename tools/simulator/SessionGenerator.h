#pragma once

#include "SessionDescription.h"

#include <cstdint>

namespace LoggerSim {

// The shape of a made-up session: so many samples spread over so many laps of three sectors.
struct TGeneratedShape {
    int Samples = 5000;
    int Laps = 20;
    bool Gforce = true;
    // Closed: finish line and sector points 1 and 2, laps close with sector 3. Point-to-point:
    // sector points 1, 2 and 5, which the host moves down to 3; the logger still numbers the
    // last sector 5.
    bool Closed = true;
    std::uint32_t Seed = 1;
};

// The same shape always gives the same session, byte for byte.
TSessionDescription GenerateSession(const TGeneratedShape& shape);

} // namespace LoggerSim
