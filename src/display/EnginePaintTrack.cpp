#include "display/Engine.h"
#include "display/FirstLapOfEachKey.h"
#include "display/PaintNumbers.h"
#include "platform/Canvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace Display {

using RyGeometry::TPoint3D;

namespace {

// The layer holds the whole scene when it takes at most this many times the panel's pixels, or
// this many pixels; a closer view of a large track gets a layer of its surroundings.
constexpr std::int64_t LayerPanelFactor = 4;
constexpr std::int64_t LayerMinPixels = std::int64_t{1} << 22;

} // namespace

void TEngine::DrawTrackScene(TCanvas& canvas) {
    Laps.GetRef(1)->DrawTrack(canvas);
    const int n = Laps.Count();
    if (n == 1) {
        Laps.GetRef(1)->DrawAccelTrace(canvas);
        return;
    }
    if (!AllLaps) {
        for (int i = n; i >= 1; --i)
            Laps.GetRef(i)->DrawTrace(canvas);
        return;
    }
    // An acceleration trace follows from the samples alone: laps on the same samples draw
    // one, in the place of the first of them, so that rows repeating one lap cost one trace.
    const std::vector<bool> first =
        FirstLapOfEachKey(Laps, [](const TDisplayLap& lap) { return &lap.GetSamples(); });
    for (int i = n; i >= 1; --i)
        if (first[static_cast<std::size_t>(i - 1)])
            Laps.GetRef(i)->DrawAccelTrace(canvas);
}

void TEngine::PaintTrack(TCanvas& canvas, const TRectF& rect) {
    if (Laps.Count() == 0)
        return;
    canvas.BeginScene({rect});
    try {
        const int width = TruncToInt32(rect.Right - rect.Left);
        const int height = TruncToInt32(rect.Bottom - rect.Top);
        const bool resized = width != TrackPanelWidth || height != TrackPanelHeight;
        TrackPanelWidth = width;
        TrackPanelHeight = height;
        const double scale = width / (Zoom * 5000);
        const int n = Laps.Count();
        TDisplayLap& lap1 = *Laps.GetRef(1);
        const TPoint3D centre = lap1.GetCentre();
        for (int i = 1; i <= n; ++i)
            Laps.GetRef(i)->SetPathTransform(i, scale, centre);

        float offsetX;
        float offsetY;
        if (Follow) {
            const TPoint3D p = lap1.PathPositionAt(Position);
            offsetX = static_cast<float>(p.x);
            offsetY = static_cast<float>(p.y);
        } else {
            if (Recentre) {
                // Follow was just switched off: the view stays where following left it.
                Recentre = false;
                const TPoint3D p = lap1.PathPositionAt(Position);
                PanX = p.x / scale;
                PanY = p.y / scale;
                LoadedPanToHold = false;
            } else if (LoadedPanToHold) {
                HoldLoadedPan();
            } else if (resized) {
                HoldResizedPan();
            }
            offsetX = static_cast<float>(PanX * scale);
            offsetY = static_cast<float>(PanY * scale);
        }

        const TMatrix saved = canvas.Matrix();
        const float halfWidth = static_cast<float>((rect.Right - rect.Left) * 0.5);
        const float halfHeight = static_cast<float>((rect.Bottom - rect.Top) * 0.5);
        const TMatrix t1 = CreateTranslationMatrix(halfWidth, halfHeight);
        const TMatrix r = CreateRotationMatrix(static_cast<float>(Rotation * std::numbers::pi / 180));
        const TMatrix t2 = CreateTranslationMatrix(-offsetX, -offsetY);
        auto applyView = [&] {
            canvas.MultyMatrix(t1);
            canvas.MultyMatrix(r);
            canvas.MultyMatrix(t2);
        };
        applyView();

        TTrackLayer::TKey key;
        key.Rotation = Rotation;
        key.AllLaps = AllLaps;
        // All that can be drawn: the traces (a pixel either side of the laps' samples), lap 1's
        // grid and marks with their images, made now if they are absent.
        lap1.PrepareTrack();
        TRectF bounds{0, 0, 0, 0};
        const auto grow = [&bounds](float left, float top, float right, float bottom) {
            bounds = {std::min(bounds.Left, left), std::min(bounds.Top, top), std::max(bounds.Right, right),
                      std::max(bounds.Bottom, bottom)};
        };
        for (int i = 1; i <= n; ++i) {
            const TDisplayLap& lap = *Laps.GetRef(i);
            key.Laps.push_back({Laps.Get(i), lap.Colour, lap.PathScale, lap.PathOffset.x, lap.PathOffset.y,
                                lap.Min.x, lap.Min.y, lap.Max.x, lap.Max.y});
            const TPoint3D low = lap.GetScaledMin();
            const TPoint3D high = lap.GetScaledMax();
            grow(static_cast<float>(low.x) - 1, static_cast<float>(low.y) - 1, static_cast<float>(high.x) + 1,
                 static_cast<float>(high.y) + 1);
        }
        const TRectF track = lap1.TrackBounds();
        if (track.Width() > 0 || track.Height() > 0)
            grow(track.Left, track.Top, track.Right, track.Bottom);
        const std::int64_t panelPixels = static_cast<std::int64_t>(std::max(width, 0)) *
                                         std::max<std::int64_t>(TruncToInt64(rect.Bottom - rect.Top), 0);
        const std::int64_t maxPixels = std::max(LayerPanelFactor * panelPixels, LayerMinPixels);

        // The layer is drawn in the turned frame, moved by whole pixels: a plain copy. The panel
        // shows the part of the turned frame round the view offset.
        const QPointF shift = r.map(QPointF(offsetX, offsetY));
        const TRectF view{
            static_cast<float>(shift.x() - halfWidth), static_cast<float>(shift.y() - halfHeight),
            static_cast<float>(shift.x() + halfWidth), static_cast<float>(shift.y() + halfHeight)};
        TrackLayer.Prepare(canvas, key, r, bounds, view, maxPixels,
                           [this](TCanvas& c) { DrawTrackScene(c); });
        canvas.SetMatrix(saved);
        canvas.MultyMatrix(CreateTranslationMatrix(static_cast<float>(std::round(halfWidth - shift.x())),
                                                   static_cast<float>(std::round(halfHeight - shift.y()))));
        TrackLayer.Draw(canvas);
        canvas.SetMatrix(saved);
        applyView();

        if (!AllLaps) {
            if (Aligned)
                lap1.DrawMarker(canvas, AlignTime, true);
            for (int i = n; i >= 1; --i) {
                // A marker's label leaves the matrix turned and moved to its lap.
                if (i != n) {
                    canvas.SetMatrix(saved);
                    applyView();
                }
                Laps.GetRef(i)->DrawMarker(canvas, Position, false);
            }
        }
    } catch (...) {
        // A failed frame shows what was drawn; the next one tries again.
    }
    canvas.EndScene();
}

} // namespace Display
