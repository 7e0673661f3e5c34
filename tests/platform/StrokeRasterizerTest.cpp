/*
 * Checks TStrokeRasterizer three ways. In each case a TRasterCanvas stroke must equal the
 * rasterizer called directly with the same width, clip, colour and opacity, and stay within set
 * ink and pixel tolerances of a QPainter reference; cases the canvas leaves to QPainter must equal
 * it exactly. Further tests cover a bitmap with device pixel ratio 2, and points that are not
 * numbers or lie far out, which must leave everything outside the clip untouched. A last test
 * covers the break a non-number makes in a polyline.
 */
#include "platform/StrokeRasterizer.h"

#include "platform/RasterCanvas.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <vector>

// Wide strokes on a bitmap go through the stroke rasterizer (the canvas's pixels are the
// rasterizer's own), and they must look as QPainter's own strokes look: the same pen (flat
// caps, mitred joins), matrix, clip, colour and opacity drawn by a plain QPainter on a copy of
// the same image. Thin polylines, thin outlines and skewed strokes stay with QPainter, pixel for
// pixel.
namespace {

// Picks the canvas call, with its matching QPainter and direct-path calls: DrawPath, DrawEllipse
// or DrawLine.
enum class TShapeCall { Path, Ellipse, Line };

// One stroke drawn three ways; the fields after Shape default to a plain path held to the tight
// tolerances.
struct TStrokeCase {
    const char* Name;
    float Thickness;
    TAlphaColor Colour;
    float Opacity;
    TMatrix Matrix;
    QRect Clip; // empty: none
    // Builds the shape afresh; the ellipse and line cases use only its bounding box.
    std::function<TPathData()> Shape;
    TShapeCall Call = TShapeCall::Path;
    // QPainter strokes a curve about 4% thinner than it is (the rasterizer follows it to a
    // hundredth of a pixel): a circle's stroke is held to its ink and to no pixel far off.
    bool Curved = false;
    // Thin polylines and skewed matrices stay with QPainter.
    bool Rasterized = true;
};

// Needs at least one point: front() of an empty vector is undefined.
TPathData Polyline(const std::vector<TPointF>& points) {
    TPathData path;
    path.MoveTo(points.front());
    for (std::size_t i = 1; i < points.size(); ++i)
        path.LineTo(points[i]);
    return path;
}

// A wavy loop around (100, 75), samples step pixels apart along it.
TPathData Wave(double step) {
    std::vector<TPointF> points;
    // 2π·70 ≈ 439.8 divided by the step: step 3 gives 146 samples, step 0.4 gives 1099. The path
    // stays open, its last sample one step short of the first.
    const int count = static_cast<int>(2 * std::numbers::pi * 70 / step);
    for (int k = 0; k < count; ++k) {
        const double a = 2 * std::numbers::pi * k / count;
        // Ripples of 6 px across and 4 px down, 7 and 5 to the turn, keep the bend changing along
        // the loop.
        points.push_back({static_cast<float>(100 + 70 * std::cos(a) + 6 * std::sin(7 * a)),
                          static_cast<float>(75 + 50 * std::sin(a) + 4 * std::cos(5 * a))});
    }
    return Polyline(points);
}

// Two legs meeting at (100, 70), the second turned by degrees from the first.
TPathData Turn(double degrees) {
    // r is the angle left from a straight line: 0 degrees gives r = π and the third point (160,
    // 70), straight on; 90 gives (100, 130), straight down; 180 gives (40, 70), back over the
    // first leg.
    const double r = (180 - degrees) * std::numbers::pi / 180;
    return Polyline(
        {{40.3f, 70.2f},
         {100, 70},
         {static_cast<float>(100 - 60 * std::cos(r)), static_cast<float>(70 + 60 * std::sin(r))}});
}

// Lines across the bitmap every 13.3 px each way, ending inside it.
TPathData Grid() {
    TPathData path;
    // Fractional starts keep the lines off whole pixels: 15 vertical lines from x 5.13 to about
    // 191.3, and 11 horizontal ones from y 5.37 to about 138.4.
    for (float x = 5.13f; x < 200; x += 13.3f) {
        path.MoveTo({x, 10.3f});
        path.LineTo({x, 140.6f});
    }
    for (float y = 5.37f; y < 150; y += 13.3f) {
        path.MoveTo({8.2f, y});
        path.LineTo({190.7f, y});
    }
    return path;
}

// Totals of how far the canvas image departs from the reference.
struct TDifference {
    int Over = 0; // pixels off by more than 8 levels in a channel
    // the largest channel difference of any pixel
    int Most = 0;
    double Ink = 0; // darkening summed over the pixels, in levels
    double ReferenceInk = 0;
};

// Both images must have the same size. Ink ignores alpha: white counts 0 and black 765, so total
// ink follows a stroke's width and opacity even where its edge pixels differ.
TDifference Compare(const QImage& image, const QImage& reference) {
    TDifference d;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const QRgb q = reference.pixel(x, y);
            const int most = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                       std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            d.Most = std::max(d.Most, most);
            d.Over += most > 8;
            d.Ink += 3 * 255 - qRed(p) - qGreen(p) - qBlue(p);
            d.ReferenceInk += 3 * 255 - qRed(q) - qGreen(q) - qBlue(q);
        }
    return d;
}

} // namespace

TEST(StrokeRasterizer, WideStrokesOnABitmapLookAsQPainterDrawsThem) {
    // Turned by a seventh of a half turn and scaled 1.2 times round the middle of the bitmap.
    const TMatrix turned = CreateTranslationMatrix(-100, -75) *
                           CreateRotationMatrix(static_cast<float>(std::numbers::pi / 7)) *
                           TMatrix::fromScale(1.2, 1.2) * CreateTranslationMatrix(100, 75);
    // Maps y to 150 - y, flipping the drawing within the 150 px bitmap.
    const TMatrix mirrored(1, 0, 0, -1, 0, 150);
    const auto circle = [] {
        TPathData path;
        path.AddEllipse({60.3f, 40.6f, 80.3f, 60.6f});
        return path;
    };
    // A level line has a bounding box of no height, so the Line call, drawn from the box's
    // top-left to its bottom-right corner, strokes the line itself.
    const auto line = [] { return Polyline({{84, 75.3f}, {116, 75.3f}}); };
    const std::vector<TStrokeCase> cases{
        {"smooth loop, samples 3 px apart", 2, 0xFF0000FF, 0.5f, {}, {}, [] { return Wave(3); }},
        {"dense loop, samples 0.4 px apart", 2, 0xFFFF7A00, 0.5f, {}, {}, [] { return Wave(0.4); }},
        {"turned and scaled 1.2 times", 2, 0xFF00F700, 1, turned, {}, [] { return Wave(2); }},
        {"mirrored", 3, 0xFF000000, 1, mirrored, {}, [] { return Wave(5); }},
        {"inside a clip rectangle", 2, 0xFFFF00FF, 0.5f, {}, QRect(20, 40, 100, 60), [] { return Wave(1); }},
        {"translucent colour at 0.75", 2.5f, 0x80204080, 0.75f, {}, {}, [] { return Wave(4); }},
        {"a gentle turn of 20 degrees", 4, 0xFF000000, 1, {}, {}, [] { return Turn(20); }},
        {"a right angle", 4, 0xFF000000, 1, {}, {}, [] { return Turn(90); }},
        {"a sharp turn of 150 degrees", 4, 0xFF000000, 1, {}, {}, [] { return Turn(150); }},
        {"past the miter limit", 4, 0xFF000000, 1, {}, {}, [] { return Turn(170); }},
        {"back on itself", 4, 0xFF000000, 1, {}, {}, [] { return Turn(180); }},
        // The corner's piece has its leftmost point on a whole pixel: the edge that ends there must
        // not be rounded past the piece's first column into memory before it.
        {"a corner on a whole pixel at the left of its piece",
         4,
         0xFF000000,
         1,
         {},
         {},
         [] {
             return Polyline({{68, 88}, {59, 66}, {62, 59}});
         }},
        {"a square back to its first point",
         4,
         0xFF000000,
         1,
         {},
         {},
         [] {
             // Closed by repeating the first point, not by closing the path; the half pixel tilts
             // the top edge.
             return Polyline({{50, 30}, {150, 30.5f}, {150, 120}, {50, 120}, {50, 30}});
         }},
        {"repeated points and a lone point",
         2,
         0xFF000000,
         1,
         {},
         {},
         [] {
             // Zero-length segments from repeated points, and a lone MoveTo at the end, must not
             // disturb the stroke.
             TPathData path = Polyline({{20, 20}, {20, 20}, {80, 60}, {80, 60}, {140, 30}});
             path.MoveTo({170, 100});
             return path;
         }},
        {"far outside the bitmap",
         3,
         0xFF000000,
         1,
         {},
         {},
         [] {
             // Ends thousands of pixels out: only a short part of the stroke falls inside the
             // bitmap.
             return Polyline({{-5000, 80}, {100, 75}, {9000, 20}, {9000, 9000}});
         }},
        {"a line 4 px wide", 4, 0xFF000000, 1, turned, {}, line, TShapeCall::Line},
        {"a ring of 1.5 px", 1.5f, 0xFF8A8A4A, 0.75f, {}, {}, circle, TShapeCall::Ellipse, true},
        {"a path with a circle, 4 px",
         4,
         0xFF000000,
         1,
         turned,
         {},
         [] {
             // Mixes a straight subpath and an ellipse in one path, under the turned matrix.
             TPathData path = Polyline({{60, 60}, {90, 60}});
             path.AddEllipse({100, 70, 116, 86});
             return path;
         },
         TShapeCall::Path,
         true},
        {"a grid of thin lines, turned", 0.5f, 0xFF000000, 0.25f, turned, {}, [] { return Grid(); }},
        {"a thin line", 1, 0xFF0000FF, 1, turned, {}, line, TShapeCall::Line},
        {"thin lines from far outside",
         0.5f,
         0xFF000000,
         1,
         {},
         {},
         [] {
             // Two crossing lines whose ends lie a million pixels out.
             TPathData path = Polyline({{-1e6f, 20.3f}, {1e6f, 140.6f}});
             path.MoveTo({50.2f, -1e6f});
             path.LineTo({150.7f, 1e6f});
             return path;
         }},
        {"skewed",
         2,
         0xFF000000,
         1,
         TMatrix(1, 0, 0.3, 1, 0, 0),
         {},
         [] { return Wave(3); },
         TShapeCall::Path,
         false,
         false},
        {"a thin polyline",
         1,
         0xFF000000,
         0.5f,
         {},
         {},
         [] { return Wave(3); },
         TShapeCall::Path,
         false,
         false},
        {"2 px shrunk to 1",
         2,
         0xFF000000,
         1,
         TMatrix::fromScale(0.5, 0.5),
         {},
         [] { return Wave(3); },
         TShapeCall::Path,
         false,
         false},
    };
    // Each case is drawn on white 200 x 150 bitmaps: image through the canvas, reference through
    // QPainter, direct through the rasterizer alone.
    for (const TStrokeCase& c : cases) {
        QImage image = CreateBitmap(200, 150);
        image.fill(Qt::white);
        QImage reference = image.copy();
        const TPathData shape = c.Shape();
        const QRectF box = shape.Path().boundingRect();
        {
            TRasterCanvas canvas(&image);
            // QRect's right() and bottom() are the last pixels inside, so + 1 gives the canvas
            // exclusive edges: QRect(20, 40, 100, 60) becomes {20, 40, 120, 100}.
            if (c.Clip.isEmpty())
                canvas.BeginScene();
            else
                canvas.BeginScene({TRectF{static_cast<float>(c.Clip.left()), static_cast<float>(c.Clip.top()),
                                          static_cast<float>(c.Clip.right() + 1),
                                          static_cast<float>(c.Clip.bottom() + 1)}});
            canvas.SetMatrix(c.Matrix);
            canvas.Stroke.Color = c.Colour;
            canvas.StrokeThickness = c.Thickness;
            // The Ellipse and Line calls take the shape's bounding box, as the reference does.
            const TRectF rect{static_cast<float>(box.left()), static_cast<float>(box.top()),
                              static_cast<float>(box.right()), static_cast<float>(box.bottom())};
            switch (c.Call) {
            case TShapeCall::Path:
                canvas.DrawPath(shape, c.Opacity);
                break;
            case TShapeCall::Ellipse:
                canvas.DrawEllipse(rect, c.Opacity);
                break;
            case TShapeCall::Line:
                canvas.DrawLine({rect.Left, rect.Top}, {rect.Right, rect.Bottom}, c.Opacity);
                break;
            }
            canvas.EndScene();
        }
        {
            QPainter painter(&reference);
            painter.setRenderHint(QPainter::Antialiasing);
            if (!c.Clip.isEmpty())
                painter.setClipRect(c.Clip);
            painter.setWorldTransform(c.Matrix);
            painter.setOpacity(c.Opacity);
            painter.setPen(
                QPen(QColor::fromRgba(c.Colour), c.Thickness, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            switch (c.Call) {
            case TShapeCall::Path:
                painter.drawPath(shape.Path());
                break;
            case TShapeCall::Ellipse:
                painter.drawEllipse(box);
                break;
            case TShapeCall::Line:
                painter.drawLine(box.topLeft(), box.bottomRight());
                break;
            }
        }
        QImage direct = CreateBitmap(200, 150);
        direct.fill(Qt::white);
        {
            QPainterPath path = shape.Path();
            if (c.Call == TShapeCall::Ellipse) {
                path = QPainterPath();
                path.addEllipse(box);
            } else if (c.Call == TShapeCall::Line) {
                path = QPainterPath(box.topLeft());
                path.lineTo(box.bottomRight());
            }
            TStrokeRasterizer rasterizer;
            // The rasterizer takes the width in pixels: hypot(m11, m12) is the length the matrix
            // gives a unit along x, so 2 px become 2.4 under the turned matrix and 1 under the
            // half scale. AddPath maps the path itself.
            rasterizer.Begin(direct, c.Clip.isEmpty() ? direct.rect() : c.Clip,
                             c.Thickness * static_cast<float>(std::hypot(c.Matrix.m11(), c.Matrix.m12())),
                             c.Colour, c.Opacity);
            rasterizer.AddPath(path, c.Matrix);
            rasterizer.End();
        }
        // Cases the canvas leaves to QPainter must match it exactly; the tolerances below do not
        // apply to them.
        if (!c.Rasterized) {
            EXPECT_EQ(image, reference) << c.Name;
            continue;
        }
        // The canvas must hand the stroke to the rasterizer with the same settings, pixel for
        // pixel.
        EXPECT_EQ(image, direct) << c.Name;
        const TDifference d = Compare(image, reference);
        ASSERT_GT(d.ReferenceInk, 0) << c.Name;
        // Total darkening must be within 2% of QPainter's, or 7% for curves, and no pixel may be
        // off by more than 64 levels.
        EXPECT_NEAR(d.Ink, d.ReferenceInk, d.ReferenceInk * (c.Curved ? 0.07 : 0.02)) << c.Name;
        EXPECT_LE(d.Most, 64) << c.Name;
        if (!c.Curved) {
            // For straight strokes, at most 6 pixels may differ by over 8 levels.
            EXPECT_LE(d.Over, 6) << c.Name << ": " << d.Over << " pixels off, by up to " << d.Most;
        }
    }
}

// The canvas works in units on a bitmap of ratio 2, and the direct call gives the same stroke in
// pixels: the clip {20, 40, 120, 100} doubles to QRect(40, 80, 200, 120), the width 2 to 4, and
// the path is scaled by 2. The QPainter reference applies the ratio itself.
TEST(StrokeRasterizer, ABitmapOfAHighDensityScreenIsStrokedAtItsOwnPixels) {
    // A bitmap of 400 x 300 pixels standing for 200 x 150 units, with a clip in units.
    QImage image = CreateBitmap(400, 300);
    image.fill(Qt::white);
    image.setDevicePixelRatio(2);
    QImage reference = image.copy();
    QImage direct = image.copy();
    const TPathData wave = Wave(3);
    const QRect clip(20, 40, 100, 60);
    {
        TRasterCanvas canvas(&image);
        canvas.BeginScene({TRectF{20, 40, 120, 100}});
        canvas.Stroke.Color = 0xFF0000FF;
        canvas.StrokeThickness = 2;
        canvas.DrawPath(wave, 0.5f);
        canvas.EndScene();
    }
    {
        QPainter painter(&reference);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(clip);
        painter.setOpacity(0.5);
        painter.setPen(QPen(QColor(0, 0, 255), 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.drawPath(wave.Path());
    }
    TStrokeRasterizer rasterizer;
    rasterizer.Begin(direct, QRect(40, 80, 200, 120), 4, 0xFF0000FF, 0.5f);
    rasterizer.AddPath(wave.Path(), TMatrix::fromScale(2, 2));
    rasterizer.End();
    EXPECT_EQ(image, direct);
    const TDifference d = Compare(image, reference);
    ASSERT_GT(d.ReferenceInk, 0);
    EXPECT_NEAR(d.Ink, d.ReferenceInk, d.ReferenceInk * 0.02);
    EXPECT_LE(d.Over, 6) << d.Over << " pixels off, by up to " << d.Most;
}

TEST(StrokeRasterizer, PointsThatAreNotNumbersOrLieFarOutTouchNothingOutsideTheClip) {
    // Around the clip a frame of the image in a colour of its own, which must stay as it is.
    constexpr double Nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double Inf = std::numeric_limits<double>::infinity();
    // Any pixel not of this colour afterwards was touched by the stroke.
    constexpr QRgb Frame = 0xFF123456;
    const QRect clip(30, 20, 140, 110);
    struct Case {
        const char* Name;
        std::vector<QPointF> Points;
        bool Closed;
        bool Inks; // crosses the clip
    };
    // The triangle far round the clip has no edge crossing it, and a stroke does not fill, so
    // nothing inks; the triangle through the clip has edges crossing it.
    const std::vector<Case> cases = {
        {"a point that is not a number", {{40, 40}, {Nan, 60}, {150, 100}, {60, 120}}, false, true},
        {"infinite points, closed",
         {{50, 50}, {70, 40}, {Inf, 60}, {150, 100}, {140, 110}, {-Inf, -Inf}, {60, 100}, {Nan, Nan}},
         true,
         true},
        {"only points that are not numbers", {{Nan, Nan}, {Inf, 5}, {5, -Inf}}, true, false},
        {"across from -1e11 to 1e11", {{-1e11, 75.3}, {1e11, 80.2}}, false, true},
        {"down from -1e11 to 1e11", {{100.4, -1e11}, {100.9, 1e11}}, false, true},
        {"diagonal from -1e11 to 1e11", {{-1e11, -1e11}, {1e11, 1e11}}, false, true},
        {"a corner in the clip between far ends", {{1e11, 60.5}, {100.5, 60.5}, {100.5, 1e11}}, false, true},
        {"a closed triangle far round the clip", {{-1e11, -1e11}, {1e11, -1e11}, {50, 1e11}}, true, false},
        {"a closed triangle far out through the clip", {{-1e11, 70}, {1e11, 80}, {100, 1e11}}, true, true},
        {"past a float's range", {{-1e300, 70.5}, {1e300, 90.5}, {-3e38, 60}, {3e38, 110}}, false, true},
        {"crossings far out and a turn inside",
         {{-1e10, 1e10}, {1e10, -1e10}, {100, 75}, {-1e10, -1e10}},
         true,
         true},
    };
    // Each case at a width under one pixel, at two and at three.
    for (const float width : {0.5f, 2.0f, 3.0f})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.Name << ", " << width << " px");
            QImage image = CreateBitmap(200, 150);
            image.fill(Frame);
            TStrokeRasterizer rasterizer;
            rasterizer.Begin(image, clip, width, 0xFF000000, 1);
            rasterizer.AddPolyline(c.Points.data(), static_cast<int>(c.Points.size()), c.Closed);
            rasterizer.End();
            int outside = 0;
            int inked = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    // QRect::contains counts the last row and column, so the clip holds pixels 30
                    // to 169 across and 20 to 129 down.
                    const bool changed = image.pixel(x, y) != Frame;
                    (clip.contains(x, y) ? inked : outside) += changed;
                }
            EXPECT_EQ(outside, 0);
            EXPECT_EQ(inked > 0, c.Inks) << inked << " pixels inked";
        }
}

TEST(StrokeRasterizer, APointThatIsNotANumberBreaksTheLineInTwo) {
    constexpr double Nan = std::numeric_limits<double>::quiet_NaN();
    const QPointF a{40.3, 30.2}, b{120.6, 50.7}, c{150.2, 110.4}, d{60.8, 120.1};
    const auto stroke = [](const std::vector<std::vector<QPointF>>& lines, bool closed) {
        QImage image = CreateBitmap(200, 150);
        image.fill(Qt::white);
        TStrokeRasterizer rasterizer;
        rasterizer.Begin(image, image.rect(), 3, 0xFF0000FF, 0.5f);
        for (const std::vector<QPointF>& line : lines)
            rasterizer.AddPolyline(line.data(), static_cast<int>(line.size()), closed);
        rasterizer.End();
        return image;
    };
    // A non-number between b and c drops the b-c segment, leaving exactly the two pieces a-b and
    // c-d.
    EXPECT_EQ(stroke({{a, b, {Nan, 80}, c, d}}, false), stroke({{a, b}, {c, d}}, false));
    // A closed line goes on from its last point to its first.
    EXPECT_EQ(stroke({{a, b, {Nan, 80}, c, d}}, true), stroke({{c, d, a, b}}, false));
    // Here the first point is not a number, so the closing segment from d has nothing to reach,
    // and the line strokes as the open a to d.
    EXPECT_EQ(stroke({{{Nan, 80}, a, b, c, d}}, true), stroke({{a, b, c, d}}, false));
}
