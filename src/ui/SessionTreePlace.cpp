/*
 * Records the session tree's view before it is refilled and puts it back afterwards. The
 * constructor records open days and sessions, the selected row, and each row shown with its pixel
 * top. Restore reopens days, reselects the row and scrolls so that a remembered row stands at its
 * old top. Rows are matched by tag together with day heading and start time, so a tag that now
 * sits under another day or hour counts as gone. FDays is the caller's map: the constructor writes
 * it and Restore reads it. Restore needs the tree to be refilled first.
 */
#include "ui/SessionTreePlace.h"

#include "ui/SessionTreeDelegate.h"

#include <QScrollBar>
#include <QTreeWidget>

TSessionTreePlace::TSessionTreePlace(QTreeWidget* tree, TSessionTreeDays& days,
                                     const Ry::TQuickFindList<int>& opened)
    : FTree(tree), FDays(days) {
    // This list is read from index 1 to Count.
    for (int i = 1; i <= opened.Count(); ++i)
        FOpened.insert(opened.GetRef(i));
    for (int d = 0; d < tree->topLevelItemCount(); ++d) {
        const QTreeWidgetItem* day = tree->topLevelItem(d);
        days.insert(day->text(0), day->isExpanded());
        for (int s = 0; s < day->childCount(); ++s)
            if (day->child(s)->isExpanded())
                FOpenSessions.insert(-TSessionTreeDelegate::Tag(day->child(s)), RowOf(day->child(s)));
    }
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    if (!selected.isEmpty()) {
        FHasSelected = true;
        FSelected = RowOf(selected.first());
    }
    const int bottom = tree->viewport()->height();
    // The walk goes down the visible items from the viewport's top. It stops at the first one
    // starting at or below the bottom, but always records at least one row.
    for (QTreeWidgetItem* item = tree->itemAt(0, 0); item; item = tree->itemBelow(item)) {
        const int top = tree->visualItemRect(item).top();
        if (top >= bottom && !FShown.empty())
            break;
        // The anchor is the selected row's place in FShown when that row is on screen.
        if (!selected.isEmpty() && item == selected.first())
            FAnchor = static_cast<int>(FShown.size());
        FShown.push_back({RowOf(item), top});
    }
    // Without a visible selection, the topmost shown row is the anchor.
    if (FAnchor < 0 && !FShown.empty())
        FAnchor = 0;
}

TSessionTreePlace::TRow TSessionTreePlace::RowOf(const QTreeWidgetItem* item) {
    TRow row;
    row.Tag = TSessionTreeDelegate::Tag(item);
    // A session is its own session row and a lap's session is its parent; day rows, tagged 0,
    // leave session, hour and day unset here.
    const QTreeWidgetItem* session = row.Tag < 0 ? item : item->parent();
    if (row.Tag == 0) {
        row.Day = item->text(0);
    } else if (session && session->parent()) {
        row.Session = TSessionTreeDelegate::Tag(session);
        row.Day = session->parent()->text(0);
        row.Hour = session->data(0, TSessionTreeDelegate::HourRole).toString();
    }
    return row;
}

bool TSessionTreePlace::SameSession(int session, const UnicodeString& day, const UnicodeString& hour) const {
    const auto open = FOpenSessions.constFind(session);
    // A session not open at capture time passes. An open one passes only if its day and start time
    // still match.
    return open == FOpenSessions.constEnd() || (open->Day == day && open->Hour == hour);
}

void TSessionTreePlace::Restore() const {
    QHash<UnicodeString, QTreeWidgetItem*> days;
    for (int d = 0; d < FTree->topLevelItemCount(); ++d) {
        QTreeWidgetItem* day = FTree->topLevelItem(d);
        days.insert(day->text(0), day);
        // A day keeps its recorded state, or its current one if it was not recorded. It is also
        // opened when any of its sessions is in the opened list.
        bool open = FDays.value(day->text(0), day->isExpanded());
        for (int s = 0; s < day->childCount() && !open; ++s)
            open = FOpened.contains(-TSessionTreeDelegate::Tag(day->child(s)));
        day->setExpanded(open);
    }
    // With no selection and no rows shown, there is no place to restore.
    if (!FHasSelected && FShown.empty())
        return;
    QHash<int, QTreeWidgetItem*> tagged;
    // Every non-day item is indexed by tag; days are found by heading in the map above.
    for (QTreeWidgetItemIterator it(FTree); *it; ++it)
        if (const int tag = TSessionTreeDelegate::Tag(*it); tag != 0)
            tagged.insert(tag, *it);
    const auto find = [&](const TRow& row) -> QTreeWidgetItem* {
        QTreeWidgetItem* item = row.Tag == 0 ? days.value(row.Day) : tagged.value(row.Tag);
        // A found item counts only if its whole identity, tag, day, session and hour, still equals
        // the saved row.
        return item && RowOf(item) == row ? item : nullptr;
    };

    if (QTreeWidgetItem* selected = FHasSelected ? find(FSelected) : nullptr)
        FTree->setCurrentItem(selected);
    // The row that stood still, else the nearest row shown above it that is still shown.
    for (int i = FAnchor; i >= 0; --i)
        if (QTreeWidgetItem* item = find(FShown[static_cast<std::size_t>(i)].Row);
            item && PutRowAt(item, FShown[static_cast<std::size_t>(i)].Top))
            return;
    // Every row shown down to it went: the first one below that stayed takes the place of the
    // topmost that went.
    for (std::size_t i = static_cast<std::size_t>(FAnchor) + 1; i < FShown.size(); ++i)
        if (QTreeWidgetItem* item = find(FShown[i].Row); item && PutRowAt(item, FShown.front().Top))
            return;
}

bool TSessionTreePlace::PutRowAt(QTreeWidgetItem* item, int top) const {
    // A row inside a closed day has no place in the view. The tree scrolls by pixels; the
    // scroll bar keeps within its range.
    const QRect rect = FTree->visualItemRect(item);
    // An invalid rectangle means the item is not laid out, for instance inside a closed day.
    if (!rect.isValid())
        return false;
    // If the row now lies at 130 and should lie at 40, the scroll value grows by 90.
    FTree->verticalScrollBar()->setValue(FTree->verticalScrollBar()->value() + rect.top() - top);
    return true;
}
