#include "LapBuilders.h"
#include "SyntheticCircuit.h"
#include "display/DisplayLap.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace LapBuilders;
using RyGeometry::TPoint3D;

// The plane's axes are chords 50 minutes long, east along the parallel and south along the
// meridian, which are not quite square to each other (about 0.3 degrees off at 49 degrees of
// latitude): distances in the plane stay within 0.4 % of the ground's, plus the logger's
// coordinate step (a ten-thousandth of a minute, under 0.2 m).
TEST(DisplayLapProjection, PlaneDistancesMatchTheGround) {
    Synthetic::TCircuit circuit;
    circuit.Radius = 400;
    const auto lap = CircuitLap(circuit);
    ASSERT_EQ(lap->Points.Count(), 601);
    const int quarter = circuit.SamplesPerLap / 4;
    for (int a : {1, 40, 77, 150}) {
        for (int step : {1, 10, quarter, 2 * quarter, 3 * quarter}) {
            const int b = a + step;
            const double ground = circuit.GroundDistance(a, b);
            const double plane = PlaneDistance(lap->PointSample(a), lap->PointSample(b));
            EXPECT_NEAR(plane, ground, 0.004 * ground + 0.2) << a << " to " << b;
        }
    }
    EXPECT_NEAR(lap->Max.x - lap->Min.x, 800, 2);
    EXPECT_NEAR(lap->Max.y - lap->Min.y, 800, 2);
    EXPECT_EQ(lap->Min.z, 0);
    EXPECT_EQ(lap->Max.z, 0);
    EXPECT_EQ(lap->Centre.x, lap->Min.x + (lap->Max.x - lap->Min.x) * 0.5);
    EXPECT_EQ(lap->Centre.y, lap->Min.y + (lap->Max.y - lap->Min.y) * 0.5);
    EXPECT_EQ(lap->Centre.z, 0);
    EXPECT_EQ(lap->PlaneOrigin.x, 0) << "the plane passes through the earth's centre";
    EXPECT_NEAR(RyGeometry::Length(lap->PlaneNormal), 1, 1e-12);
}

TEST(DisplayLapProjection, HemispheresMirrorTheTrace) {
    Synthetic::TCircuit circuit;
    circuit.SectorFractions.clear();
    const auto lap = CircuitLap(circuit);
    // Samples 13 (finish line, north of the centre) and 163 (a quarter lap on, east of it).
    const int north = 1 + circuit.LeadInSamples;
    const int east = north + circuit.SamplesPerLap / 4;
    struct Case {
        int hemisphere;
        double xSign;
        double ySign;
    };
    for (const Case& c : {Case{0, 1, 1}, Case{1, -1, 1}, Case{2, 1, -1}, Case{3, -1, -1}}) {
        lap->SetOrientation(c.hemisphere);
        const TPoint3D centre = lap->GetCentre();
        const TPoint3D pn = lap->PointSample(north) - centre;
        const TPoint3D pe = lap->PointSample(east) - centre;
        // In its true hemisphere (0, NE) x grows eastward and y southward.
        EXPECT_NEAR(pe.x, c.xSign * circuit.Radius, 3) << c.hemisphere;
        EXPECT_NEAR(pe.y, 0, 3) << c.hemisphere;
        EXPECT_NEAR(pn.x, 0, 3) << c.hemisphere;
        EXPECT_NEAR(pn.y, -c.ySign * circuit.Radius, 3) << c.hemisphere;
    }
}

TEST(DisplayLapProjection, OrientationOutsideZeroToThreeProjectsAsNorthEastInsteadOfNaN) {
    const Synthetic::TCircuit circuit;
    const auto lap = CircuitLap(circuit);
    lap->SetOrientation(0);
    const TPoint3D first = lap->PointSample(100);
    const double base = lap->BaseOffset;
    for (int stored : {7, -1, 4, std::numeric_limits<int>::min()}) {
        lap->SetOrientation(stored);
        EXPECT_EQ(lap->PointSample(100).x, first.x) << stored;
        EXPECT_EQ(lap->PointSample(100).y, first.y) << stored;
        EXPECT_TRUE(Finite(lap->GetCentre())) << stored;
        EXPECT_EQ(lap->BaseOffset, base) << stored;
    }
}

TEST(DisplayLapProjection, AJumpOfMoreThan2500mRepeatsTheLastAcceptedPoint) {
    // 100 samples 9.26 m apart, running north; sample 50 jumps 2.9 km east, and so do 60 and 61:
    // 61 lies next to 60 but is held against 59, the last point accepted.
    std::vector<Data::TGpsCoordinate> samples = RawRun(100, 50, 0, 3334);
    const std::vector<Data::TGpsCoordinate> clean = samples;
    for (int j : {50, 60, 61})
        samples[j - 1].Longitude += 24000; // 2.4 minutes of longitude: about 2.9 km here
    const auto lap = Projected(Records(100, samples));
    const auto reference = Projected(Records(100, clean));
    ASSERT_EQ(lap->Points.Count(), 100);
    for (int j : {50, 60, 61}) {
        EXPECT_EQ(lap->PointSample(j).x, lap->PointSample(j - 1).x) << j;
        EXPECT_EQ(lap->PointSample(j).y, lap->PointSample(j - 1).y) << j;
    }
    for (int j : {49, 51, 59, 62}) {
        EXPECT_EQ(lap->PointSample(j).x, reference->PointSample(j).x) << j << " is accepted again";
        EXPECT_EQ(lap->PointSample(j).y, reference->PointSample(j).y) << j;
    }
    EXPECT_EQ(lap->Max.x, reference->Max.x) << "the box ignores the jumps";
    EXPECT_EQ(lap->Min.x, reference->Min.x);
    EXPECT_EQ(lap->Max.y, reference->Max.y);
}

TEST(DisplayLapProjection, BaseOffsetPutsReplayZeroOnTheFinishLine) {
    struct Case {
        const char* name;
        int leadIn;
        bool closed;
        double offset;
    };
    for (const Case& c : {
             Case{"1.2 s before the line", 12, true, 1.2},
             Case{"2.4 s before the line", 24, true, 2.4},
             Case{"3 s before the line", 30, true, 0},
             Case{"open track", 12, false, 0},
         }) {
        Synthetic::TCircuit circuit;
        circuit.LeadInSamples = c.leadIn;
        circuit.Closed = c.closed;
        const auto lap = CircuitLap(circuit);
        EXPECT_NEAR(lap->BaseOffset, c.offset, 0.01) << c.name;
        EXPECT_EQ(lap->TimeOffset, lap->BaseOffset) << c.name;
        lap->TimeOffset = 9;
        lap->SetOrientation(1);
        EXPECT_EQ(lap->TimeOffset, lap->BaseOffset) << "a projection drops any alignment";
    }
}

TEST(DisplayLapProjection, NearestSampleWindows) {
    // A straight run north, 1 m apart (raw latitude steps of about 5.4 units), slow.
    const auto lap = Projected(Records(100, NorthRun(300, 1, 360)));
    const auto at = [&](int i, double east) { return lap->PointSample(i) + TPoint3D{east, 0, 0}; };
    struct Case {
        const char* name;
        int start;
        TPoint3D p;
        int expected;
    };
    for (const Case& c : {
             Case{"in the first window", 100, at(120, 0), 120},
             Case{"falling past the window's top", 1, at(60, 0), 60},
             Case{"candidate at the window's bottom looks below", 100, at(95, 0), 95},
             Case{"in the window below", 100, at(80, 0), 80},
             Case{"in a window far above", 1, at(230, 0), 230},
             Case{"sample 1 cannot widen and is passed over", 1, at(1, 0), 2},
             Case{"start beyond the lap", 5000, at(250, 0), 250},
             Case{"14 m off the run", 100, at(150, 14), 150},
             Case{"300 m from every sample", 100, at(150, 300), 0},
             Case{"the last sample is never examined", 250, at(300, 0), 299},
         }) {
        EXPECT_EQ(lap->NearestSample(c.start, c.p), c.expected) << c.name;
    }
}

TEST(DisplayLapProjection, NearestSampleRadiusGrowsAboveTheSpeedGate) {
    struct Case {
        int period;
        int rawSpeed;
        double offset;
        bool found;
    };
    for (const Case& c : {
             Case{100, 2500, 18.5, true}, // 250 km/h: 250 * 100 / 1333 = 18.75 m
             Case{100, 2500, 19, false},
             Case{100, 1500, 14.9, true}, // 150 km/h: under the gate, 15 m
             Case{100, 1500, 15.5, false},
             Case{200, 1250, 18.5, true}, // 125 km/h over the 100 km/h gate
             Case{200, 900, 15.5, false},
             Case{500, 500, 18.5, true}, // 50 km/h over the 40 km/h gate
             Case{500, 390, 15.5, false},
             Case{40, 2500, 7.4, true}, // 40 ms: 7.5 m above 200 km/h, 15 m below it
             Case{40, 2500, 7.6, false},
             Case{40, 1500, 14.9, true},
         }) {
        // The samples stand 0.5 m apart whatever the speed: only the radius changes.
        const auto lap = Projected(Records(c.period, NorthRun(200, 0.5, c.rawSpeed)));
        const TPoint3D p = lap->PointSample(100) + TPoint3D{c.offset, 0, 0};
        EXPECT_EQ(lap->NearestSample(100, p) != 0, c.found)
            << c.period << " ms " << c.rawSpeed << " " << c.offset;
    }
}

TEST(DisplayLapProjection, TimeAtPointAlongTheSegment) {
    // Equal steps of 11 raw units (2.04 m): the segments have one length.
    const auto lap = Projected(Records(100, RawRun(100, 11, 0, 720)));
    const TPoint3D on40 = lap->PointSample(40);
    const TPoint3D half = on40 + (lap->PointSample(41) - on40) * 0.5;
    const TPoint3D beyond = lap->PointSample(42);
    struct Case {
        double t;
        TPoint3D p;
        double expected;
    };
    for (const Case& c : {
             Case{5, on40, 5 - 3.9},
             Case{5, half, 5 - 3.95},
             Case{3, on40, 3 - 3.9},
             Case{5, beyond, 5 - 4.1},
             Case{-0.1, on40, 0},
             Case{9.91, on40, 0},
             Case{std::nan(""), on40, 0},
         }) {
        EXPECT_NEAR(lap->TimeAtPoint(c.t, c.p), c.expected, 1e-6) << c.t;
    }
}

TEST(DisplayLapProjection, FindCrossingCaptureRadius) {
    // Samples 1000 raw units apart: only the one next to the track point is within reach.
    struct Case {
        const char* name;
        int period;
        std::int32_t speed;
        std::int32_t dLatitude;
        std::int32_t dLongitude;
        bool found;
    };
    for (const Case& c : {
             Case{"54,450 at 150 km/h and 200 ms", 200, 1500, 165, 165, true},
             Case{"54,781 is beyond it", 200, 1500, 165, 166, false},
             Case{"27,225 at 100 ms", 100, 1500, 165, 0, true},
             Case{"54,450 is beyond 27,225 at 100 ms", 100, 1500, 165, 165, false},
             Case{"150 ms leaves the radius", 150, 1500, 165, 165, false},
             Case{"85 units up to 70 km/h", 100, 700, 85, 0, true},
             Case{"86 units up to 70 km/h", 100, 700, 86, 0, false},
             Case{"40 ms sessions find their marks", 40, 700, 85, 0, true},
             Case{"10 ms sessions too", 10, 1500, 100, 100, true},
             Case{"never past 99,999", 1000, 3000, 300, 100, false},
         }) {
        const auto lap = Projected(Records(c.period, RawRun(20, 1000, 0, c.speed)));
        const Data::TGpsCoordinate mark =
            Raw(BaseLatitude + 8 * 1000 + c.dLatitude, BaseLongitude + c.dLongitude);
        int position = 1;
        TPoint3D point;
        TPoint3D direction;
        EXPECT_EQ(lap->FindCrossing(position, mark, point, direction), c.found) << c.name;
        EXPECT_EQ(position, c.found ? 9 : 1) << c.name;
    }
}

TEST(DisplayLapProjection, FindCrossingPointAndDirection) {
    const auto lap = Projected(Records(100, RawRun(40, 50, 0, 500)));
    lap->SetPathTransform(1, 2, lap->GetCentre());
    // 20 units west of sample 10, and a later sample at the same distance as an earlier one.
    const Data::TGpsCoordinate mark = Raw(BaseLatitude + 9 * 50 + 25, BaseLongitude - 20);
    int position = 1;
    TPoint3D point;
    TPoint3D direction;
    ASSERT_TRUE(lap->FindCrossing(position, mark, point, direction));
    EXPECT_EQ(position, 11) << "samples 10 and 11 are as near; the later one wins";
    // The foot lies on the run, half-way between samples 10 and 11, in path units (the
    // plane's slightly skewed axes move it along the run by a few millimetres).
    const TPoint3D foot = (lap->PathPointSample(10) + lap->PathPointSample(11)) * 0.5;
    EXPECT_NEAR(point.x, foot.x, 0.05);
    EXPECT_NEAR(point.y, foot.y, 0.05);
    // Running north is up the screen (y falls); across it is (-dy, dx): east.
    EXPECT_NEAR(direction.x, 1, 1e-3);
    EXPECT_NEAR(direction.y, 0, 0.01);
    EXPECT_EQ(direction.z, 0);
    EXPECT_NEAR(std::hypot(direction.x, direction.y), 1, 1e-12);

    // A search from a later position does not look back.
    position = 14;
    EXPECT_FALSE(lap->FindCrossing(position, mark, point, direction));
    EXPECT_EQ(position, 14);
}

TEST(DisplayLapProjection, FindCrossingAtTheSecondToLastSampleUsesTheLastTwo) {
    std::vector<Data::TGpsCoordinate> samples = RawRun(10, 50, 0, 500);
    samples[9].Longitude += 50; // the last step turns north-east
    const auto lap = Projected(Records(100, samples));
    int position = 1;
    TPoint3D point;
    TPoint3D direction;
    ASSERT_TRUE(lap->FindCrossing(position, samples[8], point, direction));
    EXPECT_EQ(position, 9);
    const TPoint3D along = lap->PathPointSample(10) - lap->PathPointSample(9);
    EXPECT_NEAR(direction.x, -along.y / RyGeometry::Length(along), 1e-12);
    EXPECT_NEAR(direction.y, along.x / RyGeometry::Length(along), 1e-12);
}

TEST(DisplayLapProjection, FindCrossingFalseReturnsLeaveTheirArguments) {
    const TPoint3D untouched{-7, -7, -7};
    // Just south of 49°: a mark on the other side of the whole degree is 400,001 units away.
    {
        std::vector<Data::TGpsCoordinate> samples = RawRun(30, 0, 20, 500);
        for (Data::TGpsCoordinate& c : samples)
            c.Latitude = 48599999;
        const auto lap = Projected(Records(100, samples));
        int position = 1;
        TPoint3D point = untouched;
        TPoint3D direction = untouched;
        EXPECT_FALSE(lap->FindCrossing(position, Raw(49000000, BaseLongitude + 200), point, direction));
        EXPECT_EQ(position, 1);
        EXPECT_EQ(point.x, untouched.x);
        EXPECT_EQ(direction.x, untouched.x);
    }
    {
        // Standing still at the mark: the trace has no length there.
        const auto lap = Projected(Records(100, RawRun(30, 0, 0, 0)));
        int position = 1;
        TPoint3D point = untouched;
        TPoint3D direction = untouched;
        EXPECT_FALSE(lap->FindCrossing(position, Raw(BaseLatitude + 10, BaseLongitude), point, direction));
        EXPECT_EQ(position, 29) << "the last of the equally near samples that are examined";
        EXPECT_NEAR(PlaneDistance(point, lap->PathPointSample(1)), 1.853, 0.01)
            << "the track point itself, 10 units north, in path coordinates";
        EXPECT_EQ(direction.x, untouched.x);
        EXPECT_EQ(direction.y, untouched.y);
    }
}

TEST(DisplayLapProjection, FindCrossingComputesFarCoordinatesAndSpeedsWithoutOverflow) {
    const std::int32_t max = std::numeric_limits<std::int32_t>::max();
    const std::int32_t min = std::numeric_limits<std::int32_t>::min();
    struct Case {
        const char* name;
        int period;
        Data::TGpsCoordinate sample;
        Data::TGpsCoordinate mark;
        bool found;
    };
    for (const Case& c : {
             Case{"opposite ends of the range", 100, Raw(min, min, 500), Raw(max, max), false},
             Case{"one axis at each end", 100, Raw(BaseLatitude, min, 500), Raw(BaseLatitude, max), false},
             Case{"top speed and the longest period", max, Raw(max, max, max), Raw(max - 300, max), true},
             Case{"lowest speed", 100, Raw(min, 0, min), Raw(min + 85, 0), true},
         }) {
        const auto lap = Projected(Records(c.period, {c.sample, c.sample, c.sample}));
        int position = 1;
        TPoint3D point;
        TPoint3D direction;
        EXPECT_EQ(lap->FindCrossing(position, c.mark, point, direction), false) << c.name << ": no length";
        EXPECT_EQ(position, c.found ? 2 : 1) << c.name;
        EXPECT_TRUE(Finite(point)) << c.name;
    }
}

TEST(DisplayLapProjection, PathTransformAndScaledBox) {
    const auto lap = Projected(Records(100, RawRun(50, 50, 30, 500)));
    const TPoint3D centre = lap->GetCentre();
    lap->SetPathTransform(3, 0.5, centre);
    EXPECT_EQ(lap->ListIndex, 3);
    EXPECT_EQ(lap->PathScale, 0.5);
    const TPoint3D scaledMin = lap->GetScaledMin();
    EXPECT_DOUBLE_EQ(scaledMin.x, (lap->Min.x - centre.x) * 0.5);
    EXPECT_DOUBLE_EQ(lap->GetScaledMax().y, (lap->Max.y - centre.y) * 0.5);
    EXPECT_NEAR(scaledMin.x, -lap->GetScaledMax().x, 1e-9);
    EXPECT_DOUBLE_EQ(lap->PathPointSample(7).x, (lap->PointSample(7).x - centre.x) * 0.5);
    EXPECT_EQ(lap->PathPointSample(-3).x, lap->PathPointSample(1).x) << "clamped";
    EXPECT_EQ(lap->PathPointSample(99).x, lap->PathPointSample(50).x);

    // Only x and y of the offset are compared.
    lap->SetPathTransform(4, 0.5, centre + TPoint3D{0, 0, 5});
    EXPECT_EQ(lap->ListIndex, 4);
    EXPECT_EQ(lap->PathOffset.z, centre.z);
    lap->SetPathTransform(4, 0.5, centre + TPoint3D{1e-9, 0, 5});
    EXPECT_EQ(lap->PathOffset.z, centre.z + 5);
    lap->SetPathTransform(1, 0.25, centre);
    EXPECT_EQ(lap->PathScale, 0.25);
    EXPECT_EQ(lap->PathOffset.z, centre.z);
}
