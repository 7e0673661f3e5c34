#pragma once

#include "core/List.h"
#include "data/GpsCoordinate.h"

#include <span>

namespace Display {

// The samples a lap's distances are worked out from: the lap's own and, where a fix the receiver
// held runs across the lap's first or last sample on a circuit, the session's samples just before
// and after the lap (empty otherwise: a point-to-point track's runs do not join).
struct TLapDistanceSamples {
    std::span<const Data::TGpsCoordinate> Before;
    std::span<const Data::TGpsCoordinate> Lap;
    std::span<const Data::TGpsCoordinate> After;
};

// Two fixes at the same place: the receiver's fix repeated.
inline bool SameFix(const Data::TGpsCoordinate& a, const Data::TGpsCoordinate& b) {
    return a.Latitude == b.Latitude && a.Longitude == b.Longitude;
}

// How many of the session's samples either side of a lap reach across the longest held fix that
// is bridged and the way the car went beyond it.
int HeldFixReach(int periodMs);

// The km covered at each of the lap's samples, counted from sample own (1-based) on, each sample
// adding its own logged speed over one period. Where the receiver held one fix (and its speed)
// for seconds while the car went on, the held speed tells nothing of the way: the braking it hid,
// the pace regained. There the way is bridged from where the car was before the dropout, and the
// way it went, to where it was after it, and shared over the held samples as a car goes that
// leaves and arrives at the speeds logged either side. A car truly going at one speed renews its
// fix; a car standing with a held fix covers nothing. distances is replaced.
// Where the lap's first samples repeat a fix taken at or before its first sample, returns the km
// from where that fix was taken to the lap's first sample (0 or more), so that a line crossed in
// the dropout is timed along the way bridged; NaN otherwise.
double LapDistances(const TLapDistanceSamples& samples, int own, int periodMs, Ry::TList<double>& distances);

} // namespace Display
