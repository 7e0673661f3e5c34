#pragma once

#include "core/QuickFindList.h"
#include "platform/UnicodeString.h"

#include <QHash>
#include <QSet>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

// Each day the session tree has shown, by its heading, and whether it stood open when it was last
// seen. Kept by the main window for the whole run: a day that a track filter hid, or that a
// data.db removed under the program took away for a while, comes back as the user left it.
using TSessionTreeDays = QHash<UnicodeString, bool>;

// What the user made of the session tree besides the rows themselves: which days stand open,
// which row is selected, and where a row stands in the view. Taken before the tree is built
// again and given back after, so that a rebuild moves nothing the user did not move: a day
// opened or closed under the pointer would shift the rows there, and the next click would
// land on another lap. Sessions are kept open by the build itself, which fills their laps, where
// SameSession says the key still names the session that was open.
//
//   const TSessionTreePlace place(tree, days);
//   ... the tree cleared and built again ...
//   place.Restore();
class TSessionTreePlace {
public:
    // Notes every day of the tree as it stands in days. The sessions in opened are opened for the
    // user by the rebuild (downloaded, imported, all their laps shown): their days open with them.
    TSessionTreePlace(QTreeWidget* tree, TSessionTreeDays& days, const Ry::TQuickFindList<int>& opened = {});

    // Every day known in days as it was last seen, the days of the opened sessions open; days never
    // seen keep what the build gave them. Then the selection, where its row still exists, and the
    // row that stood still (the selected row while in view, else the topmost) back at its height,
    // as near as the scroll range allows. When that row is gone (its lap or session deleted), the
    // nearest row shown above it keeps its height, so that the rows below move up into its place;
    // when all those went too, the first row that stayed below it comes to the top of the rows
    // that went.
    void Restore() const;

    // Whether the session of that key, built under that day heading at that hour, may be the one
    // the tree showed open under the key: data.db replaced by another file may hold another
    // session under it.
    bool SameSession(int session, const UnicodeString& day, const UnicodeString& hour) const;

private:
    // A day is known by its heading: one per day. A session by its key and its start, day and
    // hour, a lap by its key and its session's: the same key names another session in another
    // file put at the path.
    struct TRow {
        int Tag = 0;
        int Session = 0;
        UnicodeString Day;
        UnicodeString Hour;
        bool operator==(const TRow& other) const = default;
    };
    struct TShownRow {
        TRow Row;
        int Top = 0;
    };
    static TRow RowOf(const QTreeWidgetItem* item);
    // Scrolls the tree (by pixels) until the row's top stands at the height, or as near as the
    // scroll bar's range allows; false for a row that is not shown.
    bool PutRowAt(QTreeWidgetItem* item, int top) const;

    QTreeWidget* FTree;
    TSessionTreeDays& FDays;
    QSet<int> FOpened;
    // The sessions open, by key.
    QHash<int, TRow> FOpenSessions;
    bool FHasSelected = false;
    TRow FSelected;
    // The rows in view, top first, and which of them stands still.
    std::vector<TShownRow> FShown;
    int FAnchor = -1;
};
