#pragma once

#include "core/TimeValue.h"

#include <cstdint>

// The time tests' units in microseconds, a time value's own unit, and the session start they
// read and format.
inline constexpr std::int64_t Hour = 3'600'000'000;
inline constexpr std::int64_t Day = TTimeValue::OneDay;

// 09:05:30 on Saturday 14 June 2014, day 41,804.
inline const TTimeValue SessionStart(3'611'898'330'000'000);
