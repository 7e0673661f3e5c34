#pragma once

#include "SeamScope.h"
#include "core/System.h"

// Makes the locale helpers answer from a given locale for the test's scope. Needs the core
// library.
class TLocaleScope : public TSeamValueScope<QLocale> {
public:
    explicit TLocaleScope(const QLocale& locale) : TSeamValueScope(RySystem::SetLocaleOverride, locale) {}
};
