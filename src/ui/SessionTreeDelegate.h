#pragma once

#include <QFont>
#include <QStyledItemDelegate>

class QTreeWidget;
class QTreeWidgetItem;

// Paints the three kinds of rows of the session tree - day header, session, lap - with their
// elements (expander buttons, start time box, driver, track plate, lap text, check box,
// colour button) straight from the item's data, so that a tree of a thousand sessions makes
// no widget per row; and says which element lies under a point.
class TSessionTreeDelegate : public QStyledItemDelegate {
public:
    // Item data beside the text (Qt::DisplayRole) and the text colour (Qt::ForegroundRole).
    enum TRole : int {
        TagRole = Qt::UserRole, // 0 day, minus the session id, the lap id
        HourRole,
        DriverRole,
        TrackRole,
        CheckedRole,     // the lap's check box is ticked
        ColourRole,      // the lap's colour button: 0xAARRGGBB
        ColourShownRole, // the lap's colour button is shown
        UnfinishedRole,  // the session ended before the logger closed the lap
    };
    // The elements a click acts on, then those that only show a text.
    enum TElement { eNone, eExpand, eCheckBox, eColorButton, eHour, eDriver, eTrack, eText };

    // The rows' heights in the form's font; a larger font makes the session and lap rows taller.
    static constexpr int DayHeight = 40;
    static constexpr int SessionHeight = 36;
    static constexpr int LapHeight = 24;
    // An unfinished lap's text: its time is no lap time, so the text says what the lap is
    // instead, in grey italics.
    static constexpr const char* UnfinishedText = "unfinished";
    static constexpr unsigned UnfinishedColour = 0xFF808080;

    explicit TSessionTreeDelegate(QTreeWidget* tree);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The width a day row needs to show that heading whole.
    int DayRowWidth(const QString& heading) const;
    // The width a session row and a lap row need to show their times and elements whole in the
    // tree's font.
    int LeastRowWidth() const;

    // The element of the item under the point (viewport coordinates): one a click acts on.
    TElement ElementAt(QTreeWidgetItem* item, const QPoint& point) const;
    // Where that element of the item's row lies now (viewport coordinates); empty when the
    // row has none.
    QRect ElementRect(QTreeWidgetItem* item, TElement element) const;
    // The text an element of the item's row shows: the track's name as far as its plate holds
    // it, the driver's as far as its place does, the start time, the lap's text.
    QString ShownText(QTreeWidgetItem* item, TElement element) const;
    // The font an element's text is drawn in.
    QFont ElementFont(QTreeWidgetItem* item, TElement element) const;

    static int Tag(const QModelIndex& index);
    static int Tag(const QTreeWidgetItem* item);

    // The sizes of the rows' elements in the tree's font: the start time's box and the lap's text
    // as wide as their widest texts, the rows as high as the font's lines need; never less than
    // the form's own sizes.
    struct TSizes {
        int HourWidth = 34;
        int HourHeight = 32;
        int LapTextWidth = 92;
        int SessionHeight = TSessionTreeDelegate::SessionHeight;
        int LapHeight = TSessionTreeDelegate::LapHeight;
    };

private:
    struct TRow;
    // Asked for every row laid out or painted: measured once for each font the tree takes.
    const TSizes& Sizes() const;

    QTreeWidget* FTree;
    mutable QFont FMeasuredFont;
    mutable TSizes FSizes;
    mutable bool FSizesMeasured = false;
};
