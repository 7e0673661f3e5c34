#pragma once

#include "platform/Canvas.h"

#include <QPainter>
#include <memory>

class QPaintDevice;
class TStrokeRasterizer;

// The canvas over QPainter, antialiased: on a bitmap (TBitmap), or on a widget inside its
// paint event. The painter is opened by the outermost BeginScene and closed by its EndScene.
// On a bitmap, lines, paths and outlines go straight into its pixels through a stroke rasterizer,
// with the look QPainter gives them (TStrokeRasterizer); thin polylines and thin outlines stay
// with QPainter.
class TRasterCanvas : public TCanvas {
public:
    explicit TRasterCanvas(QPaintDevice* device);
    ~TRasterCanvas() override;

    using TCanvas::BeginScene;
    bool BeginScene(const std::vector<TRectF>& clipRects) override;
    void EndScene() override;

    void Clear(TAlphaColor colour) override;
    void DrawLine(const TPointF& from, const TPointF& to, float opacity) override;
    void DrawPath(const TPathData& path, float opacity) override;
    void DrawEllipse(const TRectF& rect, float opacity) override;
    void FillEllipse(const TRectF& rect, float opacity) override;
    void FillRect(const TRectF& rect, float opacity) override;
    void FillText(const TRectF& rect, const UnicodeString& text, bool wordWrap, float opacity,
                  TTextAlign horizontal, TTextAlign vertical) override;
    void DrawBitmap(const TBitmap& bitmap, const TRectF& source, const TRectF& destination, float opacity,
                    bool highSpeed) override;
    std::unique_ptr<TCanvas> CreateBitmapCanvas(TBitmap& bitmap) override;
    float PixelRatio() const override;

private:
    // Hands the canvas state to the painter; false outside a scene.
    bool PrepareStroke(float opacity);
    bool PrepareFill(float opacity);
    bool Prepare(float opacity);
    // The stroke's width in pixels when it can go through the stroke rasterizer, else 0: on a
    // bitmap, under a matrix that turns and scales alike in every direction.
    float RasterizedStrokeWidth() const;
    // The matrix to the bitmap's own pixels.
    TMatrix DeviceMatrix() const;
    // The path stroked through the stroke rasterizer, under the matrix, in the stroke colour.
    void StrokePath(const QPainterPath& path, float width, float opacity);

    QPaintDevice* FDevice;
    QPainter FPainter;
    int FSceneDepth = 0;
    // The bitmap drawn on and the pixels the scene may touch, while a scene is open on a bitmap
    // the stroke rasterizer can draw on.
    QImage* FImage = nullptr;
    double FRatio = 1;
    QRect FClip;
    std::unique_ptr<TStrokeRasterizer> FStroker;
};
