#include "display/DisplayLap.h"
#include "display/Engine.h"
#include "platform/Canvas.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Display {

using RyGeometry::TPoint3D;

namespace {

TPointF TrackPointF(const TPoint3D& p) {
    return {static_cast<float>(p.x), static_cast<float>(p.y)};
}

// A line 32 px across the trace through P.
void AddCrossLine(TPathData& path, const TPoint3D& p, const TPoint3D& n) {
    path.MoveTo(TrackPointF(p - n * 16));
    path.LineTo(TrackPointF(p + n * 16));
}

// A lap's projected samples lie within the earth, whose diameter is under 30,000 lines of the
// coarsest grid.
constexpr int MostGridLines = 30000;

UnicodeString NumberedImage(const char* stem, int number) {
    return UnicodeString::fromLatin1(stem) + UnicodeString::number(number) + QStringLiteral(".png");
}

} // namespace

double TDisplayLap::GridSpacing() const {
    // Large tracks get a coarser grid, so that the lines never crowd the map.
    const double d = std::sqrt((Max.x - Min.x) * (Max.x - Min.x) + (Max.y - Min.y) * (Max.y - Min.y));
    if (d > 25000)
        return PathScale * 500;
    if (d > 5000)
        return PathScale * 250;
    return PathScale * 100;
}

void TDisplayLap::PrepareTrack() {
    if (!GridPath.Get()) {
        auto grid = Ry::TPtr<TPathData>(new TPathData);
        const float s = static_cast<float>(GridSpacing());
        const TPoint3D scaledMin = GetScaledMin();
        const TPoint3D scaledMax = GetScaledMax();
        const float minX = static_cast<float>(scaledMin.x);
        const float minY = static_cast<float>(scaledMin.y);
        const float maxX = static_cast<float>(scaledMax.x);
        const float maxY = static_cast<float>(scaledMax.y);
        // A spacing of 0 (a lap never scaled) would never end the loops, nor would a spacing that
        // no longer moves a coordinate far out in single precision (a huge scale): the lines a
        // lap's extent can need end them as well.
        if (s > 0) {
            const double extent = std::max(scaledMax.x - scaledMin.x, scaledMax.y - scaledMin.y);
            const double lines = std::min(extent / s, static_cast<double>(MostGridLines)) + 2;
            int drawn = 0;
            for (float x = minX; x < maxX + s / 2 && drawn < lines; x += s, ++drawn) {
                grid->MoveTo({x, minY - s / 2});
                grid->LineTo({x, maxY + s / 2});
            }
            drawn = 0;
            for (float y = minY; y < maxY + s / 2 && drawn < lines; y += s, ++drawn) {
                grid->MoveTo({minX - s / 2, y});
                grid->LineTo({maxX + s / 2, y});
            }
        }
        GridPath = grid;
    }

    if (!MarksPath.Get()) {
        auto marks = Ry::TPtr<TPathData>(new TPathData);
        MarkerBitmaps.Clear();
        // The images are read again only when their files changed since the last reading.
        TMarkerImages& images = TEngine::Instance()->GetMarkerImages();
        auto addBitmap = [this, &images](const UnicodeString& name, const TPoint3D& p, const TPoint3D& n,
                                         double out) {
            TDisplayBitmap bitmap;
            bitmap.LoadRotated(name, p + n * out, n, &images);
            MarkerBitmaps.Add(bitmap);
        };
        int k = 1;
        TPoint3D p;
        TPoint3D n;
        if (FindCrossing(k, TrackPoints[0], p, n)) {
            AddCrossLine(*marks, p, n);
            addBitmap(QStringLiteral("start.png"), p, n, 18);
        }
        // The sectors follow one another: each is searched from the previous crossing.
        for (int sector = 1; sector <= 5; ++sector) {
            const Data::TGpsCoordinate& point = TrackPoints[sector];
            if (point.IsEmpty() || !FindCrossing(k, point, p, n))
                continue;
            AddCrossLine(*marks, p, n);
            addBitmap(NumberedImage("i", sector), p, n, 18);
        }
        // The speed points are numbered on their own: their search starts again at the line.
        k = 1;
        for (int speedPoint = 1; speedPoint <= 5; ++speedPoint) {
            const Data::TGpsCoordinate& point = TrackPoints[5 + speedPoint];
            if (point.IsEmpty() || !FindCrossing(k, point, p, n))
                continue;
            marks->AddEllipse({static_cast<float>(p.x - 8), static_cast<float>(p.y - 8),
                               static_cast<float>(p.x + 8), static_cast<float>(p.y + 8)});
            addBitmap(NumberedImage("spd", speedPoint), p, n, 12);
        }
        MarksPath = marks;
    }
}

TRectF TDisplayLap::TrackBounds() const {
    QRectF box;
    bool any = false;
    const auto grow = [&](const QRectF& r) {
        box = any ? QRectF(QPointF(std::min(box.left(), r.left()), std::min(box.top(), r.top())),
                           QPointF(std::max(box.right(), r.right()), std::max(box.bottom(), r.bottom())))
                  : r;
        any = true;
    };
    // Half of each stroke's width beyond its lines: 0.5 px for the grid, 4 px for the marks.
    if (GridPath.Get() && !GridPath->IsEmpty())
        grow(GridPath->Path().boundingRect().adjusted(-0.25, -0.25, 0.25, 0.25));
    if (MarksPath.Get() && !MarksPath->IsEmpty())
        grow(MarksPath->Path().boundingRect().adjusted(-2, -2, 2, 2));
    for (int i = 1; i <= MarkerBitmaps.Count(); ++i) {
        const TRectF& d = MarkerBitmaps.GetRef(i).Destination;
        if (MarkerBitmaps.GetRef(i).Bitmap.Get())
            grow(QRectF(QPointF(d.Left, d.Top), QPointF(d.Right, d.Bottom)));
    }
    if (!any)
        return TRectF{};
    return {static_cast<float>(box.left()), static_cast<float>(box.top()), static_cast<float>(box.right()),
            static_cast<float>(box.bottom())};
}

void TDisplayLap::DrawTrack(TCanvas& canvas) {
    PrepareTrack();
    canvas.Stroke.Color = 0xFF000000;
    canvas.Stroke.Kind = TBrushKind::Solid;
    canvas.StrokeThickness = 0.5f;
    canvas.DrawPath(*GridPath, 0.25f);
    canvas.StrokeThickness = 4;
    canvas.DrawPath(*MarksPath, 1);
    for (int i = MarkerBitmaps.Count(); i >= 1; --i)
        MarkerBitmaps.GetRef(i).Draw(canvas);
}

} // namespace Display
