// The made-up sessions the simulator serves, held against what a logger on a real track
// records: one smooth road every lap follows, speeds and g-forces that follow its bends, lap
// times that are the laps' samples, and track points on the road.
#include "SessionGenerator.h"

#include "GroundPosition.h"
#include "LoggerImage.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>

namespace {

using namespace LoggerSim;

constexpr double Gravity = 9.81;

using TMetres = TGroundMetres;

// A coded position in metres from an origin, on the ellipsoid's local radii there.
TMetres Metres(const TPoint& p, const TPoint& origin) {
    return MetresFrom(p, origin);
}

double Distance(const TMetres& a, const TMetres& b) {
    return std::hypot(b.East - a.East, b.North - a.North);
}

// Distance from a point to a polyline.
double DistanceToLine(const TMetres& p, const std::vector<TMetres>& line) {
    double best = 1e9;
    for (std::size_t i = 1; i < line.size(); ++i) {
        const TMetres& a = line[i - 1];
        const TMetres& b = line[i];
        const double dx = b.East - a.East, dy = b.North - a.North;
        const double length2 = dx * dx + dy * dy;
        const double t =
            length2 > 0 ? std::clamp(((p.East - a.East) * dx + (p.North - a.North) * dy) / length2, 0.0, 1.0)
                        : 0;
        best = std::min(best, Distance(p, {a.East + t * dx, a.North + t * dy}));
    }
    return best;
}

// How far a point lies left of a polyline (negative: right), by its nearest segment.
double LeftOfLine(const TMetres& p, const std::vector<TMetres>& line) {
    double best = 1e9, side = 0;
    for (std::size_t i = 1; i < line.size(); ++i) {
        const TMetres& a = line[i - 1];
        const TMetres& b = line[i];
        const double dx = b.East - a.East, dy = b.North - a.North;
        const double length2 = dx * dx + dy * dy;
        if (length2 == 0)
            continue;
        const double t = std::clamp(((p.East - a.East) * dx + (p.North - a.North) * dy) / length2, 0.0, 1.0);
        const double d = Distance(p, {a.East + t * dx, a.North + t * dy});
        if (d < best) {
            best = d;
            side = dx * (p.North - a.North) - dy * (p.East - a.East) >= 0 ? 1 : -1;
        }
    }
    return side * best;
}

// One lap as the host decodes it: its samples (the first shared with the lap before) and the
// time its sector blocks add up to.
struct TLap {
    std::vector<TRecord> Samples;
    std::uint32_t TimeMs = 0;
};

std::vector<TLap> Laps(const TSessionDescription& s) {
    const std::uint8_t closing = s.Closed ? 3 : 5;
    std::vector<TLap> laps(1);
    for (const TStreamItem& item : s.Stream) {
        if (const auto* r = std::get_if<TRecord>(&item)) {
            laps.back().Samples.push_back(*r);
        } else if (const auto* b = std::get_if<TLapBlock>(&item)) {
            laps.back().TimeMs += b->TimeMs;
            if (b->Sector == closing)
                laps.push_back({{laps.back().Samples.back()}, 0});
        }
    }
    laps.pop_back();
    return laps;
}

struct TShapeCase {
    const char* Name;
    bool Closed;
    double MinKm; // the road's length
    double MaxKm;
};
const TShapeCase Shapes[] = {{"circuit", true, 3.0, 4.5}, {"stage", false, 1.4, 2.5}};

TEST(GeneratedSession, EveryLapFollowsOneSmoothRoadOfRealisticSizeAndItsTimeIsItsSamples) {
    for (const TShapeCase& c : Shapes) {
        SCOPED_TRACE(c.Name);
        const TSessionDescription s = GenerateSession({5000, 5, true, c.Closed, 1});
        const TPoint origin = s.Points[0];
        const std::vector<TLap> laps = Laps(s);
        ASSERT_EQ(laps.size(), 5u);
        EXPECT_EQ(s.LapCount, 5);
        const double period = s.PeriodTens / 100.0;
        std::uint32_t best = 0xFFFFFF;

        auto line = [&](const TLap& lap) {
            std::vector<TMetres> points;
            for (const TRecord& r : lap.Samples)
                points.push_back(Metres({r.Latitude, r.Longitude}, origin));
            return points;
        };
        // Lap 1 from the start line; a later lap from the sample that ended the lap before.
        const std::vector<TMetres> road = line(laps[0]);
        for (std::size_t k = 0; k < laps.size(); ++k) {
            SCOPED_TRACE("lap " + std::to_string(k + 1));
            const TLap& lap = laps[k];
            const std::vector<TMetres> points = line(lap);
            EXPECT_EQ(lap.TimeMs, std::lround((lap.Samples.size() - 1) * period * 1000))
                << "the lap's samples";
            best = std::min(best, lap.TimeMs);
            // The stage's later runs start at its start line, not where the run before ended.
            const std::size_t first = c.Closed || k == 0 ? 1 : 2;
            double length = 0;
            for (std::size_t i = first; i < points.size(); ++i) {
                const double moved = Distance(points[i - 1], points[i]);
                length += moved;
                // Each step is what the speeds on either side cover in a period: no jump.
                const double speeds = (lap.Samples[i - 1].Speed + lap.Samples[i].Speed) / 2 / 36.0;
                ASSERT_NEAR(moved, speeds * period, 0.5 + speeds * period * 0.05) << "sample " << i;
                ASSERT_LT(DistanceToLine(points[i], road), 3.5) << "the same road as lap 1, sample " << i;
            }
            EXPECT_GT(length, c.MinKm * 1000);
            EXPECT_LT(length, c.MaxKm * 1000);
            // Laps end on the finish line: the circuit's start, the stage's sector point 5.
            const TMetres finish = Metres(c.Closed ? s.Points[0] : s.Points[5], origin);
            EXPECT_LT(Distance(points.back(), finish), 1.0);
        }
        EXPECT_EQ(s.BestMs, best);
        // Sector and speed points lie on the road.
        for (int p : {1, 2, 6, 7})
            EXPECT_LT(DistanceToLine(Metres(s.Points[static_cast<std::size_t>(p)], origin), road), 2.0)
                << "point " << p << ", on the road's middle where lap 1 may run 1.5 m aside";
        for (int p : {3, 4, 8, 9, 10})
            EXPECT_EQ(s.Points[static_cast<std::size_t>(p)].Latitude, -1) << "point " << p;
    }
}

// The positions are coded to about 0.15 m, too coarsely to take a bend's radius from three
// samples; the turn of their heading over a second and a half is exact enough to hold the
// lateral g-force against: it is the lateral acceleration over the speed, added up.
TEST(GeneratedSession, SpeedsAndGForcesFollowTheBends) {
    for (const TShapeCase& c : Shapes) {
        SCOPED_TRACE(c.Name);
        const TSessionDescription s = GenerateSession({5000, 5, true, c.Closed, 2});
        const TLap lap = Laps(s)[1];
        const double period = s.PeriodTens / 100.0;
        std::vector<TMetres> points;
        for (const TRecord& r : lap.Samples)
            points.push_back(Metres({r.Latitude, r.Longitude}, s.Points[0]));
        // The direction of travel at a sample: the chord of at least 10 m centred on it.
        auto heading = [&](std::size_t i) {
            std::size_t k = 1;
            while (k < i && i + k + 1 < points.size() && Distance(points[i - k], points[i + k]) < 10)
                ++k;
            return std::atan2(points[i + k].North - points[i - k].North,
                              points[i + k].East - points[i - k].East);
        };
        auto lateral = [&](std::size_t i) { return -(lap.Samples[i].AxisX - 1000) / 100.0 * Gravity; };
        auto longitudinal = [&](std::size_t i) { return -(lap.Samples[i].AxisY - 1000) / 100.0 * Gravity; };
        auto speed = [&](std::size_t i) { return lap.Samples[i].Speed / 36.0; };

        const auto window = static_cast<std::size_t>(1.5 / period);
        double turnError = 0, turned = 0, speedError = 0;
        int windows = 0;
        // Clear of the run's first sample: the stage's later runs start across from the finish.
        for (std::size_t b = window; b + 2 * window < points.size(); b += window) {
            const std::size_t e = b + window;
            double predicted = 0, gained = 0;
            for (std::size_t j = b; j < e; ++j) {
                predicted += (lateral(j) + lateral(j + 1)) / (speed(j) + speed(j + 1)) * period;
                gained += (longitudinal(j) + longitudinal(j + 1)) / 2 * period;
            }
            const double measured = std::remainder(heading(e) - heading(b), 2 * Pi);
            turnError += std::fabs(measured - predicted);
            turned += std::fabs(measured);
            speedError += std::fabs(speed(e) - speed(b) - gained);
            ++windows;
        }
        EXPECT_LT(turnError / windows, 0.03) << "rad per window; it turns " << turned / windows;
        EXPECT_LT(speedError / windows, 0.5) << "m/s per window";
        double fastest = 0, hardest = 0, slowest = 1e9;
        for (std::size_t i = 3; i < lap.Samples.size(); ++i) {
            EXPECT_NEAR(lap.Samples[i].AxisZ - 1000, 100, 5) << "one g up";
            fastest = std::max(fastest, speed(i) * 3.6);
            slowest = std::min(slowest, speed(i) * 3.6);
            hardest = std::max(hardest, std::fabs(lateral(i)) / Gravity);
        }
        // A racing car's range: fast on the straights, through the bends at up to 1.4 g.
        EXPECT_GT(fastest, 150);
        EXPECT_LT(fastest, 280);
        EXPECT_GT(hardest, 1.0);
        EXPECT_LT(hardest, 1.6);
        // The circuit's hairpin is slow; the stage's run starts from rest.
        if (c.Closed) {
            EXPECT_GT(slowest, 40);
            EXPECT_LT(slowest, 100);
        } else {
            EXPECT_LT(slowest, 5);
            EXPECT_EQ(Laps(s)[0].Samples[0].Speed, 0);
        }
    }
}

// The driver pulls into the pits half-way round the last lap: the stream ends past its first
// sector point and before its second, and the logger's table counts and times the laps it
// closed only, as a real logger's does.
TEST(GeneratedSession, SessionEndingMidLapStopsPastTheFirstSectorPointAndTheTableCountsTheClosedLaps) {
    for (const TShapeCase& c : Shapes) {
        for (int laps : {4, 1}) {
            SCOPED_TRACE(std::string(c.Name) + ", " + std::to_string(laps) + " laps");
            TGeneratedShape shape{400, laps, true, c.Closed, 3};
            const TSessionDescription whole = GenerateSession(shape);
            shape.EndsMidLap = true;
            const TSessionDescription s = GenerateSession(shape);
            const std::vector<TLap> closedLaps = Laps(s);
            ASSERT_EQ(static_cast<int>(closedLaps.size()), laps - 1);
            EXPECT_EQ(s.LapCount, laps - 1);
            std::uint32_t best = 0;
            for (const TLap& lap : closedLaps)
                best = best == 0 ? lap.TimeMs : std::min(best, lap.TimeMs);
            EXPECT_EQ(s.BestMs, best);
            const auto records = [](const TSessionDescription& d) {
                return std::count_if(d.Stream.begin(), d.Stream.end(),
                                     [](const TStreamItem& i) { return std::holds_alternative<TRecord>(i); });
            };
            EXPECT_EQ(records(s), 400) << "as many samples as asked";

            // After the last closed lap's closing block: samples, one block of sector 1, samples
            // to the end.
            std::size_t tail = 0;
            int blocks = 0;
            for (std::size_t i = 0; i < s.Stream.size(); ++i)
                if (std::holds_alternative<TLapBlock>(s.Stream[i]) && ++blocks == 3 * (laps - 1))
                    tail = i + 1;
            std::vector<std::uint8_t> sectors;
            double metres = 0;
            for (std::size_t i = tail; i < s.Stream.size(); ++i) {
                if (const auto* b = std::get_if<TLapBlock>(&s.Stream[i]))
                    sectors.push_back(b->Sector);
                else if (const auto* r = std::get_if<TRecord>(&s.Stream[i]); r && i + 1 < s.Stream.size())
                    metres += r->Speed / 36.0 * s.PeriodTens / 100.0;
            }
            EXPECT_EQ(sectors, std::vector<std::uint8_t>{1});
            EXPECT_TRUE(std::holds_alternative<TRecord>(s.Stream.back()))
                << "the samples go on past the point";
            // Half-way round, by the distance the speeds cover, against a whole lap of the road.
            double lap = 0;
            const std::vector<TLap> wholeLaps = Laps(whole);
            for (const TRecord& r : wholeLaps[0].Samples)
                lap += r.Speed / 36.0 * whole.PeriodTens / 100.0;
            EXPECT_NEAR(metres / lap, 0.5, 0.1);
            EXPECT_EQ(whole.LapCount, laps);
        }
    }
}

TEST(GeneratedSession, SameShapeSameBytesAndEverySeedOnTheSameRoad) {
    const TGeneratedShape shape{3000, 4, true, true, 7};
    TLoggerImage a, b;
    a.AddSession(GenerateSession(shape));
    b.AddSession(GenerateSession(shape));
    ASSERT_EQ(a.Placement(1).End, b.Placement(1).End);
    for (std::uint32_t address = a.Placement(1).Start; address < a.Placement(1).End + 300; ++address)
        ASSERT_EQ(a.Flash(address), b.Flash(address)) << address;

    const TSessionDescription one = GenerateSession(shape);
    const TSessionDescription other = GenerateSession({3000, 4, true, true, 8});
    EXPECT_EQ(one.Track, other.Track);
    for (std::size_t p = 0; p < one.Points.size(); ++p)
        EXPECT_EQ(one.Points[p].Latitude, other.Points[p].Latitude) << "point " << p;
}

TEST(GeneratedSession, TinyShapesStillMakeSessions) {
    struct Case {
        int Samples;
        int Laps;
        int Records;
        int LapsMade;
    };
    for (const Case& c : {Case{0, 1, 0, 0}, Case{1, 3, 1, 0}, Case{3, 2, 3, 2}, Case{4, 9, 4, 3}}) {
        SCOPED_TRACE(c.Samples);
        for (bool closed : {true, false}) {
            const TSessionDescription s = GenerateSession({c.Samples, c.Laps, false, closed, 1});
            const auto records = std::count_if(s.Stream.begin(), s.Stream.end(), [](const TStreamItem& i) {
                return std::holds_alternative<TRecord>(i);
            });
            EXPECT_EQ(records, c.Records);
            EXPECT_EQ(s.LapCount, c.LapsMade);
            EXPECT_EQ(static_cast<int>(Laps(s).size()), c.LapsMade);
        }
    }
}

// The simulator numbers its sessions by their seed: the newer a session, the later its date, past
// the days of one month and the turn of a year, up to as many sessions as a full flash holds and
// the logger's table counts.
TEST(GeneratedSession, SessionsAreDatedInTheirOrderHoweverManyTheLoggerHolds) {
    using namespace std::chrono;
    std::vector<std::uint32_t> numbers;
    for (std::uint32_t k = 1; k <= 1500; ++k)
        numbers.push_back(k);
    for (std::uint32_t k = 1999; k < 65535; k += 997)
        numbers.push_back(k);
    numbers.push_back(65535);
    std::optional<sys_days> before;
    for (std::uint32_t k : numbers) {
        const TSessionDescription s = GenerateSession({0, 1, true, k % 2 == 1, k});
        const year_month_day date{year{2000 + s.Year}, month{s.Month}, day{s.Day}};
        ASSERT_TRUE(date.ok()) << "session " << k << ": " << int(s.Year) << "-" << int(s.Month) << "-"
                               << int(s.Day);
        if (before) {
            ASSERT_GT(sys_days{date}, *before) << "session " << k;
        }
        before = sys_days{date};
    }
}

// ---- The shapes a real fix and a real driver add ----

std::vector<TRecord> Records(const TSessionDescription& s) {
    std::vector<TRecord> out;
    for (const TStreamItem& item : s.Stream)
        if (const auto* r = std::get_if<TRecord>(&item))
            out.push_back(*r);
    return out;
}

TMetres At(const TRecord& r, const TSessionDescription& s) {
    return Metres({r.Latitude, r.Longitude}, s.Points[0]);
}

// The samples of each stage run before its start, which the logger leaves out of its time: the
// first run's paddock road and stand, each run's queue and wait.
std::vector<std::size_t> UntimedSamples(const TGeneratedShape& shape, double period) {
    std::vector<std::size_t> out(static_cast<std::size_t>(shape.Laps), 0);
    if (shape.Closed)
        return out;
    auto samples = [&](double seconds) { return static_cast<std::size_t>(std::lround(seconds / period)); };
    for (std::size_t k = 0; k < out.size(); ++k)
        out[k] =
            samples(shape.QueueSeconds) + (k < shape.StartWaits.size() ? samples(shape.StartWaits[k]) : 0);
    if (shape.PaddockMetres > 0 && !out.empty())
        out[0] += std::max<std::size_t>(samples(shape.PaddockMetres / (shape.PaddockKmh / 3.6)), 1) +
                  samples(shape.PaddockStandSeconds);
    return out;
}

// What the logger makes of the laps, whatever the shape: each lap's first sample is the one that
// ended the lap before, its time is its samples' time from its start (`untimed` samples of each
// run stood, queued or drove up to it), its blocks are filed at the first sample past their
// sector point, and the table counts and times them.
void ExpectLapsClosedAsTheLoggerClosesThem(const TSessionDescription& s, int laps, double aside = 0,
                                           const std::vector<std::size_t>& untimed = {}) {
    const std::vector<TLap> decoded = Laps(s);
    ASSERT_EQ(static_cast<int>(decoded.size()), laps);
    EXPECT_EQ(s.LapCount, laps);
    const double period = s.PeriodTens / 100.0;
    std::uint32_t best = 0xFFFFFF;
    for (std::size_t k = 0; k < decoded.size(); ++k) {
        const TLap& lap = decoded[k];
        const std::size_t before = k < untimed.size() ? untimed[k] : 0;
        EXPECT_EQ(lap.TimeMs, std::lround((lap.Samples.size() - 1 - before) * period * 1000))
            << "lap " << k + 1;
        best = std::min(best, lap.TimeMs);
        const TMetres finish = Metres(s.Closed ? s.Points[0] : s.Points[5], s.Points[0]);
        EXPECT_LT(Distance(At(lap.Samples.back(), s), finish), 1.0 + aside) << "ends on the finish line";
    }
    EXPECT_EQ(s.BestMs, best);
    // The sample before each block is the first past the point: the time from the lap's start up to
    // it falls within that sample's period, and it lies within a period's travel of the point
    // (sectors 1 and 2).
    const TRecord* last = nullptr;
    const long periodMs = s.PeriodTens * 10;
    std::size_t lap = 0;
    long sample = -1; // into the lap, its first sample the one that ended the lap before
    long elapsedMs = 0;
    for (const TStreamItem& item : s.Stream) {
        if (const auto* r = std::get_if<TRecord>(&item)) {
            last = r;
            ++sample;
        } else if (const auto* b = std::get_if<TLapBlock>(&item)) {
            SCOPED_TRACE("lap " + std::to_string(lap + 1) + ", sector " + std::to_string(b->Sector));
            elapsedMs += b->TimeMs;
            const long timed = sample - static_cast<long>(lap < untimed.size() ? untimed[lap] : 0);
            EXPECT_GT(elapsedMs, (timed - 1) * periodMs);
            EXPECT_LE(elapsedMs, timed * periodMs);
            if (b->Sector <= 2) {
                const double reach = last->Speed / 36.0 * period + 1.5 + aside;
                EXPECT_LT(Distance(At(*last, s), Metres(s.Points[b->Sector], s.Points[0])), reach);
            } else {
                ++lap;
                sample = 0;
                elapsedMs = 0;
            }
        }
    }
}

TGeneratedShape StageShape() {
    TGeneratedShape shape{2351, 5, true, false, 2};
    return shape;
}

void WithStageShapes(TGeneratedShape& shape) {
    shape.StartWaits = {5, 0, 45};
    shape.QueueSeconds = 20;
    shape.QueueMetres = 20;
    shape.FinishFromStartMetres = 15;
    shape.PaddockMetres = 300;
}

void WithPit(TGeneratedShape& shape) {
    shape.PitLap = 2;
    shape.PitCrawlMetres = 60;
    shape.PitStandSeconds = 30;
    shape.PitLaneLap = 3;
    shape.LineStopLap = 4;
    shape.MissedLine = 1;
}

TEST(GeneratedShapes, OffOrForTheOtherKindOfTrackTheyLeaveEveryByteAndTheSameShapeGivesTheSameBytes) {
    auto bytes = [](const TGeneratedShape& shape) {
        TLoggerImage image;
        image.AddSession(GenerateSession(shape));
        std::vector<std::uint8_t> out;
        for (std::uint32_t a = image.Placement(1).Start; a < image.Placement(1).End + 300; ++a)
            out.push_back(image.Flash(a));
        return out;
    };
    for (bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "circuit" : "stage");
        const TGeneratedShape plain{3000, 4, true, closed, 5};
        TGeneratedShape other = plain;
        // What only the other kind of track has, dropouts of no samples and runs of no strays.
        if (closed)
            WithStageShapes(other);
        else
            WithPit(other);
        other.DropoutEvery = 40;
        other.DropoutSamples = 0;
        other.StrayRun = 3;
        other.StrayMetres2 = 80;
        EXPECT_EQ(bytes(other), bytes(plain));

        TGeneratedShape every = plain;
        every.WanderMetres = 1.5;
        every.DropoutEvery = 100;
        every.StrayEvery = 200;
        every.StrayRun = 2;
        WithStageShapes(every);
        WithPit(every);
        EXPECT_EQ(bytes(every), bytes(every));
        EXPECT_NE(bytes(every), bytes(plain));
        TGeneratedShape reseeded = every;
        reseeded.Seed = 6;
        EXPECT_NE(bytes(every), bytes(reseeded));
    }
}

// The fix's errors leave the drive as it was: the same samples, each moved as the shape says.
TEST(GeneratedShapes, WanderStaysWithinItsReachDropoutsRepeatAndAStrayLandsAside) {
    for (bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "circuit" : "stage");
        TGeneratedShape exactShape{3000, 4, true, closed, 3};
        // Standing too: the stage's runs wait at their start.
        exactShape.StartWaits = {5, 10, 20, 45};
        const TSessionDescription exact = GenerateSession(exactShape);
        const std::vector<TRecord> truth = Records(exact);
        const double period = exact.PeriodTens / 100.0;

        TGeneratedShape wandering = exactShape;
        wandering.WanderMetres = 2;
        const TSessionDescription w = GenerateSession(wandering);
        const std::vector<TRecord> fixes = Records(w);
        ASSERT_EQ(fixes.size(), truth.size());
        double farthest = 0, fastestDrift = 0;
        int standing = 0, standingMoved = 0;
        std::vector<TMetres> offs;
        const auto second = static_cast<std::size_t>(std::lround(1 / period));
        for (std::size_t i = 0; i < fixes.size(); ++i) {
            const TMetres off{At(fixes[i], w).East - At(truth[i], exact).East,
                              At(fixes[i], w).North - At(truth[i], exact).North};
            farthest = std::max(farthest, std::hypot(off.East, off.North));
            offs.push_back(off);
            if (i >= second)
                fastestDrift = std::max(fastestDrift, Distance(off, offs[i - second]));
            if (truth[i].Speed == 0) {
                ++standing;
                EXPECT_LE(fixes[i].Speed, 10) << "0-1 km/h while standing, sample " << i;
                standingMoved += fixes[i].Speed > 0;
            } else {
                EXPECT_LE(std::abs(fixes[i].Speed - truth[i].Speed), 10) << "sample " << i;
            }
            EXPECT_EQ(fixes[i].AxisX, truth[i].AxisX);
        }
        EXPECT_LE(farthest, 2) << "within the wander's reach";
        EXPECT_GT(farthest, 1.5) << "and it does wander";
        EXPECT_LT(fastestDrift, 1.5) << "m in a second: a slow walk, not a jitter";
        if (!closed) {
            EXPECT_GT(standing, 400);
            EXPECT_GT(standingMoved, standing / 2);
        }
        ExpectLapsClosedAsTheLoggerClosesThem(w, 4, 2.3, UntimedSamples(wandering, period));

        TGeneratedShape faulty = exactShape;
        faulty.DropoutEvery = 60;
        faulty.DropoutSamples = 5;
        faulty.StrayEvery = 200;
        faulty.StrayMetres = 30;
        const TSessionDescription f = GenerateSession(faulty);
        const std::vector<TRecord> read = Records(f);
        ASSERT_EQ(read.size(), truth.size());
        int held = 0, strays = 0;
        for (std::size_t i = 0; i < read.size(); ++i) {
            const bool dropout = i >= 60 && i % 60 < 5;
            const double aside = Distance(At(read[i], f), At(truth[i], exact));
            if (dropout) {
                ++held;
                EXPECT_EQ(read[i].Latitude, read[i - 1].Latitude) << "sample " << i;
                EXPECT_EQ(read[i].Longitude, read[i - 1].Longitude) << "sample " << i;
                EXPECT_EQ(read[i].Speed, read[i - 1].Speed) << "sample " << i;
                EXPECT_EQ(read[i].AxisY, truth[i].AxisY) << "the accelerometer goes on";
            } else if (i % 200 == 100) {
                ++strays;
                EXPECT_NEAR(aside, 30, 0.5) << "sample " << i;
                EXPECT_EQ(read[i].Speed, truth[i].Speed);
            } else {
                EXPECT_EQ(read[i].Latitude, truth[i].Latitude) << "sample " << i;
                EXPECT_EQ(read[i].Longitude, truth[i].Longitude) << "sample " << i;
            }
        }
        EXPECT_GT(held, 100);
        EXPECT_GT(strays, 5);
        EXPECT_EQ(Laps(f).size(), 4u);
    }
}

// The fix lands within the wander's reach of where the car's own fix is, measured across the
// ground, every fix, standing or moving, at any period and seed: the coding's rounding carries none
// beyond it. And the wander does reach out to about that far.
TEST(GeneratedShapes, EveryFixWandersWithinItsReachStandingOrMovingAtAnyPeriodAndSeed) {
    struct Case {
        int Samples; // 5 laps: periods of 10 ms (the logger's finest) to about 500 ms and more
        std::uint32_t Seeds;
    };
    for (const Case& c : {Case{47501, 2}, Case{5000, 6}, Case{1001, 12}, Case{501, 12}}) {
        for (bool closed : {true, false}) {
            for (double reach : {0.3, 1.5, 3.0}) {
                for (std::uint32_t seed = 1; seed <= c.Seeds; ++seed) {
                    TGeneratedShape exactShape{c.Samples, 5, true, closed, seed};
                    // The stage's runs stand at their start.
                    exactShape.StartWaits = {5, 10, 20, 45};
                    TGeneratedShape shape = exactShape;
                    shape.WanderMetres = reach;
                    const TSessionDescription s = GenerateSession(shape);
                    const TSessionDescription exact = GenerateSession(exactShape);
                    SCOPED_TRACE(std::string(closed ? "circuit" : "stage") + ", period " +
                                 std::to_string(s.PeriodTens * 10) + " ms, reach " + std::to_string(reach) +
                                 ", seed " + std::to_string(seed));
                    const std::vector<TRecord> fixes = Records(s);
                    const std::vector<TRecord> truth = Records(exact);
                    ASSERT_EQ(fixes.size(), truth.size());
                    double farthest = 0;
                    for (std::size_t i = 0; i < fixes.size(); ++i) {
                        const double off = Distance(At(fixes[i], s), At(truth[i], exact));
                        ASSERT_LE(off, reach)
                            << (truth[i].Speed == 0 ? "standing" : "moving") << ", sample " << i;
                        farthest = std::max(farthest, off);
                    }
                    EXPECT_GT(farthest, reach - 0.3) << "it wanders out to its reach";
                }
            }
        }
    }
}

// Each run stands its wait at the start line, after a queue crawling up to it when there is one;
// the run before's finish stays each later run's first sample.
TEST(GeneratedShapes, StageRunsQueueUpToTheStartThenStandTheirWaitsThere) {
    struct Case {
        std::vector<double> Waits;
        double QueueSeconds;
        double QueueMetres;
    };
    for (const Case& c : {Case{{4.5, 10, 45}, 0, 0}, Case{{}, 20, 20}, Case{{0, 7}, 20, 20}}) {
        SCOPED_TRACE(std::to_string(c.Waits.size()) + " waits, queue " + std::to_string(c.QueueSeconds));
        TGeneratedShape shape = StageShape();
        shape.StartWaits = c.Waits;
        shape.QueueSeconds = c.QueueSeconds;
        shape.QueueMetres = c.QueueMetres;
        const TSessionDescription s = GenerateSession(shape);
        const TSessionDescription plain = GenerateSession(StageShape());
        ASSERT_EQ(s.PeriodTens, plain.PeriodTens) << "the drive's samples set the period";
        const double period = s.PeriodTens / 100.0;
        const std::vector<TLap> runs = Laps(s);
        const std::vector<TLap> plainRuns = Laps(plain);
        ASSERT_EQ(runs.size(), 5u);
        const TMetres start = Metres(s.Points[0], s.Points[0]);
        const auto queued = static_cast<std::size_t>(std::lround(c.QueueSeconds / period));
        for (std::size_t k = 0; k < runs.size(); ++k) {
            SCOPED_TRACE("run " + std::to_string(k + 1));
            const std::vector<TRecord>& samples = runs[k].Samples;
            const double wait = k < c.Waits.size() ? c.Waits[k] : 0;
            const auto standing = static_cast<std::size_t>(std::lround(wait / period));
            EXPECT_EQ(samples.size(), plainRuns[k].Samples.size() + queued + standing)
                << "added to the drive";
            // The queue: from QueueMetres before the start (the first run's first sample; a later
            // run's first sample after the run before's finish) up to the start, at one crawl.
            const std::size_t first = k == 0 ? 0 : 1;
            if (queued > 0) {
                EXPECT_NEAR(Distance(At(samples[first == 0 ? 0 : 1], s), start),
                            c.QueueMetres * (1 - (first == 0 ? 0.0 : 1.0 / queued)), 0.5);
                for (std::size_t i = first; i <= queued; ++i)
                    EXPECT_NEAR(samples[i].Speed, c.QueueMetres / c.QueueSeconds * 36, 1) << "sample " << i;
                EXPECT_LT(Distance(At(samples[queued], s), start), 0.5) << "the queue ends at the start";
            }
            // The wait: standing on the start line at speed 0.
            for (std::size_t i = queued + 1; i <= queued + standing; ++i) {
                EXPECT_EQ(samples[i].Speed, 0) << "sample " << i;
                EXPECT_LT(Distance(At(samples[i], s), start), 0.5) << "sample " << i;
            }
            // Then away, as the run without them.
            const std::size_t away = queued + standing + 1;
            EXPECT_GT(samples[away + 5].Speed, 0);
            EXPECT_EQ(samples[away + 5].Latitude, plainRuns[k].Samples[6].Latitude);
        }
        ExpectLapsClosedAsTheLoggerClosesThem(s, 5, 0, UntimedSamples(shape, period));
    }
}

// The pit lap crawls its metres at 5 km/h, half-way round, then stands its seconds in one place;
// the other laps are driven flat out.
TEST(GeneratedShapes, PitLapCrawlsAtFiveKmhThenStandsAndTheOtherLapsDoNot) {
    TGeneratedShape shape{3000, 4, true, true, 3};
    shape.PitLap = 2;
    shape.PitCrawlMetres = 60;
    shape.PitStandSeconds = 30;
    const TSessionDescription s = GenerateSession(shape);
    const TSessionDescription plain = GenerateSession({3000, 4, true, true, 3});
    ASSERT_EQ(s.PeriodTens, plain.PeriodTens);
    const double period = s.PeriodTens / 100.0;
    const std::vector<TLap> laps = Laps(s);
    ASSERT_EQ(laps.size(), 4u);
    for (std::size_t k = 0; k < laps.size(); ++k) {
        SCOPED_TRACE("lap " + std::to_string(k + 1));
        const std::vector<TRecord>& samples = laps[k].Samples;
        double crawled = 0;
        int crawling = 0, atFive = 0;
        std::size_t stood = 0, longestStand = 0;
        TPoint standingAt;
        bool crawledBeforeStanding = false;
        for (std::size_t i = 1; i < samples.size(); ++i) {
            const double kmh = samples[i].Speed / 10.0;
            // By the speeds: the coded positions' steps of a few centimetres are too coarse.
            if (kmh > 0 && kmh < 6) {
                crawled += kmh / 3.6 * period;
                ++crawling;
                atFive += kmh > 4.8 && kmh < 5.2;
            }
            if (samples[i].Speed == 0) {
                if (stood == 0) {
                    standingAt = {samples[i].Latitude, samples[i].Longitude};
                    crawledBeforeStanding = crawled > 50;
                }
                ++stood;
                EXPECT_EQ(samples[i].Latitude, standingAt.Latitude);
                EXPECT_EQ(samples[i].Longitude, standingAt.Longitude);
                longestStand = std::max(longestStand, stood);
            }
        }
        const double extra = (laps[k].TimeMs - Laps(plain)[k].TimeMs) / 1000.0;
        if (k == 1) {
            EXPECT_NEAR(crawled, 60, 2);
            EXPECT_GT(atFive, crawling * 9 / 10);
            EXPECT_NEAR(longestStand * period, 30, 2 * period);
            EXPECT_TRUE(crawledBeforeStanding);
            // 43 s of crawl and the stand, and some more braking for the pit lane and pulling away.
            EXPECT_GT(extra, 60 / (5 / 3.6) + 30);
            EXPECT_LT(extra, 60 / (5 / 3.6) + 30 + 10);
        } else {
            EXPECT_EQ(crawled, 0);
            EXPECT_EQ(longestStand, 0u);
            EXPECT_EQ(extra, 0);
        }
    }
    ExpectLapsClosedAsTheLoggerClosesThem(s, 4);
}

// A loop stage: the finish lies the asked distance beside the start, and every run still goes
// from the start to the finish, a later run's first sample the run before's finish.
TEST(GeneratedShapes, LoopStageFinishesTheAskedDistanceBesideItsStart) {
    for (double beside : {15.0, 25.0}) {
        SCOPED_TRACE(beside);
        TGeneratedShape shape = StageShape();
        shape.FinishFromStartMetres = beside;
        const TSessionDescription s = GenerateSession(shape);
        const TMetres start = Metres(s.Points[0], s.Points[0]);
        const TMetres finish = Metres(s.Points[5], s.Points[0]);
        EXPECT_NEAR(Distance(start, finish), beside, 0.3);
        const double period = s.PeriodTens / 100.0;
        const std::vector<TLap> runs = Laps(s);
        ASSERT_EQ(runs.size(), 5u);
        double length = 0;
        for (std::size_t k = 0; k < runs.size(); ++k) {
            const std::vector<TRecord>& samples = runs[k].Samples;
            EXPECT_GT(samples.back().Speed, 1000) << "crosses the finish at speed";
            const std::size_t first = k == 0 ? 0 : 1;
            EXPECT_LT(Distance(At(samples[first], s), start), samples[first].Speed / 36.0 * period + 0.5)
                << "run " << k + 1 << " from its start";
            for (std::size_t i = first + 1; i < samples.size() && k == 0; ++i)
                length += Distance(At(samples[i - 1], s), At(samples[i], s));
        }
        EXPECT_GT(length, 1500);
        EXPECT_LT(length, 2000);
        ExpectLapsClosedAsTheLoggerClosesThem(s, 5);
    }
}

bool SameRecord(const TRecord& a, const TRecord& b) {
    return a.Speed == b.Speed && a.AxisX == b.AxisX && a.AxisY == b.AxisY && a.AxisZ == b.AxisZ &&
           a.Latitude == b.Latitude && a.Longitude == b.Longitude && a.Altitude == b.Altitude;
}

// The metres a lap's samples cover by their speeds, from its end back to each sample: the coded
// positions' steps of a few centimetres are too coarse to add up.
std::vector<double> MetresToEnd(const std::vector<TRecord>& samples, double period) {
    std::vector<double> out(samples.size(), 0);
    for (std::size_t i = samples.size() - 1; i-- > 0;)
        out[i] = out[i + 1] + (samples[i].Speed + samples[i + 1].Speed) / 2 / 36.0 * period;
    return out;
}

// A session with a shape and the same session without it, their laps as the host decodes them.
struct TWithAndWithout {
    TWithAndWithout(const TGeneratedShape& shape, const TGeneratedShape& plainShape)
        : With(GenerateSession(shape)), Without(GenerateSession(plainShape)), Laps(::Laps(With)),
          PlainLaps(::Laps(Without)), Period(With.PeriodTens / 100.0) {}
    TSessionDescription With;
    TSessionDescription Without;
    std::vector<TLap> Laps;
    std::vector<TLap> PlainLaps;
    double Period;
};

// The pit lane lap drives its last metres on the lane's limiter beside the road and closes beside
// the line; the next lap starts there and rejoins the road; the other laps keep their times.
TEST(GeneratedShapes, PitLaneLapDrivesItsLastMetresBesideTheRoadAtTheLimitAndTheNextLapRejoins) {
    struct Case {
        int Lap;
        int Laps;
        double Metres;
        double Aside;
        double Kmh;
        double Wander;
    };
    for (const Case& c :
         {Case{2, 4, 600, 30, 60, 0}, Case{4, 4, 600, 30, 60, 0}, Case{1, 3, 400, 20, 80, 1.5}}) {
        SCOPED_TRACE("lap " + std::to_string(c.Lap) + " of " + std::to_string(c.Laps) + ", " +
                     std::to_string(c.Metres) + " m");
        TGeneratedShape plainShape{3000, c.Laps, true, true, 3};
        plainShape.WanderMetres = c.Wander;
        TGeneratedShape shape = plainShape;
        shape.PitLaneLap = c.Lap;
        shape.PitLaneMetres = c.Metres;
        shape.PitLaneAside = c.Aside;
        shape.PitLaneKmh = c.Kmh;
        const auto& [s, plain, laps, plainLaps, period] = TWithAndWithout(shape, plainShape);
        ASSERT_EQ(s.PeriodTens, plain.PeriodTens);
        ASSERT_EQ(static_cast<int>(laps.size()), c.Laps);
        std::vector<TMetres> road;
        for (const TRecord& r : plainLaps[0].Samples)
            road.push_back(At(r, plain));
        // The driver's line, the wander and the coding.
        const double onRoad = 3.5 + c.Wander;
        const auto limit = static_cast<int>(std::lround(c.Kmh * 10)) + (c.Wander > 0 ? 10 : 0);

        const std::vector<TRecord>& lane = laps[static_cast<std::size_t>(c.Lap - 1)].Samples;
        const std::vector<double> toEnd = MetresToEnd(lane, period);
        std::size_t limited = lane.size();
        while (limited > 0 && lane[limited - 1].Speed <= limit)
            --limited;
        EXPECT_NEAR(toEnd[limited], c.Metres, 15) << "the lane's metres on the limiter";
        int atLimit = 0;
        for (std::size_t i = limited; i < lane.size(); ++i) {
            atLimit += lane[i].Speed >= limit - 20;
            const double left = LeftOfLine(At(lane[i], s), road);
            if (toEnd[i] < c.Metres - 60)
                EXPECT_NEAR(left, -c.Aside, onRoad) << "in the lane, sample " << i;
            else
                EXPECT_LT(left, 0.5 + c.Wander) << "moving over to the right, sample " << i;
        }
        EXPECT_GT(atLimit, static_cast<int>(lane.size() - limited) * 9 / 10);
        for (std::size_t i = 1; i < limited; ++i)
            ASSERT_LT(std::fabs(LeftOfLine(At(lane[i], s), road)), onRoad) << "on the road, sample " << i;
        EXPECT_NEAR(Distance(At(lane.back(), s), Metres(s.Points[0], s.Points[0])), c.Aside, 0.5 + c.Wander)
            << "the lap closes beside the line";

        // The lane costs its time at the limit less what the road's last metres took.
        const std::vector<TRecord>& road1 = plainLaps[static_cast<std::size_t>(c.Lap - 1)].Samples;
        const std::vector<double> plainToEnd = MetresToEnd(road1, period);
        const auto fast =
            std::count_if(plainToEnd.begin(), plainToEnd.end(), [&](double m) { return m < c.Metres; });
        const double cost = c.Metres / (c.Kmh / 3.6) - fast * period;
        for (std::size_t k = 0; k < laps.size(); ++k) {
            SCOPED_TRACE("lap " + std::to_string(k + 1));
            const double extra = (laps[k].TimeMs - plainLaps[k].TimeMs) / 1000.0;
            if (static_cast<int>(k) == c.Lap - 1) {
                EXPECT_GT(extra, cost);
                EXPECT_LT(extra, cost + 4) << "and some braking for the lane";
            } else if (static_cast<int>(k) == c.Lap) {
                // Pulling away from the lane's limit up to the straight's speed.
                EXPECT_GT(extra, 2);
                EXPECT_LT(extra, 10);
            } else {
                EXPECT_EQ(extra, 0);
            }
        }

        // The next lap starts in the lane, rejoins the road over its first 50 m and is on it.
        if (c.Lap < c.Laps) {
            const std::vector<TRecord>& next = laps[static_cast<std::size_t>(c.Lap)].Samples;
            const std::vector<double> fromEnd = MetresToEnd(next, period);
            EXPECT_NEAR(LeftOfLine(At(next[0], s), road), -c.Aside, onRoad);
            for (std::size_t i = 1; i < next.size(); ++i) {
                const double along = fromEnd[0] - fromEnd[i];
                if (along < 45) {
                    EXPECT_LE(next[i].Speed, limit) << "still on the limiter, sample " << i;
                }
                if (along > 55) {
                    ASSERT_LT(std::fabs(LeftOfLine(At(next[i], s), road)), onRoad) << "sample " << i;
                }
            }
        }
        ExpectLapsClosedAsTheLoggerClosesThem(s, c.Laps, c.Aside + 0.5 + c.Wander);
    }
}

// A lap that begins standing just past the line: the lap before slows as it reaches the line and
// crosses it between its last two samples, the last one past it; the stopping lap rolls on to its
// stop, stands there its seconds, then drives off from rest. The other laps keep their times.
TEST(GeneratedShapes, ALapBeginsStandingJustPastTheLineAndTheLapBeforeRollsToItsStop) {
    struct Case {
        int Lap;
        int Laps;
        double Metres;
        double Seconds;
        int Samples; // 4 laps: about 100 ms, 200 ms and 500 ms
    };
    for (const Case& c : {Case{2, 4, 0.75, 1.5, 3601}, Case{4, 4, 0.5, 2, 1801}, Case{3, 4, 1, 1, 721}}) {
        SCOPED_TRACE("lap " + std::to_string(c.Lap) + ", " + std::to_string(c.Metres) + " m, " +
                     std::to_string(c.Seconds) + " s, " + std::to_string(c.Samples) + " samples");
        const TGeneratedShape plainShape{c.Samples, c.Laps, true, true, 3};
        TGeneratedShape shape = plainShape;
        shape.LineStopLap = c.Lap;
        shape.LineStopMetres = c.Metres;
        shape.LineStopSeconds = c.Seconds;
        const auto& [s, plain, laps, plainLaps, period] = TWithAndWithout(shape, plainShape);
        ASSERT_EQ(s.PeriodTens, plain.PeriodTens);
        ASSERT_EQ(static_cast<int>(laps.size()), c.Laps);
        // Metres past the line along the road's way across it.
        const TMetres line = Metres(s.Points[0], s.Points[0]);
        const std::vector<TRecord>& road = plainLaps[0].Samples;
        std::size_t ahead = 1;
        while (Distance(At(road[ahead], plain), line) < 20)
            ++ahead;
        const TMetres way = At(road[ahead], plain);
        const double length = Distance(way, line);
        const auto past = [&](const TRecord& r) {
            const TMetres p = At(r, s);
            return ((p.East - line.East) * (way.East - line.East) +
                    (p.North - line.North) * (way.North - line.North)) /
                   length;
        };
        // The coding's steps: a few centimetres in each axis.
        constexpr double Coded = 0.15;

        const std::vector<TRecord>& before = laps[static_cast<std::size_t>(c.Lap - 2)].Samples;
        const std::size_t n = before.size();
        EXPECT_LT(past(before[n - 2]), 0) << "the second to last sample before the line";
        EXPECT_GT(past(before[n - 1]), -Coded) << "the last past it, within the coding's steps";
        EXPECT_LT(past(before[n - 1]), c.Metres + Coded);
        EXPECT_LT(before[n - 1].Speed, 150) << "crossing at a crawl";

        const std::vector<TRecord>& stopping = laps[static_cast<std::size_t>(c.Lap - 1)].Samples;
        std::size_t i = 1;
        for (; stopping[i].Speed > 0; ++i) {
            EXPECT_LE(stopping[i].Speed, stopping[i - 1].Speed) << "slowing, sample " << i;
            EXPECT_LT(past(stopping[i]), c.Metres + Coded) << "sample " << i;
        }
        const std::size_t stopped = i;
        for (; stopping[i].Speed == 0; ++i) {
            EXPECT_NEAR(past(stopping[i]), c.Metres, Coded) << "standing past the line, sample " << i;
            EXPECT_EQ(stopping[i].Latitude, stopping[stopped].Latitude);
            EXPECT_EQ(stopping[i].Longitude, stopping[stopped].Longitude);
        }
        EXPECT_NEAR((i - stopped) * period, c.Seconds, 2 * period) << "stands its seconds";
        EXPECT_GT(past(stopping[i + 5]), c.Metres) << "then drives off";
        EXPECT_LT(stopping[i + 1].Speed, stopping[i + 5].Speed);

        // The stopping lap pays its stand and its pull away from rest; the lap before, its slowing
        // into the line.
        for (std::size_t k = 0; k < laps.size(); ++k) {
            SCOPED_TRACE("lap " + std::to_string(k + 1));
            const double extra = (laps[k].TimeMs - plainLaps[k].TimeMs) / 1000.0;
            if (static_cast<int>(k) == c.Lap - 1) {
                EXPECT_GT(extra, c.Seconds + 1);
                EXPECT_LT(extra, c.Seconds + 8);
            } else if (static_cast<int>(k) == c.Lap - 2) {
                EXPECT_GT(extra, 1);
                EXPECT_LT(extra, 8);
            } else {
                EXPECT_EQ(extra, 0);
            }
        }
        ExpectLapsClosedAsTheLoggerClosesThem(s, c.Laps, c.Metres);
    }
}

// A stray fix starts a run of them in a row, all on one side: the first StrayMetres aside, the
// later ones StrayMetres2; the fixes around them and the speeds are the drive's.
TEST(GeneratedShapes, StrayFixesComeInRunsOnOneSide) {
    struct Case {
        int Run;
        double Metres2;
    };
    for (bool closed : {true, false}) {
        for (const Case& c : {Case{2, 50}, Case{3, 45}}) {
            SCOPED_TRACE(std::string(closed ? "circuit" : "stage") + ", runs of " + std::to_string(c.Run));
            const TGeneratedShape exactShape{3000, 4, true, closed, 3};
            const TSessionDescription exact = GenerateSession(exactShape);
            TGeneratedShape shape = exactShape;
            shape.StrayEvery = 200;
            shape.StrayRun = c.Run;
            shape.StrayMetres2 = c.Metres2;
            const TSessionDescription s = GenerateSession(shape);
            const std::vector<TRecord> truth = Records(exact);
            const std::vector<TRecord> read = Records(s);
            ASSERT_EQ(read.size(), truth.size());
            int runs = 0;
            TMetres first;
            for (std::size_t i = 0; i < read.size(); ++i) {
                const TMetres off{At(read[i], s).East - At(truth[i], exact).East,
                                  At(read[i], s).North - At(truth[i], exact).North};
                const auto k = static_cast<int>(i % 200) - 100;
                EXPECT_EQ(read[i].Speed, truth[i].Speed) << "sample " << i;
                if (k < 0 || k >= c.Run) {
                    EXPECT_LT(std::hypot(off.East, off.North), 0.3) << "sample " << i;
                    continue;
                }
                EXPECT_NEAR(std::hypot(off.East, off.North), k == 0 ? 30 : c.Metres2, 0.5) << "sample " << i;
                if (k == 0) {
                    first = off;
                    ++runs;
                } else {
                    EXPECT_GT(first.East * off.East + first.North * off.North, 0)
                        << "the same side, sample " << i;
                }
            }
            EXPECT_GT(runs, 5);
            ExpectLapsClosedAsTheLoggerClosesThem(s, 4);
        }
    }
}

// The first run drives up the paddock road, square to the stage's start from its left, stands
// there, then runs as it would without it; the other runs are as they were, sample for sample.
TEST(GeneratedShapes, FirstRunComesFromThePaddockStandsAtTheStartThenRunsAsUsual) {
    struct Case {
        double Metres;
        double Kmh;
        double Stand;
        double Queue; // metres and seconds
        double Wander;
    };
    for (const Case& c : {Case{300, 30, 10, 0, 0}, Case{150, 20, 0, 20, 0}, Case{300, 30, 10, 0, 2}}) {
        SCOPED_TRACE(std::to_string(c.Metres) + " m at " + std::to_string(c.Kmh) + " km/h, queue " +
                     std::to_string(c.Queue) + ", wander " + std::to_string(c.Wander));
        TGeneratedShape plainShape = StageShape();
        plainShape.QueueMetres = c.Queue;
        plainShape.QueueSeconds = c.Queue;
        plainShape.WanderMetres = c.Wander;
        TGeneratedShape shape = plainShape;
        shape.PaddockMetres = c.Metres;
        shape.PaddockKmh = c.Kmh;
        shape.PaddockStandSeconds = c.Stand;
        const auto& [s, plain, runs, plainRuns, period] = TWithAndWithout(shape, plainShape);
        ASSERT_EQ(s.PeriodTens, plain.PeriodTens);
        ASSERT_EQ(runs.size(), 5u);
        const auto driving = static_cast<std::size_t>(std::lround(c.Metres / (c.Kmh / 3.6) / period));
        const auto standing = static_cast<std::size_t>(std::lround(c.Stand / period));
        const std::vector<TRecord>& run = runs[0].Samples;
        const std::vector<TRecord>& plainRun = plainRuns[0].Samples;
        ASSERT_EQ(run.size(), plainRun.size() + driving + standing);
        EXPECT_EQ(runs[0].TimeMs, plainRuns[0].TimeMs) << "timed from the start";

        // The paddock road meets the stage where its first run would begin (the queue's back) and
        // leaves it square to the way the stage leaves its start, to the left.
        const TMetres start = Metres(s.Points[0], s.Points[0]);
        const TMetres join = At(plainRun[0], plain);
        std::size_t ahead = 1;
        while (Distance(At(plainRun[ahead], plain), start) < 30)
            ++ahead;
        const TMetres away = At(plainRun[ahead], plain);
        const double heading = std::atan2(away.North - start.North, away.East - start.East);
        const double error = 0.3 + c.Wander;
        for (std::size_t i = 0; i <= driving; ++i) {
            const TMetres p = At(run[i], s);
            EXPECT_NEAR(Distance(p, join), c.Metres * (1 - static_cast<double>(i) / driving), error)
                << "sample " << i;
            EXPECT_NEAR(run[i].Speed, c.Kmh * 10, 1 + 10 * (c.Wander > 0)) << "sample " << i;
            if (Distance(p, join) > 30) {
                EXPECT_NEAR(
                    std::remainder(std::atan2(p.North - join.North, p.East - join.East) - heading, 2 * Pi),
                    Pi / 2, 0.02 + c.Wander / 30)
                    << "sample " << i;
            }
        }
        std::size_t moved = 0;
        for (std::size_t i = driving + 1; i <= driving + standing; ++i) {
            EXPECT_LE(run[i].Speed, c.Wander > 0 ? 10 : 0) << "sample " << i;
            EXPECT_LT(Distance(At(run[i], s), join), error) << "sample " << i;
            moved += run[i].Latitude != run[driving + 1].Latitude ||
                     run[i].Longitude != run[driving + 1].Longitude;
        }
        EXPECT_EQ(moved > 0, c.Wander > 0) << "a standing fix wanders as any other";

        // Then the run without it: the same samples, and the later runs the same too.
        if (c.Wander == 0) {
            for (std::size_t i = 1; i < plainRun.size(); ++i)
                ASSERT_TRUE(SameRecord(run[driving + standing + i], plainRun[i])) << "sample " << i;
            for (std::size_t k = 1; k < runs.size(); ++k) {
                ASSERT_EQ(runs[k].Samples.size(), plainRuns[k].Samples.size());
                EXPECT_EQ(runs[k].TimeMs, plainRuns[k].TimeMs);
                for (std::size_t i = 0; i < runs[k].Samples.size(); ++i)
                    ASSERT_TRUE(SameRecord(runs[k].Samples[i], plainRuns[k].Samples[i]))
                        << "run " << k + 1 << ", sample " << i;
            }
        }
        ExpectLapsClosedAsTheLoggerClosesThem(s, 5, c.Wander * 1.2, UntimedSamples(shape, period));
    }
}

// A logger times a stage run from its start: the paddock road, the queue and the wait before it
// lie in its samples but not in its time nor its first sector's, and the best run is the fastest
// from its start however long each stood. Each run then takes the time it takes without them.
TEST(GeneratedShapes, StageRunsAreTimedFromTheirStartNotFromTheQueueWaitOrPaddockBeforeIt) {
    struct Case {
        const char* Name;
        std::vector<double> Waits;
        double Queue; // seconds over as many metres
        double Paddock;
        bool EndsMidLap;
    };
    const Case cases[] = {
        // As served at 5,000 samples: the third run the fastest from its start, the fourth with its wait.
        {"waits", {4.5, 10, 45, 5, 20}, 0, 0, false},
        {"a queue", {}, 20, 0, false},
        {"a queue and waits", {0, 7, 30}, 20, 0, false},
        {"the paddock and a queue", {}, 20, 300, false},
        {"waits, the last run left half-way", {4.5, 10, 45, 5, 20}, 0, 0, true},
    };
    auto fastest = [](const std::vector<TLap>& laps) {
        return std::min_element(laps.begin(), laps.end(),
                                [](const TLap& a, const TLap& b) { return a.TimeMs < b.TimeMs; }) -
               laps.begin();
    };
    // Sample periods of 10, 50 and about 500 ms.
    for (int samples : {25001, 5000, 501}) {
        for (const Case& c : cases) {
            TGeneratedShape plainShape{samples, 5, true, false, 2, c.EndsMidLap};
            TGeneratedShape shape = plainShape;
            shape.StartWaits = c.Waits;
            shape.QueueSeconds = c.Queue;
            shape.QueueMetres = c.Queue;
            shape.PaddockMetres = c.Paddock;
            const auto& [s, plain, runs, plainRuns, period] = TWithAndWithout(shape, plainShape);
            SCOPED_TRACE(std::string(c.Name) + ", period " + std::to_string(s.PeriodTens * 10) + " ms");
            ASSERT_EQ(s.PeriodTens, plain.PeriodTens);
            ASSERT_EQ(runs.size(), plainRuns.size());
            ASSERT_FALSE(runs.empty());
            for (std::size_t k = 0; k < runs.size(); ++k)
                EXPECT_EQ(runs[k].TimeMs, plainRuns[k].TimeMs) << "run " << k + 1;
            EXPECT_EQ(s.BestMs, plain.BestMs);
            EXPECT_EQ(fastest(runs), fastest(plainRuns)) << "the best run is the fastest from its start";
            EXPECT_EQ(runs[static_cast<std::size_t>(fastest(runs))].TimeMs, s.BestMs);
            // Its sectors timed from the start too, the left run's first one included.
            ExpectLapsClosedAsTheLoggerClosesThem(s, c.EndsMidLap ? 4 : 5, 0, UntimedSamples(shape, period));
        }
    }
}

// A line the logger missed: the lap it closes and the next are one row, its blocks those of the
// first lap's sectors 1 and 2 and one closing block at the end of the second, timed as both; the
// samples and the other laps stay as they are. A missed line with no closed lap after it (the
// session's last, or the one before a lap left half-way) changes nothing.
TEST(GeneratedShapes, MissedLineMakesTwoLapsOneRowTimedAsBothAndLeavesTheSamples) {
    struct Case {
        int Missed;
        int Laps;
        bool EndsMidLap;
        double Wander;
        bool Merges;
    };
    for (const Case& c : {Case{2, 5, false, 0, true}, Case{1, 3, false, 1.5, true}, Case{3, 5, true, 0, true},
                          Case{4, 5, true, 0, false}, Case{4, 4, false, 0, false}}) {
        SCOPED_TRACE("line of lap " + std::to_string(c.Missed) + " of " + std::to_string(c.Laps) +
                     (c.EndsMidLap ? ", the last left half-way" : ""));
        TGeneratedShape plainShape;
        plainShape.Samples = 4000;
        plainShape.Laps = c.Laps;
        plainShape.Seed = 3;
        plainShape.EndsMidLap = c.EndsMidLap;
        plainShape.WanderMetres = c.Wander;
        TGeneratedShape shape = plainShape;
        shape.MissedLine = c.Missed;
        const auto& [s, plain, rows, plainLaps, period] = TWithAndWithout(shape, plainShape);
        const std::vector<TRecord> samples = Records(s);
        const std::vector<TRecord> plainSamples = Records(plain);
        ASSERT_EQ(samples.size(), plainSamples.size());
        for (std::size_t i = 0; i < samples.size(); ++i)
            ASSERT_TRUE(SameRecord(samples[i], plainSamples[i])) << "sample " << i;
        if (!c.Merges) {
            EXPECT_EQ(s.Stream.size(), plain.Stream.size());
            EXPECT_EQ(s.LapCount, plain.LapCount);
            EXPECT_EQ(s.BestMs, plain.BestMs);
            continue;
        }
        const auto m = static_cast<std::size_t>(c.Missed - 1);
        ASSERT_EQ(rows.size() + 1, plainLaps.size());
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const std::size_t from = k <= m ? k : k + 1;
            std::vector<TRecord> expected = plainLaps[from].Samples;
            std::uint32_t time = plainLaps[from].TimeMs;
            if (k == m) {
                expected.insert(expected.end(), plainLaps[m + 1].Samples.begin() + 1,
                                plainLaps[m + 1].Samples.end());
                time += plainLaps[m + 1].TimeMs;
            }
            EXPECT_EQ(rows[k].Samples.size(), expected.size()) << "row " << k + 1;
            EXPECT_EQ(rows[k].TimeMs, time) << "row " << k + 1;
        }
        // The row's first two sectors are its first lap's.
        std::vector<std::uint32_t> sectors, plainSectors;
        for (const TStreamItem& item : s.Stream)
            if (const auto* b = std::get_if<TLapBlock>(&item))
                sectors.push_back(b->TimeMs);
        for (const TStreamItem& item : plain.Stream)
            if (const auto* b = std::get_if<TLapBlock>(&item))
                plainSectors.push_back(b->TimeMs);
        ASSERT_EQ(sectors.size() + 3, plainSectors.size());
        EXPECT_EQ(sectors[3 * m], plainSectors[3 * m]);
        EXPECT_EQ(sectors[3 * m + 1], plainSectors[3 * m + 1]);
        ExpectLapsClosedAsTheLoggerClosesThem(s, plain.LapCount - 1, c.Wander * 1.2);
    }
}

} // namespace
