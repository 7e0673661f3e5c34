#pragma once

namespace Ry {

class TObservable;

// Base of every observer: attached to its subject from construction to destruction (or
// until the subject goes first). An observer built without a subject stays detached.
class TObserver {
public:
    explicit TObserver(TObservable* observable);
    TObserver(const TObserver&) = delete;
    TObserver& operator=(const TObserver&) = delete;
    virtual ~TObserver();

    virtual void Detach();
    virtual void OnNotify() = 0;

    TObservable* GetObservable() const { return Observable; }

private:
    friend class TObservable;

    // The subject this observer is listed in; null once detached.
    TObservable* Observable;
};

} // namespace Ry
