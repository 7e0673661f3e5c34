#pragma once

#include "platform/Timer.h"

#include <functional>

// A value moved linearly from a start to a stop value over a duration, after a delay, on the
// platform timer: the event loop in the program, the manual clock in tests. Each step hands
// the value to the bound setter; the last step hands the exact end value.
class TFloatAnimation {
public:
    static constexpr int StepInterval = 10;

    explicit TFloatAnimation(std::function<void(double)> apply);
    TFloatAnimation(const TFloatAnimation&) = delete;
    TFloatAnimation& operator=(const TFloatAnimation&) = delete;

    void SetStartValue(double value) { StartValue = value; }
    void SetStopValue(double value) { StopValue = value; }
    // Milliseconds.
    void SetDuration(int duration) { Duration = duration; }
    void SetDelay(int delay) { Delay = delay; }

    // From the start to the stop value, or back with inverse; restarts a running animation.
    void Start(bool inverse = false);
    void Stop();
    bool IsRunning() const { return Timer.GetEnabled(); }

private:
    void Step();

    std::function<void(double)> Apply;
    double StartValue = 0;
    double StopValue = 0;
    int Duration = 200;
    int Delay = 0;
    bool Inverse = false;
    int Elapsed = 0;
    TTimer Timer;
};
