/*
 * Calls the draw function only when the picture is first needed, keeps the pixmap, and paints it
 * stretched over the whole widget.
 */
#include "ui/DrawnPicture.h"

#include <QPainter>

TDrawnPicture::TDrawnPicture(TDraw draw, QWidget* parent) : QWidget(parent), FDraw(draw) {}

const QPixmap& TDrawnPicture::Picture() {
    if (!FDrawn) {
        FPicture = FDraw();
        FDrawn = true;
    }
    return FPicture;
}

void TDrawnPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(rect(), Picture());
}
