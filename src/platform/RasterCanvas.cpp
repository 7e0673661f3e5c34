#include "platform/RasterCanvas.h"

#include "platform/StrokeRasterizer.h"

#include <QPaintDevice>
#include <QPainterPath>
#include <QRegion>
#include <cmath>

namespace {

QRectF ToQt(const TRectF& rect) {
    return QRectF(QPointF(rect.Left, rect.Top), QPointF(rect.Right, rect.Bottom));
}

QColor ToQt(TAlphaColor colour) {
    return QColor::fromRgba(colour);
}

int AlignmentFlags(TTextAlign horizontal, TTextAlign vertical) {
    int flags = 0;
    switch (horizontal) {
    case TTextAlign::Center:
        flags |= Qt::AlignHCenter;
        break;
    case TTextAlign::Leading:
        flags |= Qt::AlignLeft;
        break;
    case TTextAlign::Trailing:
        flags |= Qt::AlignRight;
        break;
    }
    switch (vertical) {
    case TTextAlign::Center:
        flags |= Qt::AlignVCenter;
        break;
    case TTextAlign::Leading:
        flags |= Qt::AlignTop;
        break;
    case TTextAlign::Trailing:
        flags |= Qt::AlignBottom;
        break;
    }
    return flags;
}

} // namespace

TRasterCanvas::TRasterCanvas(QPaintDevice* device) : FDevice(device) {}

TRasterCanvas::~TRasterCanvas() {
    // A painter left open by a scene that was never ended would leave the device locked.
    if (FPainter.isActive())
        FPainter.end();
}

bool TRasterCanvas::BeginScene(const std::vector<TRectF>& clipRects) {
    if (FSceneDepth > 0) {
        ++FSceneDepth;
        return FPainter.isActive();
    }
    // QPainter refuses an empty device with a warning; an empty bitmap is a normal case here
    // (a missing marker image), so the scene quietly draws nothing.
    const bool drawable = FDevice && FDevice->width() > 0 && FDevice->height() > 0;
    if (!drawable || !FPainter.begin(FDevice))
        return false;
    ++FSceneDepth;
    FPainter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    QRegion region;
    for (const TRectF& rect : clipRects)
        region += ToQt(rect).toAlignedRect();
    if (!clipRects.empty())
        FPainter.setClipRegion(region);
    FImage = nullptr;
    if (FDevice->devType() == QInternal::Image) {
        auto* image = static_cast<QImage*>(FDevice);
        // The rasterizer writes premultiplied pixels, inside one clip rectangle; on a bitmap of
        // a high-density screen it writes the bitmap's own pixels.
        if (image->format() == QImage::Format_ARGB32_Premultiplied && region.rectCount() <= 1) {
            FImage = image;
            FRatio = image->devicePixelRatio();
            const QRect clip = region.boundingRect();
            FClip = clipRects.empty() ? image->rect()
                                      : QRectF(clip.x() * FRatio, clip.y() * FRatio, clip.width() * FRatio,
                                               clip.height() * FRatio)
                                                .toAlignedRect() &
                                            image->rect();
        }
    }
    return true;
}

void TRasterCanvas::EndScene() {
    if (FSceneDepth == 0)
        return;
    if (--FSceneDepth == 0) {
        FPainter.end();
        FImage = nullptr;
    }
}

float TRasterCanvas::PixelRatio() const {
    return FDevice ? static_cast<float>(FDevice->devicePixelRatioF()) : 1.0f;
}

TMatrix TRasterCanvas::DeviceMatrix() const {
    return Matrix() * QTransform::fromScale(FRatio, FRatio);
}

float TRasterCanvas::RasterizedStrokeWidth() const {
    if (!FImage || Stroke.Kind == TBrushKind::None || !FPainter.isActive() || !(StrokeThickness > 0))
        return 0;
    const TMatrix m = DeviceMatrix();
    if (!m.isAffine())
        return 0;
    // Turned, scaled alike along both axes and perhaps mirrored: a round pen stays round.
    const double scale = std::hypot(m.m11(), m.m12());
    const double tolerance = 1e-6 * std::max(scale, 1.0);
    const bool turned =
        std::fabs(m.m11() - m.m22()) <= tolerance && std::fabs(m.m12() + m.m21()) <= tolerance;
    const bool mirrored =
        std::fabs(m.m11() + m.m22()) <= tolerance && std::fabs(m.m12() - m.m21()) <= tolerance;
    if (!turned && !mirrored)
        return 0;
    return static_cast<float>(StrokeThickness * scale);
}

namespace {

// Figures of one straight segment each, as a grid's lines are.
bool SingleSegments(const QPainterPath& path) {
    const int count = path.elementCount();
    if (count % 2 != 0)
        return false;
    for (int i = 0; i < count; i += 2)
        if (!path.elementAt(i).isMoveTo() || !path.elementAt(i + 1).isLineTo())
            return false;
    return true;
}

} // namespace

void TRasterCanvas::StrokePath(const QPainterPath& path, float width, float opacity) {
    if (!FStroker)
        FStroker = std::make_unique<TStrokeRasterizer>();
    FStroker->Begin(*FImage, FClip, width, Stroke.Color, opacity);
    FStroker->AddPath(path, DeviceMatrix());
    FStroker->End();
}

bool TRasterCanvas::Prepare(float opacity) {
    if (!FPainter.isActive())
        return false;
    // Setting the same transform again still makes QPainter recompute its state.
    if (FPainter.worldTransform() != Matrix())
        FPainter.setWorldTransform(Matrix());
    FPainter.setOpacity(opacity);
    return true;
}

bool TRasterCanvas::PrepareStroke(float opacity) {
    if (Stroke.Kind == TBrushKind::None || !Prepare(opacity))
        return false;
    // Flat ends and mitred corners: a line ends exactly at its end points.
    FPainter.setPen(QPen(ToQt(Stroke.Color), StrokeThickness, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    FPainter.setBrush(Qt::NoBrush);
    return true;
}

bool TRasterCanvas::PrepareFill(float opacity) {
    if (Fill.Kind == TBrushKind::None || !Prepare(opacity))
        return false;
    FPainter.setPen(Qt::NoPen);
    FPainter.setBrush(ToQt(Fill.Color));
    return true;
}

void TRasterCanvas::Clear(TAlphaColor colour) {
    if (!FPainter.isActive())
        return;
    FPainter.save();
    FPainter.resetTransform();
    FPainter.setOpacity(1);
    FPainter.setCompositionMode(QPainter::CompositionMode_Source);
    FPainter.fillRect(QRect(0, 0, FDevice->width(), FDevice->height()), ToQt(colour));
    FPainter.restore();
}

void TRasterCanvas::DrawLine(const TPointF& from, const TPointF& to, float opacity) {
    if (const float width = RasterizedStrokeWidth()) {
        QPainterPath line(QPointF(from.X, from.Y));
        line.lineTo(to.X, to.Y);
        StrokePath(line, width, opacity);
        return;
    }
    if (PrepareStroke(opacity))
        FPainter.drawLine(QPointF(from.X, from.Y), QPointF(to.X, to.Y));
}

void TRasterCanvas::DrawPath(const TPathData& path, float opacity) {
    // Thin polylines stay with QPainter, which leaves out the pixels their segments share.
    if (const float width = RasterizedStrokeWidth();
        width > 1 || (width > 0 && SingleSegments(path.Path()))) {
        StrokePath(path.Path(), width, opacity);
        return;
    }
    if (PrepareStroke(opacity))
        FPainter.drawPath(path.Path());
}

void TRasterCanvas::DrawEllipse(const TRectF& rect, float opacity) {
    if (const float width = RasterizedStrokeWidth(); width > 1) {
        QPainterPath ellipse;
        ellipse.addEllipse(ToQt(rect));
        StrokePath(ellipse, width, opacity);
        return;
    }
    if (PrepareStroke(opacity))
        FPainter.drawEllipse(ToQt(rect));
}

void TRasterCanvas::FillEllipse(const TRectF& rect, float opacity) {
    if (PrepareFill(opacity))
        FPainter.drawEllipse(ToQt(rect));
}

void TRasterCanvas::FillRect(const TRectF& rect, float opacity) {
    if (PrepareFill(opacity))
        FPainter.drawRect(ToQt(rect));
}

void TRasterCanvas::FillText(const TRectF& rect, const UnicodeString& text, bool wordWrap, float opacity,
                             TTextAlign horizontal, TTextAlign vertical) {
    if (Fill.Kind == TBrushKind::None || !Prepare(opacity))
        return;
    QFont font = FPainter.font();
    // QFont takes whole pixels; the painters use whole sizes.
    font.setPixelSize(qMax(1, qRound(Font.Size)));
    font.setBold(Font.Style == TFontStyle::Bold);
    FPainter.setFont(font);
    FPainter.setPen(ToQt(Fill.Color));
    int flags = AlignmentFlags(horizontal, vertical) | Qt::TextDontClip;
    if (wordWrap)
        flags |= Qt::TextWordWrap;
    FPainter.drawText(ToQt(rect), flags, text);
}

void TRasterCanvas::DrawBitmap(const TBitmap& bitmap, const TRectF& source, const TRectF& destination,
                               float opacity, bool highSpeed) {
    if (bitmap.isNull() || !Prepare(opacity))
        return;
    FPainter.setRenderHint(QPainter::SmoothPixmapTransform, !highSpeed);
    const QRectF from = ToQt(source);
    const QRect pixels = from.toRect();
    // A turned bitmap's edges: QPainter antialiases them through its path filler, some 80 us
    // for a marker image. A transparent border of one pixel drawn without antialiasing gives
    // the same soft edge from the bitmap's own smoothing, in a twentieth of the time.
    if (!highSpeed && Matrix().isRotating() && QRectF(pixels) == from && !pixels.isEmpty() &&
        bitmap.rect().contains(pixels)) {
        QImage bordered(pixels.size() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
        bordered.fill(Qt::transparent);
        {
            QPainter copy(&bordered);
            copy.setCompositionMode(QPainter::CompositionMode_Source);
            copy.drawImage(QPoint(1, 1), bitmap, pixels);
        }
        const QRectF to = ToQt(destination);
        const double dx = to.width() / pixels.width();
        const double dy = to.height() / pixels.height();
        FPainter.setRenderHint(QPainter::Antialiasing, false);
        FPainter.drawImage(to.adjusted(-dx, -dy, dx, dy), bordered);
        FPainter.setRenderHint(QPainter::Antialiasing, true);
        return;
    }
    FPainter.drawImage(ToQt(destination), bitmap, from);
}

std::unique_ptr<TCanvas> TRasterCanvas::CreateBitmapCanvas(TBitmap& bitmap) {
    return std::make_unique<TRasterCanvas>(&bitmap);
}
