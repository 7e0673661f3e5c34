#include "core/Debug.h"
#include "core/Numbers.h"
#include "display/DisplayLap.h"

#include <algorithm>
#include <cmath>

namespace Display {

using RyGeometry::TPoint3D;

namespace {

// 50 minutes in raw coordinate units: the spacing of the reference points of a projection.
constexpr std::int32_t ReferenceStep = 500000;
// A sample farther than 2.5 km from the last accepted one is a GPS jump.
constexpr double JumpSquared = 6250000;
// What a GPS fix may be off by, in metres: the smallest capture radius of the searches too.
constexpr double FixError = 15;
// A finish-line crossing farther than this from the first sample is not the lap's own.
constexpr double MaxBaseOffset = 2.5;

// The value rounded toward zero to a multiple of 50 minutes. At the very ends of the 32-bit
// range (garbled or imported records) it moves one step toward zero, so that the neighbouring
// reference points still fit.
std::int32_t ReferenceUnits(std::int32_t value) {
    std::int32_t reference = value / ReferenceStep * ReferenceStep;
    if (reference > MaxInt32Value() - ReferenceStep)
        reference -= ReferenceStep;
    if (reference < MinInt32Value() + ReferenceStep)
        reference += ReferenceStep;
    return reference;
}

const char* const HemisphereNames[] = {"NE", "NW", "SE", "SW"};

UnicodeString Formatted(const TPoint3D& p) {
    return UnicodeString::asprintf("%.4f, %.4f, %.4f", p.x, p.y, p.z);
}

// The square of a raw coordinate difference: one that cannot be squared in 64 bits is far.
std::int64_t SquaredDifference(std::int32_t a, std::int32_t b) {
    const std::int64_t d = static_cast<std::int64_t>(a) - b;
    if (d > 3037000499LL || d < -3037000499LL)
        return MaxInt64Value();
    return d * d;
}

std::int64_t SaturatedAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum;
    return __builtin_add_overflow(a, b, &sum) ? MaxInt64Value() : sum;
}

std::int64_t SaturatedMul(std::int64_t a, std::int64_t b) {
    std::int64_t product;
    return __builtin_mul_overflow(a, b, &product) ? MaxInt64Value() : product;
}

// Capture radius, squared in raw units, of a crossing search at a sample speed (tenths of
// km/h): 85 units up to 70 km/h, growing with the speed above.
std::int64_t CrossingRadiusSquared(std::int32_t speed) {
    if (speed <= 700)
        return 7225;
    const std::int64_t radius = (static_cast<std::int64_t>(speed) - 700) / 10 + 85;
    return radius * radius;
}

// Whether two consecutive samples (earth-centred) lie farther apart than the car could go in one
// period (at the faster of their speeds, tenths of km/h) and a fix's error. Written so that NaN
// positions and odd periods are never apart.
bool Apart(const Data::TGpsCoordinate& a, const Data::TGpsCoordinate& b, double period) {
    const double speed = std::max({a.Speed, b.Speed, 0}) / 36.0; // m/s
    const double reach = speed * std::fabs(period) / 1000 + FixError;
    return Length(a.ToPoint3D() - b.ToPoint3D()) > reach;
}

bool SameProjectedPlace(const TPoint3D& a, const TPoint3D& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

} // namespace

namespace {

// A lap's local plane: an origin and a normal in earth-centred metres, and the plane's two axes.
struct TPlane {
    TPoint3D Origin;
    TPoint3D Normal;
    TPoint3D U;
    TPoint3D V;

    // An earth-centred position on the plane, at a height in metres.
    TPoint3D Of(const TPoint3D& position, double height) const {
        TPoint3D d = position - Origin;
        d = d - Normal * Dot(d, Normal);
        return {Dot(d, U), Dot(d, V), height};
    }
};

} // namespace

TPoint3D TDisplayLap::ToPlane(const Data::TGpsCoordinate& coordinate) const {
    return TPlane{PlaneOrigin, PlaneNormal, PlaneU, PlaneV}.Of(coordinate.ToPoint3D(),
                                                               coordinate.Altitude * 0.1);
}

TPoint3D TDisplayLap::ToPath(const TPoint3D& p) const {
    return {(p.x - PathOffset.x) * PathScale, (p.y - PathOffset.y) * PathScale, p.z};
}

void TDisplayLap::SetOrientation(int hemisphere) {
    // A stored orientation outside 0..3 would put the three reference points on one spot and
    // turn every point into NaN, losing the map and the gaps: such a lap is projected as NE.
    if (hemisphere < 0 || hemisphere > 3)
        hemisphere = 0;
    // Samples another lap holds too are projected once for all of them: a session's laps all
    // turn with the view's hemisphere, and there may be hundreds on the same samples.
    if (FSamples.UseCount() > 1 && FSamples->Hemisphere == hemisphere) {
        TimeOffset = BaseOffset;
        return;
    }
    const bool east = hemisphere == 0 || hemisphere == 2;
    const bool north = hemisphere == 0 || hemisphere == 1;

    const Data::TGpsCoordinate& first = FlatCoordinates.GetRef(1);
    Data::TGpsCoordinate p1;
    p1.Latitude = ReferenceUnits(first.Latitude);
    p1.Longitude = ReferenceUnits(first.Longitude);
    // The values are magnitudes: east of p1 is a larger longitude only in the eastern
    // hemisphere, south of it a smaller latitude only in the northern one.
    Data::TGpsCoordinate p2 = p1;
    p2.Longitude += east ? ReferenceStep : -ReferenceStep;
    Data::TGpsCoordinate p3 = p1;
    p3.Latitude += north ? -ReferenceStep : ReferenceStep;

    const TPoint3D reference1 = p1.ToPoint3D();
    const TPoint3D reference2 = p2.ToPoint3D();
    const TPoint3D reference3 = p3.ToPoint3D();
    PlaneOrigin = TPoint3D();
    PlaneU = (reference2 - reference1) / Length(reference2 - reference1);
    PlaneV = (reference3 - reference1) / Length(reference3 - reference1);
    const TPoint3D normal = Cross(PlaneU, PlaneV);
    PlaneNormal = normal / Length(normal);
    DebugTrace(QStringLiteral("TDisplayLap"), QStringLiteral("SetOrientation"),
               UnicodeString::fromLatin1(HemisphereNames[hemisphere]) + u' ' + Formatted(reference1) + u' ' +
                   Formatted(reference2) + u' ' + Formatted(reference3) + u' ' + Formatted(PlaneU) + u' ' +
                   Formatted(PlaneV));

    Points.Clear();
    const int n = FlatCoordinates.Count();
    Points.Reserve(n);
    // The samples are converted in one pass with the plane and the bounds held in locals: a lap
    // holds thousands of samples.
    const TPlane plane{PlaneOrigin, PlaneNormal, PlaneU, PlaneV};
    const int anchor = FSamples->OwnStart - 1;
    TPoint3D low{static_cast<double>(MaxInt64Value()), static_cast<double>(MaxInt64Value()), Min.z};
    TPoint3D high{static_cast<double>(MinInt64Value()), static_cast<double>(MinInt64Value()), Max.z};
    TPoint3D last;
    Data::TGpsCoordinate::VisitPoints3D(&first, n, [&](int j, const TPoint3D& position) {
        // Set to the run's start below.
        if (j < anchor) {
            Points.Add(TPoint3D());
            return;
        }
        const TPoint3D p = plane.Of(position, (&first)[j].Altitude * 0.1);
        // Every sample after a jump is held at the last good point until one comes back near it.
        if (j > anchor && (last.x - p.x) * (last.x - p.x) + (last.y - p.y) * (last.y - p.y) > JumpSquared) {
            Points.Add(last);
            return;
        }
        low.x = std::min(low.x, p.x);
        low.y = std::min(low.y, p.y);
        high.x = std::max(high.x, p.x);
        high.y = std::max(high.y, p.y);
        Points.Add(p);
        last = p;
    });
    // First samples where another run ended (and the receiver held it) are drawn where this run
    // starts: the lap's trace, its box, its marker at replay time 0 and the gaps measured to it
    // all stay on its own course.
    for (int i = 1; i <= anchor; ++i)
        Points.Ref(i) = Points.GetRef(anchor + 1);
    Min = low;
    Max = high;
    Centre.x = Min.x + (Max.x - Min.x) * 0.5;
    Centre.y = Min.y + (Max.y - Min.y) * 0.5;

    FSamples->Course.Build(&Points.GetRef(1), &Distances.GetRef(1), n, Session.Period, FSamples->OwnStart,
                           FSamples->FirstFixBehindKm);
    FSamples->Along = {};

    // Replay time 0 is the finish-line crossing of a closed circuit, timed between the fixes on
    // either side of the line: a fix the receiver held as the car crossed would put it seconds
    // late, and the whole lap with it. A lap after the session's first begins on the sample that
    // closed the lap before, the first past the line.
    TimeOffset = 0;
    if (Session.Closed) {
        Data::TGpsCoordinate finish = TrackPoints[0];
        finish.Altitude = first.Altitude;
        const auto crossing =
            FSamples->Course.TimeAtPlace(ToPlane(finish), 0, LastSampleTime() / 2, Lap.Start > 1);
        if (crossing && *crossing >= -MaxBaseOffset && *crossing <= MaxBaseOffset)
            TimeOffset = *crossing;
    }
    BaseOffset = TimeOffset;
    FSamples->Hemisphere = hemisphere;
}

// On a point-to-point track each run after the first begins on the sample that closed the run
// before it (the logger shares that sample between the two laps): at the finish, as far from
// this run's start as the track's ends lie apart. A GPS fix gone astray as the lap before closed
// does the same on a circuit. Such a first sample lies farther from the second than the car could
// have gone, while the second runs on with the third. Were it taken as the lap's first good point,
// the jump hold would keep a run starting more than 2.5 km away there from start to finish, and
// the gaps would look for the lap where another run ended. The distances are taken on the ground
// (earth-centred, the samples at altitude 0), as any hemisphere's plane keeps them: the answer is
// the samples' own, known before any projection.
bool TDisplayLap::FirstSampleElsewhere() const {
    if (FlatCoordinates.Count() < 3)
        return false;
    const Data::TGpsCoordinate& s1 = FlatCoordinates.GetRef(1);
    const Data::TGpsCoordinate& s2 = FlatCoordinates.GetRef(2);
    const Data::TGpsCoordinate& s3 = FlatCoordinates.GetRef(3);
    const double period = Session.Period;
    return Apart(s1, s2, period) && !Apart(s2, s3, period);
}

const TPoint3D& TDisplayLap::PointSample(int i) const {
    return Points.GetRef(SampleIndex(i, Points.Count()));
}

TPoint3D TDisplayLap::PathPointSample(int i) const {
    return ToPath(PointSample(i));
}

int TDisplayLap::NearestSample(int start, const TPoint3D& p, int reach) const {
    const std::int64_t n = Points.Count();
    const int period = Session.Period;
    double gate = 200;
    if (period == 200)
        gate = 100;
    else if (period == 500)
        gate = 40;
    // Capture radius squared: 15 m, or the distance of 3/4 of a period above the gate speed.
    const auto radiusSquared = [&](int i) {
        const double v = Speeds.GetRef(i);
        if (v <= gate)
            return FixError * FixError;
        const double r = v * period / 1333;
        return r * r;
    };
    // The samples within reach of the start, held within the lap.
    const std::int64_t lowest =
        std::clamp<std::int64_t>(std::int64_t{start} - reach, 1, std::max<std::int64_t>(n, 1));
    const std::int64_t highest =
        std::clamp<std::int64_t>(std::int64_t{start} + reach, 1, std::max<std::int64_t>(n, 1));
    const auto fromStart = [start](std::int64_t i) { return i > start ? i - start : start - i; };

    int best = 0;
    std::int64_t k = 0;
    int ends = 0;
    double threshold = 0;
    // Positions the scan passed since the best: a car creeping by less than a step of the
    // coordinates in a period repeats each one over several samples, so the rise that ends the
    // scan is counted in positions, not samples.
    int moved = 0;
    for (;;) {
        // The window's top follows its unclamped bottom, so that the window below the first
        // sample closes and the search ends when nothing is near.
        const std::int64_t bottom = start - 50 * k;
        std::int64_t lo = std::max(std::min(bottom, highest), lowest);
        std::int64_t hi = std::max(std::min(bottom + 50, highest), lowest);
        if (lo == highest) {
            if (ends == 1)
                return 0;
            ends = -1;
        }
        if (hi == lowest) {
            if (ends == -1)
                return 0;
            ends = 1;
        }
        for (std::int64_t i = lo; i < hi; ++i) {
            const TPoint3D& q = PointSample(static_cast<int>(i));
            const double d2 = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
            if (best != 0 && !SameProjectedPlace(q, PointSample(static_cast<int>(i - 1))))
                ++moved;
            if (best == 0) {
                if (d2 > 62500)
                    continue;
                threshold = radiusSquared(static_cast<int>(i));
            }
            if (d2 <= threshold) {
                if (i == lo) {
                    // A candidate at the window's bottom: look 50 samples further down first.
                    lo = std::max<std::int64_t>(lo - 50, lowest);
                    i = lo;
                    continue;
                }
                // Falling still at the window's top: follow it as far as the search reaches.
                if (i == hi - 1)
                    hi = highest;
                // Of equal distances (a car standing still, points a jump hold repeats) the one
                // nearest the start is the lap's: the last could lie a whole standstill later.
                if (best == 0 || d2 < threshold || fromStart(i) < fromStart(best)) {
                    best = static_cast<int>(i);
                    moved = 0;
                }
                threshold = d2;
            } else if (best != 0 && moved > 3) {
                return best;
            }
        }
        if (best != 0)
            return best;
        k = k > 0 ? -k : -k + 1;
    }
}

double TDisplayLap::TimeAtPoint(double t, const TPoint3D& p) const {
    const double a = TimeOffset + t;
    // Against the span of the lap's own samples: its replay duration has the offset taken off
    // already. Written so that a NaN time is outside the lap too.
    if (!(a >= 0 && a <= LastSampleTime()))
        return 0;
    return TimeBefore(a, p, TruncToInt64(a * 1000 / Session.Period));
}

double TDisplayLap::TimeBefore(double a, const TPoint3D& p, std::int64_t start) const {
    const double period = Session.Period;
    // Where a lap's ends meet (a circuit, or a stage finishing by its start) a point by them
    // matches both: the search keeps to the half of the lap around the sample it starts from, so
    // that a lap just started is never taken for one about to finish, nor the other way round.
    const int b = NearestSample(static_cast<int>(std::clamp<std::int64_t>(start, 0, MaxInt32Value())), p,
                                Points.Count() / 2);
    if (b == 0)
        return 0;
    const int n = Points.Count();
    if (b >= n)
        return 0;
    const TPoint3D& q1 = PointSample(b);
    // Samples repeating b's position (a car standing still, or creeping by less than a step of
    // the coordinates in a period) make no segment: the lap was there from the first of them
    // and leaves at the last.
    int arrives = b;
    while (arrives > 1 && SameProjectedPlace(PointSample(arrives - 1), q1))
        --arrives;
    int leaves = b;
    while (leaves < n && SameProjectedPlace(PointSample(leaves + 1), q1))
        ++leaves;
    if (leaves >= n)
        return 0;
    const TPoint3D w = PointSample(leaves + 1) - q1;
    const double length = Length(w);
    if (length == 0)
        return 0;
    const double f = Dot(p - q1, w / length) / length;
    if (f > 0 || arrives == leaves)
        return a - (((f > 0 ? leaves : b) - 1) + f) * period / 1000;
    // At the repeated position: of the time the lap spent there, the moment nearest its own.
    const double there = std::clamp(a, (arrives - 1) * period / 1000, (leaves - 1) * period / 1000);
    return a - there - f * period / 1000;
}

bool TDisplayLap::FindCrossing(int& position, const Data::TGpsCoordinate& trackPoint, TPoint3D& point,
                               TPoint3D& direction) const {
    if (Session.Period == 0)
        return false;
    // The radius grows with the period from 200 ms on; below 100 ms the factor would be 0 and
    // no mark would ever be found.
    const std::int64_t factor = std::max(Session.Period / 100, 1);
    const int n = FlatCoordinates.Count();
    int best = 0;
    std::int64_t nearest = 99999;
    // Raw units are compared in 64 bits: garbled and imported records hold any 32-bit value.
    for (int i = std::max(position, 1); i < n; ++i) {
        const Data::TGpsCoordinate& w = FlatCoordinates.GetRef(i);
        const std::int64_t d = SaturatedAdd(SquaredDifference(trackPoint.Latitude, w.Latitude),
                                            SquaredDifference(trackPoint.Longitude, w.Longitude));
        if (d > 99999) {
            if (best != 0)
                break;
            continue;
        }
        std::int64_t r2 = CrossingRadiusSquared(w.Speed);
        if (factor != 1)
            r2 = SaturatedMul(r2, factor);
        if (r2 < d) {
            if (best != 0 && best < i - 4)
                break;
        } else if (d <= nearest) {
            nearest = d;
            best = i;
        }
    }
    if (best == 0)
        return false;
    position = best;

    Data::TGpsCoordinate mark = trackPoint;
    mark.Altitude = FlatCoordinates.GetRef(best).Altitude;
    point = ToPath(ToPlane(mark));
    const TPoint3D a = PathPointSample(best);
    const TPoint3D b = PathPointSample(best < n - 1 ? best + 2 : best + 1);
    const TPoint3D w = b - a;
    const double length = Length(w);
    if (length == 0)
        return false;
    const TPoint3D u = w / length;
    point = a + u * Dot(point - a, u);
    const TPoint3D across{-u.y, u.x, 0};
    direction = across / Length(across);
    return true;
}

void TDisplayLap::SetPathTransform(int listIndex, double scale, const TPoint3D& offset) {
    ListIndex = listIndex;
    // Exact comparison: any change of zoom, panel width or lap 1's centre redraws the paths.
    if (scale != PathScale || offset.x != PathOffset.x || offset.y != PathOffset.y) {
        PathScale = scale;
        PathOffset = offset;
        GridPath = Ry::TPtr<TPathData>();
        MarksPath = Ry::TPtr<TPathData>();
        TracePath = Ry::TPtr<TPathData>();
        MarkerBitmaps.Clear();
    }
}

} // namespace Display
