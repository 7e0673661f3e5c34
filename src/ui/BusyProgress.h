#pragma once

#include "platform/UnicodeString.h"

#include <QProgressDialog>

// While a file is read or written: the wait cursor and a small window naming the step under
// way. Both go when the object goes.
class TBusyProgress {
public:
    TBusyProgress(QWidget* parent, const UnicodeString& title, int steps);
    ~TBusyProgress();
    TBusyProgress(const TBusyProgress&) = delete;
    TBusyProgress& operator=(const TBusyProgress&) = delete;

    // Shows the next step's text; the window is repainted before the step runs.
    void Step(const UnicodeString& text);

    QProgressDialog& Dialog() { return FDialog; }

private:
    QProgressDialog FDialog;
    int FDone = 0;
};
