/*
 * Lists an observer in its subject from construction until Detach or destruction.
 */
#include "core/Observer.h"

#include "core/Observable.h"

namespace Ry {

TObserver::TObserver(TObservable* observable) : Observable(observable) {
    if (Observable)
        Observable->Attach(this);
}

TObserver::~TObserver() {
    TObserver::Detach();
}

void TObserver::Detach() {
    if (!Observable)
        return;
    Observable->Detach(this);
    // Cleared so that a later Detach, such as the destructor's, returns early.
    Observable = nullptr;
}

} // namespace Ry
