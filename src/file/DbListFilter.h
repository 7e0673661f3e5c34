#pragma once

namespace RyFile {

class TDbListFilter {
public:
    // The stored text form of a filter writes these as their decimal numbers: keep the values.
    enum TCondition : int {
        ctEqual = 0,
        ctBeginsWith = 1,
        ctContains = 2,
        ctBetween = 3,
        ctNotEqual = 4,
        ctGreater = 5,
        ctLess = 6
    };
    enum TOperator : int { opAnd = 0, opOr = 1 };
};

} // namespace RyFile
