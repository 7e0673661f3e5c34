/*
 * Unit tests for TDisplayLap and LoadDisplayLapRecords: loading a lap through a reader that
 * records its calls, the errors for a missing session or missing samples, and the series the
 * display derives (smoothed speeds and g-forces, accelerations, distances, duration, sector and
 * speed-point counts). Records and RawRun build TDisplayLapRecords directly, so each computation
 * is checked on small inputs worked by hand. The Synthetic circuit and TMemoryLapReader supply a
 * whole lap.
 */
#include "display/DisplayLap.h"

#include "LapBuilders.h"
#include "QtPrinters.h"
#include "SyntheticCircuit.h"
#include "file/FileException.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace LapBuilders;

namespace {

// Copies a one-based TList into a vector so a whole result can be compared with EXPECT_EQ.
template <typename T> std::vector<T> Values(const Ry::TList<T>& list) {
    std::vector<T> values;
    for (int i = 1; i <= list.Count(); ++i)
        values.push_back(list.Get(i));
    return values;
}

Ry::TList<double> ListOf(const std::vector<double>& values) {
    Ry::TList<double> list;
    for (double v : values)
        list.Add(v);
    return list;
}

// Only Speed is overwritten, so a test sets the speed series while the positions stay as RawRun
// makes them.
std::vector<Data::TGpsCoordinate> WithSpeeds(const std::vector<std::int32_t>& raw) {
    std::vector<Data::TGpsCoordinate> samples = RawRun(static_cast<int>(raw.size()), 10, 0, 0);
    for (std::size_t i = 0; i < raw.size(); ++i)
        samples[i].Speed = raw[i];
    return samples;
}

} // namespace

TEST(DisplayLap, LoadsALapOfTheCircuitAndKeepsWhatTheDisplayNeeds) {
    const Synthetic::TCircuit circuit;
    Synthetic::TMemoryLapReader reader(circuit);
    reader.Body.Points[0].Altitude = 55;
    reader.Body.Points[7].Altitude = 12;
    // Altitudes of track points 0 and 7 are set beforehand to show that the display zeroes them
    // below.
    const Display::TDisplayLap lap(Display::LoadDisplayLapRecords(reader, circuit.FirstLapId + 1));

    // The reader logs each call, so this fixes the order: lap first, then its session, the track
    // points and the records.
    EXPECT_EQ(reader.Calls,
              (std::vector<std::string>{"GetLap", "LoadSession", "LoadTrackPoints", "LoadLapRecords"}));
    EXPECT_EQ(lap.GetLapId(), circuit.FirstLapId + 1);
    EXPECT_EQ(lap.GetLap().Start, circuit.SamplesPerLap + 1);
    EXPECT_EQ(lap.GetSession().Period, 100);
    EXPECT_EQ(lap.GetTrackName(), "Circle");

    // Each lap holds SamplesPerLap + 1 samples, 601 for the default circuit as the g-force test
    // below expects.
    const int n = circuit.SamplesPerLap + 1;
    ASSERT_EQ(lap.GetCoordinates().Count(), n);
    ASSERT_EQ(lap.FlatCoordinates.Count(), n);
    EXPECT_EQ(lap.Speeds.Count(), n);
    EXPECT_EQ(lap.Distances.Count(), n);
    EXPECT_EQ(lap.Accels.Count(), n);
    // The default session's g-force flag is off, so no g-forces are loaded even though the other
    // series have n entries.
    EXPECT_EQ(lap.Gforces.Count(), 0);
    for (int i : {1, 300, n}) {
        // The lap starts at record n, so its i-th sample is record n - 1 + i. Only FlatCoordinates
        // drops the altitude.
        EXPECT_EQ(lap.GetCoordinates().GetRef(i).Altitude, reader.Body.Records.GetRef(n - 1 + i).Altitude)
            << "the samples as loaded keep their altitudes";
        EXPECT_EQ(lap.FlatCoordinates.GetRef(i).Altitude, 0);
        EXPECT_EQ(lap.FlatCoordinates.GetRef(i).Latitude, lap.GetCoordinates().GetRef(i).Latitude);
    }
    // All eleven track points lose their altitude but keep their latitude.
    for (int k = 0; k < 11; ++k) {
        EXPECT_EQ(lap.GetTrackPoints()[k].Altitude, 0) << k;
        EXPECT_EQ(lap.GetTrackPoints()[k].Latitude, reader.Body.Points[k].Latitude) << k;
    }
    EXPECT_EQ(lap.SectorCount(), 3);
    EXPECT_EQ(lap.SpeedPointCount(), 2);
    // 601 samples at 100 ms span 600 intervals, that is 60 s.
    EXPECT_NEAR(lap.GetDuration(), 60, 1e-9);
    // 601 increments (the first sample counts its own) at the circuit's speed in tenths of km/h.
    EXPECT_NEAR(lap.GetLength(), 2 * Synthetic::Pi * 0.15, 0.001);
    EXPECT_EQ(lap.BaseOffset, 0) << "not projected yet";
    EXPECT_FALSE(lap.DistanceAligned);
}

TEST(DisplayLap, ALapWithoutSessionLoadsNothingElse) {
    Synthetic::TCircuit circuit;
    Synthetic::TMemoryLapReader reader(circuit);
    // A copy of lap 1 under id 99 with Session 0, next to 12345, an id the reader lacks.
    Data::TLap orphan = reader.Body.Laps.Get(1);
    orphan.Id = 99;
    orphan.Session = 0;
    reader.Body.Laps.Add(orphan);
    for (int lapId : {99, 12345}) {
        reader.Calls.clear();
        EXPECT_EQ(MessageOf([&] { Display::LoadDisplayLapRecords(reader, lapId); }),
                  "No Session associated for this lap")
            << lapId;
        // Loading stops after GetLap: neither the session, the track points nor the records are
        // asked for.
        EXPECT_EQ(reader.Calls, std::vector<std::string>{"GetLap"});
    }
}

TEST(DisplayLap, ALapWithoutSamplesOrPeriodHasNoRecords) {
    struct Case {
        const char* name;
        int period;
        int start;
        int end;
    };
    // Start 5 after End 4 leaves no sample. A period of 0 over a full range also counts as having
    // no records.
    for (const Case& c : {Case{"no sample in the range", 100, 5, 4}, Case{"period 0", 0, 1, 601}}) {
        Synthetic::TCircuit circuit;
        Synthetic::TMemoryLapReader reader(circuit);
        reader.Session.Period = c.period;
        reader.Body.Laps.Ref(1).Start = c.start;
        reader.Body.Laps.Ref(1).End = c.end;
        EXPECT_EQ(MessageOf([&] { Display::TDisplayLap lap(Display::LoadDisplayLapRecords(reader, 70)); }),
                  "No Records for this lap")
            << c.name;
    }
}

TEST(DisplayLap, StoreFailuresPassThroughUnchanged) {
    struct TFailingReader : Synthetic::TMemoryLapReader {
        using TMemoryLapReader::TMemoryLapReader;
        // The exception thrown while the session loads must reach the caller with its message
        // unchanged.
        void LoadSession(int, Data::TSession&) {
            throw RyFile::Exception(QStringLiteral("database is locked"));
        }
    };
    TFailingReader failing{Synthetic::TCircuit()};
    try {
        Display::LoadDisplayLapRecords(failing, 70);
        ADD_FAILURE() << "no exception";
    } catch (const RyFile::Exception& e) {
        EXPECT_EQ(e.Message(), "database is locked");
    }

    // A lap whose positions run past the session's samples: the store's list refuses it.
    Synthetic::TMemoryLapReader reader{Synthetic::TCircuit()};
    // End 5000 lies far beyond the reader's records.
    reader.Body.Laps.Ref(2).End = 5000;
    EXPECT_EQ(MessageOf([&] { Display::LoadDisplayLapRecords(reader, 71); }), "TList : GetRef out of index");
}

TEST(DisplayLap, SmoothSpeedsTable) {
    struct Case {
        std::vector<double> in;
        std::vector<double> out;
    };
    // Four values come back unchanged and five are smoothed. Inner points take 0.25, 0.5, 0.25 of
    // their neighbours, so 0,0,100 gives 25 at the second. The ends take 0.75 of themselves and
    // 0.25 of the next: 0.75*10 + 0.25*20 = 12.5.
    for (const Case& c : {
             Case{{10, 20, 30, 40, 50}, {12.5, 20, 30, 40, 47.5}},
             Case{{10, 20, 30, 40}, {10, 20, 30, 40}},
             Case{{0, 0, 100, 0, 0, 0}, {0, 25, 50, 25, 0, 0}},
         }) {
        Ry::TList<double> list = ListOf(c.in);
        Display::TDisplayLap::SmoothSpeeds(list);
        EXPECT_EQ(Values(list), c.out);
    }
}

TEST(DisplayLap, SpeedsAreSmoothedOnlyAtExactly100Ms) {
    for (int period : {100, 200, 99, 101}) {
        // Raw speeds 100 to 500 appear as 10 to 50, so raw values are tenths. Only a period of
        // exactly 100 smooths them; 99 and 101 do not.
        const Display::TDisplayLap lap(Records(period, WithSpeeds({100, 200, 300, 400, 500})));
        const std::vector<double> expected = period == 100 ? std::vector<double>{12.5, 20, 30, 40, 47.5}
                                                           : std::vector<double>{10, 20, 30, 40, 50};
        EXPECT_EQ(Values(lap.Speeds), expected) << period;
    }
}

TEST(DisplayLap, SmoothGforceTruncatesEachTermAndNeedsTenSamples) {
    struct Case {
        std::int16_t value;
        int count;
        std::vector<std::int16_t> out;
    };
    for (const Case& c : {
             // With 7 everywhere, a middle sample sums five truncated 0.2*7 terms, 1 each, to give
             // 5. An end gives trunc(4.2) + 1 + 1 = 6. For 32767 each inner term is 6553, giving
             // 32765. Nine samples are left untouched, including Spare.
             Case{7, 10, {6, 5, 5, 5, 5, 5, 5, 5, 5, 6}},
             Case{-7, 10, {-6, -5, -5, -5, -5, -5, -5, -5, -5, -6}},
             Case{7, 9, {7, 7, 7, 7, 7, 7, 7, 7, 7}},
             Case{32767, 10, {32766, 32765, 32765, 32765, 32765, 32765, 32765, 32765, 32765, 32766}},
         }) {
        Ry::TList<Data::TGforceXYZ> list;
        for (int i = 0; i < c.count; ++i)
            list.Add(Data::TGforceXYZ{c.value, static_cast<std::int16_t>(-c.value), 0, 3});
        Display::TDisplayLap::SmoothGforce(list);
        std::vector<std::int16_t> xs;
        for (int i = 1; i <= list.Count(); ++i) {
            xs.push_back(list.GetRef(i).X);
            EXPECT_EQ(list.GetRef(i).Y, -list.GetRef(i).X) << "every axis alike";
            EXPECT_EQ(list.GetRef(i).Z, 0);
            // Smoothing ten or more samples also zeroes Spare.
            EXPECT_EQ(list.GetRef(i).Spare, c.count < 10 ? 3 : 0);
        }
        EXPECT_EQ(xs, c.out) << c.value << " x " << c.count;
    }

    // Samples that differ: each output takes its own neighbours, each axis its own values, each
    // term truncated before the sum (0.2 * -13 is -2, not the -2.6 of a sum truncated once).
    std::vector<Data::TGforceXYZ> samples;
    for (int i = 0; i < 14; ++i)
        samples.push_back({static_cast<std::int16_t>(i * i - 13), static_cast<std::int16_t>(1000 - 77 * i),
                           static_cast<std::int16_t>(i % 2 == 0 ? -32768 : 32767), 0});
    Ry::TList<Data::TGforceXYZ> list;
    for (const Data::TGforceXYZ& g : samples)
        list.Add(g);
    Display::TDisplayLap::SmoothGforce(list);
    ASSERT_EQ(list.Count(), 14);
    const int c = 14;
    // Reference weights: 0.6, 0.2, 0.2 at each end; 0.4 then three times 0.2 on the second and
    // next-to-last samples; a five-sample mean of 0.2 each elsewhere. Each term is truncated to
    // int before summing.
    const auto expected = [&](int i, std::int16_t Data::TGforceXYZ::*axis) {
        const auto term = [&](double weight, int j) {
            return static_cast<int>(weight * (samples[j - 1].*axis));
        };
        int sum = 0;
        if (i == 1)
            sum = term(0.6, 1) + term(0.2, 2) + term(0.2, 3);
        else if (i == 2)
            sum = term(0.4, 1) + term(0.2, 2) + term(0.2, 3) + term(0.2, 4);
        else if (i == c - 1)
            sum = term(0.4, c) + term(0.2, c - 1) + term(0.2, c - 2) + term(0.2, c - 3);
        else if (i == c)
            sum = term(0.6, c) + term(0.2, c - 1) + term(0.2, c - 2);
        else
            for (int j = i - 2; j <= i + 2; ++j)
                sum += term(0.2, j);
        // The sum goes back to the axis's 16-bit type as the stored sample does.
        return static_cast<std::int16_t>(sum);
    };
    for (int i = 1; i <= c; ++i) {
        EXPECT_EQ(list.GetRef(i).X, expected(i, &Data::TGforceXYZ::X)) << i;
        EXPECT_EQ(list.GetRef(i).Y, expected(i, &Data::TGforceXYZ::Y)) << i;
        EXPECT_EQ(list.GetRef(i).Z, expected(i, &Data::TGforceXYZ::Z)) << i;
    }
}

// The circuit logs g-forces either way, so only the session's flag decides whether 601 are loaded.
// Without them GforceSample gives a zero Y instead of the -50 logged.
TEST(DisplayLap, GforcesOnlyWithTheSessionsGforceFlag) {
    for (bool flag : {false, true}) {
        Synthetic::TCircuit circuit;
        circuit.Gforce = true;
        Synthetic::TMemoryLapReader reader(circuit);
        reader.Session.Gforce = flag;
        const Display::TDisplayLap lap(Display::LoadDisplayLapRecords(reader, 70));
        EXPECT_EQ(lap.Gforces.Count(), flag ? 601 : 0);
        EXPECT_EQ(lap.GforceSample(300).Y, flag ? -50 : 0);
    }
}

TEST(DisplayLap, AccelerationsTable) {
    struct Case {
        const char* name;
        int period;
        std::vector<std::int32_t> raw;
        std::vector<double> accels;
    };
    for (const Case& c : {
             // A change between samples 3 and 4 shows on samples 2 and 3: a jump of 50 raw gives 1
             // there and a drop gives -1. One sample gives 0, and two samples share one value.
             Case{"steady rise", 200, {1000, 1005, 1010, 1015}, {0.45, 0.45, 0.3, 0.3}},
             Case{"jump of 5 km/h", 200, {1000, 1000, 1000, 1050, 1050, 1050}, {0, 1, 1, 0, 0, 0}},
             Case{"drop of 5 km/h", 200, {1050, 1050, 1050, 1000, 1000, 1000}, {0, -1, -1, 0, 0, 0}},
             Case{"two samples", 200, {1000, 1010}, {0.6, 0.6}},
             Case{"one sample", 100, {1000}, {0}},
         }) {
        const Display::TDisplayLap lap(Records(c.period, WithSpeeds(c.raw)));
        ASSERT_EQ(lap.Accels.Count(), static_cast<int>(c.accels.size())) << c.name;
        for (int i = 1; i <= lap.Accels.Count(); ++i) {
            EXPECT_NEAR(lap.Accels.GetRef(i), c.accels[i - 1], 1e-6) << c.name << " " << i;
            EXPECT_EQ(lap.Accels.GetRef(i), static_cast<double>(static_cast<float>(lap.Accels.GetRef(i))))
                << "single precision";
        }
    }
}

TEST(DisplayLap, DistancesAndDurations) {
    // 360 raw is 36 km/h, or 10 m/s, so each 0.1 s adds 1 m, 0.001 km. The first sample counts its
    // own increment, hence 0.003 for three.
    const Display::TDisplayLap three(Records(100, WithSpeeds({360, 360, 360})));
    const std::vector<double> expected{0.001, 0.002, 0.003};
    for (int i = 1; i <= 3; ++i)
        EXPECT_NEAR(three.Distances.GetRef(i), expected[i - 1], 1e-12);
    EXPECT_NEAR(three.GetLength(), 0.003, 1e-12);

    // The speeds are smoothed at 100 ms, the distances come from the speeds as logged.
    const Display::TDisplayLap smoothed(Records(100, WithSpeeds({3600, 0, 0, 0, 0})));
    EXPECT_EQ(smoothed.Speeds.GetRef(1), 270);
    EXPECT_NEAR(smoothed.GetLength(), 0.01, 1e-12);

    Display::TDisplayLap minute(Records(100, RawRun(601, 10, 0, 500)));
    EXPECT_NEAR(minute.GetDuration(), 60, 1e-12);
    // TimeOffset is subtracted from the 60 s duration.
    minute.TimeOffset = 1.2;
    EXPECT_NEAR(minute.GetDuration(), 58.8, 1e-12);
}

TEST(DisplayLap, SectorAndSpeedPointCounts) {
    struct Case {
        bool closed;
        std::vector<int> sectorPoints;
        std::vector<int> speedPoints;
        int sectors;
        int speeds;
    };
    // Track points 1 to 5 mark sectors and 6 to 10 speed points. Only the run of set points from
    // the first counts: a gap at the first gives 0, and {1,2,4} counts 2. A closed lap counts one
    // more sector than its run ({1,2} gives 3, all five give 6), while an open lap with point 1
    // alone has none.
    for (const Case& c : {
             Case{true, {1, 2}, {}, 3, 0},
             Case{false, {1}, {1}, 0, 1},
             Case{false, {1, 2, 3}, {1, 2, 4}, 3, 2},
             Case{true, {2}, {2, 3}, 0, 0},
             Case{false, {2}, {}, 0, 0},
             Case{true, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, 6, 5},
             Case{true, {}, {}, 0, 0},
         }) {
        Display::TDisplayLapRecords records = Records(100, RawRun(3, 10, 0, 0));
        records.Session.Closed = c.closed;
        for (int k : c.sectorPoints)
            records.TrackPoints[k] = Raw(BaseLatitude, BaseLongitude);
        for (int k : c.speedPoints)
            records.TrackPoints[5 + k] = Raw(BaseLatitude, BaseLongitude);
        const Display::TDisplayLap lap(records);
        EXPECT_EQ(lap.SectorCount(), c.sectors) << c.closed << " " << c.sectorPoints.size();
        EXPECT_EQ(lap.SpeedPointCount(), c.speeds) << c.speedPoints.size();
    }
}
