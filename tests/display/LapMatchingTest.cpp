#include "LapFollowingFixture.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

// The gaps and places of laps against lap 1 where a real fix and driver throw one nearest fix
// off: a pit lane beside the track, a 2 Hz fix repeated for seconds, fixes landing astray two in
// a row, a run logged on its way to the start, a lap cut short, laps side by side. Each reading is
// held against the same drive without that fault, or against where lap 1 is.
namespace {

using namespace LapFollowing;
using RyGeometry::TPoint3D;

constexpr double NoGap = std::numeric_limits<double>::quiet_NaN();

class LapMatchingTest : public LapFollowingFixture {
protected:
    // The live gaps lap 1 shows to each other lap every `step` seconds of replay up to lap 1's
    // end, in seconds (NaN: none), with the lap `first` as lap 1.
    std::vector<double> LiveGaps(const std::vector<int>& ids, std::size_t first, double step) {
        Show(ids, first);
        std::vector<double> gaps;
        const double end = Lap(1).GetDuration();
        for (double t = step; t < end; t += step)
            for (int i = 2; i <= Engine().GetLaps().Count(); ++i) {
                const std::int64_t g = Lap(1).GapAt(t, Lap(i)).Value();
                gaps.push_back(g == 0 ? NoGap : g / 1e6);
            }
        return gaps;
    }
};

// The in-lap through a pit lane 30 m beside the track's last 600 m, at 60 km/h, as lap 1, every
// fix wandering 1.5 m: the live gap to each lap moves as the cars do, as it does where the fix
// does not wander; aligned and in distance mode the pit lap is shown beside lap 1, the lane's
// width away at most. Before, successive half-seconds read +1.55, +4.73, -0.31 s where the clean
// fix read +0.15, +0.01, -1.14 s, and the pit lap was shown 65 to 109 m from lap 1.
TEST_F(LapMatchingTest, AnInLapThroughAPitLaneBesideTheTrackKeepsItsGapsAndPlaceWhenItsFixWanders) {
    LoggerSim::TGeneratedShape clean = Circuit(100);
    clean.PitLaneLap = 5;
    LoggerSim::TGeneratedShape wandering = clean;
    wandering.WanderMetres = 1.5;
    const std::vector<int> cleanIds = Store(clean);
    const std::vector<int> wanderingIds = Store(wandering);
    ASSERT_EQ(wanderingIds.size(), 5u);
    for (std::size_t first : {4u, 0u}) {
        SCOPED_TRACE(first + 1);
        const TComparison c =
            Compare(LiveGaps(cleanIds, first, 0.5), LiveGaps(wanderingIds, first, 0.5), 0.35);
        EXPECT_EQ(c.Off, 0) << "of " << c.Readings << "; worst " << c.Worst << " s";
        EXPECT_GT(c.Readings, 500);
    }
    Show(wanderingIds, 4);
    AlignAndMap(2, 0.5, 40, "the in-lap as lap 1");
    ExpectAllFollowed("the in-lap as lap 1");
    Show(wanderingIds, 1);
    AlignAndMap(2, 0.5, 40, "the in-lap as lap 5");
    ExpectAllFollowed("the in-lap as lap 5");
}

// A 2 Hz logger (490 ms) whose fix repeats one position for 5 samples every 60 (2.45 s held): the gaps
// read as where the fix is renewed, every lap is shown where lap 1 is in distance mode, and a
// line crossed while the fix was held is timed across it. Before, a third of the gaps were more
// than 1.5 s off (4.5 s at worst), laps were shown 110 to 124 m along the road from lap 1, and a
// lap whose line fell in a dropout ran 2 s late in every mode.
TEST_F(LapMatchingTest, ATwoHertzFixHeldForSecondsThrowsNoGapOrPlaceOff) {
    LoggerSim::TGeneratedShape clean = Circuit(500);
    LoggerSim::TGeneratedShape held = clean;
    held.DropoutEvery = 60;
    held.DropoutSamples = 5;
    const std::vector<int> cleanIds = Store(clean);
    const std::vector<int> heldIds = Store(held);
    ASSERT_EQ(heldIds.size(), 5u);
    // The crossing of each lap's line as it is without the dropouts.
    Show(cleanIds, 0);
    std::vector<double> crossings;
    for (int i = 1; i <= 5; ++i)
        crossings.push_back(Lap(i).BaseOffset);
    Show(heldIds, 0);
    ASSERT_EQ(Lap(1).GetSession().Period, 490);
    for (int i = 1; i <= 5; ++i)
        EXPECT_NEAR(Lap(i).BaseOffset, crossings[static_cast<std::size_t>(i - 1)], 0.1) << "lap " << i;
    for (std::size_t first = 0; first < 5; ++first) {
        SCOPED_TRACE(first + 1);
        const TComparison c = Compare(LiveGaps(cleanIds, first, 0.5), LiveGaps(heldIds, first, 0.5), 0.5);
        EXPECT_EQ(c.Off, 0) << "of " << c.Readings << "; worst " << c.Worst << " s";
        Show(heldIds, first);
        AlignAndMap(3, 0.5, 30, "2 Hz, held fixes, lap " + std::to_string(first + 1) + " as lap 1");
    }
    ExpectAllFollowed("2 Hz, held fixes");
}

// Two fixes in a row landing 30 and 50 m aside (multipath), every fix wandering 1.5 m: the gaps
// read as where the fix only wanders. Before, they were 1.7 s off.
TEST_F(LapMatchingTest, StrayFixesInPairsThrowNoGapOff) {
    for (int period : {100, 200, 470}) {
        SCOPED_TRACE(period);
        LoggerSim::TGeneratedShape clean = Circuit(period);
        clean.WanderMetres = 1.5;
        LoggerSim::TGeneratedShape stray = clean;
        stray.StrayEvery = 40;
        stray.StrayRun = 2;
        stray.StrayMetres = 30;
        stray.StrayMetres2 = 50;
        const std::vector<int> cleanIds = Store(clean);
        const std::vector<int> strayIds = Store(stray);
        for (std::size_t first : {0u, 3u}) {
            const TComparison c =
                Compare(LiveGaps(cleanIds, first, 0.5), LiveGaps(strayIds, first, 0.5), 0.25);
            EXPECT_EQ(c.Off, 0) << "of " << c.Readings << "; worst " << c.Worst << " s";
        }
    }
}

// A stage whose first run was logged on the way to its start: 300 m of paddock road at 30 km/h,
// then 10 s standing at the start. With that run as lap 1 or beside it, every run is shown where
// lap 1 is, at the start while lap 1 stands there. Before, the others were put about 290 m up
// the stage while run 1 stood at the start.
TEST_F(LapMatchingTest, ARunLoggedOnItsWayToTheStartIsLinedUpFromTheStart) {
    for (int period : {100, 470}) {
        LoggerSim::TGeneratedShape shape = Stage(period);
        shape.PaddockMetres = 300;
        shape.PaddockKmh = 30;
        shape.PaddockStandSeconds = 10;
        shape.WanderMetres = 1.5;
        const std::vector<int> ids = Store(shape);
        ASSERT_EQ(ids.size(), 5u);
        // Run 1 covers its paddock road too.
        CheckCovered = false;
        for (std::size_t first : {0u, 2u}) {
            Show(ids, first);
            AlignAndMap(0.5, 0.1, 15,
                        std::to_string(period) + " ms, run " + std::to_string(first + 1) + " as lap 1");
        }
        ExpectAllFollowed(std::to_string(period) + " ms");
    }
}

// The same stage, aligned as lap 1 stands at its start or drives off it and then replayed for
// 8 s, each run as lap 1, with and without a queue up to the start: every run goes on with lap 1,
// run 1 too, which got to the start by its road and stood 10 s there. Before, run 1 was put where
// it got to the start and stood its 10 s while lap 1 drove away: 200 m behind it 8 s on.
TEST_F(LapMatchingTest, ARunThatStoodAtTheStartAfterItsRoadThereGoesOnWithLapOneOnceAligned) {
    struct Case {
        const char* name;
        int period;
        double wander;
        double queueSeconds;
    };
    for (const Case& c : {Case{"100 ms", 100, 0, 0}, Case{"470 ms, a 1.5 m wander", 470, 1.5, 0},
                          Case{"100 ms, a queue, a 1.5 m wander", 100, 1.5, 20}}) {
        SCOPED_TRACE(c.name);
        LoggerSim::TGeneratedShape shape = Stage(c.period);
        shape.PaddockMetres = 300;
        shape.PaddockKmh = 30;
        shape.PaddockStandSeconds = 10;
        shape.WanderMetres = c.wander;
        shape.QueueSeconds = c.queueSeconds;
        shape.QueueMetres = c.queueSeconds;
        const std::vector<int> ids = Store(shape);
        ASSERT_EQ(ids.size(), 5u);
        // Run 1 covers its road too.
        CheckCovered = false;
        for (std::size_t first = 0; first < ids.size(); ++first) {
            Show(ids, first);
            // Lap 1 drives off its start (or the back of its queue) as it last moves off from
            // standing in its first minute: at once from a standing start, at 46 s for run 1.
            double off = 0;
            for (double t = 0.05; t < std::min(60.0, Lap(1).GetDuration()); t += 0.05)
                if (Lap(1).SpeedAt(t - 0.05) < 2 && Lap(1).SpeedAt(t) >= 2)
                    off = t;
            for (double press : {std::max(off - 0.1, 0.0), off, off + 0.5}) {
                Engine().SetAlign(false);
                Engine().Seek(press);
                Engine().SetAlign(true);
                for (double t = press; t <= press + 8; t += 0.25) {
                    Engine().Seek(t);
                    Measure(t, 15,
                            "run " + std::to_string(first + 1) + " as lap 1, aligned at " +
                                std::to_string(press));
                }
            }
            Engine().SetAlign(false);
        }
        ExpectAllFollowed(c.name);
    }
}

// A lap that cut a stretch of 12 to 15 % of the circuit (a shortcut across to a later part of
// it): before and after the cut it is shown where lap 1 is, as lap 1 or beside it. Before, laps
// were shown 400 to 550 m from lap 1 after the cut.
TEST_F(LapMatchingTest, ALapCutShortIsShownWhereLapOneIsAfterTheCut) {
    const StageBuilders::TSession clean =
        StageBuilders::FromDescription(LoggerSim::GenerateSession(Circuit(100)));
    // The shortcut: in lap 3, the two samples nearest each other of all that lie 12 to 15 % of
    // the lap apart along it, joined by a straight drive at the speed of the first.
    StageBuilders::TSession cut;
    cut.Session = clean.Session;
    for (int i = 0; i < 11; ++i)
        cut.Body.Points[i] = clean.Body.Points[i];
    const auto lap = clean.Lap(3);
    const int n = lap->Points.Count();
    const double length = lap->GetLength();
    int from = 0, to = 0;
    double nearest = std::numeric_limits<double>::infinity();
    for (int i = 1; i <= n; ++i)
        for (int j = i + 1; j <= n; ++j) {
            const double along = (lap->DistanceSample(j) - lap->DistanceSample(i)) / length;
            if (along < 0.12 || along > 0.15)
                continue;
            const double apart = LapBuilders::PlaneDistance(lap->PointSample(i), lap->PointSample(j));
            if (apart < nearest)
                nearest = apart, from = i, to = j;
        }
    ASSERT_GT(from, 0);
    const int offset = clean.Body.Laps.GetRef(3).Start - 1;
    const Data::TGpsCoordinate& a = clean.Body.Records.GetRef(offset + from);
    const Data::TGpsCoordinate& b = clean.Body.Records.GetRef(offset + to);
    const int steps = std::max(1, static_cast<int>(std::lround(nearest / (a.Speed / 36.0 * 0.1))));
    std::vector<int> ends;
    for (int k = 1; k <= clean.LapCount(); ++k) {
        const Data::TLap& l = clean.Body.Laps.GetRef(k);
        for (int i = k == 1 ? l.Start : l.Start + 1; i <= l.End; ++i) {
            if (i > offset + from && i < offset + to)
                continue;
            if (i == offset + to)
                for (int s = 1; s < steps; ++s) {
                    Data::TGpsCoordinate between = a;
                    between.Latitude =
                        a.Latitude + static_cast<std::int32_t>((b.Latitude - a.Latitude) * s / steps);
                    between.Longitude =
                        a.Longitude + static_cast<std::int32_t>((b.Longitude - a.Longitude) * s / steps);
                    cut.Body.Records.Add(between);
                }
            cut.Body.Records.Add(clean.Body.Records.GetRef(i));
        }
        ends.push_back(cut.Body.Records.Count());
    }
    cut.CloseLaps(ends);
    const std::vector<int> ids = Store(cut);
    ASSERT_EQ(ids.size(), 5u);
    // The cut lap has not covered what lap 1 has. Lap 1 on the stretch the cut lap left out, or
    // on the shortcut, is where the other never was: not measured.
    CheckCovered = false;
    const Data::TGpsCoordinate cutEnds[] = {a, b};
    for (std::size_t first : {2u, 0u}) {
        Show(ids, first);
        const Display::TDisplayLap& lap1 = Lap(1);
        std::vector<double> at;
        for (const Data::TGpsCoordinate& end : cutEnds) {
            int nearestSample = 1;
            for (int i = 1; i <= lap1.GetCoordinates().Count(); ++i)
                if (std::abs(lap1.GetCoordinates().GetRef(i).Latitude - end.Latitude) +
                        std::abs(lap1.GetCoordinates().GetRef(i).Longitude - end.Longitude) <
                    std::abs(lap1.GetCoordinates().GetRef(nearestSample).Latitude - end.Latitude) +
                        std::abs(lap1.GetCoordinates().GetRef(nearestSample).Longitude - end.Longitude))
                    nearestSample = i;
            at.push_back((nearestSample - 1) * 0.1 - lap1.TimeOffset);
        }
        SkipFrom = at[0] - 1;
        SkipTo = at[1] + 1;
        ASSERT_LT(SkipFrom, SkipTo);
        AlignAndMap(2, 0.5, 15, "the cut lap " + std::string(first == 2 ? "as lap 1" : "beside lap 1"));
    }
    ExpectAllFollowed("a lap cut short");
}

// A lap row spanning two laps (the logger missed the line), as lap 1 and beside it, at 200 ms
// and with every fix wandering 1.5 m at 100 ms: while the row drives its first lap, every gap,
// aligned or not and in distance mode, is within a second of the session as downloaded (its first
// lap alone in the row's place), and every lap is drawn within 15 m of where it is there. Before,
// with the row as lap 1, the laps after it followed its second pass: gaps of -90.79 s, laps drawn
// 400 to 800 m from lap 1.
TEST_F(LapMatchingTest, TwoLapsInOneRowAreMatchedLapForLapAsTheSessionAsDownloaded) {
    // The readings of every lap against lap 1 through the engine: live gaps, then aligned at each
    // moment, then in distance mode; with the latest own time each lap is read at.
    struct TFrame {
        std::vector<double> Gaps;
        std::vector<TPoint3D> Places;
        std::vector<double> Own;
    };
    const auto frames = [this](const std::vector<int>& ids, std::size_t first, double end) {
        std::vector<TFrame> out;
        Show(ids, first);
        const int n = Engine().GetLaps().Count();
        for (int mode = 0; mode < 3; ++mode) {
            if (mode == 2)
                Engine().SetDistanceMode(true);
            for (double t = 0.5; t < end; t += mode == 1 ? 1 : 0.5) {
                if (mode == 1) {
                    Engine().SetAlign(false);
                    Engine().Seek(t);
                    Engine().SetAlign(true);
                }
                TFrame f;
                for (int i = 1; i <= n; ++i) {
                    const std::int64_t g = i == 1 ? 1 : Lap(1).GapAt(t, Lap(i)).Value();
                    f.Gaps.push_back(g == 0 ? NoGap : g / 1e6);
                    f.Places.push_back(Shown(Lap(i), t));
                    // Where it is shown, and where its gap is measured (its own time, unmapped).
                    f.Own.push_back(Lap(i).TimeOffset + std::max(t, Lap(i).MapTime(t)));
                }
                out.push_back(f);
            }
            Engine().SetAlign(false);
            Engine().SetDistanceMode(false);
        }
        return out;
    };
    for (int period : {200, 100}) {
        SCOPED_TRACE(period);
        LoggerSim::TGeneratedShape downloaded = Circuit(period);
        downloaded.WanderMetres = period == 100 ? 1.5 : 0;
        LoggerSim::TGeneratedShape missed = downloaded;
        missed.MissedLine = 2;
        const std::vector<int> clean = Store(downloaded);
        const std::vector<int> rows = Store(missed);
        ASSERT_EQ(clean.size(), 5u);
        ASSERT_EQ(rows.size(), 4u);
        // The row's first lap in its place, the laps after it in theirs.
        const std::vector<int> alike = {clean[0], clean[1], clean[3], clean[4]};
        Show(alike, 1);
        const double firstLapEnd = (Lap(1).Points.Count() - 1) * period / 1000.0;
        for (std::size_t first = 0; first < rows.size(); ++first) {
            SCOPED_TRACE("row " + std::to_string(first + 1) + " as lap 1");
            Show(alike, first);
            const double end = Lap(1).GetDuration();
            const std::vector<TFrame> truth = frames(alike, first, end);
            const std::vector<TFrame> read = frames(rows, first, end);
            ASSERT_EQ(truth.size(), read.size());
            // Where the row stands in the list.
            const std::size_t row = first == 1 ? 0 : (first == 0 ? 1 : 2);
            int readings = 0, gapsOff = 0, placesOff = 0;
            double worstGap = 0, worstPlace = 0;
            for (std::size_t k = 0; k < truth.size(); ++k) {
                if (!(truth[k].Own[row] < firstLapEnd))
                    continue;
                for (std::size_t i = 0; i < truth[k].Gaps.size(); ++i) {
                    ++readings;
                    if (!std::isnan(truth[k].Gaps[i])) {
                        const double apart = std::isnan(read[k].Gaps[i])
                                                 ? std::numeric_limits<double>::infinity()
                                                 : std::abs(read[k].Gaps[i] - truth[k].Gaps[i]);
                        worstGap = std::max(worstGap, apart);
                        gapsOff += apart > 1;
                    }
                    const double apart = LapBuilders::PlaneDistance(read[k].Places[i], truth[k].Places[i]);
                    worstPlace = std::max(worstPlace, apart);
                    placesOff += apart > 15;
                }
            }
            EXPECT_EQ(gapsOff, 0) << "of " << readings << "; worst " << worstGap << " s";
            EXPECT_EQ(placesOff, 0) << "of " << readings << "; worst " << worstPlace << " m";
            EXPECT_GT(readings, 1000);
        }
    }
}

// Laps side by side show a gap of 0.00, not none: aligned while lap 1 stands in the pits, and at
// lap 1's finish with every lap there. A lap at its finish while lap 1 runs on has its gap where
// it got there. Before, every Gap cell read "()".
TEST_F(LapMatchingTest, LapsSideBySideShowAGapOfNothingAndALapAtItsFinishItsGapThere) {
    LoggerSim::TGeneratedShape shape = Circuit(100);
    shape.PitLap = 1;
    shape.PitCrawlMetres = 60;
    shape.PitStandSeconds = 30;
    shape.WanderMetres = 1.5;
    const std::vector<int> ids = Store(shape);
    Show(ids, 0);
    // Lap 1 stands half-way round for 30 s.
    double standing = 0;
    for (double t = 10; t < Lap(1).GetDuration() && standing == 0; t += 0.5)
        if (Lap(1).SpeedAt(t) < 2 && Lap(1).SpeedAt(t + 10) < 2 && Lap(1).SpeedAt(t + 20) < 2)
            standing = t + 10;
    ASSERT_GT(standing, 0);
    for (double at : {standing, Lap(1).GetDuration()}) {
        SCOPED_TRACE(at);
        Engine().SetAlign(false);
        Engine().Seek(at);
        Engine().SetAlign(true);
        for (int i = 2; i <= 5; ++i) {
            const TTimeValue gap = Lap(1).GapAt(at, Lap(i));
            EXPECT_NE(gap.Value(), 0) << "lap " << i;
            EXPECT_LT(std::abs(gap.Value()), 100000) << "lap " << i;
            EXPECT_EQ(gap.FormatTime("s.xx"), QString("0.00")) << "lap " << i;
        }
    }
    // Unaligned, the other laps finish first; while lap 1 runs on, a lap's gap stays as it was
    // when it got there.
    Engine().SetAlign(false);
    Show(ids, 0);
    double shortest = Lap(2).GetDuration();
    int fastest = 2;
    for (int i = 3; i <= 5; ++i)
        if (Lap(i).GetDuration() < shortest)
            shortest = Lap(i).GetDuration(), fastest = i;
    ASSERT_LT(shortest + 1, Lap(1).GetDuration());
    const std::int64_t there = Lap(1).GapAt(shortest, Lap(fastest)).Value();
    EXPECT_NE(there, 0);
    EXPECT_EQ(Lap(1).GapAt(shortest + 0.5, Lap(fastest)).Value(), there);
}

// Every fix wandering 3 m, each lap as lap 1, aligned at any moment and in distance mode: a lap
// that has reached its finish while lap 1 runs its last seconds is drawn there, and lap 1 shows
// its gap and distance gap, the gap the time lap 1 still took to get there when it did. Its row
// closed on a sample farther past the line than lap 1's: its finish lay a few metres past lap 1's
// last sample, and before, it was read as a place lap 1 never reached: the Gap and Distance cells
// and the marker's label went blank until lap 1's end.
TEST_F(LapMatchingTest, ALapAtItsFinishWhileLapOneRunsOnIsDrawnThereWithItsGap) {
    struct Case {
        const char* name;
        bool closed;
        int period;
        std::uint32_t seed;
    };
    for (const Case& c : {Case{"circuit, 100 ms", true, 100, 2}, Case{"circuit, 100 ms", true, 100, 3},
                          Case{"stage, 100 ms", false, 100, 1}, Case{"stage, 500 ms", false, 500, 1}}) {
        SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(c.seed));
        LoggerSim::TGeneratedShape shape = c.closed ? Circuit(c.period) : Stage(c.period);
        shape.WanderMetres = 3;
        shape.Seed = c.seed;
        const std::vector<int> ids = Store(shape);
        ASSERT_EQ(ids.size(), 5u);
        int readings = 0, blank = 0, off = 0, aside = 0;
        std::string worst;
        const auto check = [&](double t, const std::string& how) {
            Display::TDisplayLap& lap1 = Lap(1);
            const double period = lap1.GetSession().Period / 1000.0;
            const double lap1Last = (lap1.Points.Count() - 1) * period;
            for (int i = 2; i <= 5; ++i) {
                Display::TDisplayLap& lap = Lap(i);
                // The replay time the lap got to its finish; the time and distance gaps are
                // read at the lap's own time, in distance mode too.
                const double finish = (lap.Points.Count() - 1) * period - lap.TimeOffset;
                if (t < finish)
                    continue;
                ++readings;
                if (!lap.DistanceAligned &&
                    LapBuilders::PlaneDistance(Shown(lap, t), lap.PointSample(lap.Points.Count())) > 0.5)
                    ++aside;
                const double gap = lap1.GapAt(t, lap).Value() / 1e6;
                const double metres = lap1.DistanceGapAt(t, lap) * 1000;
                // Lap 1 got to the lap's finish at its last sample, within a sample either way.
                const double expected = lap1.TimeOffset + finish - lap1Last;
                // Where lap 1 is at the lap's finish already the distance gap is none.
                if (gap == 0 || (metres == 0 && std::abs(gap) > 0.05))
                    ++blank,
                        worst = how + ", lap " + std::to_string(i) + " at " + std::to_string(t) + ": none";
                else if (std::abs(gap - expected) > period + 0.05)
                    ++off, worst = how + ", lap " + std::to_string(i) + " at " + std::to_string(t) + ": " +
                                   std::to_string(gap) + " s for " + std::to_string(expected);
            }
        };
        for (std::size_t first = 0; first < ids.size(); ++first) {
            Show(ids, first);
            const double end = Lap(1).GetDuration();
            const std::string lap1 = "lap " + std::to_string(first + 1) + " as lap 1";
            for (double press = 2; press < end; press += 4) {
                Engine().SetAlign(false);
                Engine().Seek(press);
                Engine().SetAlign(true);
                for (double t = std::max(press, end - 2.5); t < end; t += 0.05)
                    check(t, lap1 + ", aligned at " + std::to_string(press));
            }
            Engine().SetAlign(false);
            Engine().SetDistanceMode(true);
            for (double t = end - 2.5; t < end; t += 0.05)
                check(t, lap1 + ", distance mode");
            Engine().SetDistanceMode(false);
        }
        EXPECT_EQ(aside, 0) << "of " << readings;
        EXPECT_EQ(blank, 0) << "of " << readings << "; " << worst;
        EXPECT_EQ(off, 0) << "of " << readings << "; " << worst;
        EXPECT_GT(readings, 100);
    }
}

// A stage whose run before was deleted: the run still begins on that run's finish, and reads its
// own start there (standing, nothing covered) in every mode, however near its finish lies and at
// any period. Before, it read the deleted run's finish again: 173 to 181 km/h, 5 m covered.
TEST_F(LapMatchingTest, ARunWhoseRunBeforeWasDeletedStartsFromItsOwnStart) {
    struct Case {
        const char* name;
        LoggerSim::TSessionDescription description;
    };
    LoggerSim::TGeneratedShape queue = Stage(110);
    queue.QueueSeconds = 20;
    queue.QueueMetres = 20;
    const Case cases[] = {
        {"a stage at 530 ms", StageBuilders::SimulatorStage(500)},
        {"a stage with a queue", LoggerSim::GenerateSession(queue)},
        {"a loop stage finishing 15 m beside its start", StageBuilders::LoopStage(110, 15)},
        {"a loop stage finishing 25 m beside its start", StageBuilders::LoopStage(530, 25)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<int> ids = Store(StageBuilders::FromDescription(c.description));
        ASSERT_EQ(ids.size(), 5u);
        Ry::TList<int> doomed;
        doomed.Add(ids[1]);
        Circuits.Sessions().Laps()->Delete(doomed, true);
        Engine().ClearLaps();
        ASSERT_NE(Engine().AddLap(ids[2], false), nullptr);
        ASSERT_NE(Engine().AddLap(ids[0], false), nullptr);
        Display::TDisplayLap& run3 = Lap(1);
        EXPECT_EQ(run3.FirstOwnSample(), 2);
        const double speed = run3.SpeedAt(0);
        EXPECT_LT(speed, 40);
        EXPECT_LT(run3.DistanceAt(0) * 1000, 1);
        Engine().SetDistanceMode(true);
        EXPECT_EQ(run3.SpeedAt(0), speed);
        Engine().SetDistanceMode(false);
        Engine().SetAlign(true);
        EXPECT_EQ(run3.SpeedAt(0), speed);
        Engine().SetAlign(false);
    }
}

} // namespace
