// The track map's pan and the bound that keeps lap 1's trace in view.
#include "display/Engine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Display {

namespace {

// The trace is held with a point of it this many pixels inside the panel's edges (at most a
// quarter of a small panel's side): the trace runs on from that point at least as far on the
// panel, a stretch a user sees and can drag the map back by, where a trace stopped at the very
// edge showed a pixel or two.
constexpr double ShownTraceMargin = 16;

} // namespace

void TEngine::Pan(double dx, double dy) {
    if (Follow || (dx == 0 && dy == 0))
        return;
    // Before the track panel's first paint there is no scale to turn pixels into metres.
    if (TrackPanelWidth <= 0)
        return;
    const double s = Zoom * 5000 / TrackPanelWidth;
    const double a = Rotation * std::numbers::pi / 180;
    PanX += -(s * dx) * std::cos(a) - (s * dy) * std::sin(a);
    PanY += (s * dx) * std::sin(a) - (s * dy) * std::cos(a);
    // A map dragged without its trace would leave nothing to drag it back by.
    HoldPan();
    FrameObservable.Notify();
}

std::optional<TPanBound> TEngine::PanBound() const {
    if (Laps.Count() == 0 || TrackPanelWidth <= 0 || TrackPanelHeight <= 0)
        return std::nullopt;
    const double metresPerPixel = Zoom * 5000 / TrackPanelWidth;
    const auto halfExtent = [&](int pixels) {
        return (pixels * 0.5 - std::min(ShownTraceMargin, pixels * 0.25)) * metresPerPixel;
    };
    return TPanBound(*Laps.GetRef(1), Rotation, halfExtent(TrackPanelWidth), halfExtent(TrackPanelHeight));
}

void TEngine::HoldPan() {
    // Followed, the view is on the trace; a pan about to be set again by the next paint (follow
    // just switched off, a view just read) is held there, on the panel's size at that paint.
    if (Follow || Recentre || LoadedPanToHold)
        return;
    if (const std::optional<TPanBound> bound = PanBound()) {
        const QPointF held = bound->Hold({PanX, PanY});
        PanX = held.x();
        PanY = held.y();
    }
}

} // namespace Display
