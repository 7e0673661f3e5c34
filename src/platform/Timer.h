#pragma once

#include "platform/NotifyEvent.h"

#include <QObject>
#include <functional>
#include <memory>

// What makes one timer tick: the event loop in the program, a manual clock in tests.
class TTimerEngine {
public:
    virtual ~TTimerEngine() = default;
    // (Re)arms the engine: the first tick comes interval milliseconds from now, then one every
    // interval milliseconds. Only called with an interval above 0.
    virtual void Start(int interval) = 0;
    virtual void Stop() = 0;
};

// Makes the engines of new timers. tick is what the engine calls on each tick.
class TTimerFactory {
public:
    virtual std::unique_ptr<TTimerEngine> CreateEngine(std::function<void()> tick) = 0;

protected:
    ~TTimerFactory() = default;
};

// Installs the factory that timers made from now on take their engine from and returns the
// one it replaces. The program never installs one (nullptr: the event loop's own timers);
// tests install a manual clock so that nothing waits for real time.
TTimerFactory* SetTimerFactory(TTimerFactory* factory);

// A timer made without owner, ticking from the GUI event loop. It runs while it is enabled,
// its interval is above 0 and a handler is bound; the handler gets the timer as sender.
// A new timer is enabled with an interval of 1000 ms and no handler, so it does not run.
// The handler may delete the timer.
class TTimer : public QObject {
public:
    TTimer();
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;
    ~TTimer() override;

    int GetInterval() const { return Interval; }
    // Setting the value it already has changes nothing; any other value restarts a running
    // timer, so its next tick comes a full new interval later. 0 (or less) stops it.
    void SetInterval(int interval);

    bool GetEnabled() const { return Enabled; }
    void SetEnabled(bool enabled);

    const TNotifyEvent& GetOnTimer() const { return OnTimer; }
    // Binding a handler to an idle timer starts it, unbinding stops it; replacing one handler
    // by another keeps the running timer's rhythm.
    void SetOnTimer(TNotifyEvent handler);

private:
    bool ShouldRun() const { return Enabled && Interval > 0 && OnTimer; }
    void Restart();
    void Tick();

    int Interval = 1000;
    bool Enabled = true;
    bool Running = false;
    TNotifyEvent OnTimer;
    std::unique_ptr<TTimerEngine> Engine;
};
