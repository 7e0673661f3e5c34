#pragma once

#include "SeamScope.h"
#include "platform/Timer.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// A manual clock for every TTimer made while it is installed: time stands still until the
// test advances it, and then the timers that came due tick in time order (equal times in
// the order in which they were started). Nothing waits for real time.
//
//   TManualTimers clock;
//   TTimer timer;  ...
//   clock.Advance(1000);
class TManualTimers : public TTimerFactory {
public:
    TManualTimers() = default;
    ~TManualTimers() {
        // Timers may outlive the clock; they simply never tick again.
        for (TEngine* engine : FEngines)
            engine->Clock = nullptr;
    }

    std::unique_ptr<TTimerEngine> CreateEngine(std::function<void()> tick) override {
        auto engine = std::make_unique<TEngine>(this, std::move(tick));
        FEngines.push_back(engine.get());
        return engine;
    }

    // Moves the clock forward by milliseconds, ticking every timer that comes due on the way,
    // periodic ones as often as they come due. Handlers may start, stop, create and delete
    // timers (their own included).
    void Advance(std::int64_t milliseconds) {
        const std::int64_t target = FNow + milliseconds;
        for (;;) {
            TEngine* next = nullptr;
            for (TEngine* engine : FEngines)
                if (engine->Running && engine->Due <= target &&
                    (!next || engine->Due < next->Due ||
                     (engine->Due == next->Due && engine->Sequence < next->Sequence)))
                    next = engine;
            if (!next)
                break;
            FNow = std::max(FNow, next->Due);
            // Before the tick, so that a restart inside it wins; a timer that came due while the
            // clock was held ticks once and goes on from now.
            next->Due = FNow + next->Interval;
            const std::function<void()> tick = next->Tick; // the tick may delete its engine
            tick();
        }
        FNow = std::max(FNow, target);
    }

    // Moves the clock forward by milliseconds while the event loop is held (a wait that runs no
    // messages): nothing ticks meanwhile. At the next Advance each timer that came due ticks
    // once, in time order, and goes on a full interval later, as the event loop's timers do
    // after such a wait.
    void Hold(std::int64_t milliseconds) { FNow += milliseconds; }

    std::int64_t Now() const { return FNow; }

    // How many timers are running now.
    int RunningCount() const {
        return static_cast<int>(
            std::count_if(FEngines.begin(), FEngines.end(), [](TEngine* e) { return e->Running; }));
    }

    // Milliseconds from now to the next tick of any timer, -1 when none runs.
    std::int64_t NextDue() const {
        std::int64_t due = -1;
        for (TEngine* engine : FEngines)
            if (engine->Running && (due < 0 || engine->Due - FNow < due))
                due = engine->Due - FNow;
        return due;
    }

private:
    struct TEngine final : TTimerEngine {
        TEngine(TManualTimers* clock, std::function<void()> tick) : Clock(clock), Tick(std::move(tick)) {}
        ~TEngine() override {
            if (Clock)
                std::erase(Clock->FEngines, this);
        }
        void Start(int interval) override {
            Running = Clock && interval > 0; // a zero period would tick forever at one instant
            if (!Running)
                return;
            Interval = interval;
            Due = Clock->FNow + interval;
            Sequence = ++Clock->FSequence;
        }
        void Stop() override { Running = false; }

        TManualTimers* Clock;
        std::function<void()> Tick;
        bool Running = false;
        std::int64_t Interval = 0;
        std::int64_t Due = 0;
        std::uint64_t Sequence = 0;
    };

    std::vector<TEngine*> FEngines;
    std::int64_t FNow = 0;
    std::uint64_t FSequence = 0;
    TSeamScope<TTimerFactory> FScope{SetTimerFactory, this};
};
