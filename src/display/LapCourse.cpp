#include "display/LapCourse.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Display {

using RyGeometry::TPoint3D;

namespace {

// A fix repeated while the car's speeds carried it farther than this is the receiver's last fix
// held, not where the car is.
constexpr double StaleMetres = 2;
// A fix farther than this from where its neighbours put it landed astray; on a bend the chord
// between the neighbours lies off the road too, by at most what the car's grip lets it turn in
// the time between them.
constexpr double StrayMetres = 10;
constexpr double GripMs2 = 20;
// A lap's fixes lie this far at most from another lap's course where both drove the same road:
// a lane beside the track, another line through a bend, both fixes wandering.
constexpr double CaptureMetres = 45;
constexpr double CellMetres = 50;
constexpr double LineMetres = 3;
// A standing car's fix this near a course's first or last fix may be there, wandering.
constexpr double EndMetres = 5;
// A lap drives along a course where its way and the course's lie within 60 degrees of each other,
// each told over some metres at least (a standing car's fix wanders any way), within so many fixes.
constexpr double SameWay = 0.5;
constexpr double WayMetres = 3;
constexpr int MostWayFixes = 64;
// A segment spanning more cells than this is a gap in the fixes, not a road driven.
constexpr std::int64_t MostCells = 4096;

// Matching a lap along another's course: a fix lies within some metres of the course, and the
// next one on by what the car travelled, within what the lines and the logged speeds differ by.
constexpr double FixSigma = 10;
constexpr double StepNoiseMetres = 5;
constexpr double LineShare = 0.05;
// Back along the course by more than this is not the car's way.
constexpr double BackMetres = 15;
// A jump along the course (a corner cut, a detour) costs as much as this, and a fix off it this
// each.
constexpr double JumpCost = 100;
constexpr double OffCost = (CaptureMetres / FixSigma) * (CaptureMetres / FixSigma);
// Where the course passes one place twice (two laps in one row, a course crossing itself) a lap
// could follow either pass at the same cost: the first place it takes costs by how far it lies
// from where the lap's own travel puts it, so that a lap is matched to the pass its travel leads
// to. A road to the start or a lane off the course costs little; a lap's length apart, as much as
// a jump.
constexpr double StartMetres = 50;
// Ways off the course kept apart, each by the last place it took.
constexpr std::size_t OffWays = 4;
// The fixes fitted together: those within so many km of travel either way.
constexpr double FitKm = 0.025;
// How near a fix must lie to a place for the lap to pass it there.
constexpr double PassMetres = 15;

double Squared(double v) {
    return v * v;
}

double Apart2(const TPoint3D& a, const TPoint3D& b) {
    return Squared(a.x - b.x) + Squared(a.y - b.y);
}

bool SamePlace(const TPoint3D& a, const TPoint3D& b) {
    return a.x == b.x && a.y == b.y;
}

std::uint64_t CellKey(std::int64_t cx, std::int64_t cy) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(cx)) << 32) |
           static_cast<std::uint32_t>(cy);
}

std::int64_t CellOf(double metres) {
    return static_cast<std::int64_t>(std::floor(metres / CellMetres));
}

// The foot of p on segment a-b as a share of it, held within it. Kept inline: it runs for every
// segment near every fix of every lap matched, and a call there costs a tenth of the first frame.
[[gnu::always_inline]] inline double FootShare(const TPoint3D& p, const TPoint3D& a, const TPoint3D& b) {
    const double wx = b.x - a.x, wy = b.y - a.y;
    const double length2 = wx * wx + wy * wy;
    if (!(length2 > 0))
        return 0;
    return std::clamp(((p.x - a.x) * wx + (p.y - a.y) * wy) / length2, 0.0, 1.0);
}

void Mix(std::uint64_t& hash, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int k = 0; k < 8; ++k) {
        hash ^= (bits >> (8 * k)) & 0xFF;
        hash *= 1099511628211ull;
    }
}

} // namespace

void TLapCourse::Build(const TPoint3D* points, const double* distances, int count, int periodMs, int ownStart,
                       double firstFixBehindKm) {
    const int n = std::max(count, 0);
    FPeriod = periodMs / 1000.0;
    FFirstFixBehind = firstFixBehindKm;
    FPoints.assign(points, points + n);
    FTravel.assign(static_cast<std::size_t>(n), 0);
    FShows.assign(static_cast<std::size_t>(n), 0);
    const double kmPerKmh = periodMs / 3600000.0;
    for (int i = 1; i < n; ++i) {
        const double step = distances[i] - distances[i - 1];
        FTravel[i] = FTravel[i - 1] + (kmPerKmh > 0 && step >= StandingKmh * kmPerKmh ? step : 0);
    }
    int left = 1;
    while (left < n && FTravel[left] == FTravel[0])
        ++left;
    FStartLeft = TimeOf(left - 1);
    // Repeats of one fix while the car went on: the first is where it was then, the rest are
    // held. A standing car repeats its fix and is there. A first fix held since before the lap was
    // taken where the car was that far back.
    const bool firstFixKnown = std::isfinite(firstFixBehindKm);
    double taken = firstFixKnown ? -firstFixBehindKm : 0;
    for (int i = 0; i < n; ++i) {
        const TPoint3D& p = FPoints[i];
        if (i > 0 && SamePlace(p, FPoints[i - 1])) {
            FShows[i] = (FTravel[i] - taken) * 1000 <= StaleMetres;
        } else {
            if (i > 0)
                taken = FTravel[i];
            FShows[i] =
                std::isfinite(p.x) && std::isfinite(p.y) && (FTravel[i] - taken) * 1000 <= StaleMetres;
        }
        if (i < ownStart - 1)
            FShows[i] = 0;
    }
    // A lap's first fix repeated while the car goes on may be one the receiver held since the lap
    // before: where the car was then, not at the lap's start.
    if (!firstFixKnown && n >= 2 && SamePlace(FPoints[0], FPoints[1]) && FTravel[1] > 0)
        FShows[0] = 0;
    MarkStrays();
    IndexLine();
}

bool TLapCourse::Shows(int i) const {
    return i >= 1 && i <= Count() && FShows[i - 1];
}

void TLapCourse::MarkStrays() {
    std::vector<int> kept;
    for (int i = 0; i < Count(); ++i)
        if (FShows[i])
            kept.push_back(i);
    // How far a fix lies from where its two neighbours put it, as a share of what the road's
    // bends allow there. Where two fixes in a row landed astray, the worse goes first and the
    // other is judged again between good neighbours.
    std::vector<double> excess;
    for (int pass = 0; pass < 4 && kept.size() >= 3; ++pass) {
        const std::size_t m = kept.size();
        excess.assign(m, 0);
        for (std::size_t k = 1; k + 1 < m; ++k) {
            const int a = kept[k - 1], i = kept[k], b = kept[k + 1];
            const double span = FTravel[b] - FTravel[a];
            const double f =
                span * 1000 >= 1 ? (FTravel[i] - FTravel[a]) / span : static_cast<double>(i - a) / (b - a);
            const TPoint3D& pa = FPoints[a];
            const TPoint3D& pb = FPoints[b];
            const TPoint3D expected{pa.x + f * (pb.x - pa.x), pa.y + f * (pb.y - pa.y), 0};
            const double seconds = (b - a) * FPeriod;
            const double allowed = StrayMetres + GripMs2 * seconds * seconds / 8;
            excess[k] = std::sqrt(Apart2(FPoints[i], expected)) / allowed;
        }
        std::vector<int> next;
        next.reserve(m);
        for (std::size_t k = 0; k < m; ++k) {
            const bool stray = excess[k] > 1 && excess[k] >= excess[k - 1] && excess[k] >= excess[k + 1];
            if (stray)
                FShows[kept[k]] = 0;
            else
                next.push_back(kept[k]);
        }
        if (next.size() == m)
            break;
        kept.swap(next);
    }
}

void TLapCourse::IndexLine() {
    FLine.clear();
    FCells.clear();
    FFingerprint = 14695981039346656037ull;
    // A fix within some metres of the one before adds nothing to the line but cost: a lap logged
    // every 10 ms is matched fix by fix against another's every few metres, not every 30 cm, and
    // a car standing for an hour, its fix wandering, is a few points. The last fix ends the line.
    int last = Count() - 1;
    while (last >= 0 && !FShows[last])
        --last;
    for (int i = 0; i < Count(); ++i) {
        if (!FShows[i] || (!FLine.empty() && i != last &&
                           Apart2(FPoints[i], FPoints[FLine.back()]) < LineMetres * LineMetres))
            continue;
        FLine.push_back(i);
        Mix(FFingerprint, FPoints[i].x);
        Mix(FFingerprint, FPoints[i].y);
        Mix(FFingerprint, FTravel[i]);
    }
    Mix(FFingerprint, static_cast<double>(Count()));
    for (std::size_t s = 0; s + 1 < FLine.size(); ++s) {
        const TPoint3D& a = FPoints[FLine[s]];
        const TPoint3D& b = FPoints[FLine[s + 1]];
        const std::int64_t x0 = CellOf(std::min(a.x, b.x)), x1 = CellOf(std::max(a.x, b.x));
        const std::int64_t y0 = CellOf(std::min(a.y, b.y)), y1 = CellOf(std::max(a.y, b.y));
        if ((x1 - x0 + 1) * (y1 - y0 + 1) > MostCells)
            continue;
        for (std::int64_t cx = x0; cx <= x1; ++cx)
            for (std::int64_t cy = y0; cy <= y1; ++cy)
                FCells.emplace_back(CellKey(cx, cy), static_cast<int>(s));
    }
    std::sort(FCells.begin(), FCells.end());
    // The way the course runs at each segment, over some metres: a segment of a car pulling away
    // or creeping is too short to tell it.
    const int segments = std::max(static_cast<int>(FLine.size()) - 1, 0);
    FWays.assign(static_cast<std::size_t>(segments), TPoint3D());
    for (int s = 0; s < segments; ++s) {
        const TPoint3D& a = FPoints[FLine[s]];
        int e = s + 1;
        while (e + 1 < static_cast<int>(FLine.size()) && e - s < MostWayFixes &&
               Apart2(FPoints[FLine[e]], a) < WayMetres * WayMetres)
            ++e;
        int b = s;
        while (b > 0 && s - b < MostWayFixes &&
               Apart2(FPoints[FLine[e]], FPoints[FLine[b]]) < WayMetres * WayMetres)
            --b;
        const TPoint3D w = FPoints[FLine[e]] - FPoints[FLine[b]];
        const double length = std::sqrt(w.x * w.x + w.y * w.y);
        if (length >= WayMetres)
            FWays[static_cast<std::size_t>(s)] = {w.x / length, w.y / length, 0};
    }
}

void TLapCourse::PlacesNear(const TPoint3D& p, const TPoint3D& heading, std::vector<TPlace>& places,
                            std::vector<std::pair<int, double>>& scratch) const {
    const double headingLength = std::sqrt(heading.x * heading.x + heading.y * heading.y);
    places.clear();
    scratch.clear();
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        return;
    const std::int64_t cx = CellOf(p.x), cy = CellOf(p.y);
    for (std::int64_t x = cx - 1; x <= cx + 1; ++x) {
        for (std::int64_t y = cy - 1; y <= cy + 1; ++y) {
            const std::uint64_t key = CellKey(x, y);
            auto at = std::lower_bound(FCells.begin(), FCells.end(), std::make_pair(key, 0));
            for (; at != FCells.end() && at->first == key; ++at) {
                const int s = at->second;
                const TPoint3D& a = FPoints[FLine[s]];
                const TPoint3D& b = FPoints[FLine[s + 1]];
                // A road crossing or joining the course (a paddock road to the start, the other
                // side of a bend) is not driven the same way.
                const TPoint3D& way = FWays[static_cast<std::size_t>(s)];
                if (headingLength > 0 && (way.x != 0 || way.y != 0) &&
                    way.x * heading.x + way.y * heading.y < SameWay * headingLength)
                    continue;
                const double f = FootShare(p, a, b);
                const TPoint3D foot{a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), 0};
                const double off2 = Apart2(p, foot);
                // Beyond where the course starts or ends (a road to the start, a lap begun earlier,
                // one gone on) is no place on it; a car standing there, its fix wandering, is.
                const bool beyond =
                    (f == 0 && (FTravel[FLine[s]] - FTravel[FLine.front()]) * 1000 <= EndMetres) ||
                    (f == 1 && (FTravel[FLine.back()] - FTravel[FLine[s + 1]]) * 1000 <= EndMetres);
                // Nor is a fix off a corner of the course farther than a wander: its nearest
                // place is where the course turns away from it, the end of a lap gone astray.
                const bool corner = f == 0 || f == 1;
                if (off2 <= CaptureMetres * CaptureMetres && !(corner && off2 > EndMetres * EndMetres) &&
                    !(beyond && headingLength > 0))
                    scratch.emplace_back(s, f + s);
            }
        }
    }
    std::sort(scratch.begin(), scratch.end());
    // Segments in a row are one pass of the course by p: its nearest foot is the place.
    for (std::size_t k = 0; k < scratch.size();) {
        std::size_t end = k + 1;
        while (end < scratch.size() && scratch[end].first <= scratch[end - 1].first + 1)
            ++end;
        double bestOff = std::numeric_limits<double>::infinity();
        double bestKm = 0;
        for (std::size_t j = k; j < end; ++j) {
            const int s = scratch[j].first;
            const double f = scratch[j].second - s;
            const TPoint3D& a = FPoints[FLine[s]];
            const TPoint3D& b = FPoints[FLine[s + 1]];
            const double off = std::sqrt(Apart2(p, {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), 0}));
            if (off < bestOff) {
                bestOff = off;
                bestKm = FTravel[FLine[s]] + f * (FTravel[FLine[s + 1]] - FTravel[FLine[s]]);
            }
        }
        places.push_back({bestKm, bestOff});
        k = end;
    }
}

std::vector<double> TLapCourse::Match(const TLapCourse& reference) const {
    // Each fix of this lap takes one of the places of the reference's course near it, or none;
    // the choice for all fixes together costs least: each fix near its place, each next place
    // on by what the car travelled between them, never back along the course.
    struct TState {
        double Km;
        double Cost;
        int Back;
        // The last place taken on the way here, and the travel there; NaN where none yet.
        double LastKm;
        double LastTravel;
    };
    const std::size_t m = FLine.size();
    std::vector<TState> states;
    std::vector<std::size_t> layers(m + 1, 0);
    std::vector<TPlace> places;
    std::vector<std::pair<int, double>> scratch;
    constexpr double None = std::numeric_limits<double>::quiet_NaN();
    constexpr double Infinite = std::numeric_limits<double>::infinity();
    const auto step = [](double lastKm, double lastTravel, double km, double travel) {
        if (std::isnan(lastKm))
            return std::min(Squared((km - travel) * 1000 / StartMetres), JumpCost);
        const double advance = (km - lastKm) * 1000;
        if (advance < -BackMetres)
            return Infinite;
        // Farther on than the car travelled: a corner cut; less far: a detour off the course.
        const double travelled = (travel - lastTravel) * 1000;
        return std::min(Squared((advance - travelled) / (StepNoiseMetres + LineShare * travelled)), JumpCost);
    };
    for (std::size_t q = 0; q < m; ++q) {
        const int i = FLine[q];
        const double travel = FTravel[i];
        // The way the lap went there, as its own course runs.
        const TPoint3D heading = FWays.empty() ? TPoint3D() : FWays[std::min(q, FWays.size() - 1)];
        reference.PlacesNear(FPoints[i], heading, places, scratch);
        layers[q] = states.size();
        const std::size_t from = q == 0 ? 0 : layers[q - 1];
        const std::size_t to = states.size();
        for (const TPlace& place : places) {
            TState state{place.Km, Infinite, -1, place.Km, travel};
            const double near = Squared(place.Off / FixSigma);
            if (q == 0)
                state.Cost = near + step(None, None, place.Km, travel);
            for (std::size_t p = from; p < to && q > 0; ++p) {
                const double cost =
                    states[p].Cost + step(states[p].LastKm, states[p].LastTravel, place.Km, travel);
                if (cost + near < state.Cost) {
                    state.Cost = cost + near;
                    state.Back = static_cast<int>(p);
                }
            }
            states.push_back(state);
        }
        // Off the course, the way here is remembered by the last place taken: each earlier way
        // (none taken yet among them) is kept apart, the cheapest few, so that a place wrongly
        // taken before a stretch off the course does not bar the right one after it.
        const std::size_t offFrom = states.size();
        if (q == 0)
            states.push_back({None, OffCost, -1, None, None});
        for (std::size_t p = from; p < to && q > 0; ++p) {
            const TState& before = states[p];
            TState off{None, before.Cost + OffCost, static_cast<int>(p), before.LastKm, before.LastTravel};
            bool merged = false;
            for (std::size_t k = offFrom; k < states.size(); ++k) {
                TState& kept = states[k];
                const bool same = std::isnan(kept.LastKm) ? std::isnan(off.LastKm)
                                                          : std::fabs(kept.LastKm - off.LastKm) * 1000 < 1;
                if (same) {
                    if (off.Cost < kept.Cost)
                        kept = off;
                    merged = true;
                    break;
                }
            }
            if (!merged)
                states.push_back(off);
        }
        // The cheapest few.
        std::sort(states.begin() + static_cast<std::ptrdiff_t>(offFrom), states.end(),
                  [](const TState& a, const TState& b) { return a.Cost < b.Cost; });
        if (states.size() - offFrom > OffWays)
            states.resize(offFrom + OffWays);
    }
    std::vector<double> matched(m, None);
    if (m == 0)
        return matched;
    layers[m] = states.size();
    std::size_t best = layers[m - 1];
    for (std::size_t p = layers[m - 1]; p < layers[m]; ++p)
        if (states[p].Cost < states[best].Cost)
            best = p;
    int at = static_cast<int>(best);
    for (std::size_t q = m; q-- > 0 && at >= 0;) {
        matched[q] = states[static_cast<std::size_t>(at)].Km;
        at = states[static_cast<std::size_t>(at)].Back;
    }
    return matched;
}

std::vector<double> TLapCourse::Along(const TLapCourse& reference) const {
    if (&reference == this || reference.FFingerprint == FFingerprint)
        return FTravel;
    const std::vector<double> matched = Match(reference);
    // Where the course lies ahead of this lap's own travel, fix by fix: fitted over the fixes
    // within some metres of travel either way, so that no one fix decides.
    std::vector<int> at;
    std::vector<double> sums{0};
    for (std::size_t q = 0; q < matched.size(); ++q) {
        if (std::isnan(matched[q]))
            continue;
        at.push_back(FLine[q]);
        sums.push_back(sums.back() + matched[q] - FTravel[FLine[q]]);
    }
    if (at.empty())
        return {};
    const auto ahead = [&](std::size_t k) { return sums[k + 1] - sums[k]; };
    std::vector<double> along(FTravel.size());
    std::size_t lo = 0, hi = 0;
    double highest = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < FTravel.size(); ++i) {
        const double travel = FTravel[i];
        while (hi < at.size() && FTravel[at[hi]] <= travel + FitKm)
            ++hi;
        while (lo < hi && FTravel[at[lo]] < travel - FitKm)
            ++lo;
        double shift;
        if (hi > lo) {
            shift = (sums[hi] - sums[lo]) / static_cast<double>(hi - lo);
        } else if (hi == 0) {
            shift = ahead(0);
        } else if (hi == at.size()) {
            shift = ahead(hi - 1);
        } else {
            // Between two fixes on the course with none near (off it, a dropout): carried by
            // travel from one to the other.
            const double t0 = FTravel[at[hi - 1]], t1 = FTravel[at[hi]];
            const double f = t1 > t0 ? (travel - t0) / (t1 - t0) : 0.5;
            shift = ahead(hi - 1) + f * (ahead(hi) - ahead(hi - 1));
        }
        highest = std::max(highest, travel + shift);
        along[i] = highest;
    }
    return along;
}

double TLapCourse::SeriesAt(const std::vector<double>& series, double t) const {
    const int n = static_cast<int>(series.size());
    if (n == 0)
        return 0;
    const double s = FPeriod > 0 ? t / FPeriod : 0;
    if (!(s > 0))
        return series.front();
    if (s >= n - 1)
        return series.back();
    const int i = static_cast<int>(s);
    const double f = s - i;
    return (1 - f) * series[i] + f * series[i + 1];
}

double TLapCourse::TimeAt(const std::vector<double>& series, double km, double prefer, double slackKm,
                          double stay) const {
    const int n = static_cast<int>(series.size());
    const double last = TimeOf(std::max(n - 1, 0));
    if (n == 0 || std::isnan(km))
        return std::isfinite(prefer) ? std::clamp(prefer, 0.0, last) : 0;
    // The times at which the series is v: from where it first reaches v to where it leaves it.
    const auto span = [&](double v) {
        v = std::clamp(v, series.front(), series.back());
        const int j = static_cast<int>(std::lower_bound(series.begin(), series.end(), v) - series.begin());
        const int k = static_cast<int>(std::upper_bound(series.begin(), series.end(), v) - series.begin());
        const auto between = [&](int i) {
            const double rise = series[i] - series[i - 1];
            return TimeOf(i - 1) + (rise > 0 ? (v - series[i - 1]) / rise : 1) * FPeriod;
        };
        const double from = j == 0 ? 0 : between(j);
        const double to = k >= n ? last : (k == 0 ? 0 : between(k));
        return std::make_pair(from, std::max(from, to));
    };
    auto [from, to] = span(km);
    if (!std::isfinite(prefer))
        return from;
    if (slackKm > 0) {
        // Within what a fix leaves unknown of the series' end, the lap is at its end.
        if (km >= series.back() - slackKm)
            to = last;
        // A standstill within as much of km, on the way to prefer, is there: of the time the lap
        // stood, the moment nearest prefer. Only the samples within the slack are looked at. A
        // stand counts so only where the lap stood there at least as long as it took to move
        // between it and km: a crawl whose speed dips for a moment below a standing car's is
        // where its travel puts it, or its gap would jump from one such dip to the next.
        if (prefer < from) {
            const double reach = std::max(prefer, span(km - slackKm).first);
            int j = std::min(static_cast<int>(from / FPeriod), n - 2);
            while (j >= 0 && TimeOf(j + 1) > reach && series[j] != series[j + 1])
                --j;
            if (j >= 0 && TimeOf(j + 1) > reach) {
                const double left = TimeOf(j + 1);
                const double moving = from - left;
                int k = j;
                while (k > 0 && series[k - 1] == series[k] && left - TimeOf(k) < moving)
                    --k;
                if (left - TimeOf(k) >= moving) {
                    while (k > 0 && series[k - 1] == series[k] && TimeOf(k) > reach)
                        --k;
                    from = std::max(TimeOf(k), reach);
                }
            }
        } else if (prefer > to) {
            const double reach = std::min(prefer, span(km + slackKm).second);
            int j = std::max(static_cast<int>(std::ceil(to / FPeriod)), 1);
            while (j < n && TimeOf(j - 1) < reach && series[j - 1] != series[j])
                ++j;
            if (j < n && TimeOf(j - 1) < reach) {
                const double arrived = TimeOf(j - 1);
                const double moving = arrived - to;
                int k = j;
                while (k + 1 < n && series[k] == series[k + 1] && TimeOf(k) - arrived < moving)
                    ++k;
                if (TimeOf(k) - arrived >= moving) {
                    while (k + 1 < n && series[k] == series[k + 1] && TimeOf(k) < reach)
                        ++k;
                    to = std::min(TimeOf(k), reach);
                }
            }
        }
        if (std::isfinite(stay) && (prefer < from || prefer > to)) {
            // At prefer the lap is elsewhere: it gets there later (a run on its road to the start)
            // or left earlier. Of all the time it is there, a standstill of the car within the
            // slack included, the moment from which it stays as long as the lap it follows does,
            // so that the two go on together: a run that stood 10 s at the start after its road
            // there leaves it with a lap that drives off at once.
            const double arrive = prefer < from ? from : Stood(series, from, km - slackKm, -1);
            const double leave = prefer > to ? to : Stood(series, to, km + slackKm, 1);
            return std::clamp(leave - stay, arrive, leave);
        }
    }
    return std::clamp(prefer, from, to);
}

double TLapCourse::Stood(const std::vector<double>& series, double time, double km, int way) const {
    const int n = static_cast<int>(series.size());
    // The car's travel tells a standstill; the series (a place fitted along another lap's course)
    // also holds still wherever a fit would fall back while the car goes on.
    const bool own = static_cast<int>(FTravel.size()) == n;
    bool stood = false;
    int j = way < 0 ? std::min(static_cast<int>(time / FPeriod), n - 2)
                    : std::max(static_cast<int>(std::ceil(time / FPeriod)), 1) - 1;
    for (; j >= 0 && j + 1 < n && (way < 0 ? series[j] >= km : series[j + 1] <= km); j += way) {
        if (own ? FTravel[j] == FTravel[j + 1] : series[j] == series[j + 1])
            stood = true, time = TimeOf(way < 0 ? j : j + 1);
        else if (stood)
            break;
    }
    return time;
}

bool TLapCourse::StandsByAtStart(const TPoint3D& p) const {
    // The stand the car rolls to from its first sample, within a fix's error of travel.
    const int n = Count();
    int stand = 0;
    while (stand + 1 < n && FTravel[stand + 1] != FTravel[stand] &&
           (FTravel[stand + 1] - FTravel[0]) * 1000 <= EndMetres)
        ++stand;
    if (stand + 1 >= n || FTravel[stand + 1] != FTravel[stand])
        return false;
    for (int i = stand; i < n && FTravel[i] == FTravel[stand]; ++i)
        if (FShows[i] && Apart2(FPoints[i], p) <= EndMetres * EndMetres)
            return true;
    return false;
}

std::optional<double> TLapCourse::TimeAtPlace(const TPoint3D& p, double near, double reach,
                                              bool reachedBefore) const {
    const std::size_t m = FLine.size();
    if (m < 2 || !std::isfinite(near))
        return {};
    // A car standing by p as the lap begins crossed it just before its first sample, when the
    // logger closed the lap before: a standing car's fix wanders either side of p, and were one
    // behind it taken, the crossing would be put where the car drives off, seconds late. Within
    // that period the fixes tell no better: its middle.
    if (reachedBefore && StandsByAtStart(p))
        return -FPeriod / 2;
    // The fixes by p, in runs of fixes in a row: each run one pass; of the runs, the one nearest
    // near, and of it the nearest fix.
    int chosen = -1;
    double chosenTime = 0;
    for (std::size_t q = 0; q < m;) {
        const auto within = [&](std::size_t k) {
            const int i = FLine[k];
            if (std::fabs(TimeOf(i) - near) > reach)
                return false;
            // The place may lie half-way to the next fix either way, or anywhere back to the lap's
            // first sample or on to its last where no fix shows it.
            double spacing = 0;
            if (k > 0)
                spacing = std::max(spacing, std::sqrt(Apart2(FPoints[i], FPoints[FLine[k - 1]])) / 2);
            if (k + 1 < m)
                spacing = std::max(spacing, std::sqrt(Apart2(FPoints[i], FPoints[FLine[k + 1]])) / 2);
            if (k == 0)
                spacing = std::max(spacing, (FTravel[i] - FTravel.front()) * 1000);
            if (k + 1 == m)
                spacing = std::max(spacing, (FTravel.back() - FTravel[i]) * 1000);
            return std::sqrt(Apart2(FPoints[i], p)) <= PassMetres + spacing;
        };
        if (!within(q)) {
            ++q;
            continue;
        }
        std::size_t best = q;
        std::size_t end = q;
        for (; end < m && within(end); ++end)
            if (Apart2(FPoints[FLine[end]], p) < Apart2(FPoints[FLine[best]], p))
                best = end;
        const double time = TimeOf(FLine[best]);
        if (chosen < 0 || std::fabs(time - near) < std::fabs(chosenTime - near)) {
            chosen = static_cast<int>(best);
            chosenTime = time;
        }
        q = end;
    }
    if (chosen < 0)
        return {};
    // The line's fixes lie apart, but for its last, which may repeat the one before (a car
    // standing at the lap's end): at the end the lap was there last.
    const std::size_t b = static_cast<std::size_t>(chosen);
    const TPoint3D& at = FPoints[FLine[b]];
    if (b + 1 >= m || SamePlace(FPoints[FLine[b + 1]], at))
        return TimeOf(FLine[m - 1]);
    const TPoint3D& next = FPoints[FLine[b + 1]];
    const double wx = next.x - at.x, wy = next.y - at.y;
    const double f = ((p.x - at.x) * wx + (p.y - at.y) * wy) / (wx * wx + wy * wy);
    const int from = FLine[b], to = FLine[b + 1];
    // Back past the lap's first fix that shows where it was, to a fix held since before the lap (a
    // line crossed in a dropout): along the way from where that fix was taken, at the travel the
    // car had there, and before the lap's first sample at the pace of its first step.
    if (f < 0 && b == 0 && from > 0 && std::isfinite(FFirstFixBehind) && !SamePlace(FPoints[0], at)) {
        const double km = -FFirstFixBehind + FootShare(p, FPoints[0], at) * (FTravel[from] + FFirstFixBehind);
        if (km >= FTravel.front())
            return TimeAt(FTravel, km, near, 0);
        const double pace = (FTravel[1] - FTravel[0]) / FPeriod;
        return pace > 0 ? (km - FTravel.front()) / pace : 0.0;
    }
    // Across fixes held or astray, or back past the lap's first fix that shows where it was: the
    // car's speed carried it, at whatever pace it went.
    if (to != from + 1 || (f < 0 && b == 0 && FLine[0] > 0))
        return TimeAt(FTravel, FTravel[from] + f * (FTravel[to] - FTravel[from]), near, 0);
    // A place before the first fix (a line crossed just before the lap's first sample) lies
    // before its time 0.
    return TimeOf(from) + f * (TimeOf(to) - TimeOf(from));
}

} // namespace Display
