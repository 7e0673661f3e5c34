#include "LapFollowingFixture.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

// A lap's own distance where the receiver held its fix (and speed) for seconds: bridged by where
// the car was before and after the dropout, not by the speed it held. Each reading is held
// against the same drive without the dropouts.
namespace {

using namespace LapFollowing;

class HeldFixDistanceTest : public LapFollowingFixture {
protected:
    // What the live panel shows every `step` seconds of lap 1's replay with the lap `first` as
    // lap 1: lap 1's own distance and its distance gap to each other lap, in metres (NaN: none).
    struct TReadings {
        std::vector<double> Own;
        std::vector<double> Gaps;
    };
    TReadings Read(const std::vector<int>& ids, std::size_t first, double step) {
        Show(ids, first);
        TReadings r;
        const double end = Lap(1).GetDuration();
        for (double t = step; t < end; t += step) {
            r.Own.push_back(Lap(1).DistanceAt(t) * 1000);
            for (int i = 2; i <= Engine().GetLaps().Count(); ++i) {
                const double km = Lap(1).DistanceGapAt(t, Lap(i));
                r.Gaps.push_back(km == 0 ? std::numeric_limits<double>::quiet_NaN() : km * 1000);
            }
        }
        return r;
    }
};

// A drive logged every period ms at the given speeds (km/h, one per sample): north along a
// straight, or round a circle of the given radius (metres), the car's place following its speeds.
std::vector<Data::TGpsCoordinate> Drive(int period, double radius, const std::vector<double>& kmh) {
    std::vector<Data::TGpsCoordinate> samples;
    double along = 0;
    for (std::size_t i = 0; i < kmh.size(); ++i) {
        if (i > 0)
            along += (kmh[i - 1] + kmh[i]) / 2 / 3.6 * period / 1000;
        const double east = radius > 0 ? radius * (1 - std::cos(along / radius)) : 0;
        const double north = radius > 0 ? radius * std::sin(along / radius) : along;
        Data::TGpsCoordinate c = Synthetic::CodedAt(48.85, 2.35, east, north);
        c.Speed = static_cast<std::int32_t>(std::lround(kmh[i] * 10));
        samples.push_back(c);
    }
    return samples;
}

// Speeds: `count` samples at from km/h, then a steady change to `to` over `over` samples.
void Speeds(std::vector<double>& kmh, int count, double from, double to = 0, int over = 0) {
    for (int i = 0; i < count; ++i)
        kmh.push_back(from);
    for (int i = 1; i <= over; ++i)
        kmh.push_back(from + (to - from) * i / over);
}

// The session of those samples, its laps ending at the given samples (1-based).
StageBuilders::TSession Session(int period, bool closed, const std::vector<Data::TGpsCoordinate>& samples,
                                const std::vector<int>& ends) {
    StageBuilders::TSession s;
    s.Session.Track = QStringLiteral("Drive");
    s.Session.Period = period;
    s.Session.Closed = closed;
    for (const Data::TGpsCoordinate& c : samples)
        s.Body.Records.Add(c);
    s.CloseLaps(ends);
    return s;
}

// Small drives whose receiver held one fix (and speed) over some samples: each lap's distances
// against the same drive with its fix renewed at every sample.
TEST(HeldFixDistance, ADropoutIsBridgedFromWhereTheCarWasBeforeToWhereAfterAndNothingElseMoves) {
    struct Case {
        const char* name;
        int period;
        double radius;
        std::vector<double> kmh;
        int heldFrom; // the sample whose fix is held (0: none)
        int heldCount;
        bool closed;
        std::vector<int> ends;
        // Metres at any sample: where in a dropout the car braked is not known, only how far it
        // went in it.
        double bound;
    };
    std::vector<double> cruise, braking, leaving, stopping, creeping, standing;
    Speeds(cruise, 400, 100);
    Speeds(braking, 20, 150, 60, 6);
    Speeds(braking, 3, 60, 150, 6);
    Speeds(braking, 20, 150);
    Speeds(leaving, 12, 0, 50, 10);
    Speeds(leaving, 20, 50);
    Speeds(stopping, 20, 45, 0, 4);
    Speeds(stopping, 30, 0);
    Speeds(creeping, 600, 20);
    Speeds(standing, 40, 0);
    const Case cases[] = {
        // A real speed held steady: the fix moves, nothing is bridged.
        {"cruising at one speed every 10 ms", 10, 0, cruise, 0, 0, true, {200, 400}, 0},
        // Creeping by less than a step of the coordinates: the fix repeats while the car goes on
        // a few centimetres.
        {"creeping at 20 km/h every 10 ms", 10, 0, creeping, 0, 0, false, {600}, 0},
        // Before: the held 150 km/h counted over the braking, 110 m too far.
        {"braking hidden in a 7.5 s dropout", 500, 0, braking, 19, 15, false, {35, 57}, 12},
        {"braking hidden in a dropout across a circuit's line", 500, 0, braking, 19, 15, true, {26, 57}, 12},
        {"a dropout from a circuit lap's first sample", 500, 0, braking, 19, 15, true, {19, 57}, 12},
        {"a dropout up to a circuit lap's last sample", 500, 0, braking, 19, 15, true, {34, 57}, 12},
        {"round a bend of 80 m at 100 km/h, held 3 s", 200, 80, cruise, 100, 15, true, {110, 400}, 2},
        // Before: the standing speed held while the car drove off, 15 m short.
        {"driving off in a dropout", 200, 0, leaving, 10, 12, false, {42}, 2},
        // Before: the 45 km/h held while the car stood, 80 m too far.
        {"stopping in a dropout", 500, 0, stopping, 19, 15, true, {54}, 5},
        {"standing with a held fix", 500, 0, standing, 10, 15, false, {40}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Data::TGpsCoordinate> renewed = Drive(c.period, c.radius, c.kmh);
        std::vector<Data::TGpsCoordinate> held = renewed;
        for (int i = c.heldFrom + 1; c.heldFrom > 0 && i <= c.heldFrom + c.heldCount; ++i) {
            const Data::TGpsCoordinate& kept = renewed[static_cast<std::size_t>(c.heldFrom - 1)];
            Data::TGpsCoordinate& sample = held[static_cast<std::size_t>(i - 1)];
            sample.Latitude = kept.Latitude;
            sample.Longitude = kept.Longitude;
            sample.Speed = kept.Speed;
        }
        const StageBuilders::TSession clean = Session(c.period, c.closed, renewed, c.ends);
        const StageBuilders::TSession faulty = Session(c.period, c.closed, held, c.ends);
        for (int k = 1; k <= clean.LapCount(); ++k) {
            const auto a = clean.Lap(k);
            const auto b = faulty.Lap(k);
            double worst = 0;
            for (int i = 1; i <= a->Distances.Count(); ++i)
                worst = std::max(worst, std::abs(a->DistanceSample(i) - b->DistanceSample(i)) * 1000);
            EXPECT_LE(worst, c.bound) << "lap " << k;
        }
    }
}

// A circuit's line crossed while the receiver held its fix for 7.35 s, at any period: each lap
// is timed from where it crossed, as without the dropouts. Before, a lap logged every 10 ms whose
// line fell in the dropout started 1.5 to 1.7 s late, and every value of it with it.
TEST(HeldFixDistance, ALineCrossedInALongDropoutIsTimedWhereTheCarCrossedIt) {
    for (int period : {10, 100, 200, 490}) {
        SCOPED_TRACE(period);
        LoggerSim::TGeneratedShape clean = LapFollowing::Circuit(period);
        LoggerSim::TGeneratedShape held = clean;
        held.DropoutEvery = 60 * 490 / period;
        held.DropoutSamples = 15 * 490 / period;
        const StageBuilders::TSession a = StageBuilders::FromDescription(LoggerSim::GenerateSession(clean));
        const StageBuilders::TSession b = StageBuilders::FromDescription(LoggerSim::GenerateSession(held));
        ASSERT_EQ(b.LapCount(), 5);
        int across = 0;
        for (int k = 1; k <= 5; ++k) {
            const Data::TLap& lap = b.Body.Laps.GetRef(k);
            const Data::TGpsCoordinate& first = b.Body.Records.GetRef(lap.Start);
            const Data::TGpsCoordinate& second = b.Body.Records.GetRef(lap.Start + 1);
            across += first.Latitude == second.Latitude && first.Longitude == second.Longitude;
            EXPECT_NEAR(b.Lap(k)->BaseOffset, a.Lap(k)->BaseOffset, 0.1) << "lap " << k;
        }
        EXPECT_GT(across, 0);
    }
}

// A 2 Hz logger (490 ms) whose fix and speed repeat for 15 samples (7.35 s) every 60, each lap as
// lap 1 in turn: its own distance and its distance gap to each lap, as the live panel shows them,
// read as without the dropouts; aligned and in distance mode every lap is shown where lap 1 is,
// as far along. Before, a lap's distance ran 100 to 180 m off after a dropout (the held speed
// counted through the braking or the pace regained that it hid), and distance mode put laps
// 60 m of distance from lap 1.
TEST_F(HeldFixDistanceTest, ATwoHertzFixHeldForSevenSecondsKeepsEachLapsDistanceAndTheDistanceGaps) {
    LoggerSim::TGeneratedShape clean = Circuit(500);
    LoggerSim::TGeneratedShape held = clean;
    held.DropoutEvery = 60;
    held.DropoutSamples = 15;
    const std::vector<int> cleanIds = Store(clean);
    const std::vector<int> heldIds = Store(held);
    ASSERT_EQ(heldIds.size(), 5u);
    for (std::size_t first = 0; first < 5; ++first) {
        SCOPED_TRACE(first + 1);
        const TReadings a = Read(cleanIds, first, 0.5);
        const TReadings b = Read(heldIds, first, 0.5);
        const TComparison own = Compare(a.Own, b.Own, 20);
        const TComparison gaps = Compare(a.Gaps, b.Gaps, 40);
        EXPECT_EQ(own.Off, 0) << "own distance, of " << own.Readings << "; worst " << own.Worst << " m";
        EXPECT_EQ(gaps.Off, 0) << "distance gaps, of " << gaps.Readings << "; worst " << gaps.Worst << " m";
        Show(heldIds, first);
        AlignAndMap(3, 0.5, 30, "lap " + std::to_string(first + 1) + " as lap 1");
    }
    ExpectAllFollowed("2 Hz, 7.35 s held");
}

} // namespace
