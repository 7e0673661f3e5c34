/*
 * Builds a fixed 569×340 borderless dialog from drawn pictures, bold labels and black edge strips,
 * fills in the version and firmware lines and starts a close timer. Children stack in creation
 * order, background first and logo last. Each GlowTimer tick runs GlowStep, which moves the
 * title's white shadow blur from 0 to 2 and back, then stops the timer.
 */
#include "ui/UnitCopyright.h"

#include "ui/CopyrightArtwork.h"
#include "ui/DrawnPicture.h"
#include "ui/Version.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <cmath>

namespace {

// Glow tick in ms and the time to peak blur; the full rise and fall spans 2 × 5000 = 10000 ms, 200
// ticks.
constexpr int GlowInterval = 50;
constexpr int GlowHalf = 5000;

TDrawnPicture* Picture(QWidget* parent, const char* name, TDrawnPicture::TDraw draw, const QRect& geometry) {
    auto* picture = new TDrawnPicture(draw, parent);
    picture->setObjectName(QLatin1String(name));
    picture->setGeometry(geometry);
    return picture;
}

// Bold light grey text on a transparent background, centred vertically; plain text so the version
// strings are never read as markup.
QLabel* Text(QWidget* parent, const char* name, const QRect& geometry, int points, Qt::Alignment alignment) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSize(points);
    label->setFont(font);
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setStyleSheet(QStringLiteral("color: #E5E5E5; background: transparent;"));
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

TDialogCopyright::TDialogCopyright(QWidget* owner, int closeInterval) : QDialog(owner) {
    setObjectName(QStringLiteral("DialogCopyright"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(569, 340);
    Image3 = Picture(this, "Image3", Ui::CopyrightBackground, rect());
    Image1 = Picture(this, "Image1", Ui::CopyrightLargeTitle, QRect(15, 60, 540, 110));
    Image1->hide();
    Image2 = Picture(this, "Image2", Ui::CopyrightTitle, QRect(67, 177, 438, 73));
    Glow = new QGraphicsDropShadowEffect(Image2);
    Glow->setColor(Qt::white);
    // Offset of 3 px at 45 degrees, about 2.12 px right and down; the blur starts at 0.
    Glow->setOffset(3 * std::cos(M_PI / 4), 3 * std::sin(M_PI / 4));
    Glow->setBlurRadius(0);
    Image2->setGraphicsEffect(Glow);
    Version = Text(this, "Version", QRect(37, 268, 266, 28), 16, Qt::AlignLeft);
    // Right-aligned against the right edge that the version line mirrors on the left.
    Text2 = Text(this, "Text2", QRect(108, 268, 424, 22), 12, Qt::AlignRight);
    Text2->setText(QStringLiteral("Optimized for Linux"));
    Firmware = Text(this, "Firmware", QRect(108, 289, 424, 22), 12, Qt::AlignRight);
    for (const QRect& edge :
         {QRect(0, 0, 10, 340), QRect(559, 0, 10, 340), QRect(0, 0, 569, 10), QRect(0, 330, 569, 10)}) {
        auto* frame = new QFrame(this);
        frame->setGeometry(edge);
        frame->setStyleSheet(QStringLiteral("background: black;"));
    }
    ImageZorelTiming = Picture(this, "ImageZorelTiming", Ui::TimingLogo, QRect(271, 163, 38, 39));

    TimerClose.SetEnabled(false);
    TimerClose.SetInterval(3500);
    TimerClose.SetOnTimer([this](QObject* sender) { TimerCloseTimer(sender); });
    TimerClose.SetInterval(closeInterval);
    TimerClose.SetEnabled(true);
    Version->setText(QStringLiteral("Version ") + Ui::SoftwareVersion);
    Firmware->setText(QStringLiteral("Compatible TARVEX Firmware ") + Ui::CompatibleFirmwareVersion);
    // With 7000 ms the logo shows; with 3000 ms it stays hidden.
    ImageZorelTiming->setVisible(closeInterval > 5000);

    GlowTimer.SetInterval(GlowInterval);
    GlowTimer.SetOnTimer([this](QObject* sender) { GlowStep(sender); });
}

void TDialogCopyright::TimerCloseTimer(QObject*) {
    close();
}

void TDialogCopyright::GlowStep(QObject*) {
    GlowElapsed += GlowInterval;
    // Distance from the nearer end of the ramp: at 7500 ms it is 2 × 5000 − 7500 = 2500, so the
    // blur is 2.0 × 2500 / 5000 = 1.0.
    const int toPeak = GlowElapsed <= GlowHalf ? GlowElapsed : 2 * GlowHalf - GlowElapsed;
    Glow->setBlurRadius(2.0 * std::max(toPeak, 0) / GlowHalf);
    // At 10000 ms the blur is back at 0 and the timer stops itself.
    if (GlowElapsed >= 2 * GlowHalf)
        GlowTimer.SetEnabled(false);
}
