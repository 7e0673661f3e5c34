#pragma once

// The data row of the replay area: the lap table, and the live panel at its right.
namespace Ui {

// The live panel is never narrower.
constexpr int LeastLiveDataWidth = 250;

// The live panel's width in a row of that width, for the engine's share of the row.
int LiveDataWidth(double share, int rowWidth);

// The least width of a row whose lap table has columns of at least leastColumn pixels, whatever
// its number of columns: beside the live panel with two columns' share in compare mode, beside
// the live panel at its least and the table's vertical scroll bar in all-laps mode.
int LeastDataRowWidth(int leastColumn, int scrollBarExtent);

} // namespace Ui
