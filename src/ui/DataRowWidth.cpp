/*
 * Pixel widths of the data row's parts.
 */
#include "ui/DataRowWidth.h"

#include <algorithm>

namespace Ui {

int LiveDataWidth(double share, int rowWidth) {
    // Truncated share, never below 250: 0.2 of 1000 gives 200, which is raised to 250.
    return std::max(LeastLiveDataWidth, static_cast<int>(share * rowWidth));
}

int LapTableWidth(int columns, int leastColumn) {
    return columns * leastColumn + 1;
}

int LeastDataRowWidth(int leastColumn, int scrollBarExtent) {
    return LeastLiveDataWidth + LapTableWidth(LeastColumnsInView, leastColumn) + scrollBarExtent;
}

} // namespace Ui
