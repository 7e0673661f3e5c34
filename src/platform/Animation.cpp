/*
 * Moves a value linearly on a TTimer. Start resets the elapsed time and enables the timer. Each
 * tick of StepInterval milliseconds runs Step, which waits out the delay, turns the time after it
 * into a share of the duration and hands the interpolated value to Apply. The final step disables
 * the timer.
 */
#include "platform/Animation.h"

#include <algorithm>

TFloatAnimation::TFloatAnimation(std::function<void(double)> apply) : Apply(std::move(apply)) {
    Timer.SetEnabled(false);
    Timer.SetInterval(StepInterval);
    Timer.SetOnTimer([this](QObject*) { Step(); });
}

void TFloatAnimation::Start(bool inverse) {
    Inverse = inverse;
    Elapsed = 0;
    Timer.SetEnabled(false);
    Timer.SetEnabled(true);
}

void TFloatAnimation::Stop() {
    Timer.SetEnabled(false);
}

void TFloatAnimation::Step() {
    Elapsed += StepInterval;
    if (Elapsed <= Delay)
        return;
    // Example with delay 0 and duration 200: the first step at 10 ms gives a share of 0.05, and
    // the step at 200 ms gives 1 and the exact stop value. A duration of 0 or less jumps straight
    // to the end.
    const double share = Duration > 0 ? std::min(1.0, double(Elapsed - Delay) / Duration) : 1.0;
    const double from = Inverse ? StopValue : StartValue;
    const double to = Inverse ? StartValue : StopValue;
    if (share >= 1.0)
        Timer.SetEnabled(false);
    Apply(share >= 1.0 ? to : from + (to - from) * share);
}
