/*
 * The panel paints its own background and optional edge lines with QPainter, then hands a raster
 * canvas and its whole rectangle to OnPaint. Mouse and wheel events become calls to optional
 * callbacks with float coordinates, each tested before it is called, so an unset one is skipped.
 * FMouseOver is set on entering or moving within the panel and cleared on leaving.
 */
#include "ui/PaintPanel.h"

#include "platform/RasterCanvas.h"
#include "platform/RectF.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace {

const QColor EdgeColour(0xA0, 0xA0, 0xA0);

} // namespace

TPaintPanel::TPaintPanel(QWidget* parent) : QWidget(parent) {
    // Qt then erases nothing before a paint, which is safe only because paintEvent fills the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves with no button held reach mouseMoveEvent too, so OnMouseMove and FMouseOver see
    // hovering.
    setMouseTracking(true);
}

void TPaintPanel::paintEvent(QPaintEvent*) {
    {
        // The painter ends at the closing brace, so the background and edges are done before the
        // canvas draws over them.
        QPainter painter(this);
        painter.fillRect(rect(), Background);
        painter.setPen(EdgeColour);
        // The last pixel inside the panel: on a panel 200 wide the right edge is drawn at x 199.
        const int right = width() - 1;
        const int bottom = height() - 1;
        if (LineTop)
            painter.drawLine(0, 0, right, 0);
        if (LineBottom)
            painter.drawLine(0, bottom, right, bottom);
        if (LineRight)
            painter.drawLine(right, 0, right, bottom);
    }
    if (!OnPaint)
        return;
    TRasterCanvas canvas(this);
    OnPaint(canvas, TRectF{0, 0, static_cast<float>(width()), static_cast<float>(height())});
}

void TPaintPanel::mousePressEvent(QMouseEvent* event) {
    if (OnMouseDown)
        OnMouseDown(event->button(), static_cast<float>(event->position().x()),
                    static_cast<float>(event->position().y()));
}

void TPaintPanel::mouseMoveEvent(QMouseEvent* event) {
    // While a button is held, Qt keeps sending moves from outside the panel; these leave
    // FMouseOver as it was, and only leaveEvent clears it.
    if (rect().contains(event->position().toPoint()))
        FMouseOver = true;
    if (OnMouseMove)
        OnMouseMove(static_cast<float>(event->position().x()), static_cast<float>(event->position().y()));
}

void TPaintPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (OnMouseUp)
        OnMouseUp(event->button(), static_cast<float>(event->position().x()),
                  static_cast<float>(event->position().y()));
}

void TPaintPanel::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click is a press as well, as the first one was.
    mousePressEvent(event);
    if (OnDblClick)
        OnDblClick();
}

void TPaintPanel::wheelEvent(QWheelEvent* event) {
    // An ignored wheel event goes on to the parent widget, such as a scroll area.
    if (OnMouseWheel && OnMouseWheel(event->angleDelta().y()))
        event->accept();
    else
        event->ignore();
}

void TPaintPanel::enterEvent(QEnterEvent*) {
    FMouseOver = true;
}

void TPaintPanel::leaveEvent(QEvent*) {
    FMouseOver = false;
}
