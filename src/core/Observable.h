#pragma once

#include "core/List.h"

namespace Ry {

class TObserver;

// The subject of a synchronous notification: a member of the object whose changes it
// announces. It keeps its observers in attach order, each once, and owns none of them.
class TObservable {
public:
    TObservable() = default;
    TObservable(const TObservable&) = delete;
    TObservable& operator=(const TObservable&) = delete;

    // Observers still attached live on, detached: destroying them later does not touch this
    // subject. They are neither deleted nor told.
    virtual ~TObservable();

    // Called by the observer's constructor. An observer already listed is not listed twice.
    void Attach(TObserver* observer);

    // Removes every occurrence of the observer. The observer's own link is its own affair.
    void Detach(TObserver* observer);

    // Detaches every observer without deleting or telling it.
    virtual void DetachAll();

    // Calls every observer in attach order before returning. The count is read again before
    // each call, so an observer attached by a handler is called at the end of the same pass.
    // An exception from an observer ends the pass and reaches the caller.
    virtual void Notify();

    const TList<TObserver*>& GetObservers() const { return Observers; }

private:
    void UnlinkAll();

    TList<TObserver*> Observers;
};

} // namespace Ry
