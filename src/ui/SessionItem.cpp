/*
 * Builds one session row from five child labels and places them by hand on each resize instead of
 * using a layout. sizeHint adds the fixed widths to the narrowest one-line width of the infos
 * text. Arrange places the parts left to right with a running x. When the track plate and a
 * one-line infos text do not both fit, it gives the infos its narrowest two-line width and shrinks
 * the track. InfosWidth finds that width by binary search on the label's heightForWidth.
 */
#include "ui/SessionItem.h"

#include "ui/DeviceIcons.h"
#include "ui/ElidedLabel.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <algorithm>

namespace {

constexpr int SideMargin = 2;
constexpr int TopMargin = 1;
constexpr int Spacing = 4;
constexpr int CheckedWidth = 26;
constexpr int HourWidth = 34;
constexpr int HourHeight = 30;
constexpr int DriverWidth = 88;
constexpr int InfosIndent = 8;
// Wider than any line the logger's texts make: the search for the narrowest width starts here.
constexpr int WidestInfos = 4096;

} // namespace

TSessionItem::TSessionItem(const UnicodeString& hour, const UnicodeString& driver, const UnicodeString& track,
                           const UnicodeString& infos, QWidget* parent)
    : QWidget(parent) {
    ImageChecked = new QLabel(this);
    ImageChecked->setAlignment(Qt::AlignCenter);
    ImageChecked->setPixmap(DeviceIcons::Checked(20));
    // The label owns the effect, and SetCheckedOpacity casts it back. That cast needs this opacity
    // effect to be installed before the first call.
    ImageChecked->setGraphicsEffect(new QGraphicsOpacityEffect(ImageChecked));
    SetCheckedOpacity(1);

    Hour = new QLabel(this);
    Hour->setTextFormat(Qt::PlainText);
    Hour->setText(hour);
    Hour->setObjectName(QStringLiteral("Hour"));
    Hour->setAlignment(Qt::AlignCenter);
    Hour->setStyleSheet(QStringLiteral("QLabel { border: 1px solid #8C8C8C; border-radius: 3px; "
                                       "background: #F4F4F4; font-size: 8pt; }"));

    Driver = new TElidedLabel(driver, this);
    Driver->setObjectName(QStringLiteral("Driver"));

    Track = new TElidedLabel(track, this);
    Track->setObjectName(QStringLiteral("Track"));
    Track->setAlignment(Qt::AlignCenter);
    Track->setStyleSheet(QStringLiteral("QLabel { background: black; color: white; font-weight: bold; "
                                        "font-size: 10pt; border-radius: 6px; padding: 2px 8px; }"));

    Infos = new QLabel(this);
    Infos->setObjectName(QStringLiteral("Infos"));
    Infos->setTextFormat(Qt::PlainText);
    Infos->setText(infos);
    Infos->setWordWrap(true);
    // The indent belongs to the infos label itself, so it counts in every heightForWidth the width
    // search measures.
    Infos->setContentsMargins(InfosIndent, 0, 0, 0);
}

void TSessionItem::SetCheckedOpacity(double opacity) {
    FCheckedOpacity = opacity;
    static_cast<QGraphicsOpacityEffect*>(ImageChecked->graphicsEffect())->setOpacity(opacity);
}

int TSessionItem::InfosWidth(int lines) const {
    const int most = lines * Infos->heightForWidth(WidestInfos);
    int low = 1;
    int high = WidestInfos;
    // This is a binary search for the smallest width whose wrapped height stays within the limit.
    // It relies on the height never growing as the width grows. It always ends with low equal to
    // high, at most WidestInfos.
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (Infos->heightForWidth(middle) <= most)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

QSize TSessionItem::sizeHint() const {
    // With the fixed parts, the base is 2 + 26 + 4 + 88 + 4 + 2, which is 126 pixels, before the
    // infos.
    int width = SideMargin + CheckedWidth + Spacing + DriverWidth + Spacing + InfosWidth(1) + SideMargin;
    if (!Hour->isHidden())
        width += HourWidth + Spacing;
    if (!Track->isHidden())
        width += Track->sizeHint().width() + Spacing;
    // The height is two infos lines plus the top and bottom margins, and never less than
    // LineHeight.
    return {width, std::max(LineHeight, 2 * Infos->heightForWidth(WidestInfos) + 2 * TopMargin)};
}

void TSessionItem::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Arrange();
}

void TSessionItem::Arrange() {
    const int inner = std::max(0, height() - 2 * TopMargin);
    int x = SideMargin;
    const auto place = [&](QWidget* part, int width, int height) {
        // Each part is centred vertically. In a 32-pixel inner height, the 30-pixel hour box
        // starts at y 2.
        part->setGeometry(x, TopMargin + (inner - height) / 2, width, height);
        x += width + Spacing;
    };
    place(ImageChecked, CheckedWidth, inner);
    if (!Hour->isHidden())
        place(Hour, HourWidth, HourHeight);
    place(Driver, DriverWidth, inner);
    // What is left right of the driver, for the track and the infos together.
    const int rest = std::max(0, width() - SideMargin - x);
    if (!Track->isHidden()) {
        const int track = Track->sizeHint().width();
        if (track + Spacing + InfosWidth(1) <= rest) {
            place(Track, track, inner);
        } else {
            // Best time above the lap count, exactly as wide as the wider of the two: any wider
            // and the lap count's label could stay on the first line without its number. The
            // track takes what is left.
            const int infos = std::min(InfosWidth(2), rest);
            // With rest 200 and a two-line infos width of 120, the track gets 76 pixels, or its
            // natural width if that is smaller.
            place(Track, std::clamp(rest - infos - Spacing, 0, track), inner);
            Infos->setGeometry(x, TopMargin, infos, inner);
            return;
        }
    }
    // Without a squeeze, the infos take everything right of the last placed part.
    Infos->setGeometry(x, TopMargin, std::max(0, width() - SideMargin - x), inner);
}
