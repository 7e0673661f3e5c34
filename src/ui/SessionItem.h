#pragma once

#include "platform/UnicodeString.h"

#include <QWidget>

class QLabel;

// One session of the logger in the device dialog's tree, left to right: the check mark of a
// session already in the database, the start time in a box, the driver, the track in a black
// rounded box and the rest of the line. Every text is shown as it stands, never as markup.
class TSessionItem : public QWidget {
public:
    TSessionItem(const UnicodeString& hour, const UnicodeString& driver, const UnicodeString& track,
                 const UnicodeString& infos, QWidget* parent = nullptr);

    // 1 shows the check mark, 0 hides it.
    void SetCheckedOpacity(double opacity);
    double CheckedOpacity() const { return FCheckedOpacity; }

    QLabel* ImageChecked;
    QLabel* Hour;
    QLabel* Driver;
    QLabel* Track;
    QLabel* Infos;

private:
    double FCheckedOpacity = 1;
};
