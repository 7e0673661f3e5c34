#pragma once

#include "platform/UnicodeString.h"

#include <QWidget>

class QLabel;

// One session of the logger in the device dialog's tree, left to right: the check mark of a
// session already in the database, the start time in a box, the driver, the track in a black
// rounded box and the rest of the line. Every text is shown as it stands, never as markup.
// The line keeps within its width: the rest of the line goes onto two lines where one is too
// long, and the track is cut with "..." (whole in its tool tip) where even that leaves too
// little room; so is a driver wider than its box.
class TSessionItem : public QWidget {
public:
    static constexpr int LineHeight = 34;

    TSessionItem(const UnicodeString& hour, const UnicodeString& driver, const UnicodeString& track,
                 const UnicodeString& infos, QWidget* parent = nullptr);

    // 1 shows the check mark, 0 hides it.
    void SetCheckedOpacity(double opacity);
    double CheckedOpacity() const { return FCheckedOpacity; }

    // The whole line on one line, and at least LineHeight or two lines of the rest of the line.
    QSize sizeHint() const override;

    QLabel* ImageChecked;
    QLabel* Hour;
    QLabel* Driver;
    QLabel* Track;
    QLabel* Infos;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Places the parts within the line's width.
    void Arrange();
    // The narrowest width at which the rest of the line takes that many lines at most.
    int InfosWidth(int lines) const;

    double FCheckedOpacity = 1;
};
