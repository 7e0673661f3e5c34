#include "LapFollowingFixture.h"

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

using namespace LapFollowing;
using LapFollowingTest = LapFollowingFixture;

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

// Align pressed every half second while the runs of a stage queue up to its start at 2 to 4 km/h,
// their fixes wandering 1.5 m, and while they stand at it: whichever run is lap 1, lap 1's gap to
// every run reads 0.00 at the press, the live panel's and the marker's, but where a run cannot be
// put where lap 1 is, its first sample lying ahead of it. Before, a run within 4 m of lap 1 was
// left where it was, reading up to 1.4 s off where every other run read 0.00.
TEST_F(LapFollowingTest, AlignPutsEveryRunWhereItsGapReadsNothingWhileTheyCrawlOrStandAtTheStart) {
    struct Case {
        const char* name;
        int period;
        double queueSeconds; // over 20 m
        std::vector<double> waits;
    };
    for (const Case& c : {Case{"a queue at 3.6 km/h", 470, 20, {}}, Case{"a queue at 2 km/h", 100, 36, {}},
                          Case{"a queue at 4 km/h, then standing", 100, 18, {4.5, 10, 45}},
                          Case{"standing at the start", 90, 0, {4.5, 45, 10.8, 27, 6.75}}}) {
        LoggerSim::TGeneratedShape shape = Stage(c.period);
        shape.QueueMetres = c.queueSeconds > 0 ? 20 : 0;
        shape.QueueSeconds = c.queueSeconds;
        shape.StartWaits = c.waits;
        shape.WanderMetres = 1.5;
        const std::vector<int> ids = Store(shape);
        ASSERT_EQ(ids.size(), 5u);
        for (std::size_t first = 0; first < ids.size(); ++first) {
            Show(ids, first);
            // Up to where lap 1 drives off its start.
            const double wait = first < c.waits.size() ? c.waits[first] : 0;
            for (double t = 0.5; t < c.queueSeconds + wait; t += 0.5) {
                Engine().SetAlign(false);
                Engine().Seek(t);
                Engine().SetAlign(true);
                for (int i = 2; i <= 5; ++i) {
                    const TTimeValue gap = Lap(1).GapAt(t, Lap(i));
                    ++Readings;
                    // Lap 1 behind where the run begins: it cannot be put there.
                    const double offset = Lap(i).TimeOffset;
                    Lap(i).TimeOffset = -t;
                    const bool behindItsStart = Lap(1).GapAt(t, Lap(i)).Value() < 0;
                    Lap(i).TimeOffset = offset;
                    if (behindItsStart && gap.Value() < 0)
                        continue;
                    if (gap.Value() == 0 || gap.FormatTime("s.xx") != QStringLiteral("0.00"))
                        Miss(c.name, i, t,
                             "run " + std::to_string(first + 1) + " as lap 1: a gap of " +
                                 gap.FormatTime("s.xx").toStdString());
                }
            }
            Engine().SetAlign(false);
        }
        ExpectAllFollowed(c.name);
    }
}
