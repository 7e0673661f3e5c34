#pragma once

#include "GroundPosition.h"
#include "core/List.h"
#include "core/TimeValue.h"
#include "data/GpsCoordinate.h"
#include "data/Lap.h"
#include "data/Session.h"
#include "data/SessionDownload.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

// A logged session made up in memory: laps around a circle at constant speed, in the
// north-eastern hemisphere, with a finish line, sector points and speed points on the circle.
// It gives the records the session store takes (a session header and a session body) and, for
// as long as nothing writes them into a database, reads them back like the store does
// (TMemoryLapReader). Ground positions come from the simulator's computation on the
// ellipsoid's local radii, apart from the program's, so that tests can hold the lap's
// projection against them.
namespace Synthetic {

using LoggerSim::CodedDegrees;
using LoggerSim::Pi;

// The point east and north (metres) of a centre given in degrees, as a sample at altitude 0.
inline Data::TGpsCoordinate CodedAt(double centreLatitude, double centreLongitude, double east,
                                    double north) {
    const LoggerSim::TPoint point = LoggerSim::CodedAt(centreLatitude, centreLongitude, east, north);
    Data::TGpsCoordinate c;
    c.Latitude = point.Latitude;
    c.Longitude = point.Longitude;
    c.Altitude = 0;
    c.Speed = 0;
    return c;
}

struct TEastNorth {
    double East = 0;
    double North = 0;
};

struct TCircuit {
    std::int32_t SessionId = 7;
    std::int32_t FirstLapId = 70;
    int Period = 100; // ms
    int SamplesPerLap = 600;
    int LapCount = 2;
    // Samples logged before each lap's finish-line crossing: the lap's base offset.
    int LeadInSamples = 12;
    double Radius = 150; // metres
    double CentreLatitude = 48.85;
    double CentreLongitude = 2.35;
    bool Closed = true;
    bool Gforce = false;
    std::vector<double> SectorFractions{1.0 / 3, 2.0 / 3};
    std::vector<double> SpeedFractions{0.25, 0.75};
    const char* Track = "Circle";
    const char* Driver = "Synth";

    double LapSeconds() const { return SamplesPerLap * static_cast<double>(Period) / 1000; }
    double SpeedKmh() const { return 2 * Pi * Radius / LapSeconds() * 3.6; }
    // The position a fraction of a lap after the finish line (north of the centre), running
    // clockwise: east at a quarter lap.
    TEastNorth At(double lapFraction) const {
        const double angle = 2 * Pi * lapFraction;
        return {Radius * std::sin(angle), Radius * std::cos(angle)};
    }
    // The lap fraction of a sample (1-based, over the whole session) from the first crossing.
    double FractionOfSample(int sample) const {
        return static_cast<double>(sample - 1 - LeadInSamples) / SamplesPerLap;
    }
    Data::TGpsCoordinate CodedAtFraction(double lapFraction) const {
        const TEastNorth p = At(lapFraction);
        return CodedAt(CentreLatitude, CentreLongitude, p.East, p.North);
    }
    // The distance on the ground, in metres, between two samples of the session.
    double GroundDistance(int sampleA, int sampleB) const {
        const double half = Pi * (FractionOfSample(sampleB) - FractionOfSample(sampleA));
        return std::fabs(2 * Radius * std::sin(half));
    }

    Data::TSession Session() const {
        Data::TSession s;
        s.DateTime = TTimeValue::FromDate(2026, 5, 1) + TTimeValue::FromTime(14, 5, 0, 0);
        s.Driver = Driver;
        s.Track = Track;
        s.Es = 0;
        s.BestTime = TTimeValue(static_cast<std::int64_t>(SamplesPerLap) * Period * 1000);
        s.LapCount = LapCount;
        s.Period = Period;
        s.Closed = Closed;
        s.Gforce = Gforce;
        s.Sat = 8;
        return s;
    }

    Data::TSessionDownload Download() const {
        Data::TSessionDownload body;
        body.Points[0] = CodedAtFraction(0);
        for (std::size_t k = 0; k < SectorFractions.size() && k < 5; ++k)
            body.Points[1 + k] = CodedAtFraction(SectorFractions[k]);
        for (std::size_t k = 0; k < SpeedFractions.size() && k < 5; ++k)
            body.Points[6 + k] = CodedAtFraction(SpeedFractions[k]);

        const auto speed = static_cast<std::int32_t>(std::lround(SpeedKmh() * 10));
        const int samples = LapCount * SamplesPerLap + 1;
        for (int j = 1; j <= samples; ++j) {
            Data::TGpsCoordinate c = CodedAtFraction(FractionOfSample(j));
            c.Altitude = 1000 + j % 50;
            c.Speed = speed;
            if (Gforce) {
                c.Gforce.X = static_cast<std::int16_t>(100 + j % 5);
                c.Gforce.Y = -50;
                c.Gforce.Z = static_cast<std::int16_t>(j % 3);
            }
            body.Records.Add(c);
        }

        const std::int64_t lapMicroseconds = static_cast<std::int64_t>(SamplesPerLap) * Period * 1000;
        for (int k = 1; k <= LapCount; ++k) {
            Data::TLap lap;
            lap.Id = FirstLapId + k - 1;
            lap.Session = SessionId;
            lap.Start = 1 + (k - 1) * SamplesPerLap;
            lap.End = lap.Start + SamplesPerLap;
            double from = 0;
            std::int64_t used = 0;
            for (std::size_t s = 0; s < SectorFractions.size() && s < 5; ++s) {
                const auto time = static_cast<std::int64_t>((SectorFractions[s] - from) * lapMicroseconds);
                lap.SectorTimes[s] = TTimeValue(time);
                used += time;
                from = SectorFractions[s];
            }
            if (Closed && !SectorFractions.empty() && SectorFractions.size() < 5)
                lap.SectorTimes[SectorFractions.size()] = TTimeValue(lapMicroseconds - used);
            lap.Time = TTimeValue(lapMicroseconds);
            body.Laps.Add(lap);
        }
        return body;
    }
};

// The session store's five reads over one session held in memory. A key that is not there
// reads as the store's column defaults: a lap of session 0, an empty session.
class TMemoryLapReader {
public:
    TMemoryLapReader(std::int32_t sessionId, const Data::TSession& session,
                     const Data::TSessionDownload& body)
        : SessionId(sessionId), Session(session), Body(body) {}
    explicit TMemoryLapReader(const TCircuit& circuit)
        : TMemoryLapReader(circuit.SessionId, circuit.Session(), circuit.Download()) {}

    void GetLap(int lapId, Data::TLap& lap) {
        Calls.push_back("GetLap");
        lap = Data::TLap();
        lap.Id = lapId;
        for (int i = 1; i <= Body.Laps.Count(); ++i)
            if (Body.Laps.GetRef(i).Id == lapId)
                lap = Body.Laps.GetRef(i);
    }
    void LoadSession(int sessionId, Data::TSession& session) {
        Calls.push_back("LoadSession");
        session = sessionId == SessionId ? Session : Data::TSession();
    }
    void LoadTrackPoints(int sessionId, Data::TGpsCoordinate* points) {
        Calls.push_back("LoadTrackPoints");
        for (int i = 0; i < 11; ++i)
            points[i] = sessionId == SessionId ? Body.Points[i] : Data::TGpsCoordinate();
    }
    // Like the store: the samples at the lap's first to last position; a position outside the
    // session's samples throws the list's exception.
    void LoadLapRecords(const Data::TLap& lap, Ry::TList<Data::TGpsCoordinate>& out) {
        Calls.push_back("LoadLapRecords");
        for (int p = lap.Start; p <= lap.End; ++p)
            out.Add(Body.Records.GetRef(p));
    }
    int SampleCount(int sessionId) {
        Calls.push_back("SampleCount");
        return sessionId == SessionId ? Body.Records.Count() : 0;
    }

    std::int32_t SessionId;
    Data::TSession Session;
    Data::TSessionDownload Body;
    std::vector<std::string> Calls;
};

} // namespace Synthetic
