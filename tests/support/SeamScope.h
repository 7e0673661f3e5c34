#pragma once

#include <utility>

// Installs a double through a seam's setter for the scope of a test and puts the previous
// one back at the end:
//
//   TSeamScope<Platform::TSleeper> scope(Platform::SetSleeper, &sleeper);
//
// A double that installs itself holds one as its last member:
//
//   TSeamScope<Platform::TClock> FScope{Platform::SetClock, this};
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

// Installs its own copy of a value through a seam that takes a constant value (a path rule, a
// canvas class name, a locale) for the scope of a test:
//
//   TSeamValueScope<UnicodeString> canvas(Platform::SetDefaultCanvasClassName, "TCanvasGdiPlus");
template <class T> class TSeamValueScope {
public:
    TSeamValueScope(typename TSeamScope<const T>::TSetter setter, T value)
        : Value(std::move(value)), FScope(setter, &Value) {}

    const T Value;

private:
    TSeamScope<const T> FScope;
};
