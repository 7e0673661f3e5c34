/*
 * Paints session-tree rows from item data roles, with no widget per row. A row's kind comes from
 * its depth and the sign of its tag. Element sizes are measured from the tree's font and cached
 * until that font changes. TRow turns a row rectangle into every element's rectangle, font and
 * shown text. paint, ElementRect, ShownText and ElementFont each build the same TRow from the
 * row's current rectangle, so hit tests and shown texts agree with what was painted.
 */
#include "ui/SessionTreeDelegate.h"

#include "display/LapTableWidth.h"

#include <QPainter>
#include <QPainterPath>
#include <QTreeWidget>
#include <algorithm>

namespace {

enum TKind { kDay, kSession, kLap };

// Top-level items are days. Children with a negative tag are sessions, and every other child, a
// tag of 0 included, counts as a lap.
TKind KindOf(const QModelIndex& index) {
    if (!index.parent().isValid())
        return kDay;
    return TSessionTreeDelegate::Tag(index) < 0 ? kSession : kLap;
}

using TSizes = TSessionTreeDelegate::TSizes;

// Each size is the larger of the form's default and the font's need, so a small font never shrinks
// a row.
TSizes Measure(const QFont& font) {
    const QFontMetrics metrics(font);
    QFont italic = font;
    italic.setItalic(true);
    TSizes sizes;
    // "H:M": two-digit hours and minutes, a pixel of the box's border and three clear on each side.
    sizes.HourWidth =
        std::max(sizes.HourWidth, Display::WidestDigitsAdvance(metrics, QStringLiteral("00:00")) + 8);
    // The hour box is the font's line height plus a 2-pixel border and gap above and below.
    sizes.HourHeight = std::max(sizes.HourHeight, metrics.height() + 4);
    // A lap's number, two digits and three past 99 laps, and its time under an hour; or the note
    // of an unfinished lap, in italics.
    sizes.LapTextWidth = std::max(
        {sizes.LapTextWidth, Display::WidestDigitsAdvance(metrics, QStringLiteral("000 - 00:00.00")) + 2,
         QFontMetrics(italic).horizontalAdvance(QStringLiteral("000 - ") +
                                                QString::fromLatin1(TSessionTreeDelegate::UnfinishedText)) +
             2});
    // A session row is 4 pixels taller than its hour box, so a 32-pixel box gives the 36-pixel
    // default.
    sizes.SessionHeight = std::max(sizes.SessionHeight, sizes.HourHeight + 4);
    sizes.LapHeight = std::max(sizes.LapHeight, metrics.height() + 2);
    return sizes;
}

// The track's plate: white bold 10 points on black, at least the form's 91 pixels, wider for a
// longer name as far as the row's right margin.
constexpr int LeastPlateWidth = 91;
constexpr int PlateTextMargin = 8;
constexpr int RowRightMargin = 4;

QFont PlateFont(QFont font) {
    font.setBold(true);
    // Integer arithmetic gives 40 / 3, which is 13 pixels; 10 points at 96 dpi is about 13.3.
    font.setPixelSize(10 * 4 / 3);
    return font;
}

// Where each element of a row lies, from the row's rectangle; a session's plate as wide as its
// track's name wants.
struct TLayout {
    QRect Expand;
    QRect Hour;
    QRect Driver;
    QRect Track;
    QRect Text;
    QRect CheckBox;
    QRect ColorButton;
};

// Fixed x offsets indent the kinds. The expander sits at 4 in a day row and at 12 in a session
// row, and a lap's text starts at 52.
TLayout LayoutOf(TKind kind, const QRect& row, const TSizes& sizes, int plateWanted = 0) {
    const int x = row.left();
    const int y = row.top();
    const auto middle = [&](int height) { return y + (row.height() - height) / 2; };
    TLayout layout;
    switch (kind) {
    case kDay:
        // A fixed y of 10 centres the 20-pixel expander in a DayHeight row of 40.
        layout.Expand = QRect(x + 4, y + 10, 20, 20);
        layout.Text = QRect(x + 28, y, row.width() - 28, row.height());
        break;
    case kSession: {
        layout.Expand = QRect(x + 12, middle(20), 20, 20);
        layout.Hour = QRect(x + 36, middle(sizes.HourHeight), sizes.HourWidth, sizes.HourHeight);
        // QRect::right is left plus width minus 1, so right() + 3 leaves a gap of 2 pixels.
        layout.Driver = QRect(layout.Hour.right() + 3, layout.Hour.top(), 73, sizes.HourHeight);
        const int left = layout.Driver.right() + 4;
        const int room = row.left() + row.width() - RowRightMargin - left;
        // The plate grows to the width it wants, is held within the room to the margin, and is
        // never narrower than 91. Wanted 150 with room 120 gives 120. Wanted 60 gives 91. Room 50
        // still gives 91.
        const int width = std::min(std::max(LeastPlateWidth, plateWanted), std::max(LeastPlateWidth, room));
        layout.Track = QRect(left, layout.Hour.top(), width, sizes.HourHeight);
        break;
    }
    case kLap:
        layout.Text = QRect(x + 52, y, sizes.LapTextWidth, row.height());
        // The check box and colour button follow the lap text at fixed gaps, so their places
        // depend on LapTextWidth.
        layout.CheckBox = QRect(layout.Text.right() + 3, middle(20), 20, 20);
        layout.ColorButton = QRect(layout.CheckBox.right() + 5, layout.CheckBox.top(), 26, 20);
        break;
    }
    return layout;
}

// The day heading's font: bold italic, 16 device-independent pixels (the form's sizes).
QFont DayFont(QFont font) {
    font.setBold(true);
    font.setItalic(true);
    font.setPixelSize(16);
    return font;
}

// The triangle points down when open and right when closed, about 12 by 8 pixels around the box's
// centre.
void DrawExpander(QPainter* p, const QRect& box, bool open) {
    QPainterPath triangle;
    const QPointF c = QRectF(box).center();
    if (open) {
        triangle.moveTo(c.x() - 6, c.y() - 3);
        triangle.lineTo(c.x() + 6, c.y() - 3);
        triangle.lineTo(c.x(), c.y() + 5);
    } else {
        triangle.moveTo(c.x() - 3, c.y() - 6);
        triangle.lineTo(c.x() + 5, c.y());
        triangle.lineTo(c.x() - 3, c.y() + 6);
    }
    triangle.closeSubpath();
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(0x40, 0x40, 0x40));
    p->drawPath(triangle);
}

void DrawCheckBox(QPainter* p, const QRect& area, bool checked) {
    // The half-pixel inset puts the 1-pixel pen on pixel centres, which keeps the 13-pixel box
    // crisp when antialiased.
    const QRectF box(area.left() + 3.5, area.top() + 3.5, 13, 13);
    p->setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
    p->setBrush(Qt::white);
    p->drawRoundedRect(box, 2, 2);
    if (!checked)
        return;
    // The tick is stroked only with NoBrush, so the open path is not filled.
    p->setPen(QPen(QColor(0x10, 0x10, 0x10), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(box.left() + 3, box.center().y());
    tick.lineTo(box.left() + 5.5, box.bottom() - 3);
    tick.lineTo(box.right() - 2.5, box.top() + 3);
    p->setBrush(Qt::NoBrush);
    p->drawPath(tick);
}

} // namespace

// A row's font, sizes and layout, and the texts its elements show.
struct TSessionTreeDelegate::TRow {
    TKind Kind = kDay;
    QFont Font;
    TSizes Sizes;
    TLayout Layout;

    TRow(const QModelIndex& index, const QRect& rect, const QFont& treeFont, const TSizes& sizes)
        : Kind(KindOf(index)), Font(treeFont), Sizes(sizes) {
        // The plate wants the name's advance plus a margin on each side. Only session rows measure
        // it.
        const int plateWanted =
            Kind == kSession
                ? QFontMetrics(PlateFont(Font)).horizontalAdvance(index.data(TrackRole).toString()) +
                      2 * PlateTextMargin
                : 0;
        Layout = LayoutOf(Kind, rect, Sizes, plateWanted);
    }

    QFont FontOf(const QModelIndex& index, TElement element) const {
        if (element == eTrack)
            return PlateFont(Font);
        if (element == eText && Kind == kDay)
            return DayFont(Font);
        QFont font = Font;
        // A lap's text turns italic when it is unfinished; other elements keep the tree's font.
        if (element == eText && Kind == kLap)
            font.setItalic(index.data(UnfinishedRole).toBool());
        return font;
    }

    QString TextOf(const QModelIndex& index, TElement element) const {
        switch (element) {
        case eHour:
            return Kind == kSession ? index.data(HourRole).toString() : QString();
        case eDriver:
            // The driver is cut with an ellipsis to the width of its fixed box.
            return Kind == kSession ? QFontMetrics(Font).elidedText(index.data(DriverRole).toString(),
                                                                    Qt::ElideRight, Layout.Driver.width())
                                    : QString();
        case eTrack:
            // The track name is cut to the plate's width less one margin.
            return Kind == kSession ? QFontMetrics(PlateFont(Font))
                                          .elidedText(index.data(TrackRole).toString(), Qt::ElideRight,
                                                      Layout.Track.width() - PlateTextMargin)
                                    : QString();
        case eText:
            // Session rows draw no main text; day and lap rows show the item's display text.
            return Kind == kSession ? QString() : index.data(Qt::DisplayRole).toString();
        default:
            return {};
        }
    }

    QRect RectOf(TElement element) const {
        switch (element) {
        case eExpand:
            return Layout.Expand;
        case eCheckBox:
            return Layout.CheckBox;
        case eColorButton:
            return Layout.ColorButton;
        case eHour:
            return Layout.Hour;
        case eDriver:
            return Layout.Driver;
        case eTrack:
            return Layout.Track;
        case eText:
            return Layout.Text;
        case eNone:
            break;
        }
        // eNone, and any element a row kind does not lay out, gives an empty rectangle.
        return {};
    }
};

TSessionTreeDelegate::TSessionTreeDelegate(QTreeWidget* tree) : QStyledItemDelegate(tree), FTree(tree) {}

// The cache is mutable, so const callers remeasure when the tree's font changes. The returned
// reference changes with the next remeasure.
const TSessionTreeDelegate::TSizes& TSessionTreeDelegate::Sizes() const {
    if (!FSizesMeasured || FTree->font() != FMeasuredFont) {
        FMeasuredFont = FTree->font();
        FSizes = Measure(FMeasuredFont);
        FSizesMeasured = true;
    }
    return FSizes;
}

int TSessionTreeDelegate::Tag(const QModelIndex& index) {
    return index.data(TagRole).toInt();
}

int TSessionTreeDelegate::Tag(const QTreeWidgetItem* item) {
    // A null item gives 0, which reads as a day's tag.
    return item ? item->data(0, TagRole).toInt() : 0;
}

// The widths are fixed minimums. Day rows keep DayHeight, while session and lap heights follow the
// measured font.
QSize TSessionTreeDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const TSizes& sizes = Sizes();
    switch (KindOf(index)) {
    case kDay:
        return {240, DayHeight};
    case kSession:
        return {240, sizes.SessionHeight};
    case kLap:
        break;
    }
    return {200, sizes.LapHeight};
}

void TSessionTreeDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    // Layout comes from option.rect, the same rectangle the view uses for this row.
    const TRow row(index, option.rect, FTree->font(), Sizes());
    const TLayout& layout = row.Layout;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The selection fill goes first so that every element paints over it.
    if (option.state & QStyle::State_Selected)
        p->fillRect(option.rect, QColor(0xCC, 0xDD, 0xF5));
    const bool open = FTree->isExpanded(index);
    switch (row.Kind) {
    case kDay:
        DrawExpander(p, layout.Expand, open);
        p->setFont(row.FontOf(index, eText));
        p->setPen(Qt::black);
        p->drawText(layout.Text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    row.TextOf(index, eText));
        break;
    case kSession: {
        DrawExpander(p, layout.Expand, open);
        p->setPen(QPen(QColor(0x90, 0x90, 0x90), 1));
        p->setBrush(QColor(0xF4, 0xF4, 0xF4));
        // The half-pixel inset keeps the 1-pixel border inside the box and on pixel centres.
        p->drawRect(QRectF(layout.Hour).adjusted(0.5, 0.5, -0.5, -0.5));
        p->setFont(row.FontOf(index, eHour));
        p->setPen(Qt::black);
        p->drawText(layout.Hour, Qt::AlignCenter, row.TextOf(index, eHour));
        p->drawText(layout.Driver, Qt::AlignCenter | Qt::TextSingleLine, row.TextOf(index, eDriver));
        p->setPen(Qt::NoPen);
        p->setBrush(Qt::black);
        p->drawRoundedRect(layout.Track, 8, 8);
        p->setFont(row.FontOf(index, eTrack));
        p->setPen(Qt::white);
        p->drawText(layout.Track, Qt::AlignCenter | Qt::TextSingleLine, row.TextOf(index, eTrack));
        break;
    }
    case kLap: {
        const QVariant foreground = index.data(Qt::ForegroundRole);
        const bool unfinished = index.data(UnfinishedRole).toBool();
        const QColor plain = unfinished ? QColor::fromRgba(UnfinishedColour) : QColor(Qt::black);
        // An item's ForegroundRole colour overrides the default, which is black or the grey of an
        // unfinished lap.
        p->setPen(foreground.isValid() ? foreground.value<QBrush>().color() : plain);
        p->setFont(row.FontOf(index, eText));
        p->drawText(layout.Text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    row.TextOf(index, eText));
        DrawCheckBox(p, layout.CheckBox, index.data(CheckedRole).toBool());
        // A hidden colour button is not drawn, and ElementRect returns an empty rectangle for it,
        // so it cannot be hit either.
        if (index.data(ColourShownRole).toBool()) {
            p->setPen(QPen(QColor(0x50, 0x50, 0x50), 1));
            p->setBrush(QColor::fromRgba(index.data(ColourRole).toUInt()));
            p->drawRoundedRect(QRectF(layout.ColorButton).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        }
        break;
    }
    }
    p->restore();
}

int TSessionTreeDelegate::DayRowWidth(const QString& heading) const {
    // Only the layout's fixed offsets matter here. With Text at 28 and Expand at 4, the width is
    // 28, plus the heading's advance, plus 4.
    const TLayout layout = LayoutOf(kDay, QRect(0, 0, 0, DayHeight), Sizes());
    // The slanted last letter leans past the advance: the expander's margin on the right too.
    return layout.Text.left() + QFontMetrics(DayFont(FTree->font())).horizontalAdvance(heading) +
           layout.Expand.left();
}

int TSessionTreeDelegate::LeastRowWidth() const {
    const TSizes& sizes = Sizes();
    // Zero-width rows give the plate no room, so it falls back to LeastPlateWidth. With the
    // default sizes, the session row needs 148 + 91 = 239, the lap row ends at 196, and the result
    // is 243.
    const TLayout session = LayoutOf(kSession, QRect(0, 0, 0, sizes.SessionHeight), sizes);
    const TLayout lap = LayoutOf(kLap, QRect(0, 0, 0, sizes.LapHeight), sizes);
    return std::max(session.Track.left() + LeastPlateWidth,
                    lap.ColorButton.left() + lap.ColorButton.width()) +
           RowRightMargin;
}

QRect TSessionTreeDelegate::ElementRect(QTreeWidgetItem* item, TElement element) const {
    if (!item)
        return {};
    const QModelIndex index = FTree->indexFromItem(item);
    // visualItemRect gives viewport coordinates, which are the coordinates the mouse points come
    // in.
    const TRow row(index, FTree->visualItemRect(item), FTree->font(), Sizes());
    if (element == eColorButton && !index.data(ColourShownRole).toBool())
        return {};
    return row.RectOf(element);
}

QString TSessionTreeDelegate::ShownText(QTreeWidgetItem* item, TElement element) const {
    if (!item)
        return {};
    const QModelIndex index = FTree->indexFromItem(item);
    return TRow(index, FTree->visualItemRect(item), FTree->font(), Sizes()).TextOf(index, element);
}

QFont TSessionTreeDelegate::ElementFont(QTreeWidgetItem* item, TElement element) const {
    if (!item)
        return FTree->font();
    const QModelIndex index = FTree->indexFromItem(item);
    return TRow(index, FTree->visualItemRect(item), FTree->font(), Sizes()).FontOf(index, element);
}

TSessionTreeDelegate::TElement TSessionTreeDelegate::ElementAt(QTreeWidgetItem* item,
                                                               const QPoint& point) const {
    // Only the clickable elements are tested, in this order, and the first whose rectangle holds
    // the point wins.
    for (const TElement element : {eExpand, eCheckBox, eColorButton})
        if (ElementRect(item, element).contains(point))
            return element;
    return eNone;
}
