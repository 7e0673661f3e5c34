#include "LapBuilders.h"
#include "SyntheticCircuit.h"
#include "display/DisplayLap.h"

#include <gtest/gtest.h>

using namespace LapBuilders;
using RyGeometry::TPoint3D;

namespace {

// Samples at so many metres north (and east) of one spot, 100 ms apart, at 36 km/h.
std::unique_ptr<Display::TDisplayLap> LapAt(const std::vector<TPoint3D>& metres) {
    std::vector<Data::TGpsCoordinate> samples;
    for (const TPoint3D& m : metres) {
        Data::TGpsCoordinate c = Synthetic::CodedAt(48.85, 2.35, m.x, m.y);
        c.Speed = 360;
        samples.push_back(c);
    }
    return Projected(Records(100, samples));
}

// 1 m a sample north to 9 m, standing at 10 m from sample 11 to sample 40, then on at 1 m a
// sample from 11 m at sample 41.
std::unique_ptr<Display::TDisplayLap> StandingLap() {
    std::vector<TPoint3D> metres;
    for (int j = 1; j <= 100; ++j)
        metres.push_back({0, j <= 10 ? j - 1.0 : (j <= 40 ? 10.0 : j - 30.0), 0});
    return LapAt(metres);
}

} // namespace

// A car standing still repeats its position over many samples. The lap was there from the first
// of them to the last: a lap on its way to the spot reaches it at the first, a lap standing there
// is there now, and one that has left did so at the last. The search takes, of equal distances,
// the sample nearest where it starts.
TEST(LapSearch, AStandstillIsTheTimeFromItsFirstSampleToItsLast) {
    const auto lap = StandingLap();
    const TPoint3D spot = lap->PointSample(20);
    const TPoint3D onTheWayOn = lap->PointSample(40) + (lap->PointSample(41) - lap->PointSample(40)) * 0.4;
    struct Case {
        const char* name;
        double t;
        TPoint3D p;
        int nearest;
        double time;
    };
    for (const Case& c : {
             Case{"on the way to it", 0.4, spot, 11, 0.4 - 1.0},
             Case{"standing there", 2.4, spot, 24, 0},
             Case{"gone on", 5.9, spot, 40, 5.9 - 3.9},
             Case{"gone on, on the way past it", 5.9, onTheWayOn, 40, 5.9 - 3.94},
         }) {
        EXPECT_EQ(lap->NearestSample(static_cast<int>(c.t * 10), c.p), c.nearest) << c.name;
        EXPECT_NEAR(lap->TimeAtPoint(c.t, c.p), c.time, 1e-9) << c.name;
    }
}

// A car creeping by less than a step of the coordinates in a period repeats each position over
// several samples; one position a step aside makes the distance rise for five samples. The search
// follows the distance down past it, counting the rise in positions, to the spot itself.
TEST(LapSearch, ARiseOverRepeatedPositionsDoesNotEndTheSearch) {
    std::vector<TPoint3D> metres;
    for (int j = 1; j <= 105; ++j) {
        const int position = (j - 1) / 5;
        metres.push_back({position == 3 ? 2.5 : 0, position * 0.5, 0});
    }
    const auto lap = LapAt(metres);
    EXPECT_EQ(lap->NearestSample(1, lap->PointSample(53)), 51);
}

// Where a lap's ends meet, a point by them matches either end. A lap just started is never taken
// for one about to finish, nor the other way round: the search keeps to the half of the lap around
// the lap's own time.
TEST(LapSearch, ALapJustStartedIsNeverTakenForOneAboutToFinish) {
    const Synthetic::TCircuit circuit;
    const auto lap = CircuitLap(circuit);
    lap->TimeOffset = 0;
    struct Case {
        const char* name;
        double t;
        int sample;
        double time;
    };
    for (const Case& c : {
             Case{"just started, a point 1 s before the end", 1.7, 590, 0},
             Case{"about to finish, a point 1 s after the start", 58.5, 12, 0},
             Case{"a point half a lap on", 1.7, 300, 1.7 - 29.9},
         }) {
        EXPECT_NEAR(lap->TimeAtPoint(c.t, lap->PointSample(c.sample)), c.time, 1e-6) << c.name;
    }
}

// A lap's own time is held within its own samples, its offset counted once: with an offset of
// 1.5 s the lap still finds a point in its last 1.5 s of samples (its replay duration already has
// the offset taken off).
TEST(LapSearch, TheTimeAtAPointReachesTheLastSamplesOfALapWithAnOffset) {
    const Synthetic::TCircuit circuit;
    const auto lap = CircuitLap(circuit);
    lap->TimeOffset = 1.5;
    // Replay time 0.05 s before the lap's end: its own time is its last sample's less 0.05 s.
    const double t = lap->GetDuration() - 0.05;
    const int n = lap->Points.Count();
    const double own = (n - 1) * 0.1 - 0.05;
    EXPECT_NEAR(lap->TimeAtPoint(t, lap->PointSample(n - 5)), own - (n - 6) * 0.1, 1e-6);
}
