#include "display/Engine.h"
#include "display/FirstLapOfEachKey.h"
#include "display/GforceScale.h"
#include "platform/Canvas.h"

#include <bit>
#include <cstdint>
#include <tuple>
#include <vector>

namespace Display {

namespace {

// The axes through the centre and six rings at 0.075 of the panel's side apart.
void DrawGforceTarget(TCanvas& canvas, const TRectF& rect) {
    canvas.Stroke.Color = 0xFF000000;
    canvas.StrokeThickness = 1;
    const float cx = rect.Left + (rect.Right - rect.Left) * 0.5f;
    const float cy = rect.Top + (rect.Bottom - rect.Top) * 0.5f;
    canvas.DrawLine({rect.Left, cy}, {rect.Right, cy}, 1);
    canvas.DrawLine({cx, rect.Top}, {cx, rect.Bottom}, 1);

    canvas.Stroke.Kind = TBrushKind::Solid;
    canvas.Fill.Kind = TBrushKind::Solid;
    for (int i = 1; i <= 6; ++i) {
        canvas.Stroke.Color = i % 2 == 1 ? 0xFFE5E5E5 : 0xFFB0B0B0;
        const double r = GforceSide(rect) * 50.0 * i * 0.0015;
        canvas.DrawEllipse({static_cast<float>(cx - r), static_cast<float>(cy - r),
                            static_cast<float>(cx + r), static_cast<float>(cy + r)},
                           1);
    }
}

} // namespace

void TEngine::PaintGForce(TCanvas& canvas, const TRectF& rect) {
    if (Laps.Count() == 0)
        return;
    canvas.BeginScene();
    try {
        // The target changes only with the panel's size: drawn once, copied each frame.
        GforceTarget.Draw(canvas, rect, QByteArray(), [&rect](TCanvas& c) { DrawGforceTarget(c, rect); });
        // The laps' dots and peaks take the stroke the target leaves.
        canvas.Stroke.Color = 0xFFB0B0B0;
        canvas.Stroke.Kind = TBrushKind::Solid;
        canvas.StrokeThickness = 1;
        canvas.Fill.Kind = TBrushKind::Solid;

        // Laps on the same samples, at the same place in time and in the same colour show the
        // same dots and peaks: the first of them draws them, so that rows repeating one lap
        // cost one lap's dots a frame. Laps following lap 1 by distance read the one time map
        // their samples hold, so that they too draw once.
        const std::vector<bool> first = FirstLapOfEachKey(Laps, [](const TDisplayLap& lap) {
            return std::make_tuple(reinterpret_cast<std::uintptr_t>(&lap.GetSamples()),
                                   std::bit_cast<std::uint64_t>(lap.TimeOffset), lap.Colour,
                                   lap.DistanceAligned);
        });
        // Lap 1 last, on top.
        for (int i = Laps.Count(); i >= 1; --i) {
            TDisplayLap& lap = *Laps.GetRef(i);
            if (lap.GetSession().Gforce && first[static_cast<std::size_t>(i - 1)])
                lap.DrawGforce(canvas, rect, Position);
        }
    } catch (...) {
        // A failed frame shows what was drawn; the next one tries again.
    }
    canvas.EndScene();
}

} // namespace Display
