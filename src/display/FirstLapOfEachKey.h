#pragma once

#include <map>
#include <vector>

namespace Display {

// Whether each of the laps 1 to Count() is the first of the laps that share its key (key(lap)
// gives any ordered value): element i - 1 for lap i. Laps whose drawing follows from the key
// alone draw it once, at the first of them, which lies on top of the others.
template <typename TLaps, typename TKeyOf>
std::vector<bool> FirstLapOfEachKey(const TLaps& laps, TKeyOf key) {
    using TKey = decltype(key(*laps.GetRef(1)));
    std::map<TKey, int> first;
    std::vector<bool> isFirst(static_cast<std::size_t>(laps.Count()), false);
    for (int i = 1; i <= laps.Count(); ++i)
        if (first.emplace(key(*laps.GetRef(i)), i).second)
            isFirst[static_cast<std::size_t>(i - 1)] = true;
    return isFirst;
}

} // namespace Display
