#pragma once

#include "core/List.h"

namespace Ry {

// A list that sorts itself only when asked. Texts order by UTF-16 code unit (QString's own
// operators), never by locale, so the order is the same on every machine.
template <typename T> class TSortedList : public TList<T> {
public:
    TSortedList() = default;
    TSortedList(const TList<T>& source) : TList<T>(source) {}

    virtual void SortAscending() {
        InsertionSort([](const T& left, const T& right) { return left > right; });
    }

    virtual void SortDescending() {
        InsertionSort([](const T& left, const T& right) { return left < right; });
    }

    virtual int Find(const T& value) {
        for (std::size_t i = 0; i < this->Items.size(); ++i)
            if (this->Items[i] == value)
                return static_cast<int>(i + 1);
        return 0;
    }

    virtual int FindLast(const T& value) {
        for (std::size_t i = this->Items.size(); i > 0; --i)
            if (this->Items[i - 1] == value)
                return static_cast<int>(i);
        return 0;
    }

private:
    // A straight, stable insertion sort: an element moves only past strictly "after" ones,
    // and a sort raises the change counter once, even when nothing moves.
    template <typename After> void InsertionSort(After after) {
        WrapIncrement(this->Version);
        auto& items = this->Items;
        for (std::size_t p = 1; p < items.size(); ++p) {
            T value(std::move(items[p]));
            std::size_t q = p;
            while (q > 0 && after(items[q - 1], value)) {
                items[q] = std::move(items[q - 1]);
                --q;
            }
            items[q] = std::move(value);
        }
    }
};

} // namespace Ry
