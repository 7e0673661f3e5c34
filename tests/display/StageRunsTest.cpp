#include "StageBuilders.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using LapBuilders::PlaneDistance;
using RyGeometry::TPoint3D;
using namespace StageBuilders;

namespace {

// Distance mode as the engine switches it on: laps 2 to N mapped on lap 1 over the longest lap.
void MapByDistance(const Display::TDisplayLap& lap1,
                   std::vector<std::unique_ptr<Display::TDisplayLap>>& laps) {
    double longest = lap1.GetDuration();
    for (const auto& lap : laps)
        longest = std::max(longest, lap->GetDuration());
    for (const auto& lap : laps)
        lap->AlignByDistance(lap1, longest);
}

} // namespace

// Each run after the first starts on the sample that ended the run before, and most start
// standing, their first positions repeated over many samples. Shown where lap 1 is, every run
// has covered what lap 1 has, from the simulator's 10 ms stage to the same drive logged every
// 500 ms; time alignment lines them up alike wherever it is made, standing start included, and
// the gap to lap 1 stays within what the runs differ by.
TEST(StageRuns, LapsOfAStageFollowLapOneByDistanceAndWhenAlignedAtEveryPeriod) {
    // The simulator's fourth session (5 runs of about 400 s), a stage driven at full pace (runs of
    // 100 s) and its circuit (laps of 85 s): the drives are made once, then logged at each period.
    const LoggerSim::TSessionDescription simulated = Description(200000, 5, false);
    const LoggerSim::TSessionDescription fast = Description(50001, 5, false);
    const LoggerSim::TSessionDescription circuit = Description(4251, 5, true);
    struct Case {
        const char* name;
        const LoggerSim::TSessionDescription& drive;
        int thinning;
        int period;
    };
    for (const Case& c : {
             Case{"the simulator's stage of 200,000 samples, 10 ms", simulated, 1, 10},
             Case{"the same drive every 100 ms", simulated, 10, 100},
             Case{"the same drive every 500 ms", simulated, 50, 500},
             Case{"a fast stage, 100 ms, 1,000 samples a run", fast, 10, 100},
             Case{"the simulator's circuit, 100 ms", circuit, 1, 100},
         }) {
        SCOPED_TRACE(c.name);
        const TSession session = FromDescription(c.drive, c.thinning);
        ASSERT_EQ(session.Session.Period, c.period);
        ASSERT_EQ(session.LapCount(), 5);
        const auto lap1 = session.Lap(1);
        std::vector<std::unique_ptr<Display::TDisplayLap>> laps;
        for (int k = 2; k <= 5; ++k)
            laps.push_back(session.Lap(k));

        // The runs differ by some seconds: the gap lap 1 shows to each stays within that.
        for (const auto& lap : laps)
            for (double t = 0; t < std::min(lap1->GetDuration(), lap->GetDuration()); t += 1.3)
                EXPECT_LT(std::abs(lap1->GapAt(t, *lap).Value()), 15000000)
                    << lap->GetLap().Start << " at " << t;

        for (double at : {0.05, 0.7, 60.0, 211.3}) {
            for (const auto& lap : laps) {
                lap->AlignAt(at, *lap1);
                EXPECT_NEAR(ShownDistance(*lap, at), ShownDistance(*lap1, at), 0.005)
                    << lap->GetLap().Start << " aligned at " << at;
                lap->ClearTimeAlign();
            }
        }

        MapByDistance(*lap1, laps);
        for (const auto& lap : laps) {
            ASSERT_TRUE(lap->DistanceAligned);
            const double end = std::min(lap1->GetDuration(), lap->GetDuration());
            double worst = 0, worstAt = 0;
            for (double t = 0.1; t < end; t += 0.3) {
                const double off = std::abs(ShownDistance(*lap, t) - ShownDistance(*lap1, t));
                if (off > worst)
                    worst = off, worstAt = t;
            }
            EXPECT_LT(worst, 0.005) << lap->GetLap().Start << " at " << worstAt;
            EXPECT_GT(ShownDistance(*lap, end - 1), 1.5) << lap->GetLap().Start << " moves";
        }
    }
}

// A stage whose finish lies 3.1 km from its start: each run after the first begins at the finish
// of the one before, farther than a GPS jump. Every run is drawn where and when it ran, from
// replay time 0 on, its box is its own, and in distance mode it is where lap 1 is, at every
// period.
TEST(StageRuns, RunsOfAStageWhoseStartLiesFarFromItsFinishAreDrawnWhereAndWhenTheyRan) {
    for (int period : {10, 100, 500}) {
        SCOPED_TRACE(period);
        TStage stage;
        stage.Period = period;
        const TSession session = stage.Session();
        ASSERT_EQ(session.LapCount(), 3);
        const auto lap1 = session.Lap(1);
        std::vector<std::unique_ptr<Display::TDisplayLap>> laps;
        for (int k = 2; k <= 3; ++k)
            laps.push_back(session.Lap(k));

        for (int k = 2; k <= 3; ++k) {
            const Display::TDisplayLap& lap = *laps[static_cast<std::size_t>(k - 2)];
            const auto alone = stage.RunAlone(k);
            // The run's own samples start at the lap's second sample, one period in.
            const double late = period / 1000.0;
            for (double t = 0; t < lap.GetDuration(); t += 0.25) {
                const TPoint3D shown = PlaneAt(lap, t);
                const TPoint3D ran = PlaneAt(*alone, std::max(t - late, 0.0));
                ASSERT_LT(PlaneDistance(shown, ran), 0.5) << "lap " << k << " at " << t;
            }
            EXPECT_NEAR(lap.Min.x, alone->Min.x, 1e-6) << k;
            EXPECT_NEAR(lap.Min.y, alone->Min.y, 1e-6) << k;
            EXPECT_NEAR(lap.Max.x, alone->Max.x, 1e-6) << k;
            EXPECT_NEAR(lap.Max.y, alone->Max.y, 1e-6) << k;
        }

        MapByDistance(*lap1, laps);
        for (const auto& lap : laps) {
            const double end = std::min(lap1->GetDuration(), lap->GetDuration());
            for (double t = 0.1; t < end; t += 0.5)
                ASSERT_LT(PlaneDistance(PlaneAt(*lap, t), PlaneAt(*lap1, t)), 2.0)
                    << lap->GetLap().Start << " at " << t;
        }
    }
}

// A lap's first sample is the sample that closed the lap before: where that run finished on a
// stage, or wherever a GPS fix went astray as a circuit lap closed. When it lies farther from the
// second than the car could go while the second runs on with the third, it is drawn where the
// lap's own run starts: the rest of the lap as it ran, the box its own. A first sample that runs
// on with the lap, or a second one astray, is left as the projection always took it.
TEST(StageRuns, AFirstSampleWhereAnotherRunEndedIsDrawnWhereTheLapsOwnRunStarts) {
    Synthetic::TCircuit circuit;
    circuit.LapCount = 3;
    struct Case {
        const char* name;
        bool closed;
        int astray;         // sample of lap 2 moved 3 km north, 0 for none
        bool movedToSecond; // the first point is the second's
    };
    for (const Case& c : {
             Case{"circuit, the fix closing lap 1 astray", true, 1, true},
             Case{"stage, the run before finished 3 km away", false, 1, true},
             Case{"circuit, the first sample runs on with the lap", true, 0, false},
             Case{"circuit, the second sample astray", true, 2, false},
         }) {
        SCOPED_TRACE(c.name);
        circuit.Closed = c.closed;
        Synthetic::TMemoryLapReader reader(circuit);
        const auto clean =
            LapBuilders::Projected(Display::LoadDisplayLapRecords(reader, circuit.FirstLapId + 1));
        if (c.astray != 0) {
            Data::TGpsCoordinate& sample =
                reader.Body.Records.Ref(reader.Body.Laps.GetRef(2).Start + c.astray - 1);
            sample.Latitude += 16200; // 1.62 minutes: 3 km
        }
        const auto lap =
            LapBuilders::Projected(Display::LoadDisplayLapRecords(reader, circuit.FirstLapId + 1));
        ASSERT_EQ(lap->Points.Count(), clean->Points.Count());
        for (int i = 3; i <= lap->Points.Count(); ++i)
            ASSERT_LT(PlaneDistance(lap->PointSample(i), clean->PointSample(i)), 1e-6) << i;
        const TPoint3D first = c.movedToSecond ? clean->PointSample(2) : clean->PointSample(1);
        EXPECT_LT(PlaneDistance(lap->PointSample(1), first), 1e-6);
        // A second sample astray is held at the first, as any jump.
        const TPoint3D second = c.astray == 2 ? clean->PointSample(1) : clean->PointSample(2);
        EXPECT_LT(PlaneDistance(lap->PointSample(2), second), 1e-6);
        EXPECT_NEAR(lap->Max.y - lap->Min.y, clean->Max.y - clean->Min.y, 0.01);
        EXPECT_NEAR(lap->Max.x - lap->Min.x, clean->Max.x - clean->Min.x, 0.01);
    }
}

// Lap 1 waits 3 s at the start; lap 2 drives off at once. Shown where lap 1 is, lap 2 waits at
// its own start, never before its run. Its first sample, where lap 1 finished, reads as that
// start.
TEST(StageRuns, DistanceModeHoldsALapWithinItsOwnRunWhileLapOneStillWaits) {
    for (int period : {10, 100, 500}) {
        SCOPED_TRACE(period);
        TStage stage;
        stage.Period = period;
        stage.Length = 1000;
        stage.Paces = {1, 1};
        stage.Waits = {3, 0};
        const TSession session = stage.Session();
        const auto lap1 = session.Lap(1);
        std::vector<std::unique_ptr<Display::TDisplayLap>> laps;
        laps.push_back(session.Lap(2));
        ASSERT_EQ(laps[0]->SpeedSample(1), 0) << "the run's own start";
        MapByDistance(*lap1, laps);
        const Display::TDisplayLap& lap2 = *laps[0];
        for (int k = 1; k <= lap2.TimeMap.Count(); ++k)
            ASSERT_GE(lap2.TimeMap.GetRef(k), 0) << k;
        const TPoint3D start = PlaneAt(*stage.RunAlone(2), 0);
        for (double t = 0.1; t < 2.9; t += 0.2) {
            // Below a step of the coordinates (0.19 m, which it covers at 4.9 km/h) a car driving
            // off cannot be told from one standing.
            EXPECT_LT(lap2.SpeedAt(t), 5) << t;
            EXPECT_LT(PlaneDistance(PlaneAt(lap2, t), start), 0.5) << t;
        }
        EXPECT_NEAR(ShownDistance(lap2, 20), ShownDistance(*lap1, 20), 0.002);
    }
}

// Runs of a stage standing at the start for seconds to a minute, each as long as it likes, or not
// at all (the simulator's stage as served, at 90 ms): aligned on lap 1 at any moment, each lap is
// shown where lap 1 is, however long either stood and whether or not it has finished; past lap
// 1's finish, at its own finish.
TEST(StageRuns, AlignmentFindsEachRunWhereLapOneIsWhateverItsStandingStartAndAfterItsFinish) {
    const TSession served = FromDescription(SimulatorStage(90));
    struct Case {
        const char* name;
        std::vector<double> waits;
    };
    for (const Case& c : {
             Case{"waits of 4.5, 45, 10.8, 27 and 6.75 s", {4.5, 45, 10.8, 27, 6.75}},
             Case{"lap 1 alone waits 45 s", {45, 0, 0, 0, 0}},
             Case{"as served", {0, 0, 0, 0, 0}},
         }) {
        const TSession session = WithWaits(served, c.waits);
        const auto lap1 = session.Lap(1);
        for (int k = 2; k <= 5; ++k) {
            const auto lap = session.Lap(k);
            for (double at : {10.0, 30.0, 45.0, 60.0}) {
                lap->AlignAt(at, *lap1);
                EXPECT_NEAR(lap->DistanceAt(at), lap1->DistanceAt(at), 0.004)
                    << c.name << ": lap " << k << " aligned at " << at;
                lap->ClearTimeAlign();
            }
        }
    }
}

// The time gap lap 1 shows to a run that stood at the start 40 s longer is those 40 s and what
// the runs differ by, from the moment lap 1 drives off, whether the other still stands or drives.
TEST(StageRuns, TheGapToARunThatStoodLongerIsMeasuredWhileItStillStands) {
    const TSession session = WithWaits(FromDescription(SimulatorStage(90)), {4.5, 45, 0, 0, 0});
    const auto lap1 = session.Lap(1);
    const auto lap2 = session.Lap(2);
    for (double t = 6; t < lap1->GetDuration(); t += 2.5) {
        const double gap = lap1->GapAt(t, *lap2).Value() / 1e6;
        // Until lap 2 drives off, lap 1 is as far ahead as it has driven.
        const double expected = t < 45 ? t - 4.5 : 40.5;
        EXPECT_NEAR(gap, expected, t < 45 ? 0.15 : 1.5) << t;
    }
}
