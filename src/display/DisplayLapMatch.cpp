#include "display/DisplayLap.h"

#include <algorithm>
#include <cmath>

// Where a lap is when another one is somewhere: its own distance tells roughly where to look, and
// its positions there tell exactly. A search by position alone, outward from the lap's own time,
// loses itself wherever a car stood, crawled or its fix wandered: every sample there lies near
// the point, and the lap would be taken anywhere along a standstill or a queue, or past the end
// of a course whose finish lies by its start.
namespace Display {

using RyGeometry::TPoint3D;

namespace {

// The window of a search reaches this far either way of the lap's own distance, and a share of
// it more: laps drive other lines and their logged speeds are off by some tenths of a km/h.
constexpr double WindowKm = 0.1;
constexpr double WindowShare = 0.02;
// Two laps round the same course differ in length by the lines driven, a few percent at most.
constexpr double SameCourseShare = 0.1;
// A sample farther than this from the point is not where the lap passed it.
constexpr double CaptureSquared = 40.0 * 40;
// A car standing still reads below this, its fix wandering a few metres around where it stands.
constexpr double StandingKmh = 1.5;
// Standing samples this much farther from the point than the nearest are the same standstill.
constexpr double WanderMetres = 5;
// Standing samples farther off than that, in a row, end the standstill.
constexpr int MostStrays = 5;

double SquaredTo(const TPoint3D& q, const TPoint3D& p) {
    return (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
}

bool SamePlace(const TPoint3D& a, const TPoint3D& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

} // namespace

double TDisplayLap::Reach(double guideKm) {
    return WindowKm + WindowShare * std::fabs(guideKm);
}

bool TDisplayLap::PastItsEnd(double guideKm) const {
    return guideKm - Reach(guideKm) > GetLength();
}

double TDisplayLap::LastSampleTime() const {
    return (Points.Count() - 1) * (Session.Period / 1000.0);
}

double TDisplayLap::OwnStartTime() const {
    return (FSamples->OwnValuesStart - 1) * (Session.Period / 1000.0);
}

TDisplayLap::TGuide TDisplayLap::GuideTo(const TDisplayLap& other) const {
    if (!Session.Closed || !other.Session.Closed)
        return {};
    // Round a circuit the laps count from where each crossed the line, and a lap on a wider line
    // is longer: the same share of each lap is the same place. A lap the driver left part-way
    // round (the session's last, into the pits) is no share of a lap: there only the distance
    // from the line tells.
    TGuide guide;
    guide.OtherLine = other.OwnDistance(other.BaseOffset);
    guide.Line = OwnDistance(BaseOffset);
    const double otherLength = other.GetLength() - guide.OtherLine;
    const double length = GetLength() - guide.Line;
    if (otherLength > 0 && length > 0 && std::fabs(length / otherLength - 1) <= SameCourseShare)
        guide.Scale = length / otherLength;
    return guide;
}

double TDisplayLap::GuideDistance(const TGuide& guide, const TDisplayLap& other, double otherOwn) {
    return guide.Line + (other.OwnDistance(otherOwn) - guide.OtherLine) * guide.Scale;
}

std::optional<double> TDisplayLap::OwnTimeAt(const TPoint3D& p, double guideKm, double prefer) const {
    const int n = Points.Count();
    if (n < 2 || !std::isfinite(guideKm))
        return {};
    const double reach = Reach(guideKm);
    const double* first = &Distances.GetRef(1);
    int lo = static_cast<int>(std::lower_bound(first, first + n, guideKm - reach) - first);
    int hi = static_cast<int>(std::upper_bound(first, first + n, guideKm + reach) - first) + 1;
    lo = std::clamp(lo, 1, n);
    hi = std::clamp(hi, lo, n);
    const double period = Session.Period / 1000.0;
    const auto timeOf = [period](int i) { return (i - 1) * period; };
    if (std::isnan(prefer))
        prefer = timeOf(lo);

    // The nearest sample; of equal ones (a car standing) the one nearest the preferred moment.
    int b = 0;
    double nearest = 0;
    for (int i = lo; i <= hi; ++i) {
        const double d2 = SquaredTo(Points.GetRef(i), p);
        if (b == 0 || d2 < nearest ||
            (d2 == nearest && std::fabs(timeOf(i) - prefer) < std::fabs(timeOf(b) - prefer))) {
            b = i;
            nearest = d2;
        }
    }
    if (!(nearest <= CaptureSquared))
        return {};

    // Samples repeating b's position (a car standing still, or creeping by less than a step of the
    // coordinates in a period, or a fix repeated while the receiver lost the sky) make no segment:
    // the lap was there from the first of them and leaves at the last.
    const TPoint3D& q1 = Points.GetRef(b);
    int arrives = b;
    while (arrives > 1 && SamePlace(Points.GetRef(arrives - 1), q1))
        --arrives;
    int leaves = b;
    while (leaves < n && SamePlace(Points.GetRef(leaves + 1), q1))
        ++leaves;

    // A car standing with its fix wandering: every standing sample about the point is the same
    // standstill, and the lap was there the whole time, whether or not its nearest sample is one
    // of them (the fix may have drifted nearer to where it drove off). The moment nearest the
    // preferred one is the lap's.
    const double reachMetres = std::sqrt(nearest) + WanderMetres;
    const auto standing = [&](int i) {
        return Speeds.GetRef(i) < StandingKmh && SquaredTo(Points.GetRef(i), p) <= reachMetres * reachMetres;
    };
    int still = 0;
    for (int i = lo; i <= hi; ++i)
        if (standing(i) &&
            (still == 0 || SquaredTo(Points.GetRef(i), p) < SquaredTo(Points.GetRef(still), p)))
            still = i;
    if (still != 0) {
        int from = still, to = still;
        for (int i = still - 1, strays = 0; i >= 1 && strays <= MostStrays; --i) {
            if (!standing(i))
                ++strays;
            else
                from = i, strays = 0;
        }
        for (int i = still + 1, strays = 0; i <= n && strays <= MostStrays; ++i) {
            if (!standing(i))
                ++strays;
            else
                to = i, strays = 0;
        }
        const bool wandered = from < arrives || to > leaves;
        if (prefer >= timeOf(from) && prefer <= timeOf(to) && (wandered || b != still))
            return prefer;
        if (wandered && b >= from && b <= to)
            return std::clamp(prefer, timeOf(from), timeOf(to));
    }

    if (leaves >= n) {
        // The lap's last position: where it ended, or, had it stood there, the moment nearest.
        if (arrives == leaves)
            return timeOf(n);
        return std::clamp(prefer, timeOf(arrives), timeOf(n));
    }
    const TPoint3D w = Points.GetRef(leaves + 1) - q1;
    const double length = Length(w);
    const double f = Dot(p - q1, w / length) / length;
    double own;
    if (f > 0 || arrives == leaves)
        own = timeOf(f > 0 ? leaves : b) + f * period;
    else
        // At the repeated position: of the time the lap spent there, the moment nearest.
        own = std::clamp(prefer, timeOf(arrives), timeOf(leaves)) + f * period;
    return std::clamp(own, 0.0, LastSampleTime());
}

double TDisplayLap::OwnTimeFollowing(double otherOwn, const TDisplayLap& other, const TGuide& guide,
                                     double prefer) const {
    // Runs of a point-to-point track share their start: while the other has not left it, neither
    // has this one.
    if (!Session.Closed && !other.Session.Closed && otherOwn <= other.OwnStartTime())
        return std::clamp(prefer, 0.0, OwnStartTime());
    const double km = GuideDistance(guide, other, otherOwn);
    if (const auto own = OwnTimeAt(other.OwnPoint(otherOwn), km, prefer))
        return *own;
    // Nowhere near (the other's fix astray): where this lap had covered as much; a lap that never
    // covered it (it stopped short) stays where it is, within its samples.
    if (km <= GetLength())
        return OwnTimeAtDistance(km);
    return std::clamp(prefer, 0.0, LastSampleTime());
}

} // namespace Display
