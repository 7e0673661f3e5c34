/*
 * Turns a road's curvature into the fastest speed at each of its points and the time to reach each
 * one, then answers where the car is at a given time and when it passes a given distance. The
 * constructor caps each point by lateral grip, the pit stop and the limited stretch, then runs a
 * forward pass that gains only what acceleration allows and a backward pass that sheds only what
 * braking allows. It then sums the steps' times. The road is held by reference and must outlive
 * the drive.
 */
#include "Drive.h"

#include <algorithm>
#include <cmath>

namespace LoggerSim {

namespace {

// A club racing car on dry tarmac: 1.35 g through the bends, 1.1 g under braking, and an
// engine that pulls 0.7 g from rest, none at 270 km/h.
constexpr double LateralGrip = 13.2;
constexpr double Braking = 10.8;
constexpr double Traction = 7.0;
constexpr double TopSpeed = 75.0;
// A pit lane's limit.
constexpr double CrawlSpeed = 5 / 3.6;

// Acceleration falls linearly with speed but never below 0.3 m/s², so the forward pass gains some
// speed at every step: at 37.5 m/s it is 7 × 0.5 = 3.5.
double Acceleration(double speed) {
    return std::max(0.3, Traction * (1 - speed / TopSpeed));
}

} // namespace

TDrive::TDrive(const TTrackLayout& road, const TDriveLimits& limits) : FRoad(road) {
    const int points = road.Points();
    const int last = points - 1;
    const double step = road.Step();
    std::vector<double> limit(static_cast<std::size_t>(points));
    for (int k = 0; k < points; ++k) {
        // Grip caps speed at sqrt(grip / curvature): a curvature of 0.0132 gives sqrt(1000), about
        // 31.6 m/s, and a straight keeps TopSpeed.
        const double curvature = std::fabs(road.CurvatureAt(k));
        limit[static_cast<std::size_t>(k)] =
            curvature > 0 ? std::min(TopSpeed, std::sqrt(LateralGrip / curvature)) : TopSpeed;
    }
    if (limits.StopAt >= 0) {
        // The stop is kept off the first and last points, and the crawl never reaches below index
        // 0.
        const int stop = std::clamp(static_cast<int>(std::lround(limits.StopAt / step)), 1, last - 1);
        const int crawl = std::max(static_cast<int>(std::lround(limits.CrawlMetres / step)), 0);
        for (int k = std::max(stop - crawl, 0); k < stop; ++k)
            limit[static_cast<std::size_t>(k)] = std::min(limit[static_cast<std::size_t>(k)], CrawlSpeed);
        limit[static_cast<std::size_t>(stop)] = 0;
    }
    if (limits.LimitTo >= limits.LimitFrom) {
        // From the point before the stretch: a sample anywhere in it is then within the limit.
        const int from = std::clamp(static_cast<int>(std::floor(limits.LimitFrom / step)), 0, last);
        // With a 5 m step, 12 to 33 m covers points 2 (10 m) to 7 (35 m).
        const int to = std::clamp(static_cast<int>(std::ceil(limits.LimitTo / step)), 0, last);
        for (int k = from; k <= to; ++k)
            limit[static_cast<std::size_t>(k)] =
                std::min(limit[static_cast<std::size_t>(k)], limits.LimitSpeed);
    }
    FSpeed = limit;
    auto at = [&](int k) -> double& { return FSpeed[static_cast<std::size_t>(k)]; };
    // With an entry speed the lap is not joined to itself: speed starts capped at the entry, may
    // end capped at the exit, and braking works back from that end.
    if (road.Closed() && limits.EntrySpeed >= 0) {
        at(0) = std::min(at(0), limits.EntrySpeed);
        for (int k = 1; k <= last; ++k)
            at(k) = std::min(at(k), std::sqrt(at(k - 1) * at(k - 1) + 2 * Acceleration(at(k - 1)) * step));
        if (limits.ExitSpeed >= 0)
            at(last) = std::min(at(last), limits.ExitSpeed);
        for (int k = last - 1; k >= 0; --k)
            at(k) = std::min(at(k), std::sqrt(at(k + 1) * at(k + 1) + 2 * Braking * step));
    } else if (road.Closed()) {
        // Round twice from the slowest bend, each way: the lap then joins up with itself.
        const int slowest =
            static_cast<int>(std::min_element(limit.begin(), limit.end() - 1) - limit.begin());
        // Indices run modulo last because point last lies where point 0 does, and going round
        // twice lets speed carried over the line reach the start.
        for (int i = 1; i <= 2 * last; ++i) {
            const int k = (slowest + i) % last, before = (slowest + i - 1) % last;
            at(k) = std::min(at(k), std::sqrt(at(before) * at(before) + 2 * Acceleration(at(before)) * step));
        }
        for (int i = 1; i <= 2 * last; ++i) {
            const int k = ((slowest - i) % last + last) % last, after = (k + 1) % last;
            at(k) = std::min(at(k), std::sqrt(at(after) * at(after) + 2 * Braking * step));
        }
        // The modulo passes never write the closing point, so it is set equal to the start.
        at(last) = at(0);
    } else {
        // A stage starts from rest, and the backward pass stops at point 1 so that this 0 stays.
        // The end keeps whatever speed the car reached.
        at(0) = 0;
        for (int k = 1; k <= last; ++k)
            at(k) = std::min(at(k), std::sqrt(at(k - 1) * at(k - 1) + 2 * Acceleration(at(k - 1)) * step));
        for (int k = last - 1; k >= 1; --k)
            at(k) = std::min(at(k), std::sqrt(at(k + 1) * at(k + 1) + 2 * Braking * step));
    }
    // Speed changes evenly in time between points.
    FSeconds.assign(static_cast<std::size_t>(points), 0);
    // Each step takes its length over the mean of its end speeds: 5 m between 20 and 30 m/s takes
    // 2 × 5 / 50 = 0.2 s.
    for (int k = 1; k < points; ++k)
        FSeconds[static_cast<std::size_t>(k)] =
            FSeconds[static_cast<std::size_t>(k - 1)] + 2 * step / (at(k - 1) + at(k));
}

// At pace p the full-pace time is seconds × p, speeds scale by p and accelerations by p². Within a
// step the rate is constant, so distance grows by v·t + a·t²/2.
TDrive::TState TDrive::At(double seconds, double pace) const {
    const double full = std::clamp(seconds * pace, 0.0, Seconds());
    const auto next = std::upper_bound(FSeconds.begin(), FSeconds.end(), full);
    // Clamped to the last step, so a time at or past the end lands in it. The tables need at least
    // two points.
    const auto k = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(
        next - FSeconds.begin() - 1, 0, static_cast<std::ptrdiff_t>(FSeconds.size()) - 2));
    const double span = FSeconds[k + 1] - FSeconds[k];
    const double into = full - FSeconds[k];
    const double accel = (FSpeed[k + 1] - FSpeed[k]) / span;
    TState state;
    state.Distance = static_cast<double>(k) * FRoad.Step() + FSpeed[k] * into + accel * into * into / 2;
    state.Speed = (FSpeed[k] + accel * into) * pace;
    state.Longitudinal = accel * pace * pace;
    state.Lateral = state.Speed * state.Speed * FRoad.Curvature(state.Distance);
    return state;
}

double TDrive::SecondsAt(double distance, double pace) const {
    const double position =
        std::clamp(distance / FRoad.Step(), 0.0, static_cast<double>(FSeconds.size() - 1));
    const auto k = std::min(static_cast<std::size_t>(position), FSeconds.size() - 2);
    const double f = position - static_cast<double>(k);
    return (FSeconds[k] + f * (FSeconds[k + 1] - FSeconds[k])) / pace;
}

// The speed is interpolated linearly between neighbouring points, and distances past either end
// take the first or last point's speed.
double TDrive::SpeedAt(double distance) const {
    const double position = std::clamp(distance / FRoad.Step(), 0.0, static_cast<double>(FSpeed.size() - 1));
    const auto k = std::min(static_cast<std::size_t>(position), FSpeed.size() - 2);
    const double f = position - static_cast<double>(k);
    return FSpeed[k] + f * (FSpeed[k + 1] - FSpeed[k]);
}

} // namespace LoggerSim
