#include "core/Speed.h"
#include "display/DisplayLap.h"
#include "display/Engine.h"
#include "display/PaintNumbers.h"
#include "display/PolylineThinner.h"
#include "platform/Canvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Display {

using RyGeometry::TPoint3D;

namespace {

TPointF ToPointF(const TPoint3D& p) {
    return {static_cast<float>(p.x), static_cast<float>(p.y)};
}

// The samples a trace is stroked through, in path coordinates (pixels): each one at least a
// pixel from the one before, the first and the last always. Samples closer than that show
// nothing a stroke could, and a long lap seen whole has many in every pixel. visit(i, p) gets
// the sample's index and point.
template <typename TVisit> void VisitTraceSamples(const TDisplayLap& lap, TVisit visit) {
    const int count = lap.Points.Count();
    TPoint3D kept;
    for (int i = 1; i <= count; ++i) {
        const TPoint3D p = lap.PathPointSample(i);
        const double dx = p.x - kept.x;
        const double dy = p.y - kept.y;
        if (i == 1 || dx * dx + dy * dy >= 1 || (i == count && (dx != 0 || dy != 0))) {
            visit(i, p);
            kept = p;
        }
    }
}

// How far a trace may stray from the polyline through its samples, in pixels: a fiftieth of a
// pixel changes the half-opaque stroke's pixels by a few levels at most.
constexpr double TraceTolerance = 0.02;

} // namespace

std::uint32_t TDisplayLap::AccelColour(const int& sampleIndex) const {
    // Values outside -1..1 are held at the ends of the scale.
    const float a = std::clamp(static_cast<float>(AccelSample(sampleIndex)), -1.0f, 1.0f);
    if (a > 0) {
        const auto red = static_cast<std::uint32_t>((1 - a) * 255);
        return 0xFF00FF00u | red << 16;
    }
    const auto green = static_cast<std::uint32_t>((1 + a) * 255);
    return 0xFFFF0000u | green << 8;
}

void TDisplayLap::DrawAccelTrace(TCanvas& canvas) const {
    canvas.Stroke.Kind = TBrushKind::Solid;
    canvas.StrokeThickness = UseDirect2D ? 1.5f : 2.0f;
    // A segment over merged samples takes the colour of the sample it starts from.
    int from = 0;
    TPoint3D start;
    VisitTraceSamples(*this, [&](int i, const TPoint3D& p) {
        if (from > 0) {
            canvas.Stroke.Color = AccelColour(from);
            canvas.DrawLine(ToPointF(start), ToPointF(p), 1);
        }
        from = i;
        start = p;
    });
}

void TDisplayLap::DrawTrace(TCanvas& canvas) {
    if (!TracePath.Get()) {
        std::vector<TPoint3D> samples;
        samples.reserve(static_cast<std::size_t>(Points.Count()));
        VisitTraceSamples(*this, [&samples](int, const TPoint3D& p) { samples.push_back(p); });
        auto path = Ry::TPtr<TPathData>(new TPathData);
        const std::vector<TPoint3D> kept = ThinPolyline(samples, TraceTolerance);
        for (std::size_t k = 0; k < kept.size(); ++k) {
            if (k == 0)
                path->MoveTo(ToPointF(kept[k]));
            else
                path->LineTo(ToPointF(kept[k]));
        }
        TracePath = path;
    }
    canvas.Stroke.Color = Colour;
    canvas.Stroke.Kind = TBrushKind::Solid;
    canvas.StrokeThickness = 2;
    canvas.DrawPath(*TracePath, 0.5f);
}

void TDisplayLap::DrawMarker(TCanvas& canvas, double time, bool alignmentMark) const {
    TEngine& engine = *TEngine::Instance();
    const TPoint3D p = PathPositionAt(time);
    const TRectF disc{static_cast<float>(p.x - 10), static_cast<float>(p.y - 10),
                      static_cast<float>(p.x + 10), static_cast<float>(p.y + 10)};
    // The disc and its outline are copied from a drawing made once per colour.
    if (alignmentMark) {
        canvas.Fill.Color = 0xFFFFFF00;
        canvas.Fill.Kind = TBrushKind::Solid;
        canvas.Stroke.Color = 0xFF8A8A4A;
        canvas.StrokeThickness = 1.5f;
        engine.GetMarkerSprites().Draw(canvas, disc, 0.75f);
        return;
    }
    canvas.Fill.Color = Colour;
    canvas.Fill.Kind = TBrushKind::Solid;
    canvas.StrokeThickness = 1.5f;
    canvas.Stroke.Color = AccelColourAt(time);
    engine.GetMarkerSprites().Draw(canvas, disc, 0.75f);

    const bool speedLabel = engine.GetLiveSpeed();
    const bool gapLabel = engine.GetLiveGap() && ListIndex != 1;
    const bool distanceLabel = engine.GetLiveDistance() && ListIndex != 1;
    if (!speedLabel && !gapLabel && !distanceLabel)
        return;

    // The label's frame: the screen's axes with the marker's centre as origin.
    const double r = engine.GetRotation() * std::numbers::pi / 180;
    canvas.MultyMatrix(CreateRotationMatrix(static_cast<float>(-r)) *
                       CreateTranslationMatrix(static_cast<float>(p.x), static_cast<float>(p.y)));
    canvas.Font.Size = 12;
    canvas.Font.Style = TFontStyle::Bold;
    canvas.Fill.Color = DarkColour;

    TPoint3D d = PathPositionAt(time + 0.5) - PathPositionAt(time - 0.5);
    const double length = std::hypot(d.x, d.y);
    // A lap standing still has no direction to put its label beside.
    if (length == 0)
        return;
    d = d / length;
    TPoint3D v{d.y * std::cos(r) + d.x * std::sin(r), d.y * std::sin(r) - d.x * std::cos(r), 0};
    v = v / std::hypot(v.x, v.y);
    if (ListIndex % 2 == 0)
        v = v * -1;

    // In distance mode the laps stand at one place: laps 3 to 5 move their labels outward.
    double dx = 32 * v.x;
    double dy = 18 * v.y;
    if (DistanceAligned && ListIndex > 2) {
        dx += 28 * v.x;
        dy += 14 * v.y;
    }
    if (DistanceAligned && ListIndex > 4) {
        dx += 28 * v.x;
        dy += 14 * v.y;
    }
    const TRectF label{static_cast<float>(-13.5 + dx), static_cast<float>(-10 + dy),
                       static_cast<float>(13.5 + dx), static_cast<float>(10 + dy)};

    UnicodeString text;
    if (speedLabel) {
        TSpeed speed;
        speed.SetValue(TruncToInt32((SpeedAt(time) + 0.0001) * 1000), 3);
        if (engine.GetUseMph())
            speed = speed.KmhToMph();
        text = speed.ToText(0);
    } else {
        const TDisplayLap& lap1 = *engine.GetLaps().GetRef(1);
        if (gapLabel) {
            text = lap1.GapAt(time, *this).FormatTime(QStringLiteral("s.xx"));
        } else {
            const std::int32_t metres = TruncToInt32(lap1.DistanceGapAt(time, *this) * 1000);
            if (metres == 0)
                return;
            text = UnicodeString::number(metres);
        }
    }
    canvas.FillText(label, text, false, 1, TTextAlign::Center, TTextAlign::Center);
}

} // namespace Display
