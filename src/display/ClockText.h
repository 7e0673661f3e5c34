#pragma once

#include "core/TimeValue.h"
#include "platform/UnicodeString.h"

#include <QString>

// The replay position as the clock of the replay area writes it.
namespace Display::ClockText {

// A time of the replay, in tenths.
inline UnicodeString Time(TTimeValue position) {
    return position.FormatTime(QStringLiteral("h:M:S.x"));
}

// Lap 1's distance in distance mode, in km: always a point and three decimals, whatever the
// user's or the C library's locale.
inline UnicodeString Distance(double kilometres) {
    return QString::number(kilometres, 'f', 3);
}

} // namespace Display::ClockText
