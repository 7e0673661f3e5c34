#include "core/Observable.h"

#include "core/Observer.h"

namespace Ry {

TObservable::~TObservable() {
    UnlinkAll();
}

void TObservable::Attach(TObserver* observer) {
    for (int i = Observers.Count(); i >= 1; --i)
        if (Observers[i] == observer)
            return;
    Observers.Add(observer);
}

void TObservable::Detach(TObserver* observer) {
    for (int i = Observers.Count(); i >= 1; --i)
        if (Observers[i] == observer)
            Observers.Delete(i);
}

void TObservable::DetachAll() {
    if (Observers.Count() == 0)
        return;
    UnlinkAll();
    Observers.Clear();
}

void TObservable::Notify() {
    // The count is read anew before each call so that an observer attached by a handler is
    // called in this same pass. An observer removed during a pass makes the walk pass over
    // the one that moves into its place; nothing in the program removes observers from
    // inside a notification.
    for (int i = 1; i <= Observers.Count(); ++i)
        Observers[i]->OnNotify();
}

void TObservable::UnlinkAll() {
    for (int i = 1; i <= Observers.Count(); ++i)
        Observers[i]->Observable = nullptr;
}

} // namespace Ry
