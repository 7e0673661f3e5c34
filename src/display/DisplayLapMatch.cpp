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

bool TDisplayLap::AtItsStart(double own) const {
    return own <= Course().StartLeft();
}

double TDisplayLap::OwnTimeFollowing(double otherOwn, const TDisplayLap& other, double prefer) const {
    const std::vector<double>& otherTravel = other.Course().Travel();
    const double km = other.Course().SeriesAt(otherTravel, otherOwn);
    // How long the other lap stays there from then on: a lap put there from elsewhere goes on
    // with it, not after a standstill of its own there. A lap moving on stays for no time.
    const double at = otherOwn / (other.Session.Period / 1000.0);
    const std::size_t next = static_cast<std::size_t>(std::max(std::floor(at), 0.0)) + 1;
    double stay = 0;
    if (next >= otherTravel.size() || !(otherTravel[next] > km))
        stay = std::max(
            other.Course().TimeAt(otherTravel, km, std::numeric_limits<double>::max(), 0) - otherOwn, 0.0);
    const std::vector<double>& along = AlongCourseOf(other);
    // The other lap at its start, this one's start within what a fix leaves unknown of it: laps
    // each at their own start (a stage's runs, each logged from where it stood) are there alike.
    if (other.AtItsStart(otherOwn) && !along.empty() && std::fabs(along.front() - km) <= SlackKm)
        return std::clamp(prefer, 0.0, Course().StartLeft());
    // A lap nowhere along the other's course follows it by what each has travelled.
    return Course().TimeAt(along.empty() ? Course().Travel() : along, km, prefer, SlackKm, stay);
}

std::optional<double> TDisplayLap::TimeBehind(double& t, const TDisplayLap& other) const {
    // The other lap is where it is shown: at its start before it, and at its finish past it,
    // where its gap stays as it was when it got there.
    const double otherFinish = other.LastSampleTime() - other.TimeOffset;
    const bool atFinish = t >= otherFinish;
    t = std::min(t, otherFinish);
    const double own = TimeOffset + t;
    const double otherOwn = std::clamp(other.TimeOffset + t, 0.0, other.LastSampleTime());
    if (!std::isfinite(own) || !std::isfinite(otherOwn))
        return {};
    const std::vector<double>& along = other.AlongCourseOf(*this);
    if (along.empty())
        return {};
    const double km = other.Course().SeriesAt(along, otherOwn);
    const std::vector<double>& travel = Course().Travel();
    const std::vector<double>& otherTravel = other.Course().Travel();
    const std::size_t n = travel.size();
    // A lap row closes on the first sample past the line: the other lap at its finish lies up to
    // one of its steps farther past the line than this lap's last sample. This lap got there
    // running on past its last sample, at its last pace.
    const double end = travel.back();
    double past = 0;
    if (atFinish && km > end + SlackKm && n >= 2 && otherTravel.size() >= 2) {
        const double step = travel[n - 1] - travel[n - 2];
        const double otherStep = otherTravel.back() - otherTravel[otherTravel.size() - 2];
        if (step > 0 && km <= end + otherStep + SlackKm)
            past = (km - end) / step * (Session.Period / 1000.0);
    }
    // This lap never was where the other is: before its first sample or past its last.
    if (!(km >= travel.front() - SlackKm && (km <= end + SlackKm || past > 0)))
        return {};
    // Both at their own starts, within what a fix leaves unknown of each other: side by side.
    if (AtItsStart(own) && other.AtItsStart(otherOwn) && km <= travel.front() + SlackKm)
        return 0.0;
    return own - (Course().TimeAt(travel, std::min(km, end), own, SlackKm) + past);
}

} // namespace Display
