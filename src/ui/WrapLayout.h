#pragma once

#include <QLayout>
#include <vector>

// A row of controls that wraps: each control goes on the current line while it fits there at its
// size hint, else it starts the next line below. A control with a stretch shares what its line
// leaves; the controls of a line are centred in its height, which is at least leastLineHeight.
// The tool bar of a window narrower than its controls in one line (a small screen, a large
// font) keeps every control whole and within reach this way.
class TWrapLayout : public QLayout {
public:
    TWrapLayout(QWidget* parent, int leastLineHeight);
    ~TWrapLayout() override;

    void AddWidget(QWidget* widget, int stretch = 0);
    // The lines the controls take at that width of the layout.
    int LineCount(int width) const;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    // One line of every control.
    QSize sizeHint() const override;
    // The widest control: every narrower layout still shows each control whole, on more lines.
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the controls (when place is set) in the rectangle; gives the height they take and
    // the count of lines.
    int Arrange(const QRect& rect, bool place, int* lines = nullptr) const;
    int Spacing() const;

    struct TEntry {
        QLayoutItem* Item;
        int Stretch;
    };
    std::vector<TEntry> FEntries;
    int FLeastLineHeight;
};
