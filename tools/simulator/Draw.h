#pragma once

#include <cstdint>

namespace LoggerSim {

// The generator's random draws: a small linear congruential sequence, so that the same seed
// gives the same session on every machine. Each stream mixes the seed its own way, so that one
// stream's draws leave another's as they are.
class TDraw {
public:
    explicit TDraw(std::uint32_t seed, std::uint32_t multiplier = 2654435761u, std::uint32_t increment = 1)
        : FState(seed * multiplier + increment) {}
    std::uint32_t Next(std::uint32_t range) {
        FState = FState * 1664525u + 1013904223u;
        return (FState >> 8) % range;
    }
    // Evenly between -1 and 1.
    double Signed() { return Next(20001) / 10000.0 - 1; }

private:
    std::uint32_t FState;
};

} // namespace LoggerSim
