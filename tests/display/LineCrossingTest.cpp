#include "GroundPosition.h"
#include "LapFollowingFixture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// A closed circuit's replay time 0 is each lap's line crossing: every value of the lap is read
// from it. Here where the fixes near the line tell little: a car standing by it with its fix
// wandering.
namespace {

using namespace LapFollowing;
using LineCrossingTest = LapFollowingFixture;

// Metres east and north of a sample from another, on the local radii there.
LoggerSim::TGroundMetres MetresFrom(const Data::TGpsCoordinate& p, const Data::TGpsCoordinate& origin) {
    return LoggerSim::MetresFrom({p.Latitude, p.Longitude}, {origin.Latitude, origin.Longitude});
}

// When the car crossed the line before lap k's first sample, in seconds of the lap's own time
// (negative): on exact fixes, between the lap before's last two samples, where the line falls
// along them, the speed changing evenly from the one's to the other's.
double TrueCrossing(const StageBuilders::TSession& exact, int k) {
    const int b = exact.Body.Laps.GetRef(k).Start;
    const Data::TGpsCoordinate& from = exact.Body.Records.GetRef(b - 1);
    const Data::TGpsCoordinate& to = exact.Body.Records.GetRef(b);
    const auto line = MetresFrom(exact.Body.Points[0], from);
    const auto way = MetresFrom(to, from);
    const double share =
        (line.East * way.East + line.North * way.North) / (way.East * way.East + way.North * way.North);
    const double period = exact.Session.Period / 1000.0;
    const double va = from.Speed / 36.0, vb = to.Speed / 36.0;
    // The metres covered by time s of the period, as a share of the period's: va s + c s².
    const double c = (vb - va) / (2 * period);
    const double covered = share * (va + vb) * period / 2;
    const double s =
        std::abs(c) < 1e-9 ? covered / va : (-va + std::sqrt(va * va + 4 * c * covered)) / (2 * c);
    return s - period;
}

} // namespace

// A circuit lap whose car stands just past the line as its row begins: the lap before rolls to a
// stop 0.5 to 1 m past it, crossing it a share of a period before its last sample (the first past
// the line, which closed it), and the car stands 1 to 2 s, its fix wandering 1 to 1.5 m, before it
// drives off. Whichever lap is lap 1, that lap's line crossing is the one just before its first
// sample: within 0.2 s, and at 2 Hz within half its period, as near as its fixes tell. Before, a
// fix that wandered behind the line put the crossing where the car drove off, up to 2.4 s late.
TEST_F(LineCrossingTest, ACarStandingJustPastTheLineAsItsLapBeginsCrossedItJustBeforeItsFirstSample) {
    struct Case {
        int Period; // ms
        double Metres;
        double Seconds;
        double Wander;
        std::uint32_t Seed;
        double Within; // seconds
    };
    for (const Case& c :
         {Case{100, 0.5, 1, 1.5, 1, 0.2}, Case{50, 0.75, 1.5, 1, 2, 0.2}, Case{200, 1, 2, 1.5, 2, 0.2},
          Case{470, 0.5, 1, 1, 2, 0.235}, Case{470, 0.75, 2, 1.5, 2, 0.235}}) {
        SCOPED_TRACE(testing::Message() << c.Period << " ms, " << c.Metres << " m past the line for "
                                        << c.Seconds << " s, a wander of " << c.Wander << " m");
        LoggerSim::TGeneratedShape shape = Circuit(c.Period);
        shape.Seed = c.Seed;
        shape.LineStopLap = 3;
        shape.LineStopMetres = c.Metres;
        shape.LineStopSeconds = c.Seconds;
        LoggerSim::TGeneratedShape exactShape = shape;
        shape.WanderMetres = c.Wander;
        const double truth =
            TrueCrossing(StageBuilders::FromDescription(LoggerSim::GenerateSession(exactShape)), 3);
        ASSERT_LE(truth, 0);
        ASSERT_GT(truth, -c.Period / 1000.0);
        const std::vector<int> ids = Store(shape);
        ASSERT_EQ(ids.size(), 5u);
        for (std::size_t first = 0; first < ids.size(); ++first) {
            Show(ids, first);
            for (int i = 1; i <= 5; ++i)
                if (Lap(i).GetLapId() == ids[2]) {
                    EXPECT_NEAR(Lap(i).BaseOffset, truth, c.Within) << "lap " << first + 1 << " as lap 1";
                }
        }
    }
}
