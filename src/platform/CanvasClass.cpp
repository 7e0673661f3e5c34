#include "platform/CanvasClass.h"

namespace {

const UnicodeString* Override = nullptr;

} // namespace

namespace Platform {

UnicodeString DefaultCanvasClassName() {
    if (Override)
        return *Override;
    return QStringLiteral("TCanvasD2D");
}

const UnicodeString* SetDefaultCanvasClassName(const UnicodeString* name) {
    const UnicodeString* previous = Override;
    Override = name;
    return previous;
}

} // namespace Platform
