#pragma once

#include "platform/Clock.h"

// A clock that shows the time a test sets, installed for the test's scope.
class TManualClock : public Platform::TClock {
public:
    explicit TManualClock(const Platform::TLocalDateTime& time = {})
        : Time(time), FPrevious(Platform::SetClock(this)) {}
    ~TManualClock() { Platform::SetClock(FPrevious); }
    TManualClock(const TManualClock&) = delete;
    TManualClock& operator=(const TManualClock&) = delete;

    Platform::TLocalDateTime Now() override {
        ++Readings;
        return Time;
    }

    Platform::TLocalDateTime Time;
    int Readings = 0;

private:
    Platform::TClock* FPrevious;
};
