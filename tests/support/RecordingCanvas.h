#pragma once

#include "platform/Canvas.h"

#include <QSize>
#include <QString>
#include <QStringList>
#include <vector>

// The canvas state in force when a call was made.
struct TCanvasState {
    TBrush Stroke;
    float StrokeThickness = 1;
    TBrush Fill;
    TFont Font;
    TMatrix Matrix;

    // "stroke ff000000 solid 1; fill ff000000 solid; font 12 regular; matrix 1 0 0 1 0 0"
    QString ToString() const;
};

// One call on a recording canvas with its arguments.
struct TCanvasCall {
    // The operation: "BeginScene", "EndScene", "SetMatrix", "MultyMatrix", "Clear", "DrawLine",
    // "DrawPath", "DrawEllipse", "FillEllipse", "FillRect", "FillText", "DrawBitmap".
    QString Name;
    // The numbers among the arguments in order: a point as x, y; a rectangle as left, top,
    // right, bottom; a matrix as m11, m12, m21, m22, dx, dy; an opacity; a colour as its value.
    // BeginScene lists its clip rectangles.
    std::vector<double> Numbers;
    UnicodeString Text;   // FillText
    QPainterPath Path;    // DrawPath
    QSize BitmapSize;     // DrawBitmap
    qint64 BitmapKey = 0; // DrawBitmap: QImage::cacheKey at the call, shared by unchanged copies
    bool Flag = false;    // FillText: word wrap; DrawBitmap: high speed
    TTextAlign Horizontal = TTextAlign::Center; // FillText
    TTextAlign Vertical = TTextAlign::Center;   // FillText
    int SceneDepth = 0;                         // scenes open on its canvas when the call was made
    // 0: the canvas itself; n: the canvas of the n-th bitmap made by CreateBitmapCanvas.
    int Target = 0;
    // On a bitmap's canvas: that bitmap's cacheKey when its canvas was made, which a later
    // DrawBitmap of the bitmap shows as its BitmapKey.
    qint64 TargetKey = 0;
    TCanvasState State;

    // The name and its arguments: "DrawLine 0.5 0 0.5 99.5 1", "FillText 0 0 10 10 1 'Spd'
    // nowrap center center", "DrawPath M 0 0 L 10 0 | 0.25", "DrawBitmap 50x50 0 0 50 50 ...";
    // a call on a bitmap's canvas starts with its target: "[1] DrawPath ...".
    QString ToString() const;
};

// A canvas that draws nothing and logs every call with its arguments and the state in force,
// for tests of the painters. The matrix behaves as on a real canvas. The canvases it makes for
// bitmaps log into the same list, marked with their target, and leave their bitmaps as they are.
class TRecordingCanvas : public TCanvas {
public:
    TRecordingCanvas() = default;

    std::vector<TCanvasCall> Calls;

    // The calls of one name, in order.
    std::vector<TCanvasCall> Named(const QString& name) const;
    int Count(const QString& name) const;
    // Every call's ToString, in order.
    QStringList Log() const;
    // Every call's name, in order.
    QStringList Names() const;
    // Makes the next call of that name throw Exception after it is logged (drawing that fails
    // midway); an empty name throws nowhere.
    void ThrowOn(const QString& name) { FThrowOn = name; }
    int SceneDepth() const { return FSceneDepth; }

    void SetMatrix(const TMatrix& matrix) override;
    void MultyMatrix(const TMatrix& matrix) override;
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

private:
    TRecordingCanvas(TRecordingCanvas& root, int target, qint64 targetKey)
        : FRoot(&root), FTarget(target), FTargetKey(targetKey) {}
    TCanvasCall& Record(const QString& name, std::vector<double> numbers);
    void Done(const TCanvasCall& call);

    TRecordingCanvas* FRoot = this;
    int FTarget = 0;
    qint64 FTargetKey = 0;
    int FBitmapCanvasCount = 0;
    QString FThrowOn;
    int FSceneDepth = 0;
};

// A path as text: "M x y" for a move, "L x y" for a line, "C x y" for each point of a curve.
QString PathToString(const QPainterPath& path);
