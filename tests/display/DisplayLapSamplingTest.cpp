#include "LapBuilders.h"
#include "SyntheticCircuit.h"
#include "display/DisplayLap.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace LapBuilders;
using RyGeometry::TPoint3D;

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();

bool IsZero(const TPoint3D& p) {
    return p.x == 0 && p.y == 0 && p.z == 0;
}

// Twenty samples whose distances all differ (speeds rising by 1 km/h), 100 ms apart.
std::unique_ptr<Display::TDisplayLap> RisingLap() {
    std::vector<Data::TGpsCoordinate> samples = RawRun(20, 20, 0, 0);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i].Speed = static_cast<std::int32_t>(100 + 10 * i);
    return Projected(Records(100, samples));
}

// Two laps of one straight run, 9.26 m a sample at 333 km/h: the second one `ahead` seconds on.
struct TTwoLaps {
    explicit TTwoLaps(double ahead) {
        Reference->TimeOffset = 0;
        Lap->TimeOffset = ahead;
    }
    std::unique_ptr<Display::TDisplayLap> Reference = Projected(Records(100, RawRun(200, 50, 0, 3334)));
    std::unique_ptr<Display::TDisplayLap> Lap = Projected(Records(100, RawRun(200, 50, 0, 3334)));
};

} // namespace

TEST(DisplayLapSampling, SamplePositionAndInterpolation) {
    const auto lap = RisingLap();
    struct Case {
        double t;
        int i;
        double f;
    };
    for (const Case& c : {
             Case{0.25, 3, 0.5},    // half-way between samples 3 and 4
             Case{0.2000001, 3, 0}, // f of a millionth: sample 3 alone
             Case{-0.05, 0, 0.5},   // sample 1 read twice
             Case{0, 1, 0},
             Case{1.9, 20, 0},  // the last sample
             Case{1.95, 20, 0}, // past it: the last sample twice
             Case{-3, 1, 0},
         }) {
        const double f = c.f > 0.001 ? c.f : 0;
        const double distance = (1 - f) * lap->DistanceSample(c.i) + f * lap->DistanceSample(c.i + 1);
        const double speed = (1 - f) * lap->SpeedSample(c.i) + f * lap->SpeedSample(c.i + 1);
        EXPECT_NEAR(lap->DistanceAt(c.t), distance, 1e-12) << c.t;
        EXPECT_NEAR(lap->SpeedAt(c.t), speed, 1e-9) << c.t;
    }
    EXPECT_NE(lap->DistanceAt(0.25), lap->DistanceSample(3));
    EXPECT_EQ(lap->DistanceAt(0.2000001), lap->DistanceSample(3));
    EXPECT_EQ(lap->DistanceAt(-0.05), lap->DistanceSample(1));
    EXPECT_EQ(lap->DistanceAt(1.95), lap->DistanceSample(20));

    // The time offset moves the lap's own time.
    lap->TimeOffset = 0.2;
    EXPECT_NEAR(lap->DistanceAt(0.05), (lap->DistanceSample(3) + lap->DistanceSample(4)) / 2, 1e-12);
}

TEST(DisplayLapSampling, PointsAtTheEndsOfTheLap) {
    const auto lap = RisingLap();
    EXPECT_TRUE(IsZero(lap->PointAt(1.9))) << "the exact time of the last sample has no point";
    EXPECT_TRUE(IsZero(lap->PointAt(-0.05)));
    EXPECT_FALSE(IsZero(lap->PointAt(1.89)));
    EXPECT_EQ(lap->PointAt(0).y, lap->PointSample(1).y);
    const TPoint3D between = lap->PointAt(0.25);
    EXPECT_NEAR(between.y, (lap->PointSample(3).y + lap->PointSample(4).y) / 2, 1e-9);

    lap->SetPathTransform(1, 2, lap->PointSample(1));
    EXPECT_EQ(lap->PathPositionAt(1.9).y, lap->PathPointSample(20).y) << "the path keeps the last point";
    EXPECT_EQ(lap->PathPositionAt(-0.05).y, 0) << "and the first before the lap";
    EXPECT_NEAR(lap->PathPositionAt(0.25).y, (lap->PathPointSample(3).y + lap->PathPointSample(4).y) / 2,
                1e-9);
}

TEST(DisplayLapSampling, FarAndNaNTimesReadTheFirstOrLastSampleInsteadOfAnUndefinedIndex) {
    Display::TDisplayLapRecords records = Records(100, RawRun(12, 20, 0, 500));
    records.Session.Gforce = true;
    for (int i = 1; i <= 12; ++i)
        records.Coordinates.Ref(i).Gforce = Data::TGforceXYZ{static_cast<std::int16_t>(i * 100), 0, 0, 0};
    const auto lap = Projected(records);
    lap->Accels.Clear();
    for (int i = 1; i <= 12; ++i)
        lap->Accels.Add(i == 1 ? -1 : 0.5);
    lap->SetPathTransform(1, 1, lap->PointSample(1));

    struct Case {
        double t;
        int sample;
    };
    for (const Case& c : {Case{std::nan(""), 1}, Case{-Inf, 1}, Case{-1e300, 1}, Case{-3e9, 1}, Case{Inf, 12},
                          Case{1e300, 12}, Case{3e9, 12}, Case{2.2e8, 12}}) {
        EXPECT_EQ(lap->SpeedAt(c.t), lap->SpeedSample(c.sample)) << c.t;
        EXPECT_EQ(lap->DistanceAt(c.t), lap->DistanceSample(c.sample)) << c.t;
        EXPECT_EQ(lap->GforceAt(c.t).X, lap->GforceSample(c.sample).X) << c.t;
        EXPECT_EQ(lap->AccelColourAt(c.t), c.sample == 1 ? 0xFFFF0000u : 0xFF000000u) << c.t;
        EXPECT_EQ(lap->PathPositionAt(c.t).y, lap->PathPointSample(c.sample).y) << c.t;
        EXPECT_TRUE(IsZero(lap->PointAt(c.t))) << c.t;
        EXPECT_EQ(lap->TimeAtPoint(c.t, lap->PointSample(5)), 0) << c.t;
    }

    // The distance-mode map is read the same way.
    lap->TimeMap.Clear();
    for (double m : {0.3, 0.4, 0.5})
        lap->TimeMap.Add(m);
    lap->DistanceAligned = true;
    lap->BaseOffset = 0.1;
    EXPECT_NEAR(lap->MapTime(std::nan("")), 0.2, 1e-12);
    EXPECT_NEAR(lap->MapTime(-Inf), 0.2, 1e-12);
    EXPECT_NEAR(lap->MapTime(Inf), 0.4, 1e-12);
    EXPECT_NEAR(lap->MapTime(1e300), 0.4, 1e-12);
}

TEST(DisplayLapSampling, GforceBetweenSamplesTruncatesEachShare) {
    Display::TDisplayLapRecords records = Records(100, RawRun(9, 20, 0, 500));
    records.Session.Gforce = true;
    for (int i = 1; i <= 9; ++i)
        records.Coordinates.Ref(i).Gforce = Data::TGforceXYZ{7, -7, 0, 5};
    records.Coordinates.Ref(9).Gforce = Data::TGforceXYZ{32767, 32767, 32767, 5};
    const auto lap = Projected(records);
    const Data::TGforceXYZ half = lap->GforceAt(0.15);
    EXPECT_EQ(half.X, 6);
    EXPECT_EQ(half.Y, -6);
    EXPECT_EQ(half.Z, 0);
    EXPECT_EQ(half.Spare, 0);
    EXPECT_EQ(lap->GforceAt(0.1).X, 7) << "on a sample: its copy";
    EXPECT_EQ(lap->GforceAt(0.1).Spare, 5);
    // Half of 32767 truncates to 16383, half of 7 to 3.
    EXPECT_EQ(lap->GforceAt(0.75).X, 16386);

    const auto plain = Projected(Records(100, RawRun(9, 20, 0, 500)));
    EXPECT_EQ(plain->GforceAt(0.15).X, 0) << "a lap without g data samples as zero";
    EXPECT_EQ(&plain->GforceSample(1), &plain->GforceSample(5)) << "one shared zero sample";
}

TEST(DisplayLapSampling, AccelerationColours) {
    const auto lap = RisingLap();
    lap->Accels.Clear();
    for (double a : {0.2, -0.5, -1.0, 0.0, 0.001, -0.002})
        lap->Accels.Add(a);
    struct Case {
        double t;
        std::uint32_t colour;
    };
    for (const Case& c : {
             Case{0, 0xFF000000u},                           // accelerating: black
             Case{0.1, 0xFF7F0000u},                         // trunc(127.5) = 127
             Case{0.2, 0xFFFF0000u},                         // full braking
             Case{0.3, 0xFF000000u},                         // 0 is not above 0: red of 0
             Case{0.15, 0xFFBF0000u},                        // -0.75 between two samples: 191
             Case{0.4, 0xFF000000u}, Case{0.5, 0xFF000000u}, // trunc(0.51) = 0
         }) {
        EXPECT_EQ(lap->AccelColourAt(c.t), c.colour) << c.t;
    }
}

TEST(DisplayLapSampling, TimeGapTable) {
    struct Case {
        const char* name;
        double ahead;
        double t;
        std::int64_t gap;
    };
    for (const Case& c : {
             Case{"1.237 s ahead", 1.237, 5, 1230000},
             Case{"1.237 s behind", -1.237, 5, -1230000},
             Case{"4 ms ahead", 0.004, 5, 1},
             Case{"4 ms behind", -0.004, 5, 1},
             // A lap is measured where it is shown: at its finish past it, its gap as it was when
             // it got there, and at its start before it.
             Case{"the reference at its last sample", 1.237, 19.9, 1230000},
             Case{"the reference past its last sample", 1.237, 25, 1230000},
             Case{"the reference before its first", 1.237, -0.5, 730000},
             Case{"side by side", 0, 5, 1},
             Case{"this lap past its end, measured where it passed", 3, 18, 3000000},
         }) {
        const TTwoLaps laps(c.ahead);
        EXPECT_EQ(laps.Lap->GapAt(c.t, *laps.Reference).Value(), c.gap) << c.name;
    }
}

TEST(DisplayLapSampling, DistanceGap) {
    const TTwoLaps laps(1.237);
    EXPECT_EQ(laps.Lap->DistanceGapAt(0, *laps.Reference), 0) << "never at replay time 0";
    // 1.237 s at 333.36 km/h.
    EXPECT_NEAR(laps.Lap->DistanceGapAt(5, *laps.Reference), 1.237 * 333.4 / 3600, 1e-4);
    EXPECT_EQ(laps.Lap->DistanceGapAt(19.9, *laps.Reference), 0);
}

namespace {

// Laps 1 of two sessions on the same circle, the second one 5 s a lap faster.
struct TCircuitLaps {
    TCircuitLaps() {
        Synthetic::TCircuit faster;
        faster.SamplesPerLap = 550;
        Lap2 = CircuitLap(faster);
        Lap2->SetPathTransform(2, 1, Lap1->GetCentre());
    }
    std::unique_ptr<Display::TDisplayLap> Lap1 = CircuitLap(Synthetic::TCircuit());
    std::unique_ptr<Display::TDisplayLap> Lap2;
};

} // namespace

TEST(DisplayLapSampling, AlignAtPutsTheLapWithinAHundredthOfLap1) {
    TCircuitLaps laps;
    const double base = laps.Lap2->BaseOffset;
    ASSERT_NEAR(base, 1.2, 0.01);
    for (double t : {20.0, 40.0, 2.0}) {
        laps.Lap2->TimeOffset = 7; // a former alignment is dropped first
        laps.Lap2->AlignAt(t, *laps.Lap1);
        EXPECT_LT(std::abs(laps.Lap1->GapAt(t, *laps.Lap2).Value()), 10000) << t;
        // Lap 2 reaches lap 1's place at t in t * 55 / 60 seconds.
        EXPECT_NEAR(laps.Lap2->TimeOffset - base, -t / 12, 0.015) << t;
    }
    laps.Lap2->ClearTimeAlign();
    EXPECT_EQ(laps.Lap2->TimeOffset, base);
}

TEST(DisplayLapSampling, AlignLeavesALapThatNeverReachesLapOneWhereItIs) {
    // Lap 2 stands still on lap 1's sample 30 for half an hour: lap 1, at replay time 5, is 2.09 s
    // further on, where lap 2 never goes. However far its time were moved, lap 2 would stand at
    // the same place: it stays as it is instead of wherever fifty corrections of the same gap
    // left it (104.5 s on).
    Display::TDisplayLapRecords records1 = Records(100, RawRun(200, 50, 0, 3334));
    Display::TDisplayLapRecords records2 =
        Records(100, std::vector<Data::TGpsCoordinate>(18000, RawRun(30, 50, 0, 0)[29]));
    records1.Session.Closed = records2.Session.Closed = true;
    const auto lap1 = Projected(records1);
    const auto lap2 = Projected(records2);
    ASSERT_GT(LapBuilders::PlaneDistance(lap1->PointAt(5), lap2->PointAt(5)), 150);
    lap2->AlignAt(5, *lap1);
    EXPECT_EQ(lap2->TimeOffset, lap2->BaseOffset);
}

TEST(DisplayLapSampling, DistanceModeReadsLap2WhereLap1Is) {
    TCircuitLaps laps;
    Display::TDisplayLap& lap2 = *laps.Lap2;
    const double longest = std::max(laps.Lap1->GetDuration(), lap2.GetDuration());
    const double ownDistance = lap2.DistanceAt(20);
    const TPoint3D ownPoint = lap2.PointAt(20);
    // A speed that tells the sample it was read at.
    for (int i = 1; i <= lap2.Speeds.Count(); ++i)
        lap2.Speeds.Ref(i) = i;

    lap2.AlignByDistance(*laps.Lap1, longest);
    ASSERT_TRUE(lap2.DistanceAligned);
    // Lap 1 lasts 60 s less its 1.2 s before the line; the 588th sum of tenths is
    // 58.800000000000566, just past it.
    EXPECT_NEAR(longest, 58.8, 1e-12);
    EXPECT_EQ(lap2.TimeMap.Count(), 587);
    EXPECT_EQ(lap2.TimeOffset, lap2.BaseOffset);
    for (double t : {5.0, 20.0, 20.05, 41.3}) {
        const TPoint3D there = lap2.PathPositionAt(t);
        const TPoint3D here = laps.Lap1->PathPositionAt(t);
        EXPECT_NEAR(there.x, here.x, 0.3) << t;
        EXPECT_NEAR(there.y, here.y, 0.3) << t;
        // Read at the mapped time; a fraction up to 0.001 reads its sample alone.
        EXPECT_NEAR(lap2.SpeedAt(t), 1 + (lap2.MapTime(t) + lap2.TimeOffset) * 10, 0.0011) << t;
    }
    // Distance and point stay at lap 2's own time, so the gaps still measure.
    EXPECT_EQ(lap2.DistanceAt(20), ownDistance);
    EXPECT_EQ(lap2.PointAt(20).x, ownPoint.x);
    EXPECT_GT(PlaneDistance(lap2.PointAt(20), laps.Lap1->PointAt(20)), 20);
    // Lap 1 comes to lap 2's place 20 * 60 / 55 s after its crossing.
    EXPECT_NEAR(laps.Lap1->GapAt(20, lap2).Value() / 1e6, 20 - 20.0 * 60 / 55, 0.02);

    lap2.ClearDistanceAlign();
    EXPECT_FALSE(lap2.DistanceAligned);
    EXPECT_EQ(lap2.TimeMap.Count(), 0);
    EXPECT_EQ(lap2.MapTime(20), 20);
    EXPECT_NEAR(lap2.SpeedAt(20), 1 + (20 + lap2.TimeOffset) * 10, 0.0011);
}

TEST(DisplayLapSampling, TimeMapStepsByRepeatedAdditionOfATenth) {
    TCircuitLaps laps;
    Display::TDisplayLap& lap2 = *laps.Lap2;
    // Eight additions of 0.1 give 0.7999999999999999, eight multiples 0.8.
    lap2.AlignByDistance(*laps.Lap1, 0.7999999999999999);
    ASSERT_EQ(lap2.TimeMap.Count(), 8);
    // Lap 2 is where lap 1 is at t at its own time t * 55 / 60 after the crossing.
    double t = 0;
    for (int k = 1; k <= 8; ++k) {
        t += 0.1;
        EXPECT_NEAR(lap2.TimeMap.GetRef(k), lap2.BaseOffset + t * 55 / 60, 0.015) << k;
    }
    // Below 0.2 s the map reads its first entry; between entries it interpolates.
    EXPECT_EQ(lap2.MapTime(0.05), lap2.TimeMap.GetRef(1) - lap2.BaseOffset);
    EXPECT_NEAR(lap2.MapTime(0.25), (lap2.TimeMap.GetRef(2) + lap2.TimeMap.GetRef(3)) / 2 - lap2.BaseOffset,
                1e-12);
    EXPECT_EQ(lap2.MapTime(5), lap2.TimeMap.GetRef(8) - lap2.BaseOffset);

    // With no lap to measure against (longest duration 0) nothing is mapped.
    lap2.AlignByDistance(*laps.Lap1, 0);
    EXPECT_FALSE(lap2.DistanceAligned);
    EXPECT_EQ(lap2.TimeMap.Count(), 0);
}

// Whatever the records hold, nothing here may crash, hang or turn into NaN.
TEST(DisplayLapSampling, OddRecordsGiveNoCrashNaNOrHang) {
    const std::int32_t max = std::numeric_limits<std::int32_t>::max();
    const std::int32_t min = std::numeric_limits<std::int32_t>::min();
    struct Case {
        const char* name;
        int period;
        std::vector<Data::TGpsCoordinate> samples;
    };
    std::vector<Data::TGpsCoordinate> extremes;
    for (std::int32_t v : {max, min, 0, -1, max, min, 1, max})
        extremes.push_back(Raw(v, v == 0 ? max : -v - 1, v));
    std::vector<Data::TGpsCoordinate> startsEmpty = RawRun(30, 50, 0, 900);
    startsEmpty[0] = Data::TGpsCoordinate();
    startsEmpty[10] = Data::TGpsCoordinate();
    for (const Case& c : {
             Case{"one sample", 100, RawRun(1, 0, 0, 500)},
             Case{"empty coordinates", 100, std::vector<Data::TGpsCoordinate>(12)},
             Case{"empty first sample", 200, startsEmpty},
             Case{"int32 extremes", 100, extremes},
             Case{"int32 extremes, longest period", max, extremes},
             Case{"int32 extremes, shortest period", min, extremes},
             Case{"40 ms", 40, RawRun(400, 3, 2, 600)},
             Case{"negative period", -100, RawRun(30, 50, 0, 900)},
         }) {
        SCOPED_TRACE(c.name);
        Display::TDisplayLapRecords records = Records(c.period, c.samples);
        records.Session.Closed = true;
        records.Session.Gforce = true;
        for (int i = 1; i <= records.Coordinates.Count(); ++i) {
            records.Coordinates.Ref(i).Gforce =
                Data::TGforceXYZ{static_cast<std::int16_t>(i % 2 ? 32767 : -32768), -32768, 32767, 0};
            records.Coordinates.Ref(i).Altitude = i % 2 ? max : min;
        }
        records.TrackPoints[0] = c.samples.front();
        records.TrackPoints[1] = Raw(max, min);
        records.TrackPoints[6] = c.samples.back();
        const auto projectedOther = Projected(Records(100, RawRun(40, 50, 0, 900)));
        const Display::TDisplayLap& other = *projectedOther;
        Display::TDisplayLap lap(records);
        for (int hemisphere : {0, 1, 2, 3, 7}) {
            lap.SetOrientation(hemisphere);
            lap.SetPathTransform(1, 0.5, lap.GetCentre());
            for (int i = 1; i <= lap.Points.Count(); ++i)
                ASSERT_TRUE(Finite(lap.PointSample(i))) << hemisphere << " " << i;
            EXPECT_TRUE(std::isfinite(lap.BaseOffset));
            EXPECT_TRUE(Finite(lap.GetScaledMin()));
            EXPECT_TRUE(Finite(lap.GetScaledMax()));
        }
        for (int i = 1; i <= lap.Speeds.Count(); ++i) {
            ASSERT_TRUE(std::isfinite(lap.Speeds.GetRef(i)));
            ASSERT_TRUE(std::isfinite(lap.Distances.GetRef(i)));
            ASSERT_GE(lap.Accels.GetRef(i), -1);
            ASSERT_LE(lap.Accels.GetRef(i), 1);
        }
        EXPECT_TRUE(std::isfinite(lap.GetDuration()));
        for (int k = 0; k < 11; ++k) {
            int position = 1;
            TPoint3D point;
            TPoint3D direction;
            lap.FindCrossing(position, lap.GetTrackPoints()[k], point, direction);
            EXPECT_TRUE(Finite(point)) << k;
            EXPECT_TRUE(Finite(direction)) << k;
        }
        for (double t : {0.0, 0.05, 1.0, -1.0, 2.5, 1e6, std::nan(""), Inf, -Inf}) {
            EXPECT_TRUE(std::isfinite(lap.SpeedAt(t))) << t;
            EXPECT_TRUE(std::isfinite(lap.DistanceAt(t))) << t;
            EXPECT_TRUE(Finite(lap.PathPositionAt(t))) << t;
            EXPECT_TRUE(Finite(lap.PointAt(t))) << t;
            lap.GforceAt(t);
            lap.AccelColourAt(t);
            EXPECT_TRUE(std::isfinite(lap.TimeAtPoint(t, lap.PointSample(1)))) << t;
            EXPECT_TRUE(std::isfinite(lap.DistanceGapAt(t, other))) << t;
            lap.GapAt(t, other);
            other.GapAt(t, lap);
        }
        const int nearest = lap.NearestSample(1, lap.PointSample(1));
        EXPECT_GE(nearest, 0);
        EXPECT_LT(nearest, std::max(lap.Points.Count(), 1));
        lap.AlignAt(1, other);
        EXPECT_TRUE(std::isfinite(lap.TimeOffset));
        lap.AlignByDistance(other, 3);
        for (int k = 1; k <= lap.TimeMap.Count(); ++k)
            ASSERT_TRUE(std::isfinite(lap.TimeMap.GetRef(k)));
        EXPECT_TRUE(std::isfinite(lap.MapTime(1)));
        EXPECT_TRUE(std::isfinite(lap.SpeedAt(std::nan(""))));
    }
}
