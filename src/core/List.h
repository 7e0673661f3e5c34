#pragma once

#include "core/Debug.h"
#include "core/Wrap.h"
#include "platform/Exception.h"

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace Ry {

// The one list of the system: values at 1-based positions, with a change counter that
// derived lists and holders compare to learn whether anything changed since they looked.
// A bad position never aborts: it is reported to the silent debug log and the list stays as
// it was; only the two operations that hand out a reference throw.
//
// Deliberately no virtual destructor: every list is held by value and destroyed as its own
// type.
template <typename T> class TList {
public:
    TList() = default;
    TList(const TList& source) : Version(1), Items(source.Items) {}
    // Moving hands the elements over without copying one (a downloaded session holds tens of
    // thousands of samples). The new list counts as a copy; the moved-from list is left empty
    // with its counter raised, so that whoever looked at it sees the change.
    TList(TList&& source) noexcept : Version(1), Items(std::move(source.Items)) {
        source.Items.clear();
        WrapIncrement(source.Version);
    }
    ~TList() { ReleaseInOrder(); }

    TList& operator=(const TList& source) {
        WrapIncrement(Version);
        if (&source != this)
            Items = source.Items;
        return *this;
    }

    TList& operator=(TList&& source) noexcept {
        WrapIncrement(Version);
        if (&source != this) {
            ReleaseInOrder();
            Items = std::move(source.Items);
            source.Items.clear();
            WrapIncrement(source.Version);
        }
        return *this;
    }

    bool operator==(const TList& other) const {
        if (Items.size() != other.Items.size())
            return false;
        for (std::size_t i = 0; i < Items.size(); ++i)
            if (!(Items[i] == other.Items[i]))
                return false;
        return true;
    }
    bool operator!=(const TList& other) const { return !(*this == other); }

    virtual void Clear() {
        WrapIncrement(Version);
        ReleaseInOrder();
        Items.clear();
    }

    virtual void Add(const T& value) {
        WrapIncrement(Version);
        // The value may be an element of this very list: copy it before the storage grows.
        T copy(value);
        Items.push_back(std::move(copy));
    }

    virtual void Insert(int position, const T& value) {
        const std::int64_t index = ToIndex(position);
        if (index < 0 || index > Count()) {
            ReportIndexError(u"Insert", index);
            return;
        }
        WrapIncrement(Version);
        T copy(value);
        Items.insert(Items.begin() + index, std::move(copy));
    }

    virtual void Set(int position, const T& value) {
        const std::int64_t index = ToIndex(position);
        if (!CheckIndex(u"Set", index))
            return;
        WrapIncrement(Version);
        T copy(value);
        Items[index] = std::move(copy);
    }

    virtual void Swap(int first, int second) {
        const std::int64_t firstIndex = ToIndex(first);
        if (!CheckIndex(u"Swap", firstIndex))
            return;
        const std::int64_t secondIndex = ToIndex(second);
        if (!CheckIndex(u"Swap", secondIndex))
            return;
        WrapIncrement(Version);
        T kept(Items[firstIndex]);
        Items[firstIndex] = Items[secondIndex];
        Items[secondIndex] = std::move(kept);
    }

    virtual void Delete(int position) {
        const std::int64_t index = ToIndex(position);
        if (!CheckIndex(u"Delete", index))
            return;
        WrapIncrement(Version);
        Items.erase(Items.begin() + index);
    }

    virtual int Count() const { return static_cast<int>(Items.size()); }

    // Room for count elements: a list filled to a size known beforehand allocates once
    // (a lap's per-sample series hold thousands of values). The contents stay as they are.
    void Reserve(int count) {
        if (count > 0)
            Items.reserve(static_cast<std::size_t>(count));
    }

    virtual T Get(int position) const {
        const std::int64_t index = ToIndex(position);
        if (!CheckIndex(u"Get", index))
            return T();
        return Items[index];
    }

    virtual T operator[](int position) const {
        const std::int64_t index = ToIndex(position);
        if (!CheckIndex(u"Operator[]", index))
            return T();
        return Items[index];
    }

    virtual const T& GetRef(int position) const {
        const std::int64_t index = ToIndex(position);
        if (!CheckIndex(u"GetRef", index))
            throw Exception(QStringLiteral("TList : GetRef out of index"));
        return Items[index];
    }

    virtual T& Ref(int position) {
        const std::int64_t index = ToIndex(position);
        if (!CheckIndex(u"Ref", index))
            throw Exception(QStringLiteral("TList : Ref out of index"));
        WrapIncrement(Version);
        return Items[index];
    }

    std::int32_t GetVersion() const { return Version; }

protected:
    // Positions arrive from callers as any 32-bit value; the index is taken in 64 bits so
    // that position INT_MIN is reported, not overflowed.
    static std::int64_t ToIndex(int position) { return static_cast<std::int64_t>(position) - 1; }

    bool CheckIndex(const char16_t* operation, std::int64_t index) const {
        if (index >= 0 && index < Count())
            return true;
        ReportIndexError(operation, index);
        return false;
    }

    // Elements go from the first position to the last, whatever order the vector would use:
    // a list of counted pointers deletes its objects in list order, and holders rely on it
    // (observers detach from their subjects in the order in which they were attached).
    void ReleaseInOrder() {
        if constexpr (!std::is_trivially_destructible_v<T>)
            for (T& item : Items)
                item = T();
    }

    void ReportIndexError(const char16_t* operation, std::int64_t index) const {
        DebugError(QStringLiteral("TList"), UnicodeString::fromUtf16(operation),
                   QStringLiteral("indexout of range ") + UnicodeString::number(index + 1) + u'/' +
                       UnicodeString::number(Count()));
    }

    std::int32_t Version = 0;
    std::vector<T> Items;
};

} // namespace Ry
