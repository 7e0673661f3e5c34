#pragma once

#include <vector>

namespace LoggerSim {

// Metres east and north of a track's centre.
struct TEastNorth {
    double East = 0;
    double North = 0;
};

// A road as a car drives it: a smooth line on the ground, closed (a circuit) or open (a stage
// from its start to its finish), measured by the distance along it. The line is the cubic
// B-spline of a control polygon, so its curvature changes without jumps, as a real road's does.
class TTrackLayout {
public:
    TTrackLayout(const std::vector<TEastNorth>& controls, bool closed);

    // A circuit of about 3.7 km with a long straight, a hairpin and esses, and a stage of about
    // 1.7 km that climbs to a hairpin and comes down another way, finishing near its start.
    static const TTrackLayout& Circuit();
    static const TTrackLayout& Stage();
    // The stage with its last bend brought round so that its finish lies so many metres to the
    // right of its start, as a loop stage's does: the road arrives from the east, heading for
    // the start.
    static TTrackLayout LoopStage(double finishFromStart);

    bool Closed() const { return FClosed; }
    double Length() const { return FLength; }
    // A circuit's distances run on around it; a stage's stop at its ends.
    TEastNorth At(double distance) const;
    // The unit vector to the left of the direction of travel.
    TEastNorth Left(double distance) const;
    // 1 / radius in 1/m, positive in a left-hand bend.
    double Curvature(double distance) const;
    // The points every Step() metres from the start (the start again at the end of a circuit).
    int Points() const { return static_cast<int>(FPoints.size()); }
    double Step() const { return FStep; }
    double CurvatureAt(int point) const { return FCurvature[static_cast<std::size_t>(point)]; }

private:
    // The point index and the fraction to the next one.
    int Locate(double distance, double& fraction) const;

    bool FClosed;
    double FLength = 0;
    double FStep = 1;
    std::vector<TEastNorth> FPoints;
    std::vector<double> FCurvature;
};

} // namespace LoggerSim
