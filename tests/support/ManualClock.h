#pragma once

#include "SeamScope.h"
#include "platform/Clock.h"

// A clock that shows the time a test sets, installed for the test's scope.
class TManualClock : public Platform::TClock {
public:
    explicit TManualClock(const Platform::TLocalDateTime& time = {}) : Time(time) {}

    Platform::TLocalDateTime Now() override {
        ++Readings;
        return Time;
    }

    Platform::TLocalDateTime Time;
    int Readings = 0;

private:
    TSeamScope<Platform::TClock> FScope{Platform::SetClock, this};
};
