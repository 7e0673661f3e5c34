#pragma once

#include "core/TimeValue.h"
#include "platform/UnicodeString.h"

#include <cstdint>

namespace Data {

// The header of one logged session, as the logger's session table gives it and as the
// session table of the database keeps it.
struct TSession {
    TTimeValue DateTime;
    UnicodeString Driver;
    UnicodeString Track;
    std::int32_t Es = 0;
    TTimeValue BestTime;
    std::int32_t LapCount = 0;
    std::int32_t Period = 0;
    bool Closed = false;
    bool Gforce = false;
    std::int32_t Sat = 0;
    // Where the session lies in the logger's flash; only the download uses them.
    std::int32_t FlashStart = 0;
    std::int32_t FlashEnd = 0;
    std::int32_t EntryValue = 0;
};

} // namespace Data
