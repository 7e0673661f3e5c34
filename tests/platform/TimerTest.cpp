/*
 * Checks TTimer's ticking rules against TManualTimers, a clock the tests move forward by hand, so
 * every tick lands at an exact clock time. TTickLog binds a handler that records those times. The
 * tests pin down the defaults (enabled, 1000 ms), that a timer only runs once a handler is bound,
 * which setting changes restart it, and what happens when handlers change, delete or create
 * timers. The last test runs the real event loop for a bounded time to check deletion inside a
 * handler and that a disabled timer stays silent.
 */
#include "platform/Timer.h"

#include "ManualTimers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Records the clock time of every tick of a timer.
struct TTickLog {
    explicit TTickLog(const TManualTimers& clock) : Clock(clock) {}
    TNotifyEvent Handler() {
        // The handler captures this, so the log must outlive any tick of the timer it is bound to.
        return [this](QObject*) { Times.push_back(Clock.Now()); };
    }
    const TManualTimers& Clock;
    std::vector<std::int64_t> Times;
};

} // namespace

TEST(Timer, NewTimerIsEnabledWithASecondAndIdleUntilAHandlerIsBound) {
    TManualTimers clock;
    TTimer timer;
    EXPECT_TRUE(timer.GetEnabled());
    EXPECT_EQ(timer.GetInterval(), 1000);
    EXPECT_EQ(clock.RunningCount(), 0);

    TTickLog ticks(clock);
    timer.SetOnTimer(ticks.Handler());
    // At 2500 only the ticks at 1000 and 2000 have come due; the next would be at 3000.
    clock.Advance(2500);
    EXPECT_EQ(ticks.Times, (std::vector<std::int64_t>{1000, 2000}));

    // Binding an empty handler stops the timer, so the clock again has nothing running.
    timer.SetOnTimer(TNotifyEvent());
    EXPECT_EQ(clock.RunningCount(), 0);
}

TEST(Timer, SettingsDecideWhenItTicks) {
    struct Case {
        const char* name;
        // Runs at clock time 0 on an enabled timer of 1000 ms with a handler; may advance.
        std::function<void(TTimer&, TManualTimers&)> act;
        std::vector<std::int64_t> ticks; // clock times of the ticks up to 3500
    };
    // Restarts count from the moment of the change: an interval of 1200 set at 600 ticks at 1800
    // and 3000, and re-enabling at 2500 gives the next tick at 3500.
    const Case cases[] = {
        {"periodic", [](auto&, auto&) {}, {1000, 2000, 3000}},
        {"interval 0 never fires", [](auto& t, auto&) { t.SetInterval(0); }, {}},
        {"negative interval never fires", [](auto& t, auto&) { t.SetInterval(-5); }, {}},
        {"disabled", [](auto& t, auto&) { t.SetEnabled(false); }, {}},
        {"same interval later changes nothing",
         [](auto& t, auto& c) {
             c.Advance(600);
             t.SetInterval(1000);
         },
         {1000, 2000, 3000}},
        {"same enabled flag later changes nothing",
         [](auto& t, auto& c) {
             c.Advance(600);
             t.SetEnabled(true);
         },
         {1000, 2000, 3000}},
        {"new interval restarts a running timer",
         [](auto& t, auto& c) {
             c.Advance(600);
             t.SetInterval(1200);
         },
         {1800, 3000}},
        {"disable then enable restarts",
         [](auto& t, auto& c) {
             c.Advance(1500);
             t.SetEnabled(false);
             c.Advance(1000);
             t.SetEnabled(true);
         },
         {1000, 3500}},
        {"interval set while disabled waits for enable",
         [](auto& t, auto& c) {
             t.SetEnabled(false);
             t.SetInterval(500);
             // Enabled at 2000 with the 500 ms interval set while off, it ticks at 2500, 3000 and
             // 3500.
             c.Advance(2000);
             t.SetEnabled(true);
         },
         {2500, 3000, 3500}},
        {"interval 0 then back restarts from then",
         [](auto& t, auto& c) {
             c.Advance(700);
             // Interval 0 stops the timer at 700; setting 1000 at 1400 restarts it, giving 2400
             // and 3400.
             t.SetInterval(0);
             c.Advance(700);
             t.SetInterval(1000);
         },
         {2400, 3400}},
        {"replacing the handler keeps the rhythm",
         [](auto& t, auto& c) {
             c.Advance(600);
             t.SetOnTimer(t.GetOnTimer());
         },
         {1000, 2000, 3000}},
    };
    for (const Case& c : cases) {
        TManualTimers clock;
        TTickLog ticks(clock);
        TTimer timer;
        timer.SetOnTimer(ticks.Handler());
        c.act(timer, clock);
        // Each act may already have moved the clock, so only the rest of the way to 3500 is
        // advanced.
        clock.Advance(3500 - clock.Now());
        EXPECT_EQ(ticks.Times, c.ticks) << c.name;
    }
}

TEST(Timer, HandlerGetsTheTimerAsSenderAndMayChangeIt) {
    TManualTimers clock;
    TTimer timer;
    std::vector<std::int64_t> times;
    timer.SetInterval(2000);
    timer.SetOnTimer([&](QObject* sender) {
        EXPECT_EQ(sender, &timer);
        times.push_back(clock.Now());
        // Doubling from inside the tick, as a retry timer does after each failure.
        timer.SetInterval(timer.GetInterval() * 2);
    });
    // Each tick doubles the interval: ticks at 2000, 6000 (after 4000) and 14000 (after 8000),
    // then 16000 more puts the next one at 30000.
    clock.Advance(20000);
    EXPECT_EQ(times, (std::vector<std::int64_t>{2000, 6000, 14000}));
    // At clock 20000 the fourth tick is 10000 away, the value the expression works out to.
    EXPECT_EQ(clock.NextDue(), 16000 + 14000 - 20000);
}

TEST(Timer, TimersDueAtTheSameTimeTickInStartOrder) {
    TManualTimers clock;
    std::vector<int> order;
    TTimer slow, fast;
    slow.SetInterval(300);
    fast.SetInterval(100);
    // Binding the handler starts each timer, slow first, so at 300 slow ticks before fast's third
    // tick.
    slow.SetOnTimer([&](QObject*) { order.push_back(300); });
    fast.SetOnTimer([&](QObject*) { order.push_back(100); });
    clock.Advance(300);
    EXPECT_EQ(order, (std::vector<int>{100, 100, 300, 100}));
}

TEST(Timer, TimerDeletedInsideItsOwnHandler) {
    TManualTimers clock;
    auto* timer = new TTimer;
    int ticks = 0;
    timer->SetInterval(10);
    timer->SetOnTimer([&](QObject* sender) {
        ++ticks;
        // The sender is the timer itself; deleting it here must stop further ticks and leave
        // nothing running.
        delete static_cast<TTimer*>(sender);
    });
    clock.Advance(100);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(clock.RunningCount(), 0);
}

TEST(Timer, HandlerMayCreateAnotherTimer) {
    TManualTimers clock;
    std::vector<std::int64_t> times;
    std::unique_ptr<TTimer> second;
    TTimer first;
    first.SetInterval(100);
    first.SetOnTimer([&](QObject*) {
        // Disabled at its first tick at 100; the new 50 ms timer then ticks at 150 and 200.
        first.SetEnabled(false); // a one-shot timer
        second = std::make_unique<TTimer>();
        second->SetInterval(50);
        second->SetOnTimer([&](QObject*) { times.push_back(clock.Now()); });
    });
    clock.Advance(200);
    EXPECT_EQ(times, (std::vector<std::int64_t>{150, 200}));
}

TEST(Timer, TimerOutlivingTheClockNeverTicks) {
    auto clock = std::make_unique<TManualTimers>();
    TTimer timer;
    timer.SetOnTimer([](QObject*) { FAIL() << "no tick without a clock"; });
    // With the clock gone, the later setting changes find no clock, and the handler's FAIL shows
    // that none of them makes the timer tick.
    clock.reset();
    timer.SetInterval(5);
    timer.SetEnabled(false);
}

// The one test that uses the event loop's own timers; it runs the loop for a bounded time.
TEST(Timer, EventLoopTimerTicksAndSurvivesDeletionInsideItsHandler) {
    auto* timer = new TTimer;
    int ticks = 0;
    timer->SetInterval(1);
    timer->SetOnTimer([&](QObject* sender) {
        ++ticks;
        delete static_cast<TTimer*>(sender);
    });

    QElapsedTimer elapsed;
    elapsed.start();
    // Bounded to 5 s of real time so a timer that never ticks fails the test instead of hanging
    // it.
    while (ticks == 0 && elapsed.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(ticks, 1);
    // The event loop deletes what the timer left behind; the leak checker watches.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The loop runs until a slower running timer has ticked twice, long enough for a 1 ms
    // timer that was wrongly left running to tick as well.
    TTimer idle;
    idle.SetInterval(1);
    idle.SetOnTimer([&](QObject*) { ++ticks; });
    // Disabled after the handler is bound; it shares the ticks counter, so any tick from it would
    // push ticks past 1.
    idle.SetEnabled(false);
    int paceTicks = 0;
    TTimer pace;
    pace.SetInterval(10);
    pace.SetOnTimer([&](QObject*) { ++paceTicks; });
    elapsed.restart();
    while (paceTicks < 2 && elapsed.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_GE(paceTicks, 2);
    EXPECT_EQ(ticks, 1) << "a disabled timer does not tick";
}
