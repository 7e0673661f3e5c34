#pragma once

#include "platform/AlphaColor.h"
#include "platform/Bitmap.h"
#include "platform/Matrix.h"
#include "platform/PathData.h"
#include "platform/PointF.h"
#include "platform/RectF.h"
#include "platform/UnicodeString.h"

#include <functional>
#include <memory>
#include <vector>

// How a brush paints: not at all, or in its one colour.
enum class TBrushKind { None, Solid };

enum class TFontStyle { Regular, Bold };

// Where a text sits in its rectangle along one direction.
enum class TTextAlign { Center, Leading, Trailing };

struct TBrush {
    TAlphaColor Color = 0xFF000000;
    TBrushKind Kind = TBrushKind::Solid;
};

// Sizes are in pixels; the family is the application's default font.
struct TFont {
    float Size = 12;
    TFontStyle Style = TFontStyle::Regular;
};

// What the painters draw on. The state (stroke, fill, font, matrix) stays on the canvas as a
// painter leaves it and applies to every later call: lines, paths and ellipse outlines take
// the stroke and its thickness, filled shapes and texts take the fill, and every position
// passes through the matrix. Opacity multiplies the colours' own alpha for one call.
class TCanvas {
public:
    TCanvas() = default;
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;
    virtual ~TCanvas() = default;

    TBrush Stroke;
    float StrokeThickness = 1;
    TBrush Fill;
    TFont Font;

    const TMatrix& Matrix() const { return FMatrix; }
    virtual void SetMatrix(const TMatrix& matrix);
    // matrix x current becomes the matrix: matrix applies to the points first.
    virtual void MultyMatrix(const TMatrix& matrix);

    // Drawing happens between these two; scenes nest, and only the outermost pair starts and
    // ends the drawing. The clip rectangles (device pixels, none: the whole device) limit the
    // outermost scene. False when there is nothing to draw on (a 0 x 0 bitmap): calls up to
    // EndScene then draw nothing.
    virtual bool BeginScene(const std::vector<TRectF>& clipRects) = 0;
    bool BeginScene() { return BeginScene(std::vector<TRectF>()); }
    virtual void EndScene() = 0;

    // Sets every pixel of the device to colour, transparency included, whatever the matrix.
    virtual void Clear(TAlphaColor colour) = 0;
    virtual void DrawLine(const TPointF& from, const TPointF& to, float opacity) = 0;
    virtual void DrawPath(const TPathData& path, float opacity) = 0;
    virtual void DrawEllipse(const TRectF& rect, float opacity) = 0;
    virtual void FillEllipse(const TRectF& rect, float opacity) = 0;
    virtual void FillRect(const TRectF& rect, float opacity) = 0;
    virtual void FillText(const TRectF& rect, const UnicodeString& text, bool wordWrap, float opacity,
                          TTextAlign horizontal, TTextAlign vertical) = 0;
    // Draws the source part of bitmap into destination; highSpeed draws without smoothing. An
    // empty bitmap draws nothing.
    virtual void DrawBitmap(const TBitmap& bitmap, const TRectF& source, const TRectF& destination,
                            float opacity, bool highSpeed) = 0;

    // A canvas of the same kind that draws on bitmap (which must outlive it), starting with the
    // default state. What stays the same from frame to frame is drawn on a bitmap once and the
    // bitmap drawn each frame; a recording canvas logs what is drawn on such a bitmap as well.
    virtual std::unique_ptr<TCanvas> CreateBitmapCanvas(TBitmap& bitmap) = 0;
    // The device's pixels per unit of the canvas: 2 on a high-density screen. A bitmap drawn
    // once and copied each frame is made at this resolution, or it would be copied enlarged.
    virtual float PixelRatio() const { return 1; }

private:
    TMatrix FMatrix;
};

// Draws on bitmap with a canvas of canvas's kind (CreateBitmapCanvas), in one scene under
// matrix: the scene ends whatever draw throws, and the throw goes on. An empty bitmap is not
// drawn on.
void DrawOnBitmap(TCanvas& canvas, TBitmap& bitmap, const TMatrix& matrix,
                  const std::function<void(TCanvas&)>& draw);
// Draws the whole bitmap into place, opaque and without smoothing: where place lies on whole
// pixels at the bitmap's own resolution, a plain copy. An empty bitmap is not drawn.
void CopyBitmap(TCanvas& canvas, const TBitmap& bitmap, const TRectF& place);
