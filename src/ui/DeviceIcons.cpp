/*
 * Paints the device dialogs' icons with QPainter on transparent pixmaps. Each is drawn in a
 * 32-unit square that is scaled to the pixmap's size, so Checked works at any size and Download at
 * 16 px.
 */
#include "ui/DeviceIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <functional>

namespace {

constexpr int IconSize = 32;

QPixmap Draw(int size, const std::function<void(QPainter&)>& paint) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Every shape uses 32-unit coordinates: at size 16 each unit is half a pixel.
    painter.scale(size / 32.0, size / 32.0);
    paint(painter);
    return pixmap;
}

// A two-stroke check mark with round ends, which Ok and Checked draw in their own colour and pen
// width.
void Tick(QPainter& painter, const QColor& colour, double width) {
    QPainterPath tick;
    tick.moveTo(8, 17);
    tick.lineTo(13.5, 22.5);
    tick.lineTo(24, 10);
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
}

} // namespace

namespace DeviceIcons {

QIcon Download() {
    // Filled shapes only: it is drawn while the program starts.
    return QIcon(Draw(16, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2E, 0x8B, 0x3A));
        const QPointF arrow[] = {{12, 3}, {20, 3}, {20, 13}, {26, 13}, {16, 23}, {6, 13}, {12, 13}};
        // Seven points: a shaft from x 12 to 20 and a head from x 6 to 26 that meets at (16, 23).
        p.drawPolygon(arrow, 7);
        p.setBrush(QColor(0x40, 0x40, 0x40));
        QPainterPath tray;
        tray.addRect(3, 22, 3, 7);
        tray.addRect(26, 22, 3, 7);
        tray.addRect(3, 26, 26, 3);
        // simplified merges the three rectangles into one U-shaped outline.
        p.drawPath(tray.simplified());
    }));
}

QIcon Scan() {
    return QIcon(Draw(IconSize, [](QPainter& p) {
        const QColor blue(0x1E, 0x6F, 0xC8);
        p.setPen(QPen(blue, 2, Qt::SolidLine, Qt::RoundCap));
        // Two quarter arcs of radius 5 and 9 about (24, 8), from 3 o'clock to 12 o'clock; angles
        // are in sixteenths of a degree.
        for (int r : {5, 9})
            p.drawArc(QRectF(24 - r, 8 - r, 2 * r, 2 * r), 0, 90 * 16);
        p.setPen(QPen(QColor(0x40, 0x40, 0x40), 3));
        p.setBrush(QColor(0xDD, 0xEE, 0xFF));
        p.drawEllipse(QPointF(13, 15), 8, 8);
        p.setPen(QPen(QColor(0x40, 0x40, 0x40), 4.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(19, 21), QPointF(27, 29));
    }));
}

QIcon Parameters() {
    return QIcon(Draw(IconSize, [](QPainter& p) {
        QPainterPath wheel;
        const QPointF centre(16, 16);
        constexpr int teeth = 8;
        // Sixteen steps alternate between radius 14 (a tooth) and 10.5 (a gap). Each step adds two
        // points 0.19 of a step either side of its middle, which makes 32 corners.
        for (int i = 0; i < teeth * 2; ++i) {
            const double radius = i % 2 == 0 ? 14 : 10.5;
            for (double side : {-0.19, 0.19}) {
                const double angle = (i + 0.5 + side) * M_PI / teeth;
                const QPointF point = centre + QPointF(std::cos(angle), std::sin(angle)) * radius;
                if (wheel.elementCount() == 0)
                    wheel.moveTo(point);
                else
                    wheel.lineTo(point);
            }
        }
        wheel.closeSubpath();
        // The hub is a second subpath, and the default odd-even fill leaves it a hole.
        wheel.addEllipse(centre, 4.5, 4.5);
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
        p.setBrush(QColor(0x80, 0x86, 0x90));
        p.drawPath(wheel);
    }));
}

QIcon Ok() {
    return QIcon(Draw(IconSize, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2E, 0xA0, 0x43));
        p.drawEllipse(QPointF(16, 16), 14, 14);
        Tick(p, Qt::white, 3.5);
    }));
}

QPixmap Checked(int size) {
    return Draw(size, [](QPainter& p) { Tick(p, QColor(0x1F, 0xB0, 0x2A), 5); });
}

} // namespace DeviceIcons
