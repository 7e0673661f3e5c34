#include "core/Numbers.h"
#include "display/ClockText.h"
#include "display/Engine.h"
#include "platform/Tick.h"

namespace Display {

namespace {

// While rewinding the replay runs backwards this many times as fast as real time.
constexpr std::int64_t RewindSpeed = 8;

} // namespace

TTimeValue TEngine::Now() {
    // The wall clock jumps (a daylight-saving fall-back puts it an hour back, which froze a
    // playing replay for that hour); the monotonic count only moves forwards.
    return TTimeValue(static_cast<std::int64_t>(Platform::GetTickCount64()) * 1000);
}

void TEngine::AnchorClock() {
    StartTime = Now() - GetPositionTime();
}

TTimeValue TEngine::GetPositionTime() const {
    // The added microsecond makes position 0 a time value, not "no value". A rewind from the
    // end of a lap whose stored period is huge starts beyond what microseconds count: held.
    return TTimeValue(TruncToInt64((Position + 0.000001) * 1000000));
}

void TEngine::Tick() {
    if (Rewinding) {
        const std::int64_t now = Now().Value();
        const std::int64_t press = RewindPressTime.Value();
        const std::int64_t t = (press - StartTime.Value()) - RewindSpeed * (now - press);
        const auto frame = static_cast<std::int32_t>(t / FramePeriod);
        // Frame 0 and below are never shown: the rewind stops short of the start.
        if (frame > 0 && frame != LastFrame) {
            LastFrame = frame;
            Position = t * 0.000001;
            FrameObservable.Notify();
        }
    } else if (Playing) {
        const std::int64_t t = (Now() - StartTime).Value();
        const auto frame = static_cast<std::int32_t>(t / FramePeriod);
        if (frame > 0 && frame != LastFrame) {
            LastFrame = frame;
            Position = t * 0.000001;
            if (MaxLapDuration() <= Position) {
                Playing = false;
                PlayStateObservable.Notify();
            }
            FrameObservable.Notify();
        }
    } else if (LastFrame == -1) {
        // Cleared before the observers run, so that one of them asking for another repaint
        // is not forgotten.
        LastFrame = 0;
        FrameObservable.Notify();
    }
}

void TEngine::StartStop() {
    Playing = !Playing;
    if (Playing) {
        if (MaxLapDuration() <= Position)
            Position = 0;
        AnchorClock();
    }
    PlayStateObservable.Notify();
}

void TEngine::RewindPress() {
    Rewinding = true;
    if (MaxLapDuration() <= Position)
        Position = MaxLapDuration();
    RewindPressTime = Now();
    AnchorClock();
}

void TEngine::RewindRelease() {
    Rewinding = false;
    AnchorClock();
}

void TEngine::Restart() {
    Position = 0;
    RewindPressTime = Now();
    AnchorClock();
    FrameObservable.Notify();
}

UnicodeString TEngine::GetPositionText() const {
    if (DistanceMode && Laps.Count() > 0)
        return ClockText::Distance(Laps.GetRef(1)->DistanceAt(Position));
    return ClockText::Time(GetPositionTime());
}

} // namespace Display
