/*
 * Draws a wrapping QDial of -180 to 180 as a ring with a pointer and its value in degrees.
 * SetValue folds any angle into that range, and a left double-click goes to OnDblClick when one is
 * bound.
 */
#include "ui/ArcDial.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <numbers>

TArcDial::TArcDial(QWidget* parent) : QDial(parent) {
    setRange(-180, 180);
    setWrapping(true);
    setNotchesVisible(false);
    setValue(0);
}

void TArcDial::SetValue(double degrees) {
    // fmod keeps the sign. 540 gives 180; -270 gives -270 and then, plus 360, 90; 190 gives 190
    // and then, less 360, -170.
    double d = std::fmod(degrees, 360.0);
    if (d > 180)
        d -= 360;
    else if (d < -180)
        d += 360;
    setValue(static_cast<int>(std::lround(d)));
}

void TArcDial::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height()) - 4;
    const QRectF ring((width() - side) / 2, (height() - side) / 2, side, side);
    painter.setPen(QPen(QColor(0xA0, 0xA0, 0xA0), 2));
    painter.setBrush(QColor(0x30, 0x30, 0x30));
    painter.drawEllipse(ring);
    // QDial's own mouse mapping puts the minimum at the bottom and turns clockwise: -180 at
    // the bottom, 0 at the top.
    const double a = (value() * std::numbers::pi) / 180.0;
    const QPointF centre = ring.center();
    // Sine for x and minus cosine for y put 0 at the top and 90 at the right, since screen y grows
    // downward.
    const QPointF tip(centre.x() + std::sin(a) * side * 0.45, centre.y() - std::cos(a) * side * 0.45);
    painter.setPen(QPen(QColor(0xFF, 0xC0, 0x00), 3, Qt::SolidLine, Qt::RoundCap));
    // The pointer covers only the outer 40% of the radius, which leaves the middle for the text.
    painter.drawLine(centre + (tip - centre) * 0.6, tip);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(ring, Qt::AlignCenter, QString::number(value()) + QChar(0x00B0));
}

void TArcDial::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && OnDblClick) {
        OnDblClick();
        return;
    }
    QDial::mouseDoubleClickEvent(event);
}
