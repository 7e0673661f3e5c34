#pragma once

#include <utility>

namespace Platform {

// One replaceable service: the program leaves it empty and the caller falls back to the real
// thing; tests install a double for their scope (tests/support/SeamScope.h). Installing
// returns the previous one, so scopes nest and restore in reverse order.
template <class T> class TSeam {
public:
    T* Set(T* value) noexcept { return std::exchange(FValue, value); }
    T* Get() const noexcept { return FValue; }

private:
    T* FValue = nullptr;
};

} // namespace Platform
