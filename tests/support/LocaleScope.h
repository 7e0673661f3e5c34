#pragma once

#include "core/System.h"

// Makes the locale helpers answer from a given locale for the test's scope. Needs the core
// library.
class TLocaleScope {
public:
    explicit TLocaleScope(const QLocale& locale)
        : FLocale(locale), FPrevious(RySystem::SetLocaleOverride(&FLocale)) {}
    ~TLocaleScope() { RySystem::SetLocaleOverride(FPrevious); }
    TLocaleScope(const TLocaleScope&) = delete;
    TLocaleScope& operator=(const TLocaleScope&) = delete;

private:
    QLocale FLocale;
    const QLocale* FPrevious;
};
