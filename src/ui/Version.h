#pragma once

#include "platform/UnicodeString.h"

namespace Ui {

// The program's version, shown in the caption and the About box and passed to Trackwright.
inline const UnicodeString SoftwareVersion = QStringLiteral("1.0.5");
// The logger firmware this version talks to.
inline const UnicodeString CompatibleFirmwareVersion = QStringLiteral("2.0.9");

} // namespace Ui
