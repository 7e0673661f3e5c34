/*
 * Reports the default canvas class name. An override set through the seam is preferred to the
 * fixed name.
 */
#include "platform/CanvasClass.h"

#include "platform/Seam.h"

namespace {

Platform::TSeam<const UnicodeString> Override;

} // namespace

namespace Platform {

UnicodeString DefaultCanvasClassName() {
    if (const UnicodeString* name = Override.Get())
        return *name;
    return QStringLiteral("TCanvasD2D");
}

const UnicodeString* SetDefaultCanvasClassName(const UnicodeString* name) {
    return Override.Set(name);
}

} // namespace Platform
