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
