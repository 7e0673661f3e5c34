#pragma once

#include "EngineFixture.h"
#include "StageBuilders.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

// Laps lined up on lap 1 through the engine as the window drives it, on drives as a real logger
// and driver make them: where each lap is shown against lap 1, how far along it is, and the gaps
// lap 1 shows to it.

namespace LapFollowing {

using RyGeometry::TPoint3D;

// The shapes are drawn from the simulator's generator: a circuit lap of about 90 s and a stage
// run of about 47 s at full pace, logged at the given period.
inline LoggerSim::TGeneratedShape Circuit(int period) {
    LoggerSim::TGeneratedShape shape;
    shape.Closed = true;
    shape.Samples = 5 * static_cast<int>(std::lround(90000.0 / period)) + 1;
    return shape;
}

inline LoggerSim::TGeneratedShape Stage(int period) {
    LoggerSim::TGeneratedShape shape;
    shape.Closed = false;
    shape.Samples = 5 * static_cast<int>(std::lround(47000.0 / period)) + 1;
    return shape;
}

class LapFollowingFixture : public EngineFixture {
protected:
    // The session stored as downloaded; its lap ids in lap order.
    std::vector<int> Store(const LoggerSim::TGeneratedShape& shape) {
        return Store(StageBuilders::FromDescription(LoggerSim::GenerateSession(shape)));
    }
    std::vector<int> Store(const StageBuilders::TSession& session) {
        Data::TSession header = StageBuilders::StoredHeader(session);
        header.DateTime = header.DateTime + TTimeValue(++Stored * TTimeValue::OneSecond);
        return StoreDownload(header, session.Body);
    }

    // The laps displayed with the given one first.
    void Show(const std::vector<int>& ids, std::size_t first) {
        Engine().ClearLaps();
        ASSERT_NE(Engine().AddLap(ids[first], false), nullptr);
        for (std::size_t k = 0; k < ids.size(); ++k) {
            if (k == first)
                continue;
            ASSERT_NE(Engine().AddLap(ids[k], false), nullptr);
        }
    }

    static Display::TDisplayLap& Lap(int i) { return *Engine().GetLaps().GetRef(i); }

    // Where the track panel draws the lap's marker, in plane metres.
    static TPoint3D Shown(Display::TDisplayLap& lap, double t) {
        lap.SetPathTransform(lap.ListIndex, 1, TPoint3D());
        return lap.PathPositionAt(t);
    }
    // Metres the lap has covered where it is shown: from its start on a stage, from the line on a
    // circuit.
    static double Covered(const Display::TDisplayLap& lap, double t) {
        return (lap.DistanceAt(lap.MapTime(t)) - StartDistance(lap)) * 1000;
    }
    // Kilometres at the lap's start: its own on a stage, the line on a circuit.
    static double StartDistance(const Display::TDisplayLap& lap) {
        return lap.GetSession().Closed ? lap.DistanceAt(lap.BaseOffset - lap.TimeOffset)
                                       : lap.DistanceSample(lap.FirstOwnSample());
    }
    // The fix at the lap's own time lies well off its neighbours' line: a stray fix, where the lap
    // is drawn aside and nothing can be shown with it.
    static bool Astray(const Display::TDisplayLap& lap, double t) {
        const double s = (lap.MapTime(t) + lap.TimeOffset) * 1000 / lap.GetSession().Period;
        const int i = static_cast<int>(std::floor(s)) + 1;
        for (int j = i - 1; j <= i + 2; ++j) {
            if (j <= 1 || j >= lap.Points.Count())
                continue;
            const TPoint3D& a = lap.PointSample(j - 1);
            const TPoint3D& b = lap.PointSample(j + 1);
            const TPoint3D middle{(a.x + b.x) / 2, (a.y + b.y) / 2, 0};
            if (LapBuilders::PlaneDistance(lap.PointSample(j), middle) > 10)
                return true;
        }
        return false;
    }

    // The lap is drawn at a fix the receiver held while the car went on (a dropout), or, on a
    // stage's later run, at the run before's finish held as the run began: a fault of its own.
    static bool DrawnAtAHeldFix(const Display::TDisplayLap& lap, double t) {
        const auto& samples = lap.GetCoordinates();
        const auto same = [&](int a, int b) {
            return samples.GetRef(a).Latitude == samples.GetRef(b).Latitude &&
                   samples.GetRef(a).Longitude == samples.GetRef(b).Longitude;
        };
        const double s = (lap.MapTime(t) + lap.TimeOffset) * 1000 / lap.GetSession().Period;
        const int i = static_cast<int>(std::floor(s)) + 1;
        for (int j = i; j <= i + 1; ++j)
            if (j >= 2 && j <= samples.Count() && same(j, j - 1) && samples.GetRef(j).Speed > 100)
                return true;
        if (lap.GetSession().Closed || lap.GetLap().Start == 1)
            return false;
        int held = 1;
        while (held < samples.Count() && same(held + 1, 1))
            ++held;
        return held > 1 && s < held + 1;
    }

    // The lap went as far as lap 1 has at t: a lap left part-way round, or a run the session
    // ended in, stays where it stopped once lap 1 is past it.
    static bool Reaches(const Display::TDisplayLap& lap, const Display::TDisplayLap& lap1, double t) {
        return Covered(lap1, t) < (lap.GetLength() - StartDistance(lap)) * 1000;
    }

    // Lap 1 is shown where the lap never was (a paddock road to the start, a shortcut): farther
    // than so many metres from every sample of it.
    static bool OffItsCourse(const Display::TDisplayLap& lap, Display::TDisplayLap& lap1, double t,
                             double metres) {
        const TPoint3D p = Shown(lap1, t);
        for (int i = 1; i <= lap.Points.Count(); ++i)
            if (LapBuilders::PlaneDistance(lap.PointSample(i), p) < metres)
                return false;
        return true;
    }

    // Each lap 2..N with lap 1 at replay time t, but where either is drawn aside by its own fix.
    template <typename Check> void ForEachMeasurable(double t, double metres, Check check) {
        Display::TDisplayLap& lap1 = Lap(1);
        if (Astray(lap1, t) || DrawnAtAHeldFix(lap1, t) || (t >= SkipFrom && t <= SkipTo))
            return;
        for (int i = 2; i <= Engine().GetLaps().Count(); ++i)
            if (!Astray(Lap(i), t) && !DrawnAtAHeldFix(Lap(i), t) && Reaches(Lap(i), lap1, t) &&
                !OffItsCourse(Lap(i), lap1, t, metres))
                check(i, Lap(i), lap1);
    }

    void Miss(const std::string& what, int i, double t, const std::string& found) {
        ++Misses;
        std::ostringstream text;
        text << what << ", lap " << i << " at " << t << " s: " << found;
        WorstText = text.str();
    }

    // Every lap against lap 1 at replay time t; the worst reading is kept.
    void Measure(double t, double metres, const std::string& what) {
        ForEachMeasurable(t, metres, [&](int i, Display::TDisplayLap& lap, Display::TDisplayLap& lap1) {
            const double apart = LapBuilders::PlaneDistance(Shown(lap, t), Shown(lap1, t));
            double covered = std::abs(Covered(lap, t) - Covered(lap1, t));
            ++Readings;
            if (!CheckCovered)
                covered = 0;
            if ((apart > metres || covered > 40) && apart >= Worst) {
                Worst = apart;
                Miss(what, i, t,
                     std::to_string(apart) + " m from lap 1, " + std::to_string(covered) +
                         " m of distance off");
            } else if (apart > metres || covered > 40) {
                ++Misses;
            }
        });
    }

    // Lined up where lap 1 is, each lap is as far along as lap 1: the time gap lap 1 shows to it,
    // as the live panel and the marker's label show it, is within what a wandering or stale fix
    // leaves unknown: a second, and more at a crawl.
    void MeasureGaps(double t, const std::string& what) {
        // Where lap 1 is off the lap's course by more than the fixes and lines differ (on a road
        // to the start), the lap waits where the course begins, and the gap is the time lap 1
        // takes to get there.
        ForEachMeasurable(t, 8, [&](int i, Display::TDisplayLap& lap, Display::TDisplayLap& lap1) {
            const double gap = lap1.GapAt(t, lap).Value() / 1e6;
            // A fix wandering 3 m either way, as the time lap 1 takes over those metres around
            // where it is (a crawl at 1 m/s at least, and a standstill there all of it).
            const double unknown =
                1 + std::max(3 / std::max(lap1.SpeedAt(t) / 3.6, 1.0), TimeAround(lap1, t, 0.003));
            ++Readings;
            if (std::abs(gap) > unknown)
                Miss(what, i, t, "a gap of " + std::to_string(gap) + " s");
        });
    }

    // Seconds the lap spends within km of where it is at t, by its distances.
    static double TimeAround(const Display::TDisplayLap& lap, double t, double km) {
        const double at = lap.DistanceAt(t);
        const double period = lap.GetSession().Period / 1000.0;
        double from = -1, to = -1;
        for (int i = 1; i <= lap.Distances.Count(); ++i)
            if (std::abs(lap.DistanceSample(i) - at) <= km) {
                if (from < 0)
                    from = (i - 1) * period;
                to = (i - 1) * period;
            }
        return from < 0 ? 0 : to - from;
    }

    // Time alignment pressed every `every` seconds up to lap 1's end, then distance mode read
    // every `step` seconds: every lap checked against lap 1 each time.
    void AlignAndMap(double every, double step, double metres, const std::string& what) {
        const double end = Lap(1).GetDuration();
        for (double t = every; t < end; t += every) {
            Engine().SetAlign(false);
            Engine().Seek(t);
            Engine().SetAlign(true);
            Measure(t, metres, what + ", aligned");
            MeasureGaps(t, what + ", aligned");
        }
        Engine().SetDistanceMode(true);
        for (double t = step; t < end; t += step)
            Measure(t, metres, what + ", distance mode");
        Engine().SetDistanceMode(false);
        Engine().Seek(0);
    }

    // Every reading since the last within its bounds; the count starts again.
    void ExpectAllFollowed(const std::string& what) {
        EXPECT_EQ(Misses, 0) << what << ": of " << Readings << " readings; worst: " << WorstText;
        EXPECT_GT(Readings, 0) << what;
        Readings = Misses = 0;
        Worst = 0;
        WorstText.clear();
    }

    // The readings of a faulty drive against the same drive without the fault: how many lie more
    // than `bound` off, or have none (NaN) where the clean drive has one; the worst apart.
    struct TComparison {
        int Readings = 0;
        int Off = 0;
        double Worst = 0;
    };
    static TComparison Compare(const std::vector<double>& clean, const std::vector<double>& faulty,
                               double bound) {
        TComparison c;
        EXPECT_EQ(clean.size(), faulty.size());
        for (std::size_t k = 0; k < std::min(clean.size(), faulty.size()); ++k) {
            if (std::isnan(clean[k]))
                continue;
            ++c.Readings;
            const double apart = std::isnan(faulty[k]) ? std::numeric_limits<double>::infinity()
                                                       : std::abs(faulty[k] - clean[k]);
            c.Worst = std::max(c.Worst, apart);
            if (apart > bound)
                ++c.Off;
        }
        return c;
    }

    int Stored = 0;
    // Whether each lap must have covered what lap 1 has from its start: not where a lap's
    // samples begin before its start.
    bool CheckCovered = true;
    // Replay times not measured: lap 1 on a stretch the other laps never drove.
    double SkipFrom = 1;
    double SkipTo = 0;
    int Readings = 0;
    int Misses = 0;
    double Worst = 0;
    std::string WorstText;
};

} // namespace LapFollowing
