#include "SessionGenerator.h"

#include <algorithm>

namespace LoggerSim {

namespace {

class TDraw {
public:
    explicit TDraw(std::uint32_t seed) : FState(seed * 2654435761u + 1) {}
    std::uint32_t Next(std::uint32_t range) {
        FState = FState * 1664525u + 1013904223u;
        return (FState >> 8) % range;
    }

private:
    std::uint32_t FState;
};

} // namespace

TSessionDescription GenerateSession(const TGeneratedShape& shape) {
    TDraw draw(shape.Seed);
    TSessionDescription s;
    s.Gforce = shape.Gforce;
    s.Closed = shape.Closed;
    s.Track = "GENERATED";
    s.TrackNumber = static_cast<std::uint8_t>(shape.Seed % 5);
    s.Driver = "SIM";
    s.Day = static_cast<std::uint8_t>(1 + shape.Seed % 28);
    s.LapCount = static_cast<std::uint8_t>(std::min(shape.Laps, 255));
    s.Points[0] = {45'300'000, 5'100'000};
    s.Points[1] = {45'301'000, 5'101'000};
    s.Points[2] = {45'302'000, 5'102'000};
    if (!shape.Closed)
        s.Points[5] = {45'305'000, 5'105'000};
    s.Points[6] = {45'306'000, 5'106'000};
    s.Points[7] = {45'307'000, 5'107'000};

    const std::uint8_t lastSector = shape.Closed ? 3 : 5;
    const int laps = std::max(shape.Laps, 1);
    std::uint32_t best = 0xFFFFFF;
    for (int lap = 0; lap < laps; ++lap) {
        const int first = shape.Samples * lap / laps;
        const int last = shape.Samples * (lap + 1) / laps;
        const int count = last - first;
        std::uint32_t lapTime = 0;
        for (int i = 0; i < count; ++i) {
            TRecord r;
            r.Speed = static_cast<std::uint16_t>(500 + draw.Next(1500));
            r.AxisX = static_cast<std::uint16_t>(800 + draw.Next(400));
            r.AxisY = static_cast<std::uint16_t>(800 + draw.Next(400));
            r.AxisZ = static_cast<std::uint16_t>(900 + draw.Next(200));
            r.Latitude = 45'300'000 + static_cast<std::int32_t>(draw.Next(9999));
            r.Longitude = 5'100'000 + static_cast<std::int32_t>(draw.Next(9999));
            r.Altitude = static_cast<std::uint16_t>(2000 + draw.Next(100));
            s.Stream.push_back(r);
            const bool third = i + 1 == count / 3 || i + 1 == 2 * count / 3;
            if (third || i + 1 == count) {
                TLapBlock b;
                b.Sector =
                    i + 1 == count ? lastSector : static_cast<std::uint8_t>(i + 1 == count / 3 ? 1 : 2);
                b.TimeMs = 15'000 + draw.Next(10'000);
                lapTime += b.TimeMs;
                for (auto& speed : b.Speeds)
                    speed = static_cast<std::uint16_t>(draw.Next(2500));
                s.Stream.push_back(b);
            }
        }
        best = std::min(best, lapTime);
    }
    s.BestMs = best;
    return s;
}

} // namespace LoggerSim
