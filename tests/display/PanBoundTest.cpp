#include "display/PanBound.h"

#include "LapBuilders.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// A lap whose trace runs through these plane points (metres); pans are from its box's centre.
std::unique_ptr<Display::TDisplayLap> LapThrough(const std::vector<QPointF>& fixes) {
    auto lap = LapBuilders::Projected(LapBuilders::Records(100, LapBuilders::NorthRun(2, 10, 0)));
    lap->Points.Clear();
    RyGeometry::TPoint3D low{fixes[0].x(), fixes[0].y(), 0};
    RyGeometry::TPoint3D high = low;
    for (const QPointF& f : fixes) {
        lap->Points.Add({f.x(), f.y(), 0});
        low = {std::min(low.x, f.x()), std::min(low.y, f.y()), 0};
        high = {std::max(high.x, f.x()), std::max(high.y, f.y()), 0};
    }
    lap->Min = low;
    lap->Max = high;
    lap->Centre = {(low.x + high.x) / 2, (low.y + high.y) / 2, 0};
    return lap;
}

} // namespace

// The bound took the trace for its fixes alone: a line between two fixes far apart (a long
// straight seen close, a logger's long period) crossing the panel counted as none of the trace,
// and the map jumped to bring a fix in. The trace is the line the panel strokes: a pan showing
// any of it stays, one showing none goes to the nearest pan that brings the line to the panel's
// edge, its extent turned with the map; the empty corner of an L's box shows nothing.
TEST(PanBound, APanShowingALineBetweenFixesStaysAndOneShowingNoneComesToItsNearestPoint) {
    const std::vector<QPointF> straight{{0, -150}, {0, 150}};
    const std::vector<QPointF> ell{{-100, -100}, {100, -100}, {100, 100}};
    const std::vector<QPointF> diagonal{{-100, 25}, {25, -100}};
    struct Case {
        const char* Name;
        const std::vector<QPointF>& Fixes;
        double Rotation;
        double HalfWidth;
        double HalfHeight;
        QPointF Pan;
        QPointF Held;
    };
    for (const Case& c : {
             Case{"a straight through the panel, its fixes off it", straight, 0, 10, 5, {3, 40}, {3, 40}},
             Case{"the same turned", straight, 90, 10, 5, {-4, -20}, {-4, -20}},
             Case{"a straight beside the panel", straight, 0, 10, 5, {30, 40}, {10, 40}},
             Case{"the same turned: the panel's height across it", straight, 90, 10, 5, {30, 40}, {5, 40}},
             Case{"past the straight's end", straight, 0, 10, 5, {0, 200}, {0, 155}},
             Case{"an L's empty corner", ell, 0, 20, 20, {-50, 50}, {-50, -80}},
             Case{"a diagonal past the panel's corner", diagonal, 0, 20, 20, {37.5, 37.5}, {20, 20}},
             Case{"a diagonal through the panel's corner", diagonal, 0, 20, 20, {17.5, 17.5}, {17.5, 17.5}},
         }) {
        const auto lap = LapThrough(c.Fixes);
        const Display::TPanBound bound(*lap, c.Rotation, c.HalfWidth, c.HalfHeight);
        const QPointF held = bound.Hold(c.Pan);
        EXPECT_NEAR(held.x(), c.Held.x(), 1e-9) << c.Name;
        EXPECT_NEAR(held.y(), c.Held.y(), 1e-9) << c.Name;
    }
}
