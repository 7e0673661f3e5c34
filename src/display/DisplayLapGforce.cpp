#include "display/DisplayLap.h"
#include "display/Engine.h"
#include "display/GforceScale.h"
#include "platform/Canvas.h"

#include <cstdlib>

namespace Display {

namespace {

// Stored g units to the panel: 0.00165 of its side per unit from the centre.
TPointF DotCentre(const TRectF& rect, const Data::TGforceXYZ& g) {
    const double cx = (rect.Left + rect.Right) * 0.5;
    const double cy = (rect.Top + rect.Bottom) * 0.5;
    const double side = GforceSide(rect);
    return {static_cast<float>(side * g.X * 0.00165 + cx), static_cast<float>(side * g.Y * 0.00165 + cy)};
}

TRectF Around(const TPointF& p, float radius) {
    return {p.X - radius, p.Y - radius, p.X + radius, p.Y + radius};
}

// The squared distance between two values in 64 bits: garbled records hold axis values whose
// squares add up past 2^31.
std::int64_t SquaredDistance(const Data::TGforceXYZ& a, const Data::TGforceXYZ& b) {
    const std::int64_t dx = static_cast<std::int64_t>(a.X) - b.X;
    const std::int64_t dy = static_cast<std::int64_t>(a.Y) - b.Y;
    return dx * dx + dy * dy;
}

int Magnitude(const Data::TGforceXYZ& g) {
    return std::abs(static_cast<int>(g.X)) + std::abs(static_cast<int>(g.Y));
}

} // namespace

void TDisplayLap::DrawGforce(TCanvas& canvas, const TRectF& rect, double time) {
    // The dots and peaks are copied from drawings made once per colour and size.
    TMarkerSprites& sprites = TEngine::Instance()->GetGforceSprites();
    canvas.Stroke.Color = Colour;
    canvas.Fill.Color = Colour;
    float radius = 7.5f;
    float opacity = 0.75f;

    // The current value, then every 0.05 s back over the last half second: ten dots, or eleven
    // where the repeated subtraction falls short. The count ends the trail at a time so far out
    // that 0.05 s no longer moves it.
    int dots = 0;
    for (double tau = time; tau > time - 0.5 && dots <= 10; tau -= 0.05, ++dots) {
        const Data::TGforceXYZ g = GforceAt(tau);
        if (tau == time) {
            if (Peaks.Count() > 0 && SquaredDistance(g, Peaks.GetRef(1)) < 5000) {
                if (Magnitude(g) > Magnitude(Peaks.GetRef(1))) {
                    Peaks.Set(1, g);
                    PeakTimes.Set(1, time);
                }
            } else {
                Peaks.Insert(1, g);
                PeakTimes.Insert(1, time);
            }
        }
        sprites.Draw(canvas, Around(DotCentre(rect, g), radius), opacity, TDiscParts::Fill);
        radius = 5;
        opacity = 0.25f;
    }

    // Peaks from a later time (the replay went back) or older than two seconds go.
    for (int n = Peaks.Count(); n >= 1; --n) {
        const double taken = PeakTimes.GetRef(n);
        if (taken > time || taken + 2 < time) {
            Peaks.Delete(n);
            PeakTimes.Delete(n);
        }
    }
    for (int n = Peaks.Count(); n >= 1; --n)
        sprites.Draw(canvas, Around(DotCentre(rect, Peaks.GetRef(n)), 5), 0.75f, TDiscParts::Outline);
}

} // namespace Display
