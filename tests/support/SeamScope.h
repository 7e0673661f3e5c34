#pragma once

// Installs a double through a seam's setter for the scope of a test and puts the previous
// one back at the end:
//
//   TSeamScope<Platform::TSleeper> scope(Platform::SetSleeper, &sleeper);
template <class T> class TSeamScope {
public:
    using TSetter = T* (*)(T*);
    TSeamScope(TSetter setter, T* value) : FSetter(setter), FPrevious(setter(value)) {}
    ~TSeamScope() { FSetter(FPrevious); }
    TSeamScope(const TSeamScope&) = delete;
    TSeamScope& operator=(const TSeamScope&) = delete;

    T* Previous() const { return FPrevious; }

private:
    TSetter FSetter;
    T* FPrevious;
};
