#include "platform/Timer.h"

#include "platform/Seam.h"

#include <QTimer>
#include <utility>

namespace {

Platform::TSeam<TTimerFactory> Factory;

// Ticks from the event loop through a parentless QTimer.
class TEventLoopEngine final : public TTimerEngine {
public:
    explicit TEventLoopEngine(std::function<void()> tick) : OnTick(std::move(tick)), Timer(new QTimer) {
        QObject::connect(Timer, &QTimer::timeout, [this] { Fire(); });
    }

    ~TEventLoopEngine() override {
        if (!Firing) {
            delete Timer;
            return;
        }
        // Deleted from inside its own tick: the QTimer is still delivering its signal, so it
        // is silenced here and left to the event loop to delete once the delivery is over.
        for (TFiring* firing = Firing; firing; firing = firing->Outer)
            firing->Destroyed = true;
        Timer->stop();
        QObject::disconnect(Timer, nullptr, nullptr, nullptr);
        Timer->deleteLater();
    }

    void Start(int interval) override { Timer->start(interval); }
    void Stop() override { Timer->stop(); }

private:
    // One per tick in progress; a handler that runs the event loop may nest ticks.
    struct TFiring {
        bool Destroyed = false;
        TFiring* Outer = nullptr;
    };

    void Fire() {
        TFiring firing{false, Firing};
        Firing = &firing;
        const std::function<void()> tick = OnTick; // the tick may destroy this engine
        tick();
        if (!firing.Destroyed)
            Firing = firing.Outer;
    }

    std::function<void()> OnTick;
    QTimer* Timer;
    TFiring* Firing = nullptr;
};

} // namespace

TTimerFactory* SetTimerFactory(TTimerFactory* factory) {
    return Factory.Set(factory);
}

TTimer::TTimer() {
    std::function<void()> tick = [this] { Tick(); };
    TTimerFactory* factory = Factory.Get();
    Engine = factory ? factory->CreateEngine(std::move(tick))
                     : std::make_unique<TEventLoopEngine>(std::move(tick));
}

TTimer::~TTimer() = default;

void TTimer::SetInterval(int interval) {
    if (interval == Interval)
        return;
    Interval = interval;
    Restart();
}

void TTimer::SetEnabled(bool enabled) {
    if (enabled == Enabled)
        return;
    Enabled = enabled;
    Restart();
}

void TTimer::SetOnTimer(TNotifyEvent handler) {
    OnTimer = std::move(handler);
    if (ShouldRun() != Running)
        Restart();
}

void TTimer::Restart() {
    Running = ShouldRun();
    if (Running)
        Engine->Start(Interval);
    else
        Engine->Stop();
}

void TTimer::Tick() {
    if (!OnTimer)
        return;
    // The handler may delete this timer, and with it the stored handler: call a copy and
    // touch nothing of the timer afterwards.
    const TNotifyEvent handler = OnTimer;
    handler(this);
}
