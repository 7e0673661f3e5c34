#include "display/LapDistances.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace Display {

using RyGeometry::TPoint3D;

// A named namespace of its own: the library is built in one unit.
namespace HeldFixBridge {

// A fix repeated while the car's logged speeds carried it farther than this is one the receiver
// held, not where the car stood.
constexpr double HeldMetres = 2;
// A standing car's fix wanders this far: a held fix renewed this near it may have been there all
// along, whatever the speed held with it.
constexpr double WanderMetres = 5;
// A longer loss of the sky leaves nothing to tell the way driven: its held speeds stay.
constexpr double MostHeldSeconds = 30;
// The way the car went either side of the dropout: over at least these metres of fixes, within
// these seconds of it.
constexpr double WayMetres = 10;
constexpr double WaySeconds = 3;
// Farther than twice the faster speed either side could carry the car, and a fix's error, the fix
// after the dropout landed astray.
constexpr double FixErrorMetres = 15;
constexpr double Pi = 3.141592653589793;

// The length of a circular arc leaving from along the unit vector way and reaching to, no more
// than half a circle.
double ArcLength(const TPoint3D& from, const TPoint3D& way, const TPoint3D& to) {
    const TPoint3D chord = to - from;
    const double length = Length(chord);
    if (!(length > 0))
        return 0;
    const double angle = std::min(std::acos(std::clamp(Dot(chord, way) / length, -1.0, 1.0)), Pi / 2);
    return angle > 1e-9 ? length * angle / std::sin(angle) : length;
}

// The length of the way from a, leaving along wayA, to b, arriving along wayB (unit vectors): two
// circular arcs meeting where both turn alike, as a road bends from one way to the other. Along a
// straight it is the straight line.
double WayLength(const TPoint3D& a, const TPoint3D& wayA, const TPoint3D& b, const TPoint3D& wayB) {
    const TPoint3D v = b - a;
    const double vv = Dot(v, v);
    // The arcs meet half-way between a + d wayA and b - d wayB, which lie 2d apart.
    const double vt = Dot(v, wayA + wayB);
    const double bend = 1 - Dot(wayA, wayB);
    const double root = vt + std::sqrt(std::max(vt * vt + 2 * bend * vv, 0.0));
    if (!(root > 0))
        return std::sqrt(vv);
    const double d = vv / root;
    const TPoint3D joint = ((a + wayA * d) + (b - wayB * d)) * 0.5;
    return ArcLength(a, wayA, joint) + ArcLength(b, wayB * -1, joint);
}

// The lap's samples with those before and after it as one series, 0 the first before the lap.
class TStream {
public:
    explicit TStream(const TLapDistanceSamples& samples)
        : Samples(samples), BeforeCount(static_cast<int>(samples.Before.size())),
          LapCount(static_cast<int>(samples.Lap.size())),
          Count(BeforeCount + LapCount + static_cast<int>(samples.After.size())) {}

    const Data::TGpsCoordinate& operator[](int s) const {
        if (s < BeforeCount)
            return Samples.Before[static_cast<std::size_t>(s)];
        if (s < BeforeCount + LapCount)
            return Samples.Lap[static_cast<std::size_t>(s - BeforeCount)];
        return Samples.After[static_cast<std::size_t>(s - BeforeCount - LapCount)];
    }
    // On the ground: the samples' altitudes play no part in the way driven.
    TPoint3D Place(int s) const {
        Data::TGpsCoordinate ground = (*this)[s];
        ground.Altitude = 0;
        return ground.ToPoint3D();
    }
    // Metres a second.
    double Speed(int s) const { return (*this)[s].Speed / 36.0; }

    const TLapDistanceSamples& Samples;
    const int BeforeCount;
    const int LapCount;
    const int Count;
};

// The unit way the car went at sample s, told by a fix step samples on (1 or -1) at least
// WayMetres away within WaySeconds; fallback where none is.
TPoint3D WayAt(const TStream& stream, int s, int step, int from, double period, const TPoint3D& fallback) {
    const TPoint3D at = stream.Place(s);
    for (int j = s + step; j >= from && j < stream.Count && std::abs(j - s) * period <= WaySeconds;
         j += step) {
        if (stream[j].IsEmpty())
            break;
        const TPoint3D w = step > 0 ? stream.Place(j) - at : at - stream.Place(j);
        const double length = Length(w);
        if (length >= WayMetres)
            return w / length;
    }
    return fallback;
}

// The dropout from sample k (the fix as it was then) to sample e (the next fix), the fix held
// between them: the km each sample from k + 1 to e adds, written for the samples first to last
// into lap (the lap's first sample at lap[0]); behind takes the km of the samples k + 1 to first.
// Nothing changes where the fix shows the car standing or the way cannot be told.
bool Bridge(const TStream& stream, int k, int e, int from, double period, double* lap, int first, int last,
            double& behind) {
    const Data::TGpsCoordinate& held = stream[k];
    const Data::TGpsCoordinate& renewed = stream[e];
    const double seconds = (e - k) * period;
    if (held.IsEmpty() || renewed.IsEmpty() || seconds > MostHeldSeconds)
        return false;
    double heldMetres = 0;
    for (int j = k + 1; j < e; ++j)
        heldMetres += stream.Speed(j) * period;
    const double v0 = stream.Speed(k);
    const double v1 = stream.Speed(e);
    const TPoint3D a = stream.Place(k);
    const TPoint3D b = stream.Place(e);
    const double chord = Length(b - a);
    // A car standing, its fix held or wandering, went nowhere whatever the fix after says.
    if (heldMetres <= HeldMetres && chord <= v1 * period + WanderMetres)
        return false;
    if (chord > 2 * std::max(v0, v1) * seconds + FixErrorMetres)
        return false;
    const TPoint3D straight = chord > 0 ? (b - a) / chord : TPoint3D();
    const double way = WayLength(a, WayAt(stream, k, -1, from, period, straight), b,
                                 WayAt(stream, e, 1, from, period, straight));
    // Each sample's distance counts its own speed over the period before it: over the dropout,
    // the way driven and half a period of the speed gained.
    const double metres = std::max(way + (v1 - v0) * period / 2, 0.0);
    // Shared as a car goes whose speed runs from v0 to v1 along a parabola that covers the way in
    // the time: bowed down by braking the dropout hid, held at a standstill where it would turn
    // back. The share of the way covered at share s of the time is that speed's integral up to s.
    const double bow = 6 * ((v0 + v1) / 2 - way / seconds);
    const auto covered = [&](double s) {
        return v0 * s + (v1 - v0) * s * s / 2 - bow * (s * s / 2 - s * s * s / 3);
    };
    double whole = 0;
    for (int j = k + 1; j <= e; ++j)
        whole = std::max(whole, covered(static_cast<double>(j - k) / (e - k)));
    double most = 0;
    double before = 0;
    for (int j = k + 1; j <= e; ++j) {
        const double s = static_cast<double>(j - k) / (e - k);
        most = std::max(most, covered(s));
        const double share = whole > 0 ? most / whole : s;
        const double km = metres * (share - before) / 1000;
        if (j >= first && j <= last)
            lap[j - stream.BeforeCount] = km;
        if (j <= first)
            behind += km;
        before = share;
    }
    return true;
}

} // namespace HeldFixBridge

int HeldFixReach(int periodMs) {
    if (periodMs <= 0)
        return 0;
    return static_cast<int>(
               std::ceil((HeldFixBridge::MostHeldSeconds + HeldFixBridge::WaySeconds) * 1000 / periodMs)) +
           1;
}

double LapDistances(const TLapDistanceSamples& samples, int own, int periodMs, Ry::TList<double>& distances) {
    const HeldFixBridge::TStream stream(samples);
    const int n = stream.LapCount;
    const double kmPerKmhMs = periodMs * (1.0 / 3600000.0);
    // The increments as logged first, then summed in place: a lap holds thousands of samples.
    distances.Clear();
    distances.Reserve(n);
    for (int i = 1; i <= n; ++i)
        distances.Add(i >= own ? samples.Lap[static_cast<std::size_t>(i - 1)].Speed * 0.1 * kmPerKmhMs : 0.0);
    double firstFix = std::numeric_limits<double>::quiet_NaN();
    if (n > 0 && periodMs > 0) {
        // The lap's own samples in the stream, and the first whose fix may begin a dropout: before
        // the lap only where its samples join the lap's.
        const int first = stream.BeforeCount + std::max(own, 1) - 1;
        const int last = stream.BeforeCount + n - 1;
        const int from = stream.BeforeCount > 0 ? 0 : first;
        const double period = periodMs / 1000.0;
        for (int s = from + 1; s < stream.Count && s <= last;) {
            if (!SameFix(stream[s], stream[s - 1])) {
                ++s;
                continue;
            }
            const int k = s - 1;
            int e = s + 1;
            while (e < stream.Count && SameFix(stream[e], stream[k]))
                ++e;
            // A fix held since before the lap's own samples began (a later run's first samples
            // repeating the run before's finish) tells nothing of where its run went; nor does a
            // dropout the samples end in.
            const bool heldBefore = k == from && from > 0 && SameFix(stream[k], stream[k - 1]);
            double behind = 0;
            if (e < stream.Count && !heldBefore &&
                HeldFixBridge::Bridge(stream, k, e, from, period, &distances.Ref(1), first, last, behind) &&
                k <= first && e > first)
                firstFix = behind;
            s = e + 1;
        }
    }
    double distance = 0;
    double* sums = n > 0 ? &distances.Ref(1) : nullptr;
    for (int i = 0; i < n; ++i) {
        distance += sums[i];
        sums[i] = distance;
    }
    return firstFix;
}

} // namespace Display
