#include "core/Numbers.h"
#include "display/DisplayLap.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Display {

using RyGeometry::TPoint3D;

namespace {

// Below this fraction a sample stands alone.
constexpr double MinFraction = 0.001;
// A lap within this of where lap 1 is stays where it is when aligned: its gap reads 0.00.
constexpr double AlignedSeconds = 0.01;
// Aligning moves the lap by the gap lap 1 shows to it at most so many strides, then halves
// between a place reading ahead and one reading behind at most so many times.
constexpr int MostAlignSteps = 12;
constexpr int MostHalvings = 24;

const Data::TGforceXYZ NoGforce{};

TPoint3D Interpolated(const TPoint3D& a, const TPoint3D& b, double f) {
    return {(1 - f) * a.x + f * b.x, (1 - f) * a.y + f * b.y, (1 - f) * a.z + f * b.z};
}

// One axis between two samples: each share truncated on its own, the sum kept in 16 bits.
std::int16_t Blend(std::int16_t next, std::int16_t current, double f) {
    return static_cast<std::int16_t>(static_cast<int>(f * next) + static_cast<int>((1 - f) * current));
}

} // namespace

double TDisplayLap::Clamped(const Ry::TList<double>& series, int i) {
    return series.GetRef(SampleIndex(i, series.Count()));
}

// Sample position s = (t + TimeOffset) * 1000 / period, 0 at the first sample; i = trunc(s + 1)
// and f = s - (i - 1). A NaN or far-away time would make the index undefined, so s is first
// held within two samples of the lap's ends: any time before the lap reads the first sample, any
// time after it the last.
void TDisplayLap::SamplePosition(double t, int& i, double& f) const {
    double s = (t + TimeOffset) * 1000 / Session.Period;
    const double last = FlatCoordinates.Count() + 1.0;
    if (std::isnan(s) || s < -2)
        s = -2;
    else if (s > last)
        s = last;
    i = static_cast<int>(s + 1);
    f = s - (i - 1);
}

double TDisplayLap::SpeedSample(int i) const {
    return Clamped(Speeds, i);
}

double TDisplayLap::DistanceSample(int i) const {
    return Clamped(Distances, i);
}

double TDisplayLap::AccelSample(int i) const {
    return Clamped(Accels, i);
}

const Data::TGforceXYZ& TDisplayLap::GforceSample(int i) const {
    if (Gforces.Count() == 0)
        return NoGforce;
    return Gforces.GetRef(SampleIndex(i, Gforces.Count()));
}

double TDisplayLap::MapTime(double t) const {
    if (!DistanceAligned)
        return t;
    // Held within the map like a sample position: NaN and far times read its ends. At the usual
    // step the rate is exactly 10.
    double x = (1 / TimeMapStep) * t;
    const double last = TimeMap.Count() + 1.0;
    if (std::isnan(x) || x < -1)
        x = -1;
    else if (x > last)
        x = last;
    const int k = static_cast<int>(x);
    const double f = x - k;
    const int count = TimeMap.Count();
    const double m1 = TimeMap.GetRef(SampleIndex(k, count));
    const double m2 = TimeMap.GetRef(SampleIndex(k + 1, count));
    return (1 - f) * m1 + f * m2 - BaseOffset;
}

double TDisplayLap::SeriesAt(const Ry::TList<double>& series, double t) const {
    int i;
    double f;
    SamplePosition(t, i, f);
    if (f > MinFraction)
        return (1 - f) * Clamped(series, i) + f * Clamped(series, i + 1);
    return Clamped(series, i);
}

double TDisplayLap::SpeedAt(double t) const {
    return SeriesAt(Speeds, DistanceAligned ? MapTime(t) : t);
}

double TDisplayLap::DistanceAt(double t) const {
    return SeriesAt(Distances, t);
}

TPoint3D TDisplayLap::PathPositionAt(double t) const {
    int i;
    double f;
    SamplePosition(DistanceAligned ? MapTime(t) : t, i, f);
    const int n = Points.Count();
    TPoint3D p;
    if (i < 1)
        p = Points.GetRef(1);
    else if (i >= n)
        p = Points.GetRef(n);
    else if (f > MinFraction)
        p = Interpolated(Points.GetRef(i), Points.GetRef(i + 1), f);
    else
        p = Points.GetRef(i);
    return ToPath(p);
}

TPoint3D TDisplayLap::PointAt(double t) const {
    int i;
    double f;
    SamplePosition(t, i, f);
    if (i < 1 || i >= Points.Count())
        return TPoint3D();
    if (f > MinFraction)
        return Interpolated(Points.GetRef(i), Points.GetRef(i + 1), f);
    return Points.GetRef(i);
}

Data::TGforceXYZ TDisplayLap::GforceAt(double t) const {
    int i;
    double f;
    SamplePosition(DistanceAligned ? MapTime(t) : t, i, f);
    if (!(f > MinFraction))
        return GforceSample(i);
    const Data::TGforceXYZ& current = GforceSample(i);
    const Data::TGforceXYZ& next = GforceSample(i + 1);
    Data::TGforceXYZ g;
    g.X = Blend(next.X, current.X, f);
    g.Y = Blend(next.Y, current.Y, f);
    g.Z = Blend(next.Z, current.Z, f);
    return g;
}

std::uint32_t TDisplayLap::AccelColourAt(double t) const {
    int i;
    double f;
    SamplePosition(DistanceAligned ? MapTime(t) : t, i, f);
    float a = static_cast<float>(AccelSample(i));
    if (f > MinFraction)
        a = static_cast<float>(f * AccelSample(i + 1) + (1 - f) * a);
    // Black while accelerating; braking turns it red, full red at -1.
    if (a > 0)
        return 0xFF000000u;
    return 0xFF000000u + (static_cast<std::uint32_t>(-a * 255) << 16);
}

TTimeValue TDisplayLap::GapAt(double t, const TDisplayLap& reference) const {
    const auto g = TimeBehind(t, reference);
    if (!g)
        return TTimeValue(0);
    // Truncated to hundredths; a gap a rounding error short of a whole hundredth is that
    // hundredth.
    const double hundredthsExact = *g * 100;
    const std::int64_t hundredths = TruncToInt64(hundredthsExact + (hundredthsExact < 0 ? -1e-6 : 1e-6));
    // 1 µs stands for a gap too small to show, of either sign, laps side by side too; 0 means
    // none.
    if (hundredths == 0)
        return TTimeValue(1);
    return TTimeValue(hundredths * 10000);
}

double TDisplayLap::DistanceGapAt(double t, const TDisplayLap& reference) const {
    if (t == 0)
        return 0;
    const auto g = TimeBehind(t, reference);
    if (!g || *g == 0)
        return 0;
    return DistanceAt(t) - DistanceAt(t - *g);
}

double TDisplayLap::FollowingLap1(double t, const TDisplayLap& lap1, double prefer) const {
    // Lap 1 is shown at its finish past it and at its start before it: this lap is put there too.
    const double lap1Own = std::clamp(lap1.TimeOffset + t, 0.0, lap1.LastSampleTime());
    if (!std::isfinite(lap1Own))
        return prefer;
    return OwnTimeFollowing(lap1Own, lap1, prefer);
}

void TDisplayLap::AlignAt(double t, const TDisplayLap& lap1) {
    TimeOffset = BaseOffset;
    // Put where lap 1 is at t; a lap already there, within what its fix leaves unknown or 1/100 s,
    // stays, so that laps each at their own start or line do not move.
    const double own = BaseOffset + t;
    const double there = FollowingLap1(t, lap1, own);
    if (std::isfinite(there) && std::fabs(there - own) >= AlignedSeconds)
        TimeOffset = there - t;
    SettleAlignment(t, lap1);
}

void TDisplayLap::SettleAlignment(double t, const TDisplayLap& lap1) {
    // What the user reads of the alignment is lap 1's gap to the lap: 0.00 wherever the lap can
    // be put. Where the lap is taken to be near lap 1 and where lap 1's gap puts it differ by a
    // step (a standstill within a fix's error of lap 1, read from either side), the lap is moved
    // along its own samples until the gap reads 0.00: by its gap while that moves it, in doubling
    // strides across a stand, where it does not, then halving between the sides; of the places
    // tried, the one reading nearest 0 is kept.
    const double last = LastSampleTime();
    const auto gapAt = [&](double own) {
        TimeOffset = own - t;
        double at = t;
        return lap1.TimeBehind(at, *this);
    };
    double a = TimeOffset + t;
    const auto first = gapAt(a);
    if (!first || !std::isfinite(*first) || std::fabs(*first) < AlignedSeconds) {
        TimeOffset = a - t;
        return;
    }
    double best = a;
    double bestGap = std::fabs(*first);
    const auto tried = [&](double own, double gap) {
        if (std::fabs(gap) < bestGap)
            best = own, bestGap = std::fabs(gap);
        return bestGap < AlignedSeconds;
    };
    // Lap 1 ahead of the lap (a positive gap): the lap goes on; behind it, back.
    double gapA = *first;
    const double way = gapA > 0 ? 1 : -1;
    double stride = std::fabs(gapA);
    double b = a;
    bool bracketed = false;
    for (int step = 0; step < MostAlignSteps && !bracketed; ++step) {
        b = std::clamp(a + way * stride, 0.0, last);
        if (b == a)
            break;
        const auto gapB = gapAt(b);
        if (!gapB || !std::isfinite(*gapB) || tried(b, *gapB))
            break;
        if ((*gapB > 0) != (gapA > 0)) {
            bracketed = true;
        } else {
            // Not moved by its gap: standing, or a step of it.
            if (std::fabs(*gapB) >= std::fabs(gapA) - AlignedSeconds)
                stride *= 2;
            a = b;
            gapA = *gapB;
        }
    }
    for (int step = 0; bracketed && step < MostHalvings && bestGap >= AlignedSeconds; ++step) {
        const double middle = (a + b) / 2;
        const auto gap = gapAt(middle);
        if (!gap || !std::isfinite(*gap) || tried(middle, *gap))
            break;
        if ((*gap > 0) == (gapA > 0))
            a = middle, gapA = *gap;
        else
            b = middle;
    }
    TimeOffset = best - t;
}

void TDisplayLap::ClearTimeAlign() {
    TimeOffset = BaseOffset;
}

double TDisplayLap::DistanceModeStep(double duration) {
    constexpr double Usual = 0.1;
    static_assert(1 / Usual == 10, "a map at the usual step is read at 10 entries a second");
    // Written so that a NaN or infinite duration keeps the usual step: the callers' step count
    // ends their loops.
    if (!(duration > Usual * MostDistanceSteps) || !std::isfinite(duration))
        return Usual;
    return duration / MostDistanceSteps;
}

void TDisplayLap::AlignByDistance(const TDisplayLap& lap1, double longestDuration) {
    TimeMap.Clear();
    TimeOffset = BaseOffset;
    TimeMapStep = DistanceModeStep(longestDuration);
    // Each step prefers, of a standstill, the moment one step after the one found before; t
    // grows by repeated addition, as the map is read back in steps of TimeMapStep. The count ends
    // the loop whatever the stored period made of the duration.
    int entries = 0;
    double own = BaseOffset;
    for (double t = TimeMapStep; t <= longestDuration && entries <= MostDistanceSteps; t += TimeMapStep) {
        own = FollowingLap1(t, lap1, own + TimeMapStep);
        TimeMap.Add(own);
        ++entries;
    }
    DistanceAligned = TimeMap.Count() > 0;
}

void TDisplayLap::ClearDistanceAlign() {
    DistanceAligned = false;
    TimeOffset = BaseOffset;
    TimeMap.Clear();
}

void TDisplayLap::ShareDistanceAlign(const TDisplayLap& other) {
    TimeOffset = BaseOffset;
    DistanceAligned = other.DistanceAligned && TimeMap.Count() > 0;
}

} // namespace Display
