/*
 * Paints the splash and About pictures with QPainter. The background is opaque: a gradient sky, a
 * road curve, a chequered band and a blue glow. The title is a text path filled with a vertical
 * gradient over an offset dark copy, with a line beneath. Title and logo pixmaps start transparent
 * so they can lie over the background.
 */
#include "ui/CopyrightArtwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace Ui {

namespace {

// Filled first, because a new QPixmap's content is undefined.
QPixmap Transparent(int width, int height) {
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

void DrawTitle(QPainter& p, const QRectF& area) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setItalic(true);
    // The glyphs take 78% of the area's height: at 73 px that is 56 px.
    font.setPixelSize(static_cast<int>(area.height() * 0.78));
    font.setLetterSpacing(QFont::PercentageSpacing, 108);
    QPainterPath text;
    text.addText(0, 0, font, QStringLiteral("TARVEX"));
    const QRectF bounds = text.boundingRect();
    // Puts the centre of the path's drawn bounds on the area's centre, whatever the baseline at y
    // 0.
    text.translate(area.center() - bounds.center());
    QLinearGradient fill(area.topLeft(), area.bottomLeft());
    fill.setColorAt(0, QColor(0xFF, 0xFF, 0xFF));
    fill.setColorAt(0.55, QColor(0xC8, 0xCC, 0xD4));
    fill.setColorAt(1, QColor(0x8A, 0x90, 0x9A));
    // The letters stand off the picture by a hard shadow: an outline stroked around glyph
    // curves costs several times as much to draw, and the splash is the first thing shown.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x20, 0x20, 0x20));
    // The shadow is the same path moved 2 px right and down. It is drawn first, so the fill covers
    // all of it but its lower-right edge.
    p.drawPath(text.translated(2, 2));
    p.setBrush(fill);
    p.drawPath(text);
    // The timing line under the letters, red to the finish.
    const qreal y = area.bottom() - 4;
    QLinearGradient line(area.left(), y, area.right(), y);
    line.setColorAt(0, QColor(0xD0, 0x10, 0x10, 0));
    line.setColorAt(0.3, QColor(0xE0, 0x20, 0x20));
    line.setColorAt(1, QColor(0xFF, 0x60, 0x20));
    p.setPen(QPen(QBrush(line), 3));
    // The line starts 20 px in, where the gradient's transparent start fades it in.
    p.drawLine(QPointF(area.left() + 20, y), QPointF(area.right() - 10, y));
}

QPixmap TitleOfSize(int width, int height) {
    QPixmap pixmap = Transparent(width, height);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    DrawTitle(p, QRectF(0, 0, width, height));
    return pixmap;
}

} // namespace

QPixmap CopyrightBackground() {
    QPixmap pixmap(569, 340);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 340);
    sky.setColorAt(0, QColor(0x10, 0x16, 0x24));
    sky.setColorAt(0.6, QColor(0x1C, 0x26, 0x3A));
    sky.setColorAt(1, QColor(0x08, 0x0A, 0x10));
    p.fillRect(pixmap.rect(), sky);
    // The racing line sweeping through the picture.
    QPainterPath road;
    road.moveTo(-20, 330);
    // Starts at x -20 and ends at x 600, beyond the 569 px width, so the road runs off both edges.
    road.cubicTo(150, 250, 330, 300, 600, 120);
    p.setPen(QPen(QColor(0x3A, 0x40, 0x4C), 46, Qt::SolidLine, Qt::FlatCap));
    p.drawPath(road);
    p.setPen(QPen(QColor(0xE5, 0xE5, 0xE5, 0x90), 2, Qt::DashLine, Qt::FlatCap));
    p.drawPath(road);
    // A chequered band across the top.
    const int square = 10;
    // Alternate cells of three 10 px rows from y 22. The columns go on while x is below 569, so
    // the last square sits at x 560.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column * square < 569; ++column)
            if ((row + column) % 2 == 0)
                p.fillRect(column * square, 22 + row * square, square, square,
                           QColor(0xFF, 0xFF, 0xFF, 0x28));
    // A translucent blue glow centred at (430, 90) that fades out over 220 px.
    QRadialGradient light(430, 90, 220);
    light.setColorAt(0, QColor(0x60, 0x90, 0xFF, 0x50));
    light.setColorAt(1, QColor(0x60, 0x90, 0xFF, 0));
    p.fillRect(pixmap.rect(), light);
    return pixmap;
}

QPixmap CopyrightTitle() {
    return TitleOfSize(438, 73);
}

QPixmap CopyrightLargeTitle() {
    return TitleOfSize(540, 110);
}

QPixmap TimingLogo() {
    QPixmap pixmap = Transparent(38, 39);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xE5, 0xE5, 0xE5), 2));
    p.setBrush(QColor(0x20, 0x24, 0x30));
    p.drawEllipse(QRectF(4, 8, 30, 30));
    p.drawRect(QRectF(16, 1, 6, 5));
    p.setPen(QPen(QColor(0xE0, 0x20, 0x20), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(19, 23), QPointF(27, 15));
    return pixmap;
}

} // namespace Ui
