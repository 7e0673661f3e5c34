/*
 * Draws a 26 px disc in the held colour; SetColor repaints only when the colour actually changes.
 */
#include "ui/StateCircle.h"

#include <QPainter>

TStateCircle::TStateCircle(QWidget* parent) : QWidget(parent) {
    setFixedSize(26, 26);
}

void TStateCircle::SetColor(QRgb color) {
    if (color == FColor)
        return;
    FColor = color;
    update();
}

void TStateCircle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(0.75);
    painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    painter.setBrush(QColor::fromRgba(FColor));
    // Inset 1.5 px per side so the 1 px outline stays within the 26 px square.
    painter.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
}
