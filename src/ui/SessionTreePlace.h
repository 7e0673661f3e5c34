#pragma once

#include "platform/UnicodeString.h"

#include <QSet>

class QTreeWidget;
class QTreeWidgetItem;

// What the user made of the session tree besides the rows themselves: which days stand open,
// which row is selected, and where a row stands in the view. Taken before the tree is built
// again and given back after, so that a rebuild moves nothing the user did not move: a day
// opened or closed under the pointer would shift the rows there, and the next click would
// land on another lap. Sessions are kept open by the build itself, which fills their laps.
//
//   const TSessionTreePlace place(tree);
//   ... the tree cleared and built again ...
//   place.Restore();
class TSessionTreePlace {
public:
    explicit TSessionTreePlace(QTreeWidget* tree);

    // Days and selection as they were, where they still exist; then the row that stood still
    // (the selected row while in view, else the topmost) back at its height, as near as the
    // scroll range allows. New days keep what the build gave them.
    void Restore() const;

private:
    // A row is known by its tag (sessions and laps), a day by its heading: one per day.
    struct TRow {
        int Tag = 0;
        UnicodeString Day;
        bool Valid = false;
    };
    static TRow RowOf(const QTreeWidgetItem* item);
    QTreeWidgetItem* Find(const TRow& row) const;
    // Scrolls the tree (by pixels) until the row's top stands at the height, or as near as the
    // scroll bar's range allows.
    void PutRowAt(QTreeWidgetItem* item, int top) const;

    QTreeWidget* FTree;
    QSet<UnicodeString> FOpenDays;
    QSet<UnicodeString> FClosedDays;
    TRow FSelected;
    TRow FAnchor;
    int FAnchorTop = 0;
};
