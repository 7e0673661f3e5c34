#pragma once

#include <QPixmap>

// The pictures of the splash and About box, drawn by the program itself.
namespace Ui {

// The background: a dark track at night with a chequered band, 569 x 340.
QPixmap CopyrightBackground();
// The title "TARVEX" with its timing line, 438 x 73.
QPixmap CopyrightTitle();
// The larger title of the hidden picture.
QPixmap CopyrightLargeTitle();
// A small stopwatch, 38 x 39.
QPixmap TimingLogo();

} // namespace Ui
