#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace Ry {

// Shared ownership of one heap object: every copy is one more owner, and the last owner to
// go deletes the object. The count sits in a small record of its own beside the object, so
// any class can be owned without deriving from a common base.
//
// Everything runs on the GUI thread: the count is a plain integer. There is deliberately no
// conversion from a pointer to a derived class to a pointer to its base: two records for one
// object would delete it twice. A pointer to a base is made from the raw derived pointer.
template <typename T> class TPtr {
public:
    struct RefCpt {
        explicit RefCpt(T* object) : Object(object) {}
        RefCpt(const RefCpt&) = delete;
        RefCpt& operator=(const RefCpt&) = delete;
        ~RefCpt();

        T* Object;
        std::int32_t Count = 1;
    };

    TPtr() noexcept = default;

    // Takes ownership of the object; the creator never deletes it afterwards. A null object
    // makes an empty pointer without a record.
    explicit TPtr(T* object) : Record(MakeRecord(object)) {}

    // A pointer to a base class made straight from the derived object: the deletion goes
    // through the base's destructor, which therefore has to be virtual.
    template <typename U>
    requires(std::is_base_of_v<T, U> && !std::is_same_v<T, U>) explicit TPtr(U* object)
        : Record(MakeRecord(static_cast<T*>(object))) {
        static_assert(std::has_virtual_destructor_v<T>, "deleting through a base needs a virtual destructor");
    }

    TPtr(const TPtr& source) noexcept : Record(source.Record) {
        if (Record)
            ++Record->Count;
    }

    // Moving hands the share over without touching the count, so a list that grows and
    // moves its elements to new storage leaves every count where it was.
    TPtr(TPtr&& source) noexcept : Record(std::exchange(source.Record, nullptr)) {}

    ~TPtr() { Release(Record); }

    // The source may live inside the object that this pointer's release deletes (a member
    // of it, or an element of a list it holds): the source's record is taken and counted
    // before the old record is let go, and this pointer refers to its new record before the
    // old object's destructor runs.
    TPtr& operator=(const TPtr& source) noexcept {
        RefCpt* const taken = source.Record;
        if (taken == Record)
            return *this;
        if (taken)
            ++taken->Count;
        RefCpt* const old = std::exchange(Record, taken);
        Release(old);
        return *this;
    }

    TPtr& operator=(TPtr&& source) noexcept {
        if (&source == this)
            return *this;
        // Sharing the same record, the source's share simply goes: the count drops by one
        // and stays at least 1, since this pointer keeps its own share.
        RefCpt* const taken = std::exchange(source.Record, nullptr);
        RefCpt* const old = std::exchange(Record, taken);
        Release(old);
        return *this;
    }

    T* Get() const noexcept { return Record ? Record->Object : nullptr; }
    T* operator->() const noexcept { return Get(); }
    T& operator*() const noexcept { return *Get(); }

    // The number of pointers sharing the object, 0 when empty. Tests read it to check the
    // counting; the system's own code never decides anything by it.
    std::int32_t UseCount() const noexcept { return Record ? Record->Count : 0; }

private:
    static RefCpt* MakeRecord(T* object) {
        if (!object)
            return nullptr;
        try {
            return new RefCpt(object);
        } catch (const std::bad_alloc&) {
            // The pointer took ownership when it was handed the object: it must not leak.
            delete object;
            throw;
        }
    }

    static void Release(RefCpt* record) noexcept {
        if (record && --record->Count == 0)
            delete record;
    }

    RefCpt* Record = nullptr;
};

template <typename T> TPtr<T>::RefCpt::~RefCpt() {
    // While the object's destructor runs the count is already 0 and the record still names
    // the object.
    if (Object) {
        delete Object;
        Object = nullptr;
    }
}

} // namespace Ry
