#include "ui/SessionTreePlace.h"

#include "ui/SessionTreeDelegate.h"

#include <QScrollBar>
#include <QTreeWidget>

TSessionTreePlace::TSessionTreePlace(QTreeWidget* tree) : FTree(tree) {
    for (int d = 0; d < tree->topLevelItemCount(); ++d) {
        const QTreeWidgetItem* day = tree->topLevelItem(d);
        (day->isExpanded() ? FOpenDays : FClosedDays).insert(day->text(0));
    }
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    QTreeWidgetItem* anchor = nullptr;
    if (!selected.isEmpty()) {
        FSelected = RowOf(selected.first());
        if (tree->visualItemRect(selected.first()).intersects(tree->viewport()->rect()))
            anchor = selected.first();
    }
    if (!anchor)
        anchor = tree->itemAt(0, 0);
    if (anchor) {
        FAnchor = RowOf(anchor);
        FAnchorTop = tree->visualItemRect(anchor).top();
    }
}

TSessionTreePlace::TRow TSessionTreePlace::RowOf(const QTreeWidgetItem* item) {
    TRow row;
    row.Valid = true;
    row.Tag = TSessionTreeDelegate::Tag(item);
    if (row.Tag == 0)
        row.Day = item->text(0);
    return row;
}

QTreeWidgetItem* TSessionTreePlace::Find(const TRow& row) const {
    if (!row.Valid)
        return nullptr;
    for (QTreeWidgetItemIterator it(FTree); *it; ++it)
        if (TSessionTreeDelegate::Tag(*it) == row.Tag && (row.Tag != 0 || (*it)->text(0) == row.Day))
            return *it;
    return nullptr;
}

void TSessionTreePlace::Restore() const {
    for (int d = 0; d < FTree->topLevelItemCount(); ++d) {
        QTreeWidgetItem* day = FTree->topLevelItem(d);
        if (FOpenDays.contains(day->text(0)))
            day->setExpanded(true);
        else if (FClosedDays.contains(day->text(0)))
            day->setExpanded(false);
    }
    if (QTreeWidgetItem* selected = Find(FSelected))
        FTree->setCurrentItem(selected);
    if (QTreeWidgetItem* anchor = Find(FAnchor))
        PutRowAt(anchor, FAnchorTop);
}

void TSessionTreePlace::PutRowAt(QTreeWidgetItem* item, int top) const {
    // A row inside a closed day has no place in the view. The tree scrolls by pixels; the
    // scroll bar keeps within its range.
    const QRect rect = FTree->visualItemRect(item);
    if (rect.isValid())
        FTree->verticalScrollBar()->setValue(FTree->verticalScrollBar()->value() + rect.top() - top);
}
