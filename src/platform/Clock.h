#pragma once

namespace Platform {

// One reading of the local wall clock: a date and a time of day that belong to the same instant.
struct TLocalDateTime {
    int Year = 0;
    int Month = 0;
    int Day = 0;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;
};

// Where the current local time comes from. The program installs none and reads the system
// clock; tests install a manual clock so that nothing waits for real time.
class TClock {
public:
    virtual TLocalDateTime Now() = 0;

protected:
    ~TClock() = default;
};

// Installs a clock (nullptr for the system clock) and returns the one it replaces.
TClock* SetClock(TClock* clock);

// The current local date and time, to the millisecond, from the installed clock.
TLocalDateTime LocalNow();

} // namespace Platform
