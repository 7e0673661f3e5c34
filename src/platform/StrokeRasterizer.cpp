#include "platform/StrokeRasterizer.h"

#include <QImage>
#include <QPainterPath>
#include <QTransform>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

using TVector = TStrokeRasterizer::TVector;

// QPen's default: a miter may reach out twice the pen's width before it is cut off.
constexpr float MiterLimit = 2;
// Rows drawn together by the lines down the image.
constexpr int HairlineBand = 32;
// The side of a coverage tile, in pixels.
constexpr int TileSide = 16;
// How far a followed curve may stray from the true one, in pixels.
constexpr double CurveTolerance = 0.01;
// A piece of the stroke spans at most this many pixels a side, and a segment is cut across
// into parts of at most half that: the cells of a piece stay few and in the cache.
constexpr float PieceSide = 32;

TVector operator+(TVector a, TVector b) {
    return {a.X + b.X, a.Y + b.Y};
}
TVector operator-(TVector a, TVector b) {
    return {a.X - b.X, a.Y - b.Y};
}
TVector operator*(TVector a, float s) {
    return {a.X * s, a.Y * s};
}
float Dot(TVector a, TVector b) {
    return a.X * b.X + a.Y * b.Y;
}
float Cross(TVector a, TVector b) {
    return a.X * b.Y - a.Y * b.X;
}
// std::floor and std::ceil of a float without the library call the build makes of them, for
// the coordinates within a piece of the stroke: small, well inside an int's range.
float SmallFloor(float x) {
    const int i = static_cast<int>(x);
    return static_cast<float>(i - (x < static_cast<float>(i)));
}
float SmallCeil(float x) {
    const int i = static_cast<int>(x);
    return static_cast<float>(i + (x > static_cast<float>(i)));
}

// std::floor of a double, the library's call kept for values past an int's range (a line from
// far outside the image).
double Floor(double x) {
    if (!(std::fabs(x) < 1e9))
        return std::floor(x);
    const int i = static_cast<int>(x);
    return static_cast<double>(i - (x < static_cast<double>(i)));
}

// Beyond this many pixels past what a segment can touch, a segment is cut off before it is cut
// into pieces: its pieces then cover little more than the clip, and its ends stay well within
// a float's and an int's reach. Nearer ends are kept as they are, and so is every pixel.
constexpr double FarMargin = 256;

// A coordinate as a float: past a float's range a point lies far outside any image anyway.
float ToFloat(double value) {
    return static_cast<float>(std::clamp(value, -1e30, 1e30));
}
TVector ToVector(const QPointF& p) {
    return {ToFloat(p.x()), ToFloat(p.y())};
}
bool IsFinite(const QPointF& p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// A rectangle of the image's pixels that far segments are cut off at.
struct TBox {
    double Left;
    double Top;
    double Right;
    double Bottom;

    bool Outside(const QPointF& p) const {
        return p.x() < Left || p.x() > Right || p.y() < Top || p.y() > Bottom;
    }
    // Cuts segment a-b to its part inside the box; false when nothing of it is. Side by side, an
    // end outside a side moves along the segment onto it: the side's own coordinate exact, the
    // other one from the segment's slope, so that a line from far out crosses the image where it
    // should. In long doubles: the difference of two finite doubles may be past a double's
    // range. The ends are held to the box, which rounding alone could leave.
    bool Clip(QPointF& a, QPointF& b) const {
        long double ax = a.x();
        long double ay = a.y();
        long double bx = b.x();
        long double by = b.y();
        // Keeps the side of edge where the sign of (u - edge) is not that of out; u is x or y.
        const auto cut = [](long double& au, long double& av, long double& bu, long double& bv,
                            long double edge, long double out) {
            const bool aOut = (au - edge) * out > 0;
            const bool bOut = (bu - edge) * out > 0;
            if (aOut && bOut)
                return false;
            if (aOut) {
                av += (edge - au) * (bv - av) / (bu - au);
                au = edge;
            } else if (bOut) {
                bv += (edge - bu) * (av - bv) / (au - bu);
                bu = edge;
            }
            return true;
        };
        if (!(cut(ax, ay, bx, by, Left, -1) && cut(ax, ay, bx, by, Right, 1) &&
              cut(ay, ax, by, bx, Top, -1) && cut(ay, ax, by, bx, Bottom, 1)))
            return false;
        a = QPointF(std::clamp(static_cast<double>(ax), Left, Right),
                    std::clamp(static_cast<double>(ay), Top, Bottom));
        b = QPointF(std::clamp(static_cast<double>(bx), Left, Right),
                    std::clamp(static_cast<double>(by), Top, Bottom));
        return true;
    }
};

// The left-hand normal of a unit direction.
TVector Normal(TVector d) {
    return {-d.Y, d.X};
}

// x * a / 255 on each byte of a premultiplied pixel, rounded as QPainter's blending rounds it.
std::uint32_t ByteMul(std::uint32_t x, std::uint32_t a) {
    std::uint32_t t = (x & 0xFF00FFu) * a;
    t = ((t + ((t >> 8) & 0xFF00FFu) + 0x800080u) >> 8) & 0xFF00FFu;
    x = ((x >> 8) & 0xFF00FFu) * a;
    x = (x + ((x >> 8) & 0xFF00FFu) + 0x800080u) & 0xFF00FF00u;
    return x | t;
}

// How a polyline goes on at a vertex.
enum TJoin : std::uint8_t {
    // An end of an open polyline: cut straight across.
    jCap,
    // A mitred join whose bisector cuts both neighbours cleanly: the pieces meet on it.
    jShared,
    // A sharp turn, or segments too short for their miter: both neighbours are cut straight
    // across and the outer corner is filled by a piece of its own.
    jCorner,
};

} // namespace

void TStrokeRasterizer::Begin(QImage& image, const QRect& clip, float width, TAlphaColor colour,
                              float opacity) {
    FImage = &image;
    FClip = clip & image.rect();
    FHalf = width * 0.5f;
    FThin = width <= 1;
    const float weight = std::clamp(opacity * (FThin ? width : 1.0f), 0.0f, 1.0f);
    FSource = ByteMul(qPremultiply(colour), static_cast<std::uint32_t>(weight * 255 + 0.5f));
    FStride = static_cast<int>(image.bytesPerLine() / 4);
    // The map of tiles is made for the image's size once, and only the tiles a shape used are
    // given back after it: many shapes are single short lines.
    const int columns = (image.width() + TileSide - 1) / TileSide;
    const std::size_t tiles = static_cast<std::size_t>(columns) *
                              static_cast<std::size_t>((image.height() + TileSide - 1) / TileSide);
    // What a shape left behind without being ended is given back first.
    for (const TTouched& touched : FTouched)
        FTiles[touched.Cell] = 0;
    FTouched.clear();
    for (const std::uint32_t slot : FTileSlots)
        FTileOf[slot] = -1;
    FTileSlots.clear();
    if (columns != FTileColumns || FTileOf.size() != tiles) {
        FTileColumns = columns;
        FTileOf.assign(tiles, -1);
    }
    FTilesUsed = 0;
    FHairlines.clear();
}

void TStrokeRasterizer::AddPolyline(const QPointF* points, int count, bool closed) {
    AddFigure(points, nullptr, count, closed);
}

void TStrokeRasterizer::AddFigure(const QPointF* points, const std::uint8_t* onCurve, int count,
                                  bool closed) {
    if (!FImage || FClip.isEmpty())
        return;
    int gap = 0;
    while (gap < count && IsFinite(points[gap]))
        ++gap;
    if (gap == count) {
        AddLine(points, onCurve, count, closed);
        return;
    }
    // A point that is not a number, or an infinite one, has no place on the image: the line
    // breaks there into open lines. A closed figure's last line goes on into its first through
    // the closing segment.
    std::vector<QPointF>& line = FLine;
    std::vector<std::uint8_t>& lineCurve = FLineOnCurve;
    line.clear();
    lineCurve.clear();
    const auto addLine = [&] {
        if (line.size() > 1)
            AddLine(line.data(), lineCurve.data(), static_cast<int>(line.size()), false);
        line.clear();
        lineCurve.clear();
    };
    const int from = closed ? gap + 1 : 0;
    const int steps = closed ? count - 1 : count;
    for (int k = 0; k < steps; ++k) {
        const int i = (from + k) % count;
        if (IsFinite(points[i])) {
            line.push_back(points[i]);
            lineCurve.push_back(onCurve ? onCurve[i] : 0);
        } else {
            addLine();
        }
    }
    addLine();
}

void TStrokeRasterizer::AddLine(const QPointF* points, const std::uint8_t* onCurve, int count, bool closed) {
    std::vector<TVector>& q = FPoints;
    std::vector<QPointF>& exact = FExact;
    std::vector<std::uint8_t>& curve = FOnCurve;
    q.clear();
    exact.clear();
    curve.clear();
    for (int i = 0; i < count; ++i) {
        const TVector p = ToVector(points[i]);
        // A repeated point has no direction: it adds nothing to the stroke.
        if (q.empty() || p.X != q.back().X || p.Y != q.back().Y) {
            q.push_back(p);
            exact.push_back(points[i]);
            curve.push_back(onCurve ? onCurve[i] : 0);
        }
    }
    if (closed && q.size() > 1 && q.front().X == q.back().X && q.front().Y == q.back().Y) {
        q.pop_back();
        exact.pop_back();
        curve.pop_back();
    }
    if (closed && q.size() < 3) {
        // There and back: an open line that turns round at its far end.
        closed = false;
        if (q.size() == 2) {
            q.push_back(q.front());
            exact.push_back(exact.front());
            curve.push_back(curve.front());
        }
    }
    const int n = static_cast<int>(q.size());
    if (n < 2)
        return;

    // What a segment can touch: the clip and, around it, as far as a cap in place of a join or
    // a missing corner could reach into it. A segment that goes on far past that is cut off
    // first, so that its pieces cover little more than the clip, however long it is.
    const float reach = FHalf * (2 * MiterLimit + 1) + 2;
    const float left = static_cast<float>(FClip.left()) - reach;
    const float top = static_cast<float>(FClip.top()) - reach;
    const float right = static_cast<float>(FClip.right() + 1) + reach;
    const float bottom = static_cast<float>(FClip.bottom() + 1) + reach;
    const TBox farBox{left - FarMargin, top - FarMargin, right + FarMargin, bottom + FarMargin};
    const int segments = closed ? n : n - 1;
    // Segment i's ends, cut off at the far box; false when nothing of it lies inside.
    const auto inFarBox = [&](int i, QPointF& a, QPointF& b) {
        a = exact[i];
        b = exact[(i + 1) % n];
        return !(farBox.Outside(a) || farBox.Outside(b)) || farBox.Clip(a, b);
    };
    if (FThin) {
        QPointF a;
        QPointF b;
        for (int i = 0; i < segments; ++i)
            if (inFarBox(i, a, b))
                Hairline(ToVector(a), ToVector(b));
        return;
    }

    // Only the segments near the clip are stroked. A run of them ends at a segment that is far
    // or cut off.
    const auto near = [&](int i) {
        const TVector a = q[i];
        const TVector b = q[(i + 1) % n];
        return std::max(a.X, b.X) >= left && std::min(a.X, b.X) <= right && std::max(a.Y, b.Y) >= top &&
               std::min(a.Y, b.Y) <= bottom;
    };
    const auto cutsOff = [&](int i) {
        return farBox.Outside(exact[i]) || farBox.Outside(exact[(i + 1) % n]);
    };
    int far = -1;
    for (int i = 0; i < segments && far < 0; ++i)
        if (!near(i) || cutsOff(i))
            far = i;
    if (far < 0) {
        StrokeRun(q.data(), curve.data(), n, closed);
        return;
    }
    // Runs of near segments, starting after a far one so that none wraps round.
    std::vector<TVector>& run = FRun;
    std::vector<std::uint8_t>& runCurve = FRunOnCurve;
    run.clear();
    runCurve.clear();
    const auto strokeRun = [&] {
        if (run.size() > 1)
            StrokeRun(run.data(), runCurve.data(), static_cast<int>(run.size()), false);
        run.clear();
        runCurve.clear();
    };
    for (int k = 1; k <= segments; ++k) {
        const int i = (far + k) % segments;
        const int j = (i + 1) % n;
        if (!near(i)) {
            strokeRun();
            continue;
        }
        if (!cutsOff(i)) {
            if (run.empty()) {
                run.push_back(q[i]);
                runCurve.push_back(curve[i]);
            }
            run.push_back(q[j]);
            runCurve.push_back(curve[j]);
            continue;
        }
        // Cut off where it leaves the far box: that end is a cap, too far out to be seen.
        QPointF a;
        QPointF b;
        if (!inFarBox(i, a, b)) {
            strokeRun();
            continue;
        }
        const TVector from = ToVector(a);
        const TVector to = ToVector(b);
        if (farBox.Outside(exact[i]) || run.empty()) {
            strokeRun();
            run.push_back(from);
            runCurve.push_back(0);
        }
        if (to.X != from.X || to.Y != from.Y) {
            run.push_back(to);
            runCurve.push_back(0);
        }
        if (farBox.Outside(exact[j]))
            strokeRun();
    }
    strokeRun();
}

void TStrokeRasterizer::AddPath(const QPainterPath& path, const QTransform& matrix) {
    std::vector<QPointF>& figure = FFigure;
    std::vector<std::uint8_t>& curve = FFigureOnCurve;
    const auto flush = [&] {
        if (figure.size() > 1)
            AddFigure(figure.data(), curve.data(), static_cast<int>(figure.size()),
                      figure.size() > 2 && figure.front() == figure.back());
        figure.clear();
        curve.clear();
    };
    figure.clear();
    curve.clear();
    const int count = path.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const QPointF p = matrix.map(QPointF(e.x, e.y));
        if (e.isMoveTo()) {
            flush();
            figure.push_back(p);
            curve.push_back(0);
        } else if (e.isLineTo()) {
            figure.push_back(p);
            curve.push_back(0);
        } else if (e.isCurveTo() && i + 2 < count && !figure.empty()) {
            // A cubic curve, in as many equal steps as keep its points within the tolerance.
            const QPointF p0 = figure.back();
            const QPointF p1 = p;
            const QPointF p2 = matrix.map(QPointF(path.elementAt(i + 1).x, path.elementAt(i + 1).y));
            const QPointF p3 = matrix.map(QPointF(path.elementAt(i + 2).x, path.elementAt(i + 2).y));
            const QPointF d1 = p0 - 2 * p1 + p2;
            const QPointF d2 = p1 - 2 * p2 + p3;
            const double bend = std::max(std::hypot(d1.x(), d1.y()), std::hypot(d2.x(), d2.y()));
            // A curve through a point that is not a number bends by no measure: one step, left out
            // with the point.
            const double wanted = std::ceil(std::sqrt(6 * bend / (8 * CurveTolerance)));
            const int steps = wanted >= 1 ? static_cast<int>(std::min(wanted, 1000.0)) : 1;
            for (int k = 1; k <= steps; ++k) {
                const double t = static_cast<double>(k) / steps;
                const double u = 1 - t;
                figure.push_back(u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3);
                curve.push_back(k < steps);
            }
            i += 2;
        }
    }
    flush();
}

void TStrokeRasterizer::StrokeRun(const TVector* q, const std::uint8_t* onCurve, int n, bool closed) {
    const int segments = closed ? n : n - 1;
    const float h = FHalf;
    FDirections.resize(segments);
    FLengths.resize(segments);
    for (int i = 0; i < segments; ++i) {
        const TVector d = q[(i + 1) % n] - q[i];
        const float length = std::sqrt(Dot(d, d));
        FLengths[i] = length;
        FDirections[i] = d * (1 / length);
    }
    FJoins.resize(n);
    FMiters.resize(n);
    for (int v = 0; v < n; ++v) {
        FMiters[v] = {};
        if (!closed && (v == 0 || v == n - 1)) {
            FJoins[v] = jCap;
            continue;
        }
        FJoins[v] = jCorner;
        const int a = (v + segments - 1) % segments;
        const int b = v % segments;
        const TVector sum = Normal(FDirections[a]) + Normal(FDirections[b]);
        const float length = std::sqrt(Dot(sum, sum));
        if (length < 1e-6f)
            continue;
        const TVector bisector = sum * (1 / length);
        const float cosine = Dot(bisector, Normal(FDirections[b]));
        // The miter's point lies h / cosine from the vertex; QPainter keeps it within the pen's
        // width times the limit.
        if (cosine < 0.5f / MiterLimit)
            continue;
        FMiters[v] = bisector * (h / cosine);
        const float shift = std::fabs(Dot(FMiters[v], FDirections[b]));
        if (shift <= 0.5f * FLengths[a] && shift <= 0.5f * FLengths[b])
            FJoins[v] = jShared;
    }

    // The pieces: runs of segments joined on shared bisectors, each one polygon of its left
    // side forward and its right side back.
    std::vector<TVector>& outline = FOutline;
    std::vector<TVector>& rightSide = FRight;
    TVector low{};
    TVector high{};
    const auto grow = [&](TVector p) {
        low = {std::min(low.X, p.X), std::min(low.Y, p.Y)};
        high = {std::max(high.X, p.X), std::max(high.Y, p.Y)};
    };
    const auto add = [&](TVector l, TVector r) {
        outline.push_back(l);
        rightSide.push_back(r);
        grow(l);
        grow(r);
    };
    const auto start = [&](TVector l, TVector r) {
        outline.clear();
        rightSide.clear();
        low = high = l;
        add(l, r);
    };
    const auto flush = [&] {
        outline.insert(outline.end(), rightSide.rbegin(), rightSide.rend());
        Fill(outline.data(), static_cast<int>(outline.size()));
    };
    // Where segment i is cut at vertex v.
    const auto cut = [&](int v, int i, TVector& l, TVector& r) {
        const TVector offset = FJoins[v] == jShared ? FMiters[v] : Normal(FDirections[i]) * h;
        l = q[v] + offset;
        r = q[v] - offset;
    };
    TVector l;
    TVector r;
    cut(0, 0, l, r);
    start(l, r);
    for (int i = 0; i < segments; ++i) {
        const int end = (i + 1) % n;
        // A long segment is cut across into parts.
        const int parts = std::max(1, static_cast<int>(std::ceil(FLengths[i] / (PieceSide * 0.5f))));
        const TVector across = Normal(FDirections[i]) * h;
        for (int k = 1; k < parts; ++k) {
            const TVector c =
                q[i] + FDirections[i] * (FLengths[i] * static_cast<float>(k) / static_cast<float>(parts));
            add(c + across, c - across);
            flush();
            start(c + across, c - across);
        }
        cut(end, i, l, r);
        add(l, r);
        const bool last = i + 1 == segments;
        if (last || FJoins[end] != jShared || high.X - low.X > PieceSide || high.Y - low.Y > PieceSide) {
            flush();
            if (!last) {
                cut(end, i + 1, l, r);
                start(l, r);
            }
        }
    }

    // The outer corners of the sharp turns: the miter, or the miter cut off at its limit. On the
    // inside of a turn QPainter's outline runs back through the vertex, and its fill counts the
    // little loop this makes twice where it only partly covers a pixel: the mitred joins add
    // that loop, as the pieces cut straight across already do by overlapping there.
    for (int v = 0; v < n; ++v) {
        if (FJoins[v] == jCap)
            continue;
        const int a = (v + segments - 1) % segments;
        const int b = v % segments;
        const TVector da = FDirections[a];
        const TVector db = FDirections[b];
        const float side = Cross(da, db) > 0 ? -1.0f : 1.0f;
        if (FJoins[v] == jShared) {
            if (!onCurve[v] && h * std::fabs(Dot(FMiters[v], db)) > 0.02f) {
                const TVector loop[4] = {q[v] - FMiters[v] * side, q[v] - Normal(db) * (h * side), q[v],
                                         q[v] - Normal(da) * (h * side)};
                Fill(loop, 4);
            }
            continue;
        }
        if (Cross(da, db) == 0 && Dot(da, db) > 0)
            continue;
        const TVector p1 = q[v] + Normal(da) * (h * side);
        const TVector p2 = q[v] + Normal(db) * (h * side);
        if (FMiters[v].X != 0 || FMiters[v].Y != 0) {
            const TVector kite[4] = {q[v], p1, q[v] + FMiters[v] * side, p2};
            Fill(kite, 4);
        } else {
            const float reach = 2 * h * MiterLimit;
            const TVector clipped[5] = {q[v], p1, p1 + da * reach, p2 - db * reach, p2};
            Fill(clipped, 5);
        }
    }
}

void TStrokeRasterizer::Fill(const TVector* p, int n) {
    TVector low = p[0];
    TVector high = p[0];
    for (int i = 1; i < n; ++i) {
        low = {std::min(low.X, p[i].X), std::min(low.Y, p[i].Y)};
        high = {std::max(high.X, p[i].X), std::max(high.Y, p[i].Y)};
    }
    const int clipLeft = FClip.left();
    const int clipRight = FClip.right();
    const int clipTop = FClip.top();
    const int clipBottom = FClip.bottom();
    if (!(high.X > static_cast<float>(clipLeft) && low.X < static_cast<float>(clipRight + 1) &&
          high.Y > static_cast<float>(clipTop) && low.Y < static_cast<float>(clipBottom + 1)))
        return;
    const int x0 = static_cast<int>(std::floor(low.X));
    const int y0 = static_cast<int>(std::floor(low.Y));
    const int width = static_cast<int>(std::ceil(high.X)) - x0 + 2;
    const int height = static_cast<int>(std::ceil(high.Y)) - y0;
    if (height <= 0)
        return;
    // The cells are all zero between pieces, whatever width the last one gave its rows.
    const std::size_t cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (FCells.size() < cells)
        FCells.resize(cells, 0.0f);
    if (FRowFirst.size() < static_cast<std::size_t>(height)) {
        FRowFirst.resize(height);
        FRowLast.resize(height);
    }
    std::fill_n(FRowFirst.begin(), height, INT_MAX);
    std::fill_n(FRowLast.begin(), height, -1);

    // Each edge leaves in the cells it crosses its signed share of the area to its right; the
    // sum along a row is then the area of the polygon in each pixel.
    for (int e = 0; e < n; ++e) {
        TVector a{p[e].X - static_cast<float>(x0), p[e].Y - static_cast<float>(y0)};
        TVector b{p[e + 1 == n ? 0 : e + 1].X - static_cast<float>(x0),
                  p[e + 1 == n ? 0 : e + 1].Y - static_cast<float>(y0)};
        if (a.Y == b.Y)
            continue;
        float direction = 1;
        if (a.Y > b.Y) {
            std::swap(a, b);
            direction = -1;
        }
        const float dxdy = (b.X - a.X) / (b.Y - a.Y);
        float x = a.X;
        const int rowEnd = std::min(height, static_cast<int>(SmallCeil(b.Y)));
        for (int y = static_cast<int>(a.Y); y < rowEnd; ++y) {
            float* row = FCells.data() + static_cast<std::size_t>(y) * width;
            const float dy = std::min(static_cast<float>(y + 1), b.Y) - std::max(static_cast<float>(y), a.Y);
            // No edge reaches left of the piece's first column, but rounding may put the end of one
            // that ends on it a hair past it, into a cell before the row: before all the cells, in
            // the first row.
            const float next = std::max(x + dxdy * dy, 0.0f);
            const float d = dy * direction;
            const float xLow = std::min(x, next);
            const float xHigh = std::max(x, next);
            const float lowFloor = SmallFloor(xLow);
            const int first = static_cast<int>(lowFloor);
            const float highCeil = SmallCeil(xHigh);
            const int last = static_cast<int>(highCeil);
            if (last <= first + 1) {
                const float middle = 0.5f * (x + next) - lowFloor;
                row[first] += d - d * middle;
                row[first + 1] += d * middle;
                FRowLast[y] = std::max(FRowLast[y], first + 1);
            } else {
                const float slope = 1 / (xHigh - xLow);
                const float lowFraction = xLow - lowFloor;
                const float a0 = 0.5f * slope * (1 - lowFraction) * (1 - lowFraction);
                const float highFraction = xHigh - highCeil + 1;
                const float am = 0.5f * slope * highFraction * highFraction;
                row[first] += d * a0;
                if (last == first + 2) {
                    row[first + 1] += d * (1 - a0 - am);
                } else {
                    const float a1 = slope * (1.5f - lowFraction);
                    row[first + 1] += d * (a1 - a0);
                    for (int column = first + 2; column < last - 1; ++column)
                        row[column] += d * slope;
                    const float a2 = a1 + static_cast<float>(last - first - 3) * slope;
                    row[last - 1] += d * (1 - a2 - am);
                }
                row[last] += d * am;
                FRowLast[y] = std::max(FRowLast[y], last);
            }
            FRowFirst[y] = std::min(FRowFirst[y], first);
            x = next;
        }
    }

    for (int y = 0; y < height; ++y) {
        const int rowFirst = FRowFirst[y];
        const int rowLast = FRowLast[y];
        if (rowLast < 0)
            continue;
        float* row = FCells.data() + static_cast<std::size_t>(y) * width;
        const int imageY = y0 + y;
        // The cells whose pixels lie inside the clip; the others are only summed or cleared.
        const int drawFirst =
            imageY >= clipTop && imageY <= clipBottom ? std::max(rowFirst, clipLeft - x0) : rowLast + 1;
        const int drawLast = std::min(rowLast, clipRight - x0);
        float sum = 0;
        int x = rowFirst;
        for (; x < drawFirst && x <= rowLast; ++x) {
            sum += row[x];
            row[x] = 0;
        }
        const std::size_t rowStart = static_cast<std::size_t>(imageY) * static_cast<std::size_t>(FStride);
        const std::size_t tileRow =
            static_cast<std::size_t>(imageY / TileSide) * static_cast<std::size_t>(FTileColumns);
        const int cellRow = (imageY % TileSide) * TileSide;
        // The tile of the last pixel drawn: a row of the stroke stays in one for many pixels.
        unsigned tileColumn = UINT_MAX;
        std::uint32_t tileStart = 0;
        for (; x <= drawLast; ++x) {
            sum += row[x];
            row[x] = 0;
            const int coverage = static_cast<int>(std::min(std::fabs(sum), 1.0f) * 255 + 0.5f);
            if (coverage == 0)
                continue;
            // Inside the clip, the pixel's column is not negative.
            const auto column = static_cast<unsigned>(x0 + x);
            if (column / TileSide != tileColumn) {
                tileColumn = column / TileSide;
                std::int32_t& tile = FTileOf[tileRow + tileColumn];
                if (tile < 0) {
                    FTileSlots.push_back(static_cast<std::uint32_t>(&tile - FTileOf.data()));
                    tile = static_cast<std::int32_t>(FTilesUsed++);
                    if (FTiles.size() < FTilesUsed * TileSide * TileSide)
                        FTiles.resize(FTilesUsed * TileSide * TileSide * 2, 0);
                }
                tileStart = static_cast<std::uint32_t>(tile * TileSide * TileSide + cellRow);
            }
            const std::uint32_t index = tileStart + column % TileSide;
            std::uint8_t& cell = FTiles[index];
            if (cell == 0)
                FTouched.push_back({static_cast<std::uint32_t>(rowStart + column), index});
            cell = static_cast<std::uint8_t>(std::min(255, cell + coverage));
        }
        for (; x <= rowLast; ++x)
            row[x] = 0;
    }
}

namespace {

// A thin line along the x axis (Wide) or the y axis, its coordinates given as (along, across).
template <bool Wide>
void BlendHairline(std::uint32_t* pixels, std::size_t stride, const QRect& clip, std::uint32_t colour,
                   TVector a, TVector b, int alongFrom, int alongTo) {
    if (a.X > b.X)
        std::swap(a, b);
    if (b.X == a.X)
        return;
    // In doubles: a line may start far outside the image, and its middle is taken at each
    // column from its far start.
    const double slope = (static_cast<double>(b.Y) - a.Y) / (static_cast<double>(b.X) - a.X);
    const int acrossLow = Wide ? clip.top() : clip.left();
    const int acrossHigh = Wide ? clip.bottom() : clip.right();
    const int alongLow = std::max(Wide ? clip.left() : clip.top(), alongFrom);
    const int alongHigh = std::min(Wide ? clip.right() : clip.bottom(), alongTo);
    // The ends held to the columns that can be drawn before they are made whole numbers.
    const int first = std::max(static_cast<int>(std::floor(std::max<double>(a.X, alongLow - 1))), alongLow);
    const int last =
        std::min(static_cast<int>(std::ceil(std::min<double>(b.X, alongHigh + 1))) - 1, alongHigh);
    // The colour at the last two levels asked for: along a line that changes its row slowly
    // the levels repeat from pixel to pixel.
    int levels[2] = {-1, -1};
    std::uint32_t sources[2] = {0, 0};
    const auto blend = [&](int slot, int along, int across, int level) {
        if (level <= 0 || across < acrossLow || across > acrossHigh)
            return;
        if (level != levels[slot]) {
            levels[slot] = level;
            sources[slot] = ByteMul(colour, static_cast<std::uint32_t>(level));
        }
        std::uint32_t& pixel =
            Wide ? pixels[static_cast<std::size_t>(across) * stride + static_cast<std::size_t>(along)]
                 : pixels[static_cast<std::size_t>(along) * stride + static_cast<std::size_t>(across)];
        pixel = sources[slot] + ByteMul(pixel, 255 - qAlpha(sources[slot]));
    };
    // The two pixels a pixel across centred on the line's middle shares itself between, the
    // part of the column the line covers (1 but at its ends) weighing it.
    const auto place = [&](int column, double centre, double part) {
        const double row = Floor(centre);
        if (row < acrossLow - 1 || row > acrossHigh)
            return;
        const double lower = centre - row;
        const int r = static_cast<int>(row);
        blend(0, column, r, static_cast<int>((1 - lower) * part * 255 + 0.5));
        blend(1, column, r + 1, static_cast<int>(lower * part * 255 + 0.5));
    };
    const double base = a.Y + slope * (0.5 - a.X) - 0.5;
    const auto placeEnd = [&](int column) {
        const double from = std::max<double>(column, a.X);
        const double to = std::min<double>(column + 1, b.X);
        if (to <= from)
            return;
        if (to - from == 1)
            place(column, base + slope * column, 1);
        else
            place(column, a.Y + slope * ((from + to) * 0.5 - a.X) - 0.5, to - from);
    };
    if (first > last)
        return;
    placeEnd(first);
    // Between the end columns the line covers every column whole.
    if (slope == 0) {
        // Along an axis: the same two pixels across in every column.
        const double row = Floor(base);
        if (row >= acrossLow - 1 && row <= acrossHigh) {
            const double lower = base - row;
            const int r = static_cast<int>(row);
            const int levelsAcross[2] = {static_cast<int>((1 - lower) * 255 + 0.5),
                                         static_cast<int>(lower * 255 + 0.5)};
            for (int k = 0; k < 2; ++k) {
                const int across = r + k;
                if (levelsAcross[k] <= 0 || across < acrossLow || across > acrossHigh)
                    continue;
                const std::uint32_t source = ByteMul(colour, static_cast<std::uint32_t>(levelsAcross[k]));
                const std::uint32_t rest = 255 - qAlpha(source);
                const std::size_t step = Wide ? 1 : stride;
                std::uint32_t* pixel = Wide ? pixels + static_cast<std::size_t>(across) * stride
                                            : pixels + static_cast<std::size_t>(across);
                pixel += static_cast<std::size_t>(first + 1) * step;
                for (int column = first + 1; column < last; ++column, pixel += step)
                    *pixel = source + ByteMul(*pixel, rest);
            }
        }
    } else {
        for (int column = first + 1; column < last; ++column)
            place(column, base + slope * column, 1);
    }
    if (last > first)
        placeEnd(last);
}

} // namespace

void TStrokeRasterizer::Hairline(TVector a, TVector b) {
    FHairlines.push_back({a, b});
}

void TStrokeRasterizer::BlendHairlines() {
    // Along the longer axis, pixel by pixel: a pixel across along the shorter axis, placed by
    // the line's middle in that pixel and shared by the two pixels it straddles. Lines down the
    // image reach a new row at every step: they are drawn band by band, all of them in a band
    // of rows before the next, so that the rows stay at hand.
    auto* pixels = reinterpret_cast<std::uint32_t*>(FImage->bits());
    const auto stride = static_cast<std::size_t>(FStride);
    bool tall = false;
    for (const auto& [a, b] : FHairlines) {
        if (std::fabs(b.X - a.X) >= std::fabs(b.Y - a.Y))
            BlendHairline<true>(pixels, stride, FClip, FSource, a, b, INT_MIN, INT_MAX);
        else
            tall = true;
    }
    for (int band = FClip.top(); tall && band <= FClip.bottom(); band += HairlineBand)
        for (const auto& [a, b] : FHairlines)
            if (std::fabs(b.X - a.X) < std::fabs(b.Y - a.Y))
                BlendHairline<false>(pixels, stride, FClip, FSource, {a.Y, a.X}, {b.Y, b.X}, band,
                                     band + HairlineBand - 1);
    FHairlines.clear();
}

void TStrokeRasterizer::Blend() {
    auto* pixels = reinterpret_cast<std::uint32_t*>(FImage->bits());
    // A shape of many pixels takes its colour at each of the 256 coverages from a table.
    constexpr std::size_t TableFrom = 1024;
    const bool table = FTouched.size() >= TableFrom;
    if (table)
        for (std::uint32_t level = 0; level < 256; ++level)
            FSources[level] = ByteMul(FSource, level);
    for (const TTouched& touched : FTouched) {
        const std::uint8_t coverage = FTiles[touched.Cell];
        const std::uint32_t source = table ? FSources[coverage] : ByteMul(FSource, coverage);
        FTiles[touched.Cell] = 0;
        std::uint32_t& pixel = pixels[touched.Pixel];
        pixel = source + ByteMul(pixel, 255 - qAlpha(source));
    }
    FTouched.clear();
    for (const std::uint32_t slot : FTileSlots)
        FTileOf[slot] = -1;
    FTileSlots.clear();
    FTilesUsed = 0;
}

void TStrokeRasterizer::End() {
    if (!FImage)
        return;
    BlendHairlines();
    Blend();
    FImage = nullptr;
}
