#include "display/PolylineThinner.h"

#include "platform/RasterCanvas.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using Display::ThinPolyline;
using RyGeometry::TPoint3D;

namespace {

constexpr double Pi = 3.14159265358979323846;

// The distance from p to the segment from a to b.
double DistanceToSegment(const TPoint3D& p, const TPoint3D& a, const TPoint3D& b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length = dx * dx + dy * dy;
    const double t = length > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length, 0.0, 1.0) : 0;
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// A wavy loop around (150, 110), samples step pixels apart along it.
std::vector<TPoint3D> Wave(double step) {
    std::vector<TPoint3D> points;
    const int count = static_cast<int>(2 * Pi * 100 / step);
    for (int k = 0; k <= count; ++k) {
        const double a = 2 * Pi * k / count;
        points.push_back(
            {150 + 100 * std::cos(a) + 8 * std::sin(7 * a), 110 + 80 * std::sin(a) + 5 * std::cos(5 * a), 0});
    }
    return points;
}

// The points stroked 2 px wide at half opacity, as a lap's trace is.
QImage Stroked(const std::vector<TPoint3D>& points) {
    QImage image = CreateBitmap(300, 220);
    image.fill(Qt::white);
    TRasterCanvas canvas(&image);
    canvas.BeginScene();
    TPathData path;
    path.MoveTo({static_cast<float>(points.front().x), static_cast<float>(points.front().y)});
    for (std::size_t k = 1; k < points.size(); ++k)
        path.LineTo({static_cast<float>(points[k].x), static_cast<float>(points[k].y)});
    canvas.Stroke.Color = 0xFF0000FF;
    canvas.StrokeThickness = 2;
    canvas.DrawPath(path, 0.5f);
    canvas.EndScene();
    return image;
}

} // namespace

TEST(PolylineThinner, EveryPointStaysWithinTheToleranceOfThePointsKept) {
    struct Case {
        const char* Name;
        std::vector<TPoint3D> Points;
        std::size_t MostKept;
    };
    std::vector<TPoint3D> straight;
    for (int k = 0; k <= 100; ++k)
        straight.push_back({1.5 * k, 0.5 * k, 0});
    std::vector<TPoint3D> hairpin;
    for (int k = 0; k <= 50; ++k)
        hairpin.push_back({static_cast<double>(k), 0, 0});
    for (int k = 50; k >= 0; --k)
        hairpin.push_back({static_cast<double>(k), 3, 0});
    std::vector<TPoint3D> zigzag;
    for (int k = 0; k <= 40; ++k)
        zigzag.push_back({static_cast<double>(k), k % 2 * 0.5, 0});
    const Case cases[] = {
        {"a straight line keeps its ends", straight, 2},
        {"a hairpin keeps its turn", hairpin, 4},
        {"a smooth loop keeps a point every few pixels", Wave(1), Wave(1).size() / 3},
        {"a zigzag wider than the tolerance keeps every point", zigzag, zigzag.size()},
        {"a single point", {{4, 5, 6}}, 1},
        {"points all within the tolerance of the first", {{0, 0, 0}, {0.01, 0, 0}, {0.02, 0.01, 0}}, 2},
    };
    for (const Case& c : cases) {
        const std::vector<TPoint3D> kept = ThinPolyline(c.Points, 0.05);
        ASSERT_FALSE(kept.empty()) << c.Name;
        EXPECT_LE(kept.size(), c.MostKept) << c.Name;
        EXPECT_EQ(kept.front().x, c.Points.front().x) << c.Name;
        EXPECT_EQ(kept.back().x, c.Points.back().x) << c.Name;
        EXPECT_EQ(kept.back().y, c.Points.back().y) << c.Name;
        if (c.Points.size() > 1) {
            EXPECT_GE(kept.size(), 2u) << c.Name;
        }
        // Each point kept is one of the points, in their order, and each point lies within the
        // tolerance of the polyline kept, between the points kept around it.
        std::size_t segment = 0;
        for (const TPoint3D& p : c.Points) {
            if (segment + 1 < kept.size() && p.x == kept[segment + 1].x && p.y == kept[segment + 1].y) {
                ++segment;
                continue;
            }
            const TPoint3D& a = kept[segment];
            const TPoint3D& b = kept[std::min(segment + 1, kept.size() - 1)];
            EXPECT_LE(DistanceToSegment(p, a, b), 0.05 + 1e-9) << c.Name << " at " << p.x << ", " << p.y;
        }
        EXPECT_EQ(segment + 1, kept.size()) << c.Name << ": the points kept come in order";
    }
}

TEST(PolylineThinner, AStrokeThroughThePointsKeptLooksLikeTheStrokeThroughAll) {
    // A trace's samples stand a pixel apart or more; at a fiftieth of a pixel the stroke through
    // the points kept differs from the one through all by a few levels, within what the panels'
    // golden images allow (8).
    struct Case {
        double Step;
        double MostKept; // of the points
    };
    for (const Case c : {Case{1.0, 0.5}, Case{1.3, 0.7}, Case{2.5, 1.0}}) {
        const double step = c.Step;
        const std::vector<TPoint3D> all = Wave(step);
        const std::vector<TPoint3D> kept = ThinPolyline(all, 0.02);
        EXPECT_LE(static_cast<double>(kept.size()), c.MostKept * static_cast<double>(all.size()))
            << "samples " << step << " px apart";
        const QImage through = Stroked(all);
        const QImage thinned = Stroked(kept);
        int most = 0;
        for (int y = 0; y < through.height(); ++y)
            for (int x = 0; x < through.width(); ++x) {
                const QRgb p = through.pixel(x, y);
                const QRgb q = thinned.pixel(x, y);
                most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                 std::abs(qBlue(p) - qBlue(q))});
            }
        EXPECT_LE(most, 8) << "samples " << step << " px apart";
    }
}
