/*
 * Turns a list of control points into a smooth road line, a uniform cubic B-spline, and samples it
 * finely. It then resamples that line at equal steps of about one metre and stores a smoothed,
 * signed curvature for each resampled point. The constructor fills FLength, FStep, FPoints and
 * FCurvature once. At, Left and Curvature each locate a distance through Locate and interpolate
 * between two stored points. Circuit and Stage build their layouts once on first use and return
 * them, while LoopStage builds a new stage each time it is called.
 */
#include "TrackLayout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace LoggerSim {

namespace {

// Each span is sampled at t = k/200 for k from 0 to 199; t = 1 is the next span's t = 0.
constexpr int StepsPerSpan = 200;
// The curvature is averaged over this many points either side: the resampled line's small
// kinks would otherwise show as noise in the speeds and g-forces that follow it.
constexpr int CurvatureSpread = 4;

// The four weights sum to 1 for every t; at t = 0 they are 1/6, 4/6, 1/6 and 0, so the curve
// passes near p1 rather than through it.
TEastNorth Spline(const TEastNorth& p0, const TEastNorth& p1, const TEastNorth& p2, const TEastNorth& p3,
                  double t) {
    const double t2 = t * t, t3 = t2 * t;
    const double b0 = (1 - t) * (1 - t) * (1 - t) / 6;
    const double b1 = (3 * t3 - 6 * t2 + 4) / 6;
    const double b2 = (-3 * t3 + 3 * t2 + 3 * t + 1) / 6;
    const double b3 = t3 / 6;
    return {b0 * p0.East + b1 * p1.East + b2 * p2.East + b3 * p3.East,
            b0 * p0.North + b1 * p1.North + b2 * p2.North + b3 * p3.North};
}

double Distance(const TEastNorth& a, const TEastNorth& b) {
    return std::hypot(b.East - a.East, b.North - a.North);
}

// Radians anticlockwise from east, so a left turn raises the heading.
double Heading(const TEastNorth& from, const TEastNorth& to) {
    return std::atan2(to.North - from.North, to.East - from.East);
}

} // namespace

TTrackLayout::TTrackLayout(const std::vector<TEastNorth>& controls, bool closed) : FClosed(closed) {
    // A closed spline wraps its polygon; an open one repeats its end points so that it starts
    // and ends on them.
    std::vector<TEastNorth> polygon;
    const int n = static_cast<int>(controls.size());
    if (closed) {
        // Indices -1 to n+1 taken modulo n give n+3 points and so n spans; for example n = 4 gives
        // controls 3,0,1,2,3,0,1.
        for (int i = -1; i < n + 2; ++i)
            polygon.push_back(controls[static_cast<std::size_t>((i + n) % n)]);
    } else {
        // The first control appears three times, so the first span starts exactly on it, because
        // its weights at t = 0 then sum to 1 on a single point.
        polygon = {controls.front(), controls.front()};
        polygon.insert(polygon.end(), controls.begin(), controls.end());
        polygon.insert(polygon.end(), 2, controls.back());
    }
    std::vector<TEastNorth> dense;
    for (std::size_t span = 0; span + 3 < polygon.size(); ++span)
        for (int k = 0; k < StepsPerSpan; ++k)
            dense.push_back(Spline(polygon[span], polygon[span + 1], polygon[span + 2], polygon[span + 3],
                                   static_cast<double>(k) / StepsPerSpan));
    // No span is sampled at its own t = 1, so the end point is added here: a closed line's end
    // equals its first sample, and a stage ends exactly on its tripled last control.
    dense.push_back(closed ? dense.front() : controls.back());

    // The same line again, one point every metre or so along it.
    std::vector<double> along{0};
    for (std::size_t i = 1; i < dense.size(); ++i)
        along.push_back(along.back() + Distance(dense[i - 1], dense[i]));
    FLength = along.back();
    // Rounding gives a whole number of steps; for example a length of 1703.4 m gives 1703 steps of
    // about 1.00023 m.
    const int steps = std::max(1, static_cast<int>(std::lround(FLength)));
    FStep = FLength / steps;
    std::size_t at = 1;
    // This makes steps+1 points, and for a circuit the last one repeats the first. The index at
    // only moves forward as wanted grows, so the walk over dense is linear.
    for (int k = 0; k <= steps; ++k) {
        // The min stops k*FStep from overshooting FLength through rounding on the last step.
        const double wanted = std::min(k * FStep, FLength);
        while (at + 1 < dense.size() && along[at] < wanted)
            ++at;
        const double span = along[at] - along[at - 1];
        // A chord of zero length would divide by zero, so it takes its earlier point.
        const double f = span > 0 ? (wanted - along[at - 1]) / span : 0;
        FPoints.push_back({dense[at - 1].East + f * (dense[at].East - dense[at - 1].East),
                           dense[at - 1].North + f * (dense[at].North - dense[at - 1].North)});
    }

    // The turn of the heading per metre at each point, then averaged.
    const int last = steps;
    // For a circuit, point last duplicates point 0, so indices wrap modulo last: with last = 1000,
    // point(1001) is point 1 and point(-1) is point 999.
    auto point = [&](int k) -> const TEastNorth& {
        if (closed)
            k = ((k % last) + last) % last;
        return FPoints[static_cast<std::size_t>(std::clamp(k, 0, last))];
    };
    std::vector<double> turn(FPoints.size(), 0);
    for (int k = 0; k <= last; ++k) {
        // A stage's end points lack a neighbour on one side, so their turn stays 0.
        if (!closed && (k == 0 || k == last))
            continue;
        double change = Heading(point(k), point(k + 1)) - Heading(point(k - 1), point(k));
        // This folds the change into [-pi, pi] so that crossing atan2's branch cut does not count
        // as a full turn; for example headings 3.1 and then -3.1 give -6.2, which becomes about
        // 0.083.
        change = std::remainder(change, 2 * std::numbers::pi);
        turn[static_cast<std::size_t>(k)] = change / FStep;
    }
    FCurvature.assign(FPoints.size(), 0);
    // Averages up to 9 turns; at a stage's first point only d = 0 to 4 count, so 5 turns are used.
    // Count is never 0 because d = 0 always counts.
    for (int k = 0; k <= last; ++k) {
        double sum = 0;
        int count = 0;
        for (int d = -CurvatureSpread; d <= CurvatureSpread; ++d) {
            int j = k + d;
            if (closed)
                j = ((j % last) + last) % last;
            else if (j < 0 || j > last)
                continue;
            sum += turn[static_cast<std::size_t>(j)];
            ++count;
        }
        FCurvature[static_cast<std::size_t>(k)] = sum / count;
    }
}

int TTrackLayout::Locate(double distance, double& fraction) const {
    // Floor modulo wraps any distance; for a length of 3700 m, -100 becomes 3600 and 3800 becomes
    // 100.
    if (FClosed)
        distance = distance - FLength * std::floor(distance / FLength);
    distance = std::clamp(distance, 0.0, FLength);
    const int last = Points() - 1;
    // k is capped at last - 1 so that k + 1 stays valid; at the very end this gives fraction 1 on
    // the final segment.
    const int k = std::min(static_cast<int>(distance / FStep), last - 1);
    fraction = distance / FStep - k;
    return k;
}

TEastNorth TTrackLayout::At(double distance) const {
    double f = 0;
    const int k = Locate(distance, f);
    const TEastNorth& a = FPoints[static_cast<std::size_t>(k)];
    const TEastNorth& b = FPoints[static_cast<std::size_t>(k + 1)];
    return {a.East + f * (b.East - a.East), a.North + f * (b.North - a.North)};
}

TEastNorth TTrackLayout::Left(double distance) const {
    double f = 0;
    const int k = Locate(distance, f);
    // The heading of the segment that holds the distance, so Left changes in steps at each point.
    // A quarter turn anticlockwise of (cos h, sin h) is (-sin h, cos h).
    const double heading =
        Heading(FPoints[static_cast<std::size_t>(k)], FPoints[static_cast<std::size_t>(k + 1)]);
    return {-std::sin(heading), std::cos(heading)};
}

double TTrackLayout::Curvature(double distance) const {
    double f = 0;
    const int k = Locate(distance, f);
    return (1 - f) * FCurvature[static_cast<std::size_t>(k)] +
           f * FCurvature[static_cast<std::size_t>(k + 1)];
}

const TTrackLayout& TTrackLayout::Circuit() {
    // Clockwise from the main straight, which the finish line crosses heading east.
    static const TTrackLayout circuit({{-300, 0},    {0, 0},       {300, 0},     {470, 0},     {530, -50},
                                       {500, -125},  {420, -130},  {300, -110},  {200, -180},  {100, -140},
                                       {0, -220},    {-100, -180}, {-250, -260}, {-250, -420}, {-150, -480},
                                       {-50, -430},  {50, -500},   {60, -600},   {-50, -650},  {-150, -640},
                                       {-200, -600}, {-260, -650}, {-500, -620}, {-620, -500}, {-600, -380},
                                       {-520, -330}, {-640, -250}, {-600, -80},  {-500, -10}},
                                      true);
    return circuit;
}

namespace {

std::vector<TEastNorth> StageControls() {
    return {{0, 0},     {-40, 120}, {30, 220},  {-50, 330}, {-20, 450}, {-100, 540},
            {-60, 660}, {40, 720},  {150, 690}, {200, 600}, {150, 500}, {250, 430},
            {220, 320}, {300, 230}, {230, 130}, {210, 50},  {100, -30}};
}

} // namespace

const TTrackLayout& TTrackLayout::Stage() {
    static const TTrackLayout stage(StageControls(), false);
    return stage;
}

TTrackLayout TTrackLayout::LoopStage(double finishFromStart) {
    std::vector<TEastNorth> controls = StageControls();
    // The road leaves the start towards the second control; its right is a quarter turn clockwise.
    const TEastNorth& second = controls[1];
    const double away = std::hypot(second.East, second.North);
    // The start is the control at (0, 0), so (E, N)/away is the unit vector of the road's start
    // and (N, -E)/away is its right. For the control (-40, 120) with 50 m, away is about 126.5 and
    // the finish lands at about (47.4, 15.8).
    controls.back() = {finishFromStart * second.North / away, -finishFromStart * second.East / away};
    return TTrackLayout(controls, false);
}

} // namespace LoggerSim
