#pragma once

#include "../device/SessionExpectation.h"
#include "LapBuilders.h"
#include "SessionDescription.h"
#include "SessionGenerator.h"
#include "SyntheticCircuit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// Sessions of runs on a point-to-point track (and the simulator's circuit), as the program holds
// them once downloaded: the samples in order, and laps each starting on the sample that ended
// the lap before, as the logger closes them.
namespace StageBuilders {

struct TSession {
    Data::TSession Session;
    Data::TSessionDownload Body;
    static constexpr std::int32_t SessionId = 9;
    static constexpr std::int32_t FirstLapId = 90;

    // Lap k (1-based), loaded as the store would give it and projected NE.
    std::unique_ptr<Display::TDisplayLap> Lap(int k) const {
        Synthetic::TMemoryLapReader reader(SessionId, Session, Body);
        return LapBuilders::Projected(Display::LoadDisplayLapRecords(reader, FirstLapId + k - 1));
    }
    int LapCount() const { return Body.Laps.Count(); }
    // Laps from ends of runs: each lap from the sample after the one that ended the lap before.
    void CloseLaps(const std::vector<int>& ends) {
        int start = 1;
        for (std::size_t k = 0; k < ends.size(); ++k) {
            Data::TLap lap;
            lap.Id = FirstLapId + static_cast<std::int32_t>(k);
            lap.Session = SessionId;
            lap.Start = start;
            lap.End = std::min(ends[k], Body.Records.Count());
            Body.Laps.Add(lap);
            start = lap.End;
        }
        Session.LapCount = Body.Laps.Count();
    }
};

// A session the simulator's generator makes, decoded as the program decodes it. A thinning keeps
// one sample in so many, as a logger set to a longer period would have logged the same drive,
// and closes each lap on its run's last kept sample.
inline TSession FromDescription(const LoggerSim::TSessionDescription& d, int thinning = 1) {
    // The circuit closes its laps with sector 3; the stage's finish, its fifth point, is filed
    // as the third.
    const Data::TSessionDownload decoded = Expected(d, 3, d.Closed ? 0 : 3);
    TSession s;
    s.Session.Track = QString::fromStdString(d.Track);
    s.Session.Period = d.PeriodTens * 10 * thinning;
    s.Session.Closed = d.Closed;
    s.Session.Gforce = d.Gforce;
    for (int i = 0; i < 11; ++i)
        s.Body.Points[i] = decoded.Points[i];
    for (int i = 1; i <= decoded.Records.Count(); i += thinning)
        s.Body.Records.Add(decoded.Records.GetRef(i));
    std::vector<int> ends;
    for (int k = 1; k <= decoded.Laps.Count(); ++k)
        ends.push_back((decoded.Laps.GetRef(k).End - 1) / thinning + 1);
    s.CloseLaps(ends);
    return s;
}

// The session with run k standing at the start line waits[k - 1] seconds more before it drives
// off: still samples, as the first run's first one, between the run's first sample and the rest
// (the run before's finish stays the first of a later run).
inline TSession WithWaits(const TSession& s, const std::vector<double>& waits) {
    TSession out;
    out.Session = s.Session;
    for (int i = 0; i < 11; ++i)
        out.Body.Points[i] = s.Body.Points[i];
    const Data::TGpsCoordinate standing = s.Body.Records.GetRef(1);
    std::vector<int> ends;
    for (int k = 1; k <= s.LapCount(); ++k) {
        const Data::TLap& lap = s.Body.Laps.GetRef(k);
        if (k == 1)
            out.Body.Records.Add(s.Body.Records.GetRef(lap.Start));
        const auto still = std::lround(waits[static_cast<std::size_t>(k - 1)] * 1000 / s.Session.Period);
        for (long j = 0; j < still; ++j)
            out.Body.Records.Add(standing);
        for (int i = lap.Start + 1; i <= lap.End; ++i)
            out.Body.Records.Add(s.Body.Records.GetRef(i));
        ends.push_back(out.Body.Records.Count());
    }
    out.CloseLaps(ends);
    return out;
}

// What the simulator's generator makes of a shape; seed 4 is its fourth session, the stage of
// 5 June.
inline LoggerSim::TSessionDescription Description(int samples, int laps, bool closed,
                                                  std::uint32_t seed = 4) {
    LoggerSim::TGeneratedShape shape;
    shape.Samples = samples;
    shape.Laps = laps;
    shape.Closed = closed;
    shape.Seed = seed;
    return LoggerSim::GenerateSession(shape);
}

// The simulator's default second session, its stage of five runs from a standing start (about
// 47 s each at full pace), as served with so many samples that its generator logs them at the
// given period: 10, 90, 100 or 500 ms. The session may end half-way through its last run.
inline LoggerSim::TSessionDescription SimulatorStage(int period, bool endsMidLap = false) {
    LoggerSim::TGeneratedShape shape;
    const double periodsPerRun = period == 10 ? 4700 : period == 90 ? 540 : period == 100 ? 470 : 94;
    shape.Samples = static_cast<int>(std::lround((endsMidLap ? 4.5 : 5) * periodsPerRun)) + 1;
    shape.Laps = 5;
    shape.Closed = false;
    shape.Seed = 2;
    shape.EndsMidLap = endsMidLap;
    LoggerSim::TSessionDescription d = LoggerSim::GenerateSession(shape);
    EXPECT_EQ(d.PeriodTens * 10, period);
    return d;
}

// The simulator's stage as a loop stage, its finish `beside` metres from its start, five runs
// logged at the given period (in ms; the samples are found that give it).
inline LoggerSim::TSessionDescription LoopStage(int period, double beside) {
    LoggerSim::TGeneratedShape shape;
    shape.Laps = 5;
    shape.Closed = false;
    shape.Seed = 2;
    shape.FinishFromStartMetres = beside;
    shape.Samples = static_cast<int>(std::lround(5 * 48000.0 / period)) + 1;
    LoggerSim::TSessionDescription d = LoggerSim::GenerateSession(shape);
    for (int tries = 0; tries < 20 && d.PeriodTens * 10 != period; ++tries) {
        shape.Samples = static_cast<int>(std::lround((shape.Samples - 1) * d.PeriodTens * 10.0 / period)) +
                        1 + (d.PeriodTens * 10 > period ? 1 : -1);
        d = LoggerSim::GenerateSession(shape);
    }
    EXPECT_EQ(d.PeriodTens * 10, period);
    return d;
}

// The session's header as the store keeps it, for a session made from a description.
inline Data::TSession StoredHeader(const TSession& s) {
    Data::TSession header = s.Session;
    header.DateTime = TTimeValue::FromDate(2026, 6, 5) + TTimeValue::FromTime(10, 0, 0, 0);
    header.Driver = QStringLiteral("SIM");
    header.Sat = 8;
    return header;
}

// A stage laid out by hand: a road running north from its start, swinging 40 m either side, its
// finish Length metres on; each run starts standing, waits its seconds, then accelerates at
// 5 m/s² up to 30 m/s times its pace.
struct TStage {
    int Period = 100; // ms
    double Length = 3100;
    std::vector<double> Paces{1, 0.97, 1.03};
    std::vector<double> Waits{0, 0, 0};

    static Synthetic::TEastNorth CourseAt(double distance) {
        return {40 * std::sin(2 * LoggerSim::Pi * distance / 1000), distance};
    }
    // Metres from the start and speed in m/s, so many seconds into run k (1-based).
    double DistanceAt(int k, double seconds, double& speed) const {
        const double top = 30 * Paces[static_cast<std::size_t>(k - 1)];
        const double moving = seconds - Waits[static_cast<std::size_t>(k - 1)];
        const double accelerating = top / 5;
        double d;
        if (moving <= 0) {
            d = 0;
            speed = 0;
        } else if (moving < accelerating) {
            d = 2.5 * moving * moving;
            speed = 5 * moving;
        } else {
            d = 2.5 * accelerating * accelerating + top * (moving - accelerating);
            speed = top;
        }
        return std::min(d, Length);
    }
    // The samples of run k alone, from its standing start to the first sample past its finish.
    std::vector<Data::TGpsCoordinate> Run(int k) const {
        std::vector<Data::TGpsCoordinate> samples;
        for (int j = 0;; ++j) {
            double speed;
            const double d = DistanceAt(k, j * Period / 1000.0, speed);
            const Synthetic::TEastNorth at = CourseAt(d);
            Data::TGpsCoordinate c = Synthetic::CodedAt(48.85, 2.35, at.East, at.North);
            c.Speed = static_cast<std::int32_t>(std::lround(speed * 36));
            samples.push_back(c);
            if (d >= Length)
                return samples;
        }
    }
    // All runs as one session: each run after the first begins on the sample that ended the one
    // before, at the finish.
    TSession Session() const {
        TSession s;
        s.Session.Track = QStringLiteral("STAGE");
        s.Session.Period = Period;
        s.Session.Closed = false;
        std::vector<int> ends;
        for (int k = 1; k <= static_cast<int>(Paces.size()); ++k) {
            for (const Data::TGpsCoordinate& c : Run(k))
                s.Body.Records.Add(c);
            ends.push_back(s.Body.Records.Count());
        }
        s.CloseLaps(ends);
        return s;
    }
    // Run k on its own samples, from its own start: where it ran, projected as its lap is.
    std::unique_ptr<Display::TDisplayLap> RunAlone(int k) const {
        Display::TDisplayLapRecords records = LapBuilders::Records(Period, Run(k));
        return LapBuilders::Projected(records);
    }
};

// Plane metres of a lap's marker at replay time t (path coordinates of scale 1, as the builders
// set them, are plane metres less the lap's centre).
inline RyGeometry::TPoint3D PlaneAt(const Display::TDisplayLap& lap, double t) {
    const RyGeometry::TPoint3D p = lap.PathPositionAt(t);
    return {p.x + lap.PathOffset.x, p.y + lap.PathOffset.y, 0};
}

// Kilometres the lap has covered from its own first sample at replay time t, read where the lap
// is shown (through its time map in distance mode). The first sample's own increment, which a
// lap's distances count, is left out (0 for a run from a standing start, and for a stage's later
// run, whose first sample stands for its start).
inline double ShownDistance(const Display::TDisplayLap& lap, double t) {
    return lap.DistanceAt(lap.MapTime(t)) - lap.DistanceSample(1);
}

} // namespace StageBuilders
