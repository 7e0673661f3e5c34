#pragma once

#include "platform/AlphaColor.h"

#include <QPointF>
#include <QRect>
#include <cstdint>
#include <utility>
#include <vector>

class QImage;
class QPainterPath;
class QTransform;

// Strokes lines straight into the pixels of an image, as an antialiased QPainter strokes them
// with a solid pen, flat caps and mitred joins (miter limit 2). QPainter's raster engine hands
// its long runs of spans to a thread pool and waits for it, and strokes a wide pen through a
// general path filler: a lap's trace 2 px wide, or the grid's long thin lines, cost it 20 to 40
// times what this costs.
//
// A stroke wider than a pixel is the area of the stroke in every pixel, the whole shape blended
// once in its colour. It is cut into small pieces that meet exactly on their common edges (the
// bisector at a mitred join, a line across the stroke elsewhere); each piece's area is summed
// into a coverage of the image's pixels, so that a pixel shared by two pieces is blended once.
// Where the stroke crosses itself the coverages add up to full, as the union does inside; at
// its edge a crossing comes out a little darker, as QPainter's does.
//
// A line of a pixel or thinner is drawn as QPainter's own thin lines are: a pixel across along
// its shorter axis, its colour weighed by its width, each line blended on its own.
class TStrokeRasterizer {
public:
    // Starts a shape of the given width (pixels) on image, which must be 32-bit premultiplied
    // ARGB; nothing outside clip (pixels, within the image) is touched. It is blended in colour
    // (not premultiplied) at opacity, as QPainter's SourceOver does.
    void Begin(QImage& image, const QRect& clip, float width, TAlphaColor colour, float opacity);
    // A polyline in the image's pixels; closed joins its last point to its first. Thin lines
    // are drawn segment by segment, and should be single segments: QPainter leaves out the
    // pixels that a thin polyline's segments share. A point that is not a number, or an infinite
    // one, is left out and breaks the line; a point however far out is followed to the clip.
    void AddPolyline(const QPointF* points, int count, bool closed);
    // Every figure of the path, through matrix to the image's pixels, its curves followed to a
    // hundredth of a pixel. A figure that ends on its first point is joined there, as QPainter
    // joins it.
    void AddPath(const QPainterPath& path, const QTransform& matrix);
    // Blends what is left of the shape and ends it.
    void End();

    struct TVector {
        float X = 0;
        float Y = 0;
    };

private:
    // A polyline whose points marked in onCurve (may be null: none) follow a curve: QPainter
    // strokes a curve smoothly, without the joins of a polyline there.
    void AddFigure(const QPointF* points, const std::uint8_t* onCurve, int count, bool closed);
    // A figure without a point that is not a number or infinite.
    void AddLine(const QPointF* points, const std::uint8_t* onCurve, int count, bool closed);
    // One run of the polyline: its points in q from first to last, without breaks.
    void StrokeRun(const TVector* q, const std::uint8_t* onCurve, int n, bool closed);
    // A thin line from a to b, blended on its own when the shape ends.
    void Hairline(TVector a, TVector b);
    void BlendHairlines();
    // Blends the coverage gathered so far and clears it.
    void Blend();
    // The area of a simple polygon (or of a union of polygons drawn the same way round) in
    // every pixel, added to the coverage.
    void Fill(const TVector* p, int n);

    QImage* FImage = nullptr;
    QRect FClip;
    float FHalf = 0.5f;
    bool FThin = false;
    // The colour to blend, premultiplied, with the opacity (and a thin line's width) in it.
    std::uint32_t FSource = 0;
    int FStride = 0;
    // Coverage of the shape per pixel (255 = full), in tiles of 16 x 16 pixels handed out as
    // the shape reaches them: a thin trace across a large bitmap touches few of them. The tiles
    // are zero when handed out and again after the blend.
    std::vector<std::int32_t> FTileOf;
    std::vector<std::uint32_t> FTileSlots;
    int FTileColumns = 0;
    std::vector<std::uint8_t> FTiles;
    std::size_t FTilesUsed = 0;
    // The pixels the shape touched: the pixel's index in the image, its cell in the tiles.
    struct TTouched {
        std::uint32_t Pixel;
        std::uint32_t Cell;
    };
    std::vector<TTouched> FTouched;
    // The colour at each coverage, for a shape of many pixels.
    std::uint32_t FSources[256] = {};
    std::vector<std::pair<TVector, TVector>> FHairlines;
    // One piece's signed area per cell, and the columns each row used; kept zero between pieces.
    std::vector<float> FCells;
    std::vector<int> FRowFirst;
    std::vector<int> FRowLast;
    // Reused per polyline.
    std::vector<QPointF> FLine;
    std::vector<std::uint8_t> FLineOnCurve;
    std::vector<TVector> FPoints;
    std::vector<QPointF> FExact;
    std::vector<std::uint8_t> FOnCurve;
    std::vector<TVector> FRun;
    std::vector<std::uint8_t> FRunOnCurve;
    std::vector<TVector> FDirections;
    std::vector<float> FLengths;
    std::vector<TVector> FMiters;
    std::vector<std::uint8_t> FJoins;
    std::vector<TVector> FOutline;
    std::vector<TVector> FRight;
    std::vector<QPointF> FFigure;
    std::vector<std::uint8_t> FFigureOnCurve;
};
