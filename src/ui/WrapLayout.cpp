/*
 * Holds its controls as owned layout items, each with a stretch, and both measures and places them
 * through Arrange. heightForWidth and LineCount run it on a zero-height rectangle without moving
 * anything, while setGeometry runs it on the given rectangle and places each control. Every pass
 * skips items that report themselves empty, so hidden controls take no room and add no gap. Each
 * change to the entries calls invalidate, so Qt asks again for sizes and geometry.
 */
#include "ui/WrapLayout.h"

#include <QWidget>
#include <algorithm>

TWrapLayout::TWrapLayout(QWidget* parent, int leastLineHeight)
    : QLayout(parent), FLeastLineHeight(leastLineHeight) {}

// The layout owns every item it still holds, so they go with it; an item removed by takeAt belongs
// to the caller instead.
TWrapLayout::~TWrapLayout() {
    for (const TEntry& entry : FEntries)
        delete entry.Item;
}

void TWrapLayout::AddWidget(QWidget* widget, int stretch) {
    addChildWidget(widget);
    FEntries.push_back({new QWidgetItem(widget), stretch});
    invalidate();
}

void TWrapLayout::addItem(QLayoutItem* item) {
    FEntries.push_back({item, 0});
    invalidate();
}

int TWrapLayout::count() const {
    return static_cast<int>(FEntries.size());
}

QLayoutItem* TWrapLayout::itemAt(int index) const {
    // Qt walks the items by raising the index until this gives null, so an index out of range must
    // give null.
    return index >= 0 && index < count() ? FEntries[static_cast<std::size_t>(index)].Item : nullptr;
}

QLayoutItem* TWrapLayout::takeAt(int index) {
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem* item = FEntries[static_cast<std::size_t>(index)].Item;
    FEntries.erase(FEntries.begin() + index);
    invalidate();
    return item;
}

Qt::Orientations TWrapLayout::expandingDirections() const {
    return Qt::Horizontal;
}

bool TWrapLayout::hasHeightForWidth() const {
    return true;
}

int TWrapLayout::heightForWidth(int width) const {
    return Arrange(QRect(0, 0, width, 0), false);
}

int TWrapLayout::LineCount(int width) const {
    int lines = 0;
    Arrange(QRect(0, 0, width, 0), false, &lines);
    return lines;
}

int TWrapLayout::Spacing() const {
    // A negative spacing counts as no gap, so it never shrinks what a line uses.
    return std::max(spacing(), 0);
}

QSize TWrapLayout::sizeHint() const {
    const QMargins margins = contentsMargins();
    int width = 0;
    int height = FLeastLineHeight;
    int shown = 0;
    for (const TEntry& entry : FEntries) {
        if (entry.Item->isEmpty())
            continue;
        const QSize hint = entry.Item->sizeHint();
        width += hint.width();
        height = std::max(height, hint.height());
        ++shown;
    }
    // Gaps come only between shown controls: controls 40, 60 and 30 wide with spacing 6 give 130 +
    // 2 × 6 = 142 before the margins.
    width += std::max(shown - 1, 0) * Spacing();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

QSize TWrapLayout::minimumSize() const {
    const QMargins margins = contentsMargins();
    int width = 0;
    int height = FLeastLineHeight;
    for (const TEntry& entry : FEntries) {
        if (entry.Item->isEmpty())
            continue;
        const QSize hint = entry.Item->sizeHint();
        width = std::max(width, hint.width());
        height = std::max(height, hint.height());
    }
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void TWrapLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    Arrange(rect, true);
}

int TWrapLayout::Arrange(const QRect& rect, bool place, int* lines) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int gap = Spacing();
    int top = area.top();
    int lineCount = 0;
    std::size_t next = 0;
    while (true) {
        // The controls of this line: as many as fit at their size hints, at least one.
        std::vector<const TEntry*> line;
        int used = 0;
        int stretch = 0;
        int height = FLeastLineHeight;
        // next is not advanced on the break below, so the control that did not fit opens the next
        // line.
        for (; next < FEntries.size(); ++next) {
            const TEntry& entry = FEntries[next];
            if (entry.Item->isEmpty())
                continue;
            const QSize hint = entry.Item->sizeHint();
            const int needed = used + (line.empty() ? 0 : gap) + hint.width();
            // A line's first control is taken even when wider than the area, so no line stays
            // empty and the loop always moves on.
            if (!line.empty() && needed > area.width())
                break;
            used = needed;
            stretch += entry.Stretch;
            height = std::max(height, hint.height());
            line.push_back(&entry);
        }
        if (line.empty())
            break;
        ++lineCount;
        if (place) {
            // What the line leaves goes to its stretching controls, the last taking the remainder.
            int spare = std::max(area.width() - used, 0);
            int x = area.left();
            for (const TEntry* entry : line) {
                const QSize hint = entry->Item->sizeHint();
                int width = hint.width();
                if (entry->Stretch > 0 && stretch > 0) {
                    const int share = spare * entry->Stretch / stretch;
                    width += share;
                    spare -= share;
                    stretch -= entry->Stretch;
                }
                width = std::min(width, area.left() + area.width() - x);
                // height is at least every hint of the line, so this is the hint; a 24-high
                // control on a 32-high line sits 4 below the line's top.
                const int controlHeight = std::min(hint.height(), height);
                entry->Item->setGeometry(QRect(x, top + (height - controlHeight) / 2, width, controlHeight));
                x += width + gap;
            }
        }
        top += height;
    }
    if (lines)
        *lines = lineCount;
    const QMargins margins = contentsMargins();
    // With no shown control top never moved, so the result is the least line height plus the
    // margins.
    return std::max(top - area.top(), FLeastLineHeight) + margins.top() + margins.bottom();
}
