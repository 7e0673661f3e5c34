#include "device/FlashRing.h"

#include <algorithm>

namespace Quarlo {

bool TFlashRing::Overlap(const TRange& a, const TRange& b) {
    // Two arcs of the ring meet exactly when one of them starts inside the other.
    return Distance(a.Start, b.Start) < a.Length || Distance(b.Start, a.Start) < b.Length;
}

bool TFlashRing::TakeOlder(std::int32_t start, std::int32_t end) {
    start = Wrap(start);
    // Of a header without its end, or one written over, only the start is known to be the
    // session's own: a written-over header's end is some newer session's byte.
    TRange range{start, 1};
    if (end != ErasedAddress)
        range.Length = std::max(1, Distance(start, Wrap(end)));
    const bool writtenOver =
        std::any_of(FNewer.begin(), FNewer.end(), [&](const TRange& newer) { return Overlap(newer, range); });
    if (writtenOver)
        range.Length = 1;
    FNewer.push_back(range);
    return writtenOver;
}

} // namespace Quarlo
