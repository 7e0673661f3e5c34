#pragma once

namespace RyFile {

class TDbListOrder {
public:
    // The direction of one order entry; stored and compared as a 32-bit value.
    enum TSort : int { soAscending = 0, soDescending = 1 };
};

} // namespace RyFile
