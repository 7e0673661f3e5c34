#pragma once

#include "SeamScope.h"
#include "platform/MessagePump.h"
#include "platform/Sleep.h"
#include "platform/Tick.h"

#include <cstdint>
#include <functional>
#include <vector>

// A monotonic tick that stands still until a test moves it, and a sleep that records how long
// it was asked to block and moves the tick by that much instead of waiting. Installed for the
// test's scope:
//
//   TManualTime time;              // tick and sleep
//   time.OnSleep = [&](int ms) { timers.Advance(ms); };
class TManualTime : public Platform::TTickSource, public Platform::TSleeper {
public:
    explicit TManualTime(std::uint64_t start = 0) : Now(start) {}

    std::uint64_t TickCount64() override { return Now; }
    void Sleep(int milliseconds) override {
        Sleeps.push_back(milliseconds);
        if (milliseconds > 0)
            Now += static_cast<std::uint64_t>(milliseconds);
        if (OnSleep)
            OnSleep(milliseconds);
    }
    void Advance(std::uint64_t milliseconds) { Now += milliseconds; }

    std::uint64_t Now;
    std::vector<int> Sleeps;
    std::function<void(int)> OnSleep;

private:
    TSeamScope<Platform::TTickSource> FTickScope{Platform::SetTickSource, this};
    TSeamScope<Platform::TSleeper> FSleepScope{Platform::SetSleeper, this};
};

// A message pump that counts its calls and runs what the test hands it, in place of Qt's
// event loop.
class TPumpHook : public Platform::TMessagePump {
public:
    explicit TPumpHook(std::function<void()> hook = {}) : OnPump(std::move(hook)) {}

    void ProcessMessages() override {
        ++Calls;
        if (OnPump)
            OnPump();
    }

    std::function<void()> OnPump;
    int Calls = 0;

private:
    TSeamScope<Platform::TMessagePump> FScope{Platform::SetMessagePump, this};
};
