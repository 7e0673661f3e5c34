#include "display/DisplayLap.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Where a lap is when another one is somewhere: each lap's samples are placed once along the
// other's course, by many of its fixes together (TLapCourse), and every match is read from that.
// One nearest fix, searched for around the lap's own distance, lost itself wherever a fix
// wandered over a lane beside the track, repeated for seconds or strayed, and wherever the laps'
// distances from their first samples disagreed: a run logged on its way to its start, a lap cut
// short, a line crossed while the receiver held its fix.
namespace Display {

namespace {

// A lap within this of where the other is stays where it is: its fix leaves as much unknown.
constexpr double SlackKm = 0.004;

} // namespace

const TLapCourse& TDisplayLap::Course() const {
    return FSamples->Course;
}

double TDisplayLap::LastSampleTime() const {
    return (Points.Count() - 1) * (Session.Period / 1000.0);
}

const std::vector<double>& TDisplayLap::AlongCourseOf(const TDisplayLap& other) const {
    TDisplayLapSamples::TAlong& along = FSamples->Along;
    const std::uint64_t reference = other.Course().Fingerprint();
    if (!along.Known || along.Reference != reference) {
        along.Km = Course().Along(other.Course());
        along.Reference = reference;
        along.Known = true;
    }
    return along.Km;
}

double TDisplayLap::OwnTimeFollowing(double otherOwn, const TDisplayLap& other, double prefer) const {
    const std::vector<double>& otherTravel = other.Course().Travel();
    const double km = other.Course().SeriesAt(otherTravel, otherOwn);
    // How long the other lap stays there from then on: a lap put there from elsewhere goes on
    // with it, not after a standstill of its own there.
    const double leaves = other.Course().TimeAt(otherTravel, km, std::numeric_limits<double>::max(), 0);
    const double stay = std::max(leaves - otherOwn, 0.0);
    const std::vector<double>& along = AlongCourseOf(other);
    // A lap nowhere along the other's course follows it by what each has travelled.
    return Course().TimeAt(along.empty() ? Course().Travel() : along, km, prefer, SlackKm, stay);
}

std::optional<double> TDisplayLap::TimeBehind(double& t, const TDisplayLap& other) const {
    // The other lap is where it is shown: at its start before it, and at its finish past it,
    // where its gap stays as it was when it got there.
    t = std::min(t, other.LastSampleTime() - other.TimeOffset);
    const double own = TimeOffset + t;
    const double otherOwn = std::clamp(other.TimeOffset + t, 0.0, other.LastSampleTime());
    if (!std::isfinite(own) || !std::isfinite(otherOwn))
        return {};
    const std::vector<double>& along = other.AlongCourseOf(*this);
    if (along.empty())
        return {};
    const double km = other.Course().SeriesAt(along, otherOwn);
    // This lap never was where the other is: before its first sample or past its last.
    const std::vector<double>& travel = Course().Travel();
    if (!(km >= travel.front() - SlackKm && km <= travel.back() + SlackKm))
        return {};
    return own - Course().TimeAt(travel, km, own, SlackKm);
}

} // namespace Display
