#pragma once

// The data row of the replay area: the lap table, and the live panel at its right.
namespace Ui {

// The live panel is never narrower.
constexpr int LeastLiveDataWidth = 250;
// The lap table's columns in view at the window's least width: the lap time and the first
// sectors. The table's scroll bar brings the others into view.
constexpr int LeastColumnsInView = 4;

// The live panel's width in a row of that width, for the engine's share of the row.
int LiveDataWidth(double share, int rowWidth);

// The width of a lap table of that many columns, each leastColumn pixels wide, with the grid
// line at its right edge.
int LapTableWidth(int columns, int leastColumn);

// The least width of the row: the live panel at its least beside the table's least columns in
// view and its vertical scroll bar (all the laps of a session).
int LeastDataRowWidth(int leastColumn, int scrollBarExtent);

} // namespace Ui
