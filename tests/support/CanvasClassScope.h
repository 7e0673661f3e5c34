#pragma once

#include "SeamScope.h"
#include "platform/CanvasClass.h"

// Makes the platform report another default canvas class for the test's scope.
class TCanvasClassScope : public TSeamValueScope<UnicodeString> {
public:
    explicit TCanvasClassScope(const UnicodeString& name)
        : TSeamValueScope(Platform::SetDefaultCanvasClassName, name) {}
};
