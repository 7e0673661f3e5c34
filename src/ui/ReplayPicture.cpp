/*
 * Draws one of four white button glyphs, filled with no outline, in a fixed 24 by 24 widget. Every
 * coordinate is a fraction of the current width and height, so the shapes scale with the widget's
 * size. The constructor makes the widget ignore the mouse, and paintEvent picks the shape from the
 * kind given at construction.
 */
#include "ui/ReplayPicture.h"

#include <QPainter>
#include <QPainterPath>

TReplayPicture::TReplayPicture(TKind kind, QWidget* parent) : QWidget(parent), FKind(kind) {
    // Clicks and hovers pass through to the parent button, so the picture never takes them from
    // it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(24, 24);
}

namespace {

// Closing the path makes the fill cover the whole triangle.
QPainterPath Triangle(QPointF a, QPointF b, QPointF c) {
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    return path;
}

} // namespace

void TReplayPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    const QColor white(Qt::white);
    painter.setPen(Qt::NoPen);
    painter.setBrush(white);
    switch (FKind) {
    case Rewind: {
        // Two triangles pointing left, against a bar: back to the start.
        painter.drawRect(QRectF(w * 0.12, h * 0.22, w * 0.1, h * 0.56));
        // At 24 pixels the bar's right edge and this triangle's tip both lie at x 5.28, so they
        // touch.
        painter.drawPath(Triangle({w * 0.22, h * 0.5}, {w * 0.56, h * 0.22}, {w * 0.56, h * 0.78}));
        painter.drawPath(Triangle({w * 0.54, h * 0.5}, {w * 0.88, h * 0.22}, {w * 0.88, h * 0.78}));
        break;
    }
    case Start:
        painter.drawPath(Triangle({w * 0.25, h * 0.15}, {w * 0.85, h * 0.5}, {w * 0.25, h * 0.85}));
        break;
    case Pause:
        painter.drawRect(QRectF(w * 0.22, h * 0.18, w * 0.2, h * 0.64));
        painter.drawRect(QRectF(w * 0.58, h * 0.18, w * 0.2, h * 0.64));
        break;
    case TrackParameters: {
        // Three sliders: the settings of the track view.
        painter.setPen(QPen(white, 2));
        const double xs[3] = {0.3, 0.7, 0.45};
        for (int i = 0; i < 3; ++i) {
            // The rows lie at a quarter, a half and three quarters of the height, which is y 6, 12
            // and 18 at 24 pixels.
            const double y = h * (0.25 + 0.25 * i);
            painter.drawLine(QPointF(w * 0.1, y), QPointF(w * 0.9, y));
            painter.drawEllipse(QPointF(w * xs[i], y), w * 0.09, h * 0.09);
        }
        break;
    }
    }
}
