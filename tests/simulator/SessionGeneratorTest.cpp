// The made-up sessions the simulator serves, held against what a logger on a real track
// records: one smooth road every lap follows, speeds and g-forces that follow its bends, lap
// times that are the laps' samples, and track points on the road.
#include "SessionGenerator.h"

#include "GroundPosition.h"
#include "LoggerImage.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace LoggerSim;

constexpr double Gravity = 9.81;

struct TMetres {
    double East = 0;
    double North = 0;
};

double Degrees(std::int32_t coded) {
    return coded / 1000000 + (coded % 1000000) / 10000.0 / 60;
}

// A coded position in metres from an origin, on the ellipsoid's local radii there.
TMetres Metres(const TPoint& p, const TPoint& origin) {
    const double phi = Degrees(origin.Latitude) * Pi / 180;
    const double w = 1 - EccentricitySquared * std::sin(phi) * std::sin(phi);
    const double meridian = SemiMajorAxis * (1 - EccentricitySquared) / std::pow(w, 1.5);
    const double normal = SemiMajorAxis / std::sqrt(w);
    return {(Degrees(p.Longitude) - Degrees(origin.Longitude)) * Pi / 180 * normal * std::cos(phi),
            (Degrees(p.Latitude) - Degrees(origin.Latitude)) * Pi / 180 * meridian};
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

} // namespace
