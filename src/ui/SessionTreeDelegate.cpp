#include "ui/SessionTreeDelegate.h"

#include <QPainter>
#include <QPainterPath>
#include <QTreeWidget>

namespace {

enum TKind { kDay, kSession, kLap };

TKind KindOf(const QModelIndex& index) {
    if (!index.parent().isValid())
        return kDay;
    return TSessionTreeDelegate::Tag(index) < 0 ? kSession : kLap;
}

// Where each element of a row lies, from the row's rectangle.
struct TLayout {
    QRect Expand;
    QRect Hour;
    QRect Driver;
    QRect Track;
    QRect Text;
    QRect CheckBox;
    QRect ColorButton;
};

TLayout LayoutOf(TKind kind, const QRect& row) {
    const int x = row.left();
    const int y = row.top();
    TLayout layout;
    switch (kind) {
    case kDay:
        layout.Expand = QRect(x + 4, y + 10, 20, 20);
        layout.Text = QRect(x + 28, y, row.width() - 28, row.height());
        break;
    case kSession:
        layout.Expand = QRect(x + 12, y + 8, 20, 20);
        layout.Hour = QRect(x + 36, y + 2, 34, 32);
        layout.Driver = QRect(x + 72, y + 2, 73, 32);
        layout.Track = QRect(x + 148, y + 2, 91, 32);
        break;
    case kLap:
        layout.Text = QRect(x + 52, y, 92, row.height());
        layout.CheckBox = QRect(x + 146, y + 2, 20, 20);
        layout.ColorButton = QRect(x + 170, y + 2, 26, 20);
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
    const QRectF box(area.left() + 3.5, area.top() + 3.5, 13, 13);
    p->setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
    p->setBrush(Qt::white);
    p->drawRoundedRect(box, 2, 2);
    if (!checked)
        return;
    p->setPen(QPen(QColor(0x10, 0x10, 0x10), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(box.left() + 3, box.center().y());
    tick.lineTo(box.left() + 5.5, box.bottom() - 3);
    tick.lineTo(box.right() - 2.5, box.top() + 3);
    p->setBrush(Qt::NoBrush);
    p->drawPath(tick);
}

} // namespace

TSessionTreeDelegate::TSessionTreeDelegate(QTreeWidget* tree) : QStyledItemDelegate(tree), FTree(tree) {}

int TSessionTreeDelegate::Tag(const QModelIndex& index) {
    return index.data(TagRole).toInt();
}

int TSessionTreeDelegate::Tag(const QTreeWidgetItem* item) {
    return item ? item->data(0, TagRole).toInt() : 0;
}

QSize TSessionTreeDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    switch (KindOf(index)) {
    case kDay:
        return {240, DayHeight};
    case kSession:
        return {240, SessionHeight};
    case kLap:
        break;
    }
    return {200, LapHeight};
}

void TSessionTreeDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const TKind kind = KindOf(index);
    const TLayout layout = LayoutOf(kind, option.rect);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_Selected)
        p->fillRect(option.rect, QColor(0xCC, 0xDD, 0xF5));
    const QString text = index.data(Qt::DisplayRole).toString();
    const bool open = FTree->isExpanded(index);
    QFont font = option.font;
    switch (kind) {
    case kDay:
        DrawExpander(p, layout.Expand, open);
        p->setFont(DayFont(font));
        p->setPen(Qt::black);
        p->drawText(layout.Text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        break;
    case kSession: {
        DrawExpander(p, layout.Expand, open);
        p->setPen(QPen(QColor(0x90, 0x90, 0x90), 1));
        p->setBrush(QColor(0xF4, 0xF4, 0xF4));
        p->drawRect(QRectF(layout.Hour).adjusted(0.5, 0.5, -0.5, -0.5));
        p->setFont(font);
        p->setPen(Qt::black);
        p->drawText(layout.Hour, Qt::AlignCenter, index.data(HourRole).toString());
        p->drawText(layout.Driver, Qt::AlignCenter | Qt::TextSingleLine,
                    p->fontMetrics().elidedText(index.data(DriverRole).toString(), Qt::ElideRight,
                                                layout.Driver.width()));
        p->setPen(Qt::NoPen);
        p->setBrush(Qt::black);
        p->drawRoundedRect(layout.Track, 8, 8);
        font.setBold(true);
        font.setPixelSize(10 * 4 / 3);
        p->setFont(font);
        p->setPen(Qt::white);
        p->drawText(layout.Track, Qt::AlignCenter | Qt::TextSingleLine,
                    p->fontMetrics().elidedText(index.data(TrackRole).toString(), Qt::ElideRight,
                                                layout.Track.width() - 4));
        break;
    }
    case kLap: {
        const QVariant foreground = index.data(Qt::ForegroundRole);
        const bool unfinished = index.data(UnfinishedRole).toBool();
        const QColor plain = unfinished ? QColor::fromRgba(UnfinishedColour) : QColor(Qt::black);
        p->setPen(foreground.isValid() ? foreground.value<QBrush>().color() : plain);
        font.setItalic(unfinished);
        p->setFont(font);
        p->drawText(layout.Text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        DrawCheckBox(p, layout.CheckBox, index.data(CheckedRole).toBool());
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
    const TLayout layout = LayoutOf(kDay, QRect(0, 0, 0, DayHeight));
    // The slanted last letter leans past the advance: the expander's margin on the right too.
    return layout.Text.left() + QFontMetrics(DayFont(FTree->font())).horizontalAdvance(heading) +
           layout.Expand.left();
}

QRect TSessionTreeDelegate::ElementRect(QTreeWidgetItem* item, TElement element) const {
    if (!item)
        return {};
    const QModelIndex index = FTree->indexFromItem(item);
    const TLayout layout = LayoutOf(KindOf(index), FTree->visualItemRect(item));
    switch (element) {
    case eExpand:
        return layout.Expand;
    case eCheckBox:
        return layout.CheckBox;
    case eColorButton:
        return index.data(ColourShownRole).toBool() ? layout.ColorButton : QRect();
    case eNone:
        break;
    }
    return {};
}

TSessionTreeDelegate::TElement TSessionTreeDelegate::ElementAt(QTreeWidgetItem* item,
                                                               const QPoint& point) const {
    for (const TElement element : {eExpand, eCheckBox, eColorButton})
        if (ElementRect(item, element).contains(point))
            return element;
    return eNone;
}
