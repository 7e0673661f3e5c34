#pragma once

#include <QRect>

class QWidget;

namespace Platform {

// The part of the screen a window may take: that of the screen the widget's window is on (the
// primary screen's before it is shown), less the desktop's panels and task bars.
QRect AvailableScreenArea(const QWidget* widget);

// Makes AvailableScreenArea report that area for every widget (nullptr: each screen's own again)
// and returns the previous override. Only tests set one.
const QRect* SetAvailableScreenArea(const QRect* area);

} // namespace Platform
