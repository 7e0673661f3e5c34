#include "EngineFixture.h"
#include "StageBuilders.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

// Laps lined up on lap 1 through the engine as the window drives it, on drives as a real logger
// and driver make them: every lap shown within a few metres of where lap 1 is, time-aligned at
// any moment and in distance mode, and having covered what lap 1 has.
namespace {

using RyGeometry::TPoint3D;

// The shapes are drawn from the simulator's generator: a circuit lap of about 90 s and a stage
// run of about 47 s at full pace, logged at the given period.
LoggerSim::TGeneratedShape Circuit(int period) {
    LoggerSim::TGeneratedShape shape;
    shape.Closed = true;
    shape.Samples = 5 * static_cast<int>(std::lround(90000.0 / period)) + 1;
    return shape;
}

LoggerSim::TGeneratedShape Stage(int period) {
    LoggerSim::TGeneratedShape shape;
    shape.Closed = false;
    shape.Samples = 5 * static_cast<int>(std::lround(47000.0 / period)) + 1;
    return shape;
}

class LapFollowingTest : public EngineFixture {
protected:
    // The session stored as downloaded; its lap ids in lap order.
    std::vector<int> Store(const LoggerSim::TGeneratedShape& shape) {
        const StageBuilders::TSession session =
            StageBuilders::FromDescription(LoggerSim::GenerateSession(shape));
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

    // A stage's later run whose first fixes repeat where the run before finished (a dropout as the
    // run began): it is drawn at that finish until its fix comes back, a fault of its own.
    static bool HeldAtTheFinishBefore(const Display::TDisplayLap& lap, double t) {
        if (lap.GetSession().Closed || lap.GetLap().Start == 1)
            return false;
        const auto& samples = lap.GetCoordinates();
        int held = 1;
        while (held < samples.Count() && samples.GetRef(held + 1).Latitude == samples.GetRef(1).Latitude &&
               samples.GetRef(held + 1).Longitude == samples.GetRef(1).Longitude)
            ++held;
        const double s = (lap.MapTime(t) + lap.TimeOffset) * 1000 / lap.GetSession().Period;
        return held > 1 && s < held + 1;
    }

    // The lap went as far as lap 1 has at t: a lap left part-way round, or a run the session
    // ended in, stays where it stopped once lap 1 is past it.
    static bool Reaches(const Display::TDisplayLap& lap, const Display::TDisplayLap& lap1, double t) {
        return Covered(lap1, t) < (lap.GetLength() - StartDistance(lap)) * 1000;
    }

    // Each lap 2..N with lap 1 at replay time t, but where either is drawn aside by its own fix.
    template <typename Check> static void ForEachMeasurable(double t, Check check) {
        Display::TDisplayLap& lap1 = Lap(1);
        if (Astray(lap1, t) || HeldAtTheFinishBefore(lap1, t))
            return;
        for (int i = 2; i <= Engine().GetLaps().Count(); ++i)
            if (!Astray(Lap(i), t) && !HeldAtTheFinishBefore(Lap(i), t) && Reaches(Lap(i), lap1, t))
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
        ForEachMeasurable(t, [&](int i, Display::TDisplayLap& lap, Display::TDisplayLap& lap1) {
            const double apart = LapBuilders::PlaneDistance(Shown(lap, t), Shown(lap1, t));
            const double covered = std::abs(Covered(lap, t) - Covered(lap1, t));
            ++Readings;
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
        ForEachMeasurable(t, [&](int i, Display::TDisplayLap& lap, Display::TDisplayLap& lap1) {
            const double gap = lap1.GapAt(t, lap).Value() / 1e6;
            // A fix wandering 3 m either way, as time at lap 1's speed (a crawl at 1 m/s at least).
            const double unknown = 1 + 3 / std::max(lap1.SpeedAt(t) / 3.6, 1.0);
            ++Readings;
            if (std::abs(gap) > unknown)
                Miss(what, i, t, "a gap of " + std::to_string(gap) + " s");
        });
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

    int Stored = 0;
    int Readings = 0;
    int Misses = 0;
    double Worst = 0;
    std::string WorstText;
};

} // namespace

// The simulator's circuit as downloaded, at 50, 100, 200 and 500 ms, each lap as lap 1: the laps take
// some 89 to 91 s, so that aligned near lap 1's end the faster laps have finished already; they
// are put where lap 1 is all the same.
TEST_F(LapFollowingTest, EveryLapOfADownloadedCircuitIsShownWhereLapOneIsToItsEnd) {
    for (int period : {50, 100, 200, 500}) {
        const std::vector<int> ids = Store(Circuit(period));
        ASSERT_EQ(ids.size(), 5u);
        for (std::size_t first = 0; first < ids.size(); ++first) {
            Show(ids, first);
            AlignAndMap(1, 0.5, 15,
                        std::to_string(period) + " ms, lap " + std::to_string(first + 1) + " as lap 1");
        }
        ExpectAllFollowed(std::to_string(period) + " ms");
    }
}

// Drives as a real fix and driver make them, each lap or run as lap 1: a pit stop crawling 60 m
// at 5 km/h then standing 30 s; runs queueing 20 s over 20 m up to the start, the fix wandering
// 1.5 m (every 470 ms, as the simulator serves its stage); runs standing 4.5 to 45 s with the fix
// wandering 2 m; every fix wandering 1.5 m; five-sample dropouts (where a lap shows a stale
// position: 30 m); a fix in 200 landing 30 m aside (not measured while a lap is drawn there); a
// session ended part-way round its last lap or run, that lap as lap 1 too; a loop stage.
TEST_F(LapFollowingTest, LapsAreShownWhereLapOneIsWhereCarsStandCrawlOrTheFixWanders) {
    struct Case {
        const char* name;
        LoggerSim::TGeneratedShape shape;
        double every; // seconds between alignments
        double metres;
    };
    std::vector<Case> cases;
    {
        LoggerSim::TGeneratedShape pit = Circuit(100);
        pit.PitLap = 1;
        pit.PitCrawlMetres = 60;
        pit.PitStandSeconds = 30;
        cases.push_back({"circuit, lap 1 stops in the pits", pit, 2, 15});
        LoggerSim::TGeneratedShape queue = Stage(470);
        queue.QueueSeconds = 20;
        queue.QueueMetres = 20;
        queue.WanderMetres = 1.5;
        cases.push_back({"stage, runs queueing to the start", queue, 0.5, 15});
        LoggerSim::TGeneratedShape standing = Stage(90);
        standing.StartWaits = {4.5, 45, 10.8, 27, 6.75};
        standing.WanderMetres = 2;
        cases.push_back({"stage, runs standing at the start, the fix wandering", standing, 2.5, 15});
        for (bool closed : {true, false}) {
            LoggerSim::TGeneratedShape wander = closed ? Circuit(100) : Stage(470);
            wander.WanderMetres = 1.5;
            cases.push_back(
                {closed ? "circuit, every fix wandering" : "stage, every fix wandering", wander, 2, 15});
            LoggerSim::TGeneratedShape dropout = closed ? Circuit(100) : Stage(100);
            dropout.DropoutEvery = 150;
            dropout.DropoutSamples = 5;
            cases.push_back(
                {closed ? "circuit, dropouts" : "stage, dropouts", dropout, closed ? 2 : 0.5, 30});
            LoggerSim::TGeneratedShape stray = closed ? Circuit(100) : Stage(470);
            stray.StrayEvery = 200;
            stray.StrayMetres = 30;
            cases.push_back(
                {closed ? "circuit, a stray fix" : "stage, a stray fix", stray, closed ? 2 : 0.5, 15});
            LoggerSim::TGeneratedShape endsMidLap = closed ? Circuit(100) : Stage(100);
            endsMidLap.EndsMidLap = true;
            endsMidLap.WanderMetres = 1.5;
            cases.push_back({closed ? "circuit, the last lap left part-way round"
                                    : "stage, the session ended part-way through the last run",
                             endsMidLap, 2, 15});
        }
        LoggerSim::TGeneratedShape loop = Stage(100);
        loop.FinishFromStartMetres = 15;
        loop.StartWaits = {3, 20, 5, 1, 8};
        loop.WanderMetres = 2;
        cases.push_back({"loop stage finishing 15 m beside its start, runs standing", loop, 1, 15});
    }
    for (const Case& c : cases) {
        const std::vector<int> ids = Store(c.shape);
        ASSERT_EQ(ids.size(), 5u) << c.name;
        // The pit lap as lap 1 is the case; every run of a stage is.
        const std::size_t firsts = c.shape.PitLap != 0 ? 1 : ids.size();
        for (std::size_t first = 0; first < firsts; ++first) {
            Show(ids, first);
            AlignAndMap(c.every, c.every < 1 ? 0.1 : 0.5, c.metres,
                        std::string(c.name) + ", lap " + std::to_string(first + 1) + " as lap 1");
        }
        ExpectAllFollowed(c.name);
    }
}

// Align pressed at replay time 0 on the simulator's stage at 470 ms, a later run as lap 1: every
// run stands at its own start, and none moves; were one moved, the button would show it and a
// second click would bring it back.
TEST_F(LapFollowingTest, AlignAtReplayTimeZeroMovesNoRunOrShowsItAndUndoesIt) {
    LoggerSim::TGeneratedShape shape = Stage(470);
    shape.Seed = 2;
    const std::vector<int> ids = Store(shape);
    ASSERT_EQ(ids.size(), 5u);
    for (std::size_t first : {2u, 4u, 0u}) {
        SCOPED_TRACE(first + 1);
        Show(ids, first);
        ASSERT_EQ(Lap(1).GetSession().Period, 470);
        std::vector<double> speeds, offsets;
        for (int i = 1; i <= 5; ++i) {
            speeds.push_back(Lap(i).SpeedAt(0));
            offsets.push_back(Lap(i).TimeOffset);
        }
        Engine().SetAlign(true);
        bool moved = false;
        for (int i = 2; i <= 5; ++i)
            moved = moved || Lap(i).TimeOffset != offsets[static_cast<std::size_t>(i - 1)];
        EXPECT_EQ(Engine().IsAligned(), moved);
        EXPECT_FALSE(moved);
        for (int i = 1; i <= 5; ++i)
            EXPECT_EQ(Lap(i).SpeedAt(0), speeds[static_cast<std::size_t>(i - 1)]) << "lap " << i;
        Engine().SetAlign(false);
        for (int i = 1; i <= 5; ++i)
            EXPECT_EQ(Lap(i).TimeOffset, offsets[static_cast<std::size_t>(i - 1)]) << "lap " << i;
    }
}
