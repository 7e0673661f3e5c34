#pragma once

#include "TrackLayout.h"

#include <vector>

namespace LoggerSim {

// What holds a lap below what its bends allow.
struct TDriveLimits {
    // A pit box at StopAt metres (negative: none): the car crawls the CrawlMetres before it
    // at 5 km/h and comes to rest there.
    double StopAt = -1;
    double CrawlMetres = 0;
    // A stretch from LimitFrom to LimitTo metres driven at no more than LimitSpeed m/s (a pit
    // lane); the car brakes down to it before the stretch, as for a bend.
    double LimitFrom = 0;
    double LimitTo = -1;
    double LimitSpeed = 0;
    // A circuit's lap entered at EntrySpeed m/s and left at no more than ExitSpeed rather than
    // flying round from itself, for a lap whose neighbours are driven otherwise than it (a
    // pit lane across the line). Negative: a flying lap.
    double EntrySpeed = -1;
    double ExitSpeed = -1;
};

// A car driven round a circuit (a flying lap) or along a stage (from a standing start) as fast
// as its grip allows: through a bend no faster than its lateral grip lets it, braking for the
// bends ahead and accelerating out of them, less hard the faster it goes.
class TDrive {
public:
    explicit TDrive(const TTrackLayout& road, const TDriveLimits& limits = {});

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
