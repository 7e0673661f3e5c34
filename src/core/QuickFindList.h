#pragma once

#include "core/SortedList.h"

#include <cstdint>
#include <unordered_map>

namespace Ry {

// A sorted list with an index from each value to the position of its last occurrence.
// Clear and Add keep the index current; any other change leaves it stale, and the next
// lookup rebuilds it. Every lookup answers with the last occurrence.
template <typename T> class TQuickFindList : public TSortedList<T> {
public:
    TQuickFindList() = default;

    // A copy never takes the source's index: the source's counter values can coincide with the
    // copy's by accident and would make a stale index look current. Its own index is built at
    // its first lookup: a table view takes over tens of thousands of keys at each re-read, and
    // reading rows by position looks none of them up.
    TQuickFindList(const TQuickFindList& source) : TSortedList<T>(source) { MarkIndexStale(); }
    TQuickFindList(const TList<T>& source) : TSortedList<T>(source) { MarkIndexStale(); }

    TQuickFindList& operator=(const TQuickFindList& source) {
        TList<T>::operator=(source);
        MarkIndexStale();
        return *this;
    }
    TQuickFindList& operator=(const TList<T>& source) {
        TList<T>::operator=(source);
        MarkIndexStale();
        return *this;
    }

    ~TQuickFindList() { ValueIndex.clear(); }

    void Clear() override {
        WrapIncrement(this->Version);
        WrapIncrement(IndexVersion);
        this->Items.clear();
        ValueIndex.clear();
    }

    void Add(const T& value) override {
        WrapIncrement(this->Version);
        WrapIncrement(IndexVersion);
        T copy(value);
        this->Items.push_back(std::move(copy));
        ValueIndex[this->Items.back()] = static_cast<std::uint32_t>(this->Items.size());
    }

    int Find(const T& value) override { return FindInIndex(value); }
    int FindLast(const T& value) override { return FindInIndex(value); }

    int FindInIndex(const T& value) {
        RebuildIndex();
        const auto found = ValueIndex.find(value);
        return found == ValueIndex.end() ? 0 : static_cast<int>(found->second);
    }

    std::int32_t GetIndexVersion() const { return IndexVersion; }

private:
    void RebuildIndex() {
        if (IndexVersion != this->Version)
            RebuildNow();
    }

    // Clear and Add raise both counters alike, so the two stay apart until a lookup rebuilds.
    void MarkIndexStale() {
        ValueIndex.clear();
        IndexVersion = this->Version;
        WrapIncrement(IndexVersion);
    }

    void RebuildNow() {
        IndexVersion = this->Version;
        ValueIndex.clear();
        for (std::size_t p = 0; p < this->Items.size(); ++p)
            ValueIndex[this->Items[p]] = static_cast<std::uint32_t>(p + 1);
    }

    std::int32_t IndexVersion = 0;
    // Hashed: a table view adds every key of a table of samples, tens of thousands, and looks
    // each new key up first; nothing walks the index in order.
    std::unordered_map<T, std::uint32_t> ValueIndex;
};

} // namespace Ry
