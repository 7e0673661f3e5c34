#include "SessionGenerator.h"

#include "Draw.h"
#include "Drive.h"
#include "FixError.h"
#include "GroundPosition.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace LoggerSim {

namespace {

constexpr double Gravity = 9.81;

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

// One lap or run, driven in thirds (the sectors) each at a pace of its own, as a driver is
// quicker in one part than in another, the whole taking exactly its periods.
class TLapTiming {
public:
    TLapTiming(const TDrive& drive, double length, double seconds, TDraw& draw) : FDrive(drive) {
        double atFullPace = 0;
        for (int i = 0; i <= 3; ++i)
            FFull[i] = drive.SecondsAt(length * i / 3, 1);
        for (int i = 0; i < 3; ++i) {
            FPace[i] = 1 + 0.012 * draw.Signed();
            atFullPace += (FFull[i + 1] - FFull[i]) / FPace[i];
        }
        for (int i = 0; i < 3; ++i) {
            FPace[i] *= atFullPace / seconds;
            FBoundary[i + 1] = FBoundary[i] + (FFull[i + 1] - FFull[i]) / FPace[i];
        }
        FBoundary[3] = seconds;
    }

    TDrive::TState At(double seconds) const {
        int i = 0;
        while (i < 2 && seconds >= FBoundary[i + 1])
            ++i;
        const double full = FFull[i] + (seconds - FBoundary[i]) * FPace[i];
        return FDrive.At(full / FPace[i], FPace[i]);
    }
    // When the car passes that distance, in seconds into the lap.
    double SecondsAt(double distance) const {
        const double full = FDrive.SecondsAt(distance, 1);
        int i = 0;
        while (i < 2 && full >= FFull[i + 1])
            ++i;
        return FBoundary[i] + (full - FFull[i]) / FPace[i];
    }
    // When the car passes the end of third i (1 or 2), in seconds into the lap.
    double Passed(int i) const { return FBoundary[i]; }
    double PaceAt(double distance, double length) const {
        return FPace[std::clamp(static_cast<int>(distance * 3 / length), 0, 2)];
    }

private:
    const TDrive& FDrive;
    std::array<double, 4> FFull{};     // full-pace seconds at the thirds' ends
    std::array<double, 4> FBoundary{}; // this lap's seconds there
    std::array<double, 3> FPace{};
};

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

std::uint16_t Tenths(double metresPerSecond) {
    return static_cast<std::uint16_t>(std::clamp(std::lround(metresPerSecond * 36), 0L, 65535L));
}

// The logger's raw axis value of an acceleration: hundredths of g around 1000.
std::uint16_t Axis(double acceleration, double noise) {
    return static_cast<std::uint16_t>(1000 + std::lround(acceleration / Gravity * 100 + noise));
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
    s.Day = static_cast<std::uint8_t>(1 + shape.Seed % 28);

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
    std::optional<TRecord> previous;
    auto record = [&](const TDrive::TState& state, double offset) {
        const bool standing = state.Speed <= 0;
        const TFixError::TReading error = fix.Next(standing, road.Left(state.Distance));
        TRecord r;
        r.Speed = static_cast<std::uint16_t>(
            standing ? std::max(error.SpeedTenths, 0)
                     : std::clamp(Tenths(state.Speed) + error.SpeedTenths, 0, 65535));
        // x to the right, y rearward (braking), z up: the way the car is pushed, the driver
        // feeling the other way.
        r.AxisX = Axis(-state.Lateral, 3 * draw.Signed());
        r.AxisY = Axis(-state.Longitudinal, 3 * draw.Signed());
        r.AxisZ = Axis(Gravity, 4 * draw.Signed());
        const TEastNorth at = ground(state.Distance, offset);
        const TPoint coded =
            CodedAt(place.Latitude, place.Longitude, at.East + error.Off.East, at.North + error.Off.North);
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
        record(drive.At(0, 1), 0);

    // A stage's queue up to the start, driven at one crawl; a pit box half-way round a circuit.
    const int queue = shape.Closed ? 0 : samplesOf(shape.QueueSeconds);
    const double pitStop = length / 2;
    std::optional<TDrive> pitDrive;
    if (shape.Closed && shape.PitLap >= 1 && shape.PitLap <= laps)
        pitDrive.emplace(road, pitStop, std::max(shape.PitCrawlMetres, 0.0));

    std::uint32_t best = 0;
    int closed = 0;
    for (int lap = 0; lap < laps; ++lap) {
        // A lap left half-way is driven at the pace of a whole one of twice its periods, up to
        // half of them: its first sector point lies a third of the way round, its second two
        // thirds.
        const bool left = shape.EndsMidLap && lap == laps - 1;
        const int driven = plan[static_cast<std::size_t>(lap)];
        const bool pit = pitDrive && lap + 1 == shape.PitLap && !left;
        const TDrive& lapDrive = pit ? *pitDrive : drive;
        // The crawl takes the time it takes beyond the lap's usual periods, the stand its own.
        const int crawl =
            pit ? static_cast<int>(std::lround(driven * (pitDrive->Seconds() / drive.Seconds() - 1))) : 0;
        const int stand = pit ? samplesOf(shape.PitStandSeconds) : 0;
        const int periods = (left ? 2 * driven : driven) + crawl;
        // Before the drive: the queue, then the wait at the start.
        const int wait = !shape.Closed && static_cast<std::size_t>(lap) < shape.StartWaits.size()
                             ? samplesOf(shape.StartWaits[static_cast<std::size_t>(lap)])
                             : 0;
        const int lead = queue + wait;
        const int total = lead + periods + stand;
        const auto lapMs = static_cast<std::uint32_t>(total * periodMs);
        const TLapTiming timing(lapDrive, length, periods * period, draw);
        const double stopSeconds = pit ? timing.SecondsAt(pitStop) : std::numeric_limits<double>::infinity();
        // The driver's line wanders up to 1.5 m either side of the road's middle, back on it at
        // the finish line.
        const double wander = 0.2 + 1.3 * (draw.Signed() + 1) / 2;
        // When each sector point is passed, in ms into the lap; the last one is the lap's end.
        auto loggedMs = [&](double seconds) {
            return static_cast<std::uint32_t>(
                std::lround((lead * period + seconds + (seconds > stopSeconds ? stand * period : 0)) * 1000));
        };
        const std::array<std::uint32_t, 3> passed = {loggedMs(timing.Passed(1)), loggedMs(timing.Passed(2)),
                                                     lapMs};
        // Where the car is at the lap's sample i.
        auto stateAt = [&](int i) {
            TDrive::TState state;
            if (i <= lead && lead > 0) {
                if (i <= queue && queue > 0) {
                    state.Distance = shape.QueueMetres * (static_cast<double>(i) / queue - 1);
                    state.Speed = shape.QueueMetres / (queue * period);
                }
                return state;
            }
            double seconds = (i - lead) * period;
            if (seconds > stopSeconds) {
                if (seconds < stopSeconds + stand * period) {
                    state.Distance = pitStop;
                    return state;
                }
                seconds -= stand * period;
            }
            return timing.At(seconds);
        };
        std::size_t next = 0;
        std::uint32_t previousMs = 0;
        std::array<std::uint16_t, 5> speeds{};
        std::size_t speedsPassed = 0;
        const int last = left ? lead + driven : total;
        // The first sample of a later lap is the one that ended the lap before.
        for (int i = lap == 0 ? 0 : 1; i <= last; ++i) {
            const TDrive::TState state = stateAt(i);
            record(state, wander * std::sin(6 * Pi * state.Distance / length));
            for (; speedsPassed < speedPoints.size() && speedPoints[speedsPassed] <= state.Distance;
                 ++speedsPassed)
                speeds[speedsPassed] = Tenths(lapDrive.SpeedAt(speedPoints[speedsPassed]) *
                                              timing.PaceAt(speedPoints[speedsPassed], length));
            // The logger files a sector at the first sample past its point.
            for (; next < passed.size() &&
                   (passed[next] <= static_cast<std::uint32_t>(i * periodMs) || i == total);
                 ++next) {
                // Every sector lasts at least a millisecond, or its block would close nothing.
                const auto later = static_cast<std::uint32_t>(passed.size() - 1 - next);
                const std::uint32_t at = std::clamp(passed[next], previousMs + 1, lapMs - later);
                TLapBlock block;
                block.Sector = later == 0 ? lastSector : static_cast<std::uint8_t>(next + 1);
                block.TimeMs = at - previousMs;
                block.Speeds = speeds;
                s.Stream.push_back(block);
                previousMs = at;
            }
        }
        if (left)
            break;
        best = best == 0 ? lapMs : std::min(best, lapMs);
        ++closed;
    }
    s.LapCount = static_cast<std::uint8_t>(closed);
    s.BestMs = best;
    return s;
}

} // namespace LoggerSim
