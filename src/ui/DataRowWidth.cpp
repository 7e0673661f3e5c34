#include "ui/DataRowWidth.h"

#include "display/LapTableWidth.h"

#include <algorithm>

namespace Ui {

int LiveDataWidth(double share, int rowWidth) {
    return std::max(LeastLiveDataWidth, static_cast<int>(share * rowWidth));
}

int LeastDataRowWidth(int leastColumn, int scrollBarExtent) {
    // The table's width never falls as the row widens: the live panel takes less than all of
    // what the row gains. The least row is searched upwards from the plain sum.
    int row = LeastLiveDataWidth + leastColumn;
    for (int columns = 1; columns <= Display::LapTable::MostColumns; ++columns) {
        const double share = Display::LapTable::LiveDataShare(columns);
        const auto table = [&](int width) {
            return std::min(width - LiveDataWidth(share, width),
                            width - LiveDataWidth(0, width) - scrollBarExtent);
        };
        while (table(row) / columns < leastColumn)
            ++row;
    }
    return row;
}

} // namespace Ui
