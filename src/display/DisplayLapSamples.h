#pragma once

#include "core/List.h"
#include "core/Point3D.h"
#include "data/GforceXYZ.h"
#include "data/GpsCoordinate.h"
#include "display/LapCourse.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace Display {

// A displayed lap's samples with what is computed from them once: the per-sample series and
// the projection for one hemisphere. Everything here follows from the session's samples
// between the lap's first and last position and from the hemisphere, never from the lap row's
// other values, so displayed laps of the same session and the same positions share one
// (all laps of a session whose lap rows repeat one another, say), whatever their count.
struct TDisplayLapSamples {
    Ry::TList<Data::TGpsCoordinate> Coordinates;
    Ry::TList<Data::TGpsCoordinate> FlatCoordinates;
    RyGeometry::TPoint3D PlaneOrigin;
    RyGeometry::TPoint3D PlaneU;
    RyGeometry::TPoint3D PlaneV;
    RyGeometry::TPoint3D PlaneNormal;
    Ry::TList<RyGeometry::TPoint3D> Points;
    RyGeometry::TPoint3D Min;
    RyGeometry::TPoint3D Max;
    RyGeometry::TPoint3D Centre;
    Ry::TList<Data::TGforceXYZ> Gforces;
    Ry::TList<double> Speeds;
    Ry::TList<double> Accels;
    Ry::TList<double> Distances;
    double BaseOffset = 0;
    // The first sample of the lap's own run in place: past the first, and the samples a receiver
    // held it into, when the first lies where another run ended, else 1. Decided once with the
    // samples (see the derive step).
    int OwnStart = 1;
    // The first sample of the lap's own run in every value: past the first and the samples
    // repeating it when the first is the finish of the run before on a point-to-point track,
    // whose speed is that run's too, else 1.
    int OwnValuesStart = 1;
    // Where the first samples repeat a fix the receiver held since at or before the first sample:
    // the km from where that fix was taken to the first sample; NaN otherwise.
    double FirstFixBehindKm = std::numeric_limits<double>::quiet_NaN();
    // Distance mode's time map: laps on the same samples follow lap 1 alike.
    Ry::TList<double> TimeMap;
    // Seconds of replay between two entries of the time map.
    double TimeMapStep = 0.1;
    // The hemisphere the points are projected for; -1 before the first projection.
    int Hemisphere = -1;
    // The samples as a course, built with each projection.
    TLapCourse Course;
    // Where these samples lie along another lap's course (lap 1's, which changes seldom), kept
    // for the course it was worked out on: the gaps read it on every frame.
    struct TAlong {
        std::uint64_t Reference = 0;
        bool Known = false;
        std::vector<double> Km;
    };
    TAlong Along;
};

} // namespace Display
