#pragma once

#include "platform/UnicodeString.h"

class QFont;
class QFontMetrics;

namespace Display {

// The advance of the text with each of its digits drawn as the font's widest digit: the widest
// of all the numbers that are written with that many digits.
int WidestDigitsAdvance(const QFontMetrics& metrics, const UnicodeString& text);

} // namespace Display

// What the lap data table draws, in the sizes it draws it, and the width its columns need for
// it: the main window keeps the table's columns that wide whatever laps it shows.
namespace Display::LapTable {

// Text sizes in pixels.
constexpr float HeaderSize = 12;
constexpr float LapTimeSize = 13;
// Sector times and speeds, and the note of an unfinished lap.
constexpr float CellSize = 12;

// The cell of a lap that never reached its finish line: its time is no lap time.
inline UnicodeString UnfinishedText() {
    return QStringLiteral("unfinished");
}
inline UnicodeString TimePattern() {
    return QStringLiteral("h:m:s.xx");
}

// The share of the data row that the live panel beside a table of that many columns takes: two
// of the table's columns.
double LiveDataShare(int tableColumns);

// The least width of a column, in pixels, that holds every header and every cell whole, clear of
// the grid lines on either side, in the panel's font: lap and sector times under an hour and
// speeds under 1000 km/h.
int LeastColumnWidth(const QFont& panelFont);

} // namespace Display::LapTable
