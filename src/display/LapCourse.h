#pragma once

#include "core/Point3D.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace Display {

// A lap's samples read as a course, so that laps are matched place for place by many samples
// together. One nearest fix is thrown off by what a real receiver and driver make: a fix that
// wanders a few metres, repeats for seconds while the receiver loses the sky, or lands astray; a
// car standing or crawling; a lane beside the track; a run logged on its way to the start. The
// course holds:
//  - how far the car had travelled at each sample, by its logged speeds: a standstill covers
//    nothing, however its fix wanders and its speed reads a few tenths;
//  - which fixes show where the car was: not a fix repeated while the car went on, not one
//    landed astray of its neighbours, not a first sample where another run ended;
//  - the line through those fixes, each at its travel, indexed by place.
class TLapCourse {
public:
    // A car standing still logs a few tenths of a km/h as its fix wanders: below this it covers
    // nothing.
    static constexpr double StandingKmh = 1.5;

    // Samples 1 to count at points[0] to points[count - 1]: plane metres, distances in km as
    // logged (bridged over held fixes); the period in ms; ownStart the first sample whose place is
    // the lap's own; firstFixBehindKm, where the first samples repeat a fix the receiver held since
    // at or before the first sample, the km from where that fix was taken (NaN otherwise).
    void Build(const RyGeometry::TPoint3D* points, const double* distances, int count, int periodMs,
               int ownStart, double firstFixBehindKm);

    int Count() const { return static_cast<int>(FTravel.size()); }
    // Km travelled at each sample from the first, sample i at [i - 1]; never falling.
    const std::vector<double>& Travel() const { return FTravel; }
    // Whether the fix of sample i (1-based) shows where the car was.
    bool Shows(int i) const;
    // Changes whenever the line does: a course built from other fixes is another course.
    std::uint64_t Fingerprint() const { return FFingerprint; }
    // The own time at which the car leaves its first place: 0 where it moves from its first
    // sample on, the end of its stand where it stands there first.
    double StartLeft() const { return FStartLeft; }

    // Where each of this lap's samples lies along the reference's course, in km of the
    // reference's travel, never falling: fitted to its fixes near that course over many samples
    // together, carried by its own travel where its fixes are off the course, repeated or stray;
    // where the course passes a place twice, on the pass its own travel leads to. Empty when no
    // fix of this lap runs along the reference.
    std::vector<double> Along(const TLapCourse& reference) const;

    // The own time (seconds from the first sample) at which a never-falling series of km, one
    // per sample, reaches km: of a time it stays there (a standstill), the moment nearest prefer;
    // beyond the series, its nearest end. Within slackKm (what a fix leaves unknown) of km, a
    // standstill on the way to prefer counts as there where the lap stood longer than it took to
    // move between it and km, and so does the series' end. Not its start: a lap crawling away
    // from it would count as there for as many metres, seconds of them at a crawl.
    // With stay (seconds another lap stays at km from then on) and the lap elsewhere at prefer,
    // of the time it is there the moment from which it stays as long.
    double TimeAt(const std::vector<double>& series, double km, double prefer, double slackKm,
                  double stay = std::numeric_limits<double>::quiet_NaN()) const;
    // The series at own time t, between its samples, held within them.
    double SeriesAt(const std::vector<double>& series, double t) const;

    // The own time at which the lap passes p: of its passes within reach seconds of near, the
    // one nearest near, timed between the fixes on either side of it (a repeated fix there is
    // passed over). Empty when no fix there lies near p. reachedBefore: the lap's first sample is
    // the first past p (the logger closed the lap before on it), so that a car standing by p as
    // the lap begins crossed it before its first sample, whichever side of p its fixes wander.
    std::optional<double> TimeAtPlace(const RyGeometry::TPoint3D& p, double near, double reach,
                                      bool reachedBefore = false) const;

private:
    // A place on the course near a point: km of travel and metres off.
    struct TPlace {
        double Km;
        double Off;
    };
    void MarkStrays();
    void IndexLine();
    // The places on the course within reach of p, one for each pass of the course by it, where
    // the course runs the way of heading (any way where heading is 0).
    void PlacesNear(const RyGeometry::TPoint3D& p, const RyGeometry::TPoint3D& heading,
                    std::vector<TPlace>& places, std::vector<std::pair<int, double>>& scratch) const;
    // The matched km of each of this lap's line fixes on the reference; NaN where none.
    std::vector<double> Match(const TLapCourse& reference) const;
    double TimeOf(int sample) const { return sample * FPeriod; }
    // Whether the car, as the lap begins, comes to a stand within a fix's error of p.
    bool StandsByAtStart(const RyGeometry::TPoint3D& p) const;
    // From own time `time` back (way -1) or on (way 1) while the series stays at km or above (back)
    // or at most (on): where a standstill of the car it meets first begins or ends, or `time`
    // where it meets none.
    double Stood(const std::vector<double>& series, double time, double km, int way) const;

    double FPeriod = 0; // seconds
    double FFirstFixBehind = 0;
    std::vector<RyGeometry::TPoint3D> FPoints;
    std::vector<double> FTravel;
    std::vector<char> FShows;
    double FStartLeft = 0;
    // The line: the fixes that show where the car was, in order.
    std::vector<int> FLine; // sample index, 0-based
    // The line's segments by the square cell of the plane their box touches.
    std::vector<std::pair<std::uint64_t, int>> FCells;
    // The unit way the course runs at each segment, 0 where a standstill leaves it unknown.
    std::vector<RyGeometry::TPoint3D> FWays;
    std::uint64_t FFingerprint = 0;
};

} // namespace Display
