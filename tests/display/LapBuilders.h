#pragma once

#include "SyntheticCircuit.h"
#include "display/DisplayLap.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Small laps for the displayed-lap tests: the circuit of the test support, or samples laid out
// by hand in raw coordinate units.
namespace LapBuilders {

// 48°51.0000' N, 2°21.0000' E.
constexpr std::int32_t BaseLatitude = 48510000;
constexpr std::int32_t BaseLongitude = 2210000;

inline Data::TGpsCoordinate Raw(std::int32_t latitude, std::int32_t longitude, std::int32_t speed = 0) {
    Data::TGpsCoordinate c;
    c.Latitude = latitude;
    c.Longitude = longitude;
    c.Altitude = 0;
    c.Speed = speed;
    return c;
}

// count samples from the base point, each step raw units north and east of the one before.
inline std::vector<Data::TGpsCoordinate> RawRun(int count, std::int32_t northStep, std::int32_t eastStep,
                                                std::int32_t speed) {
    std::vector<Data::TGpsCoordinate> samples;
    for (int j = 0; j < count; ++j)
        samples.push_back(Raw(BaseLatitude + j * northStep, BaseLongitude + j * eastStep, speed));
    return samples;
}

// count samples running north from the base point, metres apart, on the ground.
inline std::vector<Data::TGpsCoordinate> NorthRun(int count, double metresPerSample, std::int32_t speed) {
    std::vector<Data::TGpsCoordinate> samples;
    for (int j = 0; j < count; ++j) {
        Data::TGpsCoordinate c = Synthetic::CodedAt(48.85, 2.35, 0, j * metresPerSample);
        c.Speed = speed;
        samples.push_back(c);
    }
    return samples;
}

inline Display::TDisplayLapRecords Records(int period, const std::vector<Data::TGpsCoordinate>& samples) {
    Display::TDisplayLapRecords records;
    records.Session.Period = period;
    records.Lap.Id = 1;
    records.Lap.Session = 1;
    records.Lap.Start = 1;
    records.Lap.End = static_cast<std::int32_t>(samples.size());
    for (const Data::TGpsCoordinate& c : samples)
        records.Coordinates.Add(c);
    return records;
}

inline std::unique_ptr<Display::TDisplayLap> Projected(const Display::TDisplayLapRecords& records,
                                                       int hemisphere = 0) {
    auto lap = std::make_unique<Display::TDisplayLap>(records);
    lap->SetOrientation(hemisphere);
    // Path coordinates in metres from the lap's centre.
    lap->SetPathTransform(1, 1, lap->GetCentre());
    return lap;
}

// Lap k (1-based) of a circuit, loaded through the in-memory reader and projected NE.
inline std::unique_ptr<Display::TDisplayLap> CircuitLap(const Synthetic::TCircuit& circuit, int k = 1) {
    Synthetic::TMemoryLapReader reader(circuit);
    return Projected(Display::LoadDisplayLapRecords(reader, circuit.FirstLapId + k - 1));
}

// The message of the exception the action throws, "no exception" when it throws none.
inline std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message().toStdString();
    }
    return "no exception";
}

inline bool Finite(const RyGeometry::TPoint3D& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

inline double PlaneDistance(const RyGeometry::TPoint3D& a, const RyGeometry::TPoint3D& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

} // namespace LapBuilders
