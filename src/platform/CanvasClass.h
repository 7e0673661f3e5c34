#pragma once

#include "platform/UnicodeString.h"

namespace Platform {

// The class name of the canvas that the drawing code gets by default. The Qt raster canvas
// takes the place of the fast hardware canvas, so the platform reports that one's name:
// "TCanvasD2D".
UnicodeString DefaultCanvasClassName();

// Makes DefaultCanvasClassName report another name (nullptr: the platform's own again) and
// returns the previous override. Only tests set one.
const UnicodeString* SetDefaultCanvasClassName(const UnicodeString* name);

} // namespace Platform
