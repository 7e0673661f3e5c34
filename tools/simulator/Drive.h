#pragma once

#include "TrackLayout.h"

#include <vector>

namespace LoggerSim {

// A car driven round a circuit (a flying lap) or along a stage (from a standing start) as fast
// as its grip allows: through a bend no faster than its lateral grip lets it, braking for the
// bends ahead and accelerating out of them, less hard the faster it goes.
class TDrive {
public:
    explicit TDrive(const TTrackLayout& road);
    // The same drive with a stop at `stopAt` metres (a pit box): the car crawls the
    // `crawlMetres` before it at 5 km/h and comes to rest there.
    TDrive(const TTrackLayout& road, double stopAt, double crawlMetres);

    // The lap or the run at full pace.
    double Seconds() const { return FSeconds.back(); }

    // Where the car is, so many seconds into the lap or run driven at `pace` times full pace
    // (1.02 is two percent faster): distance in metres, speed in m/s, accelerations in m/s²,
    // lateral positive to the left, longitudinal positive when gaining speed.
    struct TState {
        double Distance = 0;
        double Speed = 0;
        double Lateral = 0;
        double Longitudinal = 0;
    };
    TState At(double seconds, double pace) const;
    // When the car passes that distance, driven at that pace.
    double SecondsAt(double distance, double pace) const;
    // The speed at full pace at that distance, in m/s.
    double SpeedAt(double distance) const;

private:
    const TTrackLayout& FRoad;
    std::vector<double> FSpeed;   // at each point of the road
    std::vector<double> FSeconds; // from the start to each point
};

} // namespace LoggerSim
