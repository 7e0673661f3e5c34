#include "SessionGenerator.h"

#include "Draw.h"
#include "Drive.h"
#include "FixError.h"
#include "GroundPosition.h"
#include "LapTiming.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace LoggerSim {

namespace {

constexpr double Gravity = 9.81;
// How far the car drives moving over to the pit lane or back from it.
constexpr double LaneMoveMetres = 50;
// How hard a car pulling up at the line slows down once across it, in m/s².
constexpr double LineStopBraking = 5;

// 0 up to 0, 1 from 1, smoothly between: the car's line moving over to the side.
double SmoothStep(double x) {
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3 - 2 * x);
}

// Where a road lies: the circuit in the Rhône valley, the stage a few kilometres away.
struct TPlace {
    const TTrackLayout& Road;
    const TDrive& Drive;
    double Latitude;
    double Longitude;
    double Altitude;  // metres at the start
    double Elevation; // metres gained half-way round the circuit or at the stage's top
};

const TPlace& PlaceOf(bool closed) {
    static const TDrive circuit(TTrackLayout::Circuit());
    static const TDrive stage(TTrackLayout::Stage());
    static const TPlace places[] = {{TTrackLayout::Stage(), stage, 45.55, 5.25, 380, 70},
                                    {TTrackLayout::Circuit(), circuit, 45.5, 5.1667, 210, 6}};
    return places[closed ? 1 : 0];
}

// Samples - 1 periods shared out over the laps, each lap at least one; the seed makes the
// laps differ a little, as a driver's do. The last lap takes lastShare of a lap's periods.
std::vector<int> PlanLaps(int periods, int laps, double lastShare, TDraw& draw) {
    std::vector<double> weights;
    double total = 0;
    for (int i = 0; i < laps; ++i)
        total += weights.emplace_back((1 + 0.015 * draw.Signed()) * (i == laps - 1 ? lastShare : 1));
    std::vector<int> plan;
    const int spare = periods - laps;
    double sum = 0;
    int given = 0;
    for (double weight : weights) {
        sum += weight;
        const int upTo = static_cast<int>(std::lround(spare * sum / total));
        plan.push_back(1 + upTo - given);
        given = upTo;
    }
    return plan;
}

// A coded position back on the ground: metres east and north of the place's centre, on the same
// local radii the coding used.
TEastNorth GroundOf(const TPlace& place, const TPoint& p) {
    const double phi0 = place.Latitude * Pi / 180;
    const double w0 = 1 - EccentricitySquared * std::sin(phi0) * std::sin(phi0);
    const double meridian = SemiMajorAxis * (1 - EccentricitySquared) / std::pow(w0, 1.5);
    const double phi = DecodedDegrees(p.Latitude) * Pi / 180;
    const double normal = SemiMajorAxis / std::sqrt(1 - EccentricitySquared * std::sin(phi) * std::sin(phi));
    return {(DecodedDegrees(p.Longitude) - place.Longitude) * Pi / 180 * normal * std::cos(phi),
            (phi - phi0) * meridian};
}

// How much of the wander's offset a fix at `at` takes: all of it, but where the coding's rounding
// (a tenth of a metre or two) would carry the coded fix beyond `reach` of the car's own coded
// fix, only so much that it lands within it. A millimetre is kept in hand, so that another
// projection of the coded fixes (the program's, a test's) finds them within reach too.
double WanderShare(const TPlace& place, const TEastNorth& at, const TEastNorth& wander, double reach) {
    const double off = std::hypot(wander.East, wander.North);
    if (off == 0)
        return 1;
    const TEastNorth own = GroundOf(place, CodedAt(place.Latitude, place.Longitude, at.East, at.North));
    constexpr double Step = 0.02;
    for (double pulled = off;; pulled -= Step) {
        const double share = std::max(pulled, 0.0) / off;
        const TEastNorth fix =
            GroundOf(place, CodedAt(place.Latitude, place.Longitude, at.East + share * wander.East,
                                    at.North + share * wander.North));
        if (share == 0 || std::hypot(fix.East - own.East, fix.North - own.North) <= reach - 0.001)
            return share;
    }
}

std::uint16_t Tenths(double metresPerSecond) {
    return static_cast<std::uint16_t>(std::clamp(std::lround(metresPerSecond * 36), 0L, 65535L));
}

// The logger's raw axis value of an acceleration: hundredths of g around 1000.
std::uint16_t Axis(double acceleration, double noise) {
    return static_cast<std::uint16_t>(1000 + std::lround(acceleration / Gravity * 100 + noise));
}

// The seed numbers the session: session k is dated k days after 1 June 2024, so that the newer
// session is the later one however many the logger holds (its table counts up to 65,535).
void DateSession(TSessionDescription& s, std::uint32_t seed) {
    using namespace std::chrono;
    const year_month_day date{sys_days{2024y / June / 1} + days{seed % 65536}};
    s.Year = static_cast<std::uint8_t>(static_cast<int>(date.year()) - 2000);
    s.Month = static_cast<std::uint8_t>(static_cast<unsigned>(date.month()));
    s.Day = static_cast<std::uint8_t>(static_cast<unsigned>(date.day()));
}

} // namespace

TSessionDescription GenerateSession(const TGeneratedShape& shape) {
    const TPlace& place = PlaceOf(shape.Closed);
    // A loop stage has a road of its own, its finish beside its start.
    std::optional<TTrackLayout> loop;
    std::optional<TDrive> loopDrive;
    if (!shape.Closed && shape.FinishFromStartMetres > 0) {
        loop.emplace(TTrackLayout::LoopStage(shape.FinishFromStartMetres));
        loopDrive.emplace(*loop);
    }
    const TTrackLayout& road = loop ? *loop : place.Road;
    const TDrive& drive = loopDrive ? *loopDrive : place.Drive;
    const double length = road.Length();
    TDraw draw(shape.Seed);

    TSessionDescription s;
    s.Gforce = shape.Gforce;
    s.Closed = shape.Closed;
    s.Track = shape.Closed ? "SIM CIRCUIT" : "SIM STAGE";
    s.TrackNumber = 0xFF;
    s.Driver = "SIM";
    DateSession(s, shape.Seed);

    // A stage's distances before its start (a queue) lie on the line the road leaves it on.
    auto ground = [&](double distance, double offset) {
        TEastNorth at = road.At(distance);
        const TEastNorth left = road.Left(distance);
        const double before = shape.Closed ? 0 : std::min(distance, 0.0);
        at.East += before * left.North + offset * left.East;
        at.North += -before * left.East + offset * left.North;
        return at;
    };
    auto coded = [&](double distance, double offset) {
        const TEastNorth at = ground(distance, offset);
        return CodedAt(place.Latitude, place.Longitude, at.East, at.North);
    };
    // Sector points a third and two thirds of the way. A lap ends at the finish line, on the
    // stage the logger's sector point 5.
    const std::uint8_t lastSector = shape.Closed ? 3 : 5;
    s.Points[0] = coded(0, 0);
    s.Points[1] = coded(length / 3, 0);
    s.Points[2] = coded(2 * length / 3, 0);
    if (!shape.Closed)
        s.Points[5] = coded(length, 0);
    // Speed points where the car is fastest, in each half.
    std::vector<double> speedPoints;
    for (int half = 0; half < 2; ++half) {
        double best = 0, at = 0;
        for (double d = half * length / 2; d < (half + 1) * length / 2; d += road.Step())
            if (drive.SpeedAt(d) > best)
                best = drive.SpeedAt(d), at = d;
        speedPoints.push_back(at);
        s.Points[6 + static_cast<std::size_t>(half)] = coded(at, 0);
    }

    const int records = std::max(shape.Samples, 0);
    const int laps = records >= 2 ? std::clamp(shape.Laps, 1, std::min(records - 1, 255)) : 0;
    // The last lap is driven half-way when the session ends in it.
    const double lastShare = shape.EndsMidLap ? 0.5 : 1;
    const std::vector<int> plan = PlanLaps(records - 1, laps, lastShare, draw);
    // The period that makes a lap of the average sample count take about full-pace time.
    const double periodsPerLap = laps ? static_cast<double>(records - 1) / (laps - 1 + lastShare) : 1;
    s.PeriodTens =
        static_cast<std::uint8_t>(std::clamp(std::lround(drive.Seconds() * 100 / periodsPerLap), 1L, 255L));
    const double period = s.PeriodTens / 100.0;
    const int periodMs = s.PeriodTens * 10;
    auto samplesOf = [&](double seconds) {
        return static_cast<int>(std::lround(std::max(seconds, 0.0) / period));
    };

    TFixError fix(shape, period);
    const double reach = std::max(shape.WanderMetres, 0.0);
    std::optional<TRecord> previous;
    auto record = [&](const TDrive::TState& state, double offset, TDraw& noise) {
        const bool standing = state.Speed <= 0;
        const TFixError::TReading error = fix.Next(standing, road.Left(state.Distance));
        TRecord r;
        r.Speed = static_cast<std::uint16_t>(
            standing ? std::max(error.SpeedTenths, 0)
                     : std::clamp(Tenths(state.Speed) + error.SpeedTenths, 0, 65535));
        // x to the right, y rearward (braking), z up: the way the car is pushed, the driver
        // feeling the other way.
        r.AxisX = Axis(-state.Lateral, 3 * noise.Signed());
        r.AxisY = Axis(-state.Longitudinal, 3 * noise.Signed());
        r.AxisZ = Axis(Gravity, 4 * noise.Signed());
        const TEastNorth at = ground(state.Distance, offset);
        const double share = WanderShare(place, at, error.Wander, reach);
        const TPoint coded =
            CodedAt(place.Latitude, place.Longitude, at.East + (share * error.Wander.East + error.Aside.East),
                    at.North + (share * error.Wander.North + error.Aside.North));
        r.Latitude = coded.Latitude;
        r.Longitude = coded.Longitude;
        const double rise = shape.Closed ? std::sin(2 * Pi * state.Distance / length)
                                         : std::sin(Pi * std::max(state.Distance, 0.0) / length);
        r.Altitude = static_cast<std::uint16_t>(std::lround((place.Altitude + place.Elevation * rise) * 10));
        // A fix the receiver did not renew repeats the one before; the accelerometer goes on.
        if (error.Held && previous) {
            r.Speed = previous->Speed;
            r.Latitude = previous->Latitude;
            r.Longitude = previous->Longitude;
            r.Altitude = previous->Altitude;
        }
        previous = r;
        s.Stream.push_back(r);
    };
    if (records == 1)
        record(drive.At(0, 1), 0, draw);

    // A stage's queue up to the start, driven at one crawl; a pit box half-way round a circuit.
    const int queue = shape.Closed ? 0 : samplesOf(shape.QueueSeconds);
    const double pitStop = length / 2;
    const bool pitting = shape.Closed && shape.PitLap >= 1 && shape.PitLap <= laps;
    // The pit lane along the circuit's last metres, across the line; a lap left half-way does not
    // reach it.
    const int laneLap = shape.Closed && shape.PitLaneLap >= 1 && shape.PitLaneLap <= laps &&
                                shape.PitLaneMetres > 0 && shape.PitLaneKmh > 0 &&
                                !(shape.EndsMidLap && shape.PitLaneLap == laps)
                            ? shape.PitLaneLap - 1
                            : -2;
    const double laneFrom = length - std::min(shape.PitLaneMetres, length);
    const double laneMove = std::min(LaneMoveMetres, length - laneFrom);
    const double laneSpeed = shape.PitLaneKmh / 3.6;
    // Beside the road, to its right: moving over to the lane, or back from it on the next lap.
    auto laneAside = [&](int lap, double distance) {
        if (lap == laneLap)
            return -shape.PitLaneAside * SmoothStep((distance - laneFrom) / laneMove);
        if (lap == laneLap + 1)
            return -shape.PitLaneAside * (1 - SmoothStep(distance / laneMove));
        return 0.0;
    };
    // A stop just past the line: the lap before reaches the line at the speed that rolls it to a
    // stop there, a share of a period before its last sample; the stopping lap stands, then
    // drives off from rest. The share is drawn apart: a session without a stop draws as before.
    const int stopLap =
        shape.Closed && shape.LineStopLap >= 2 && shape.LineStopLap <= laps && shape.LineStopMetres > 0
            ? shape.LineStopLap - 1
            : -2;
    const double stopMetres = stopLap >= 0 ? std::min(shape.LineStopMetres, length / 4) : 0;
    const double crossingSpeed = std::sqrt(2 * LineStopBraking * stopMetres);
    const double rollSeconds = crossingSpeed / LineStopBraking;
    TDraw stopDraw(shape.Seed, 2654435769u, 2891336453u);
    const double crossingShare = stopLap >= 0 ? 0.05 + 0.9 * stopDraw.Next(1001) / 1000.0 : 0;
    // The car rolling across the line, so many seconds after it crossed it, and at rest once
    // stopped.
    auto rolled = [&](double seconds) {
        TDrive::TState state;
        const double t = std::clamp(seconds, 0.0, rollSeconds);
        state.Distance = crossingSpeed * t - LineStopBraking * t * t / 2;
        state.Speed = crossingSpeed - LineStopBraking * t;
        state.Longitudinal = seconds < rollSeconds ? -LineStopBraking : 0;
        state.Lateral = state.Speed * state.Speed * road.Curvature(state.Distance);
        return state;
    };
    auto limitsOf = [&](int lap, bool left) {
        TDriveLimits limits;
        if (lap + 1 == stopLap) {
            limits.EntrySpeed = drive.SpeedAt(0);
            limits.ExitSpeed = crossingSpeed;
        }
        if (pitting && lap + 1 == shape.PitLap && !left) {
            limits.StopAt = pitStop;
            limits.CrawlMetres = std::max(shape.PitCrawlMetres, 0.0);
        }
        // The laps either side are flying laps: the lane's lap is entered at their speed, and the
        // next lap leaves at it.
        if (lap == laneLap) {
            limits.LimitFrom = laneFrom;
            limits.LimitTo = length;
            limits.LimitSpeed = laneSpeed;
            limits.EntrySpeed = drive.SpeedAt(0);
        } else if (lap == laneLap + 1) {
            limits.LimitFrom = 0;
            limits.LimitTo = laneMove;
            limits.LimitSpeed = laneSpeed;
            limits.EntrySpeed = laneSpeed;
            limits.ExitSpeed = lap + 1 == stopLap ? crossingSpeed : drive.SpeedAt(length);
        }
        if (lap == stopLap)
            limits.EntrySpeed = 0;
        return limits;
    };
    // A stage's first run from the paddock: its road meets the start (or the back of the queue)
    // square from the left. Its samples draw their noise apart, so that the runs stay as they are.
    const bool paddocked = !shape.Closed && shape.PaddockMetres > 0 && shape.PaddockKmh > 0;
    const int paddock =
        paddocked ? std::max(samplesOf(shape.PaddockMetres / (shape.PaddockKmh / 3.6)), 1) : 0;
    const int paddockStand = paddocked ? samplesOf(shape.PaddockStandSeconds) : 0;
    const double queueBack = queue > 0 ? -shape.QueueMetres : 0;
    TDraw paddockNoise(shape.Seed, 3266489917u, 668265263u);

    // The lap (0-based) whose closing line the logger misses, -2 for none; the time the row has
    // run since its last filed sector, and its time, carried over that line.
    const int missed = shape.Closed && shape.MissedLine >= 1 && shape.MissedLine < laps &&
                               !(shape.EndsMidLap && shape.MissedLine == laps - 1)
                           ? shape.MissedLine - 1
                           : -2;
    std::uint32_t carriedMs = 0;
    std::uint32_t carriedLapMs = 0;
    std::uint32_t best = 0;
    int closed = 0;
    for (int lap = 0; lap < laps; ++lap) {
        // A lap left half-way is driven at the pace of a whole one of twice its periods, up to
        // half of them: its first sector point lies a third of the way round, its second two
        // thirds.
        const bool left = shape.EndsMidLap && lap == laps - 1;
        const int driven = plan[static_cast<std::size_t>(lap)];
        const bool pit = pitting && lap + 1 == shape.PitLap && !left;
        const bool laned = lap == laneLap || lap == laneLap + 1;
        const bool stopping = lap == stopLap;
        const bool stoppingNext = lap + 1 == stopLap;
        std::optional<TDrive> slowed;
        if (pit || laned || stopping || stoppingNext)
            slowed.emplace(road, limitsOf(lap, left));
        const TDrive& lapDrive = slowed ? *slowed : drive;
        // The crawl or the lane takes the time it takes beyond the lap's usual periods, the stand
        // its own.
        const int crawl = slowed ? static_cast<int>(std::lround((left ? 2 * driven : driven) *
                                                                (slowed->Seconds() / drive.Seconds() - 1)))
                                 : 0;
        const int stand = pit ? samplesOf(shape.PitStandSeconds) : 0;
        const int periods = (left ? 2 * driven : driven) + crawl;
        // Before the drive: the paddock road and the stand at its end, the queue, then the wait at
        // the start.
        const int wait = !shape.Closed && static_cast<std::size_t>(lap) < shape.StartWaits.size()
                             ? samplesOf(shape.StartWaits[static_cast<std::size_t>(lap)])
                             : 0;
        const int approach = lap == 0 ? paddock + paddockStand : 0;
        const int atStart = queue + wait;
        // A stop past the line: the samples rolling to it and standing there, up to the one the
        // car drives off from.
        const int atLine =
            stopping ? std::max(samplesOf(rollSeconds + shape.LineStopSeconds - crossingShare * period), 1)
                     : 0;
        const int untimed = approach + atStart;
        const int lead = untimed + atLine;
        const int total = lead + periods + stand;
        // The logger times a run from its start: what comes before it (the paddock road, the
        // queue, the wait) lies in its samples but not in its time, nor in its first sector's. A
        // lap is timed from its line: a stop past it is in its time.
        const auto startMs = static_cast<std::uint32_t>(untimed * periodMs);
        const auto lapMs = static_cast<std::uint32_t>((total - untimed) * periodMs);
        const auto lineStopMs = static_cast<std::uint32_t>(atLine * periodMs);
        // The stretch on the pit lane's limiter: the lane, or the way back from it.
        const double limitedFrom = lap == laneLap ? laneFrom : 0;
        const double limitedTo = lap == laneLap ? length : lap == laneLap + 1 ? laneMove : -1;
        // The lap before a stop reaches its line a share of a period before its last sample.
        const double driveSeconds = (periods - (stoppingNext ? crossingShare : 0)) * period;
        const TLapTiming timing(lapDrive, length, driveSeconds, draw, limitedFrom, limitedTo);
        const double stopSeconds = pit ? timing.SecondsAt(pitStop) : std::numeric_limits<double>::infinity();
        // The driver's line wanders up to 1.5 m either side of the road's middle, back on it at
        // the finish line.
        const double wander = 0.2 + 1.3 * (draw.Signed() + 1) / 2;
        // When each sector point is passed, in ms from the start; the last one is the lap's end.
        auto loggedMs = [&](double seconds) {
            return static_cast<std::uint32_t>(
                std::lround((seconds + (seconds > stopSeconds ? stand * period : 0)) * 1000));
        };
        const std::array<std::uint32_t, 3> passed = {lineStopMs + loggedMs(timing.Passed(1)),
                                                     lineStopMs + loggedMs(timing.Passed(2)), lapMs};
        // Where the car is at the lap's sample i, and how far left of the road.
        auto stateAt = [&](int i, double& beside) {
            TDrive::TState state;
            beside = 0;
            if (i <= approach && approach > 0) {
                state.Distance = queueBack;
                if (i <= paddock) {
                    beside = shape.PaddockMetres * (1 - static_cast<double>(i) / paddock);
                    state.Speed = shape.PaddockMetres / (paddock * period);
                }
                return state;
            }
            i -= approach;
            if (i <= atStart && atStart > 0) {
                if (i <= queue && queue > 0) {
                    state.Distance = shape.QueueMetres * (static_cast<double>(i) / queue - 1);
                    state.Speed = shape.QueueMetres / (queue * period);
                }
                return state;
            }
            i -= atStart;
            // Rolling on across the line to the stop, then standing there.
            if (stopping && i <= atLine)
                return rolled((i + crossingShare) * period);
            double seconds = (i - atLine) * period;
            if (seconds > stopSeconds) {
                if (seconds < stopSeconds + stand * period) {
                    state.Distance = pitStop;
                    return state;
                }
                seconds -= stand * period;
            }
            if (stoppingNext && seconds > driveSeconds) {
                state = rolled(seconds - driveSeconds);
                state.Distance += length;
                return state;
            }
            state = timing.At(seconds);
            // Driving off from the stop: the rest of the lap from there.
            if (stopping) {
                const double share = (length - stopMetres) / length;
                state.Distance = stopMetres + share * state.Distance;
                state.Speed *= share;
                state.Longitudinal *= share;
                state.Lateral = state.Speed * state.Speed * road.Curvature(state.Distance);
            }
            beside = laneAside(lap, state.Distance);
            return state;
        };
        std::size_t next = 0;
        std::uint32_t previousMs = 0;
        std::array<std::uint16_t, 5> speeds{};
        std::size_t speedsPassed = 0;
        const int last = left ? lead + driven + crawl : total;
        // The first sample of a later lap is the one that ended the lap before.
        for (int i = lap == 0 ? 0 : 1; i <= last; ++i) {
            double beside = 0;
            const TDrive::TState state = stateAt(i, beside);
            record(state, wander * std::sin(6 * Pi * state.Distance / length) + beside,
                   i < approach ? paddockNoise : draw);
            for (; speedsPassed < speedPoints.size() && speedPoints[speedsPassed] <= state.Distance;
                 ++speedsPassed)
                speeds[speedsPassed] = Tenths(lapDrive.SpeedAt(speedPoints[speedsPassed]) *
                                              timing.PaceAt(speedPoints[speedsPassed]));
            // The logger files a sector at the first sample past its point.
            for (; next < passed.size() &&
                   (startMs + passed[next] <= static_cast<std::uint32_t>(i * periodMs) || i == total);
                 ++next) {
                // Every sector lasts at least a millisecond, or its block would close nothing.
                const auto later = static_cast<std::uint32_t>(passed.size() - 1 - next);
                const std::uint32_t at = std::clamp(passed[next], previousMs + 1, lapMs - later);
                // Past a missed line the logger still waits for it: the next lap's sector points
                // file nothing, and its line closes the sector left open.
                if (lap == missed && later == 0) {
                    carriedMs = at - previousMs;
                    continue;
                }
                if (lap == missed + 1 && later != 0)
                    continue;
                TLapBlock block;
                block.Sector = later == 0 ? lastSector : static_cast<std::uint8_t>(next + 1);
                block.TimeMs = at - previousMs + (lap == missed + 1 ? carriedMs : 0);
                block.Speeds = speeds;
                s.Stream.push_back(block);
                previousMs = at;
            }
        }
        if (left)
            break;
        if (lap == missed) {
            carriedLapMs = lapMs;
            continue;
        }
        const std::uint32_t rowMs = lapMs + (lap == missed + 1 ? carriedLapMs : 0);
        best = best == 0 ? rowMs : std::min(best, rowMs);
        ++closed;
    }
    s.LapCount = static_cast<std::uint8_t>(closed);
    s.BestMs = best;
    return s;
}

} // namespace LoggerSim
