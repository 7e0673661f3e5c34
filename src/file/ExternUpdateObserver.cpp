#include "file/ExternUpdateObserver.h"

#include "file/CustomFile.h"

#include <algorithm>

namespace RyFile {

TExternUpdateObserver::TExternUpdateObserver(TCustomFile* file, Ry::TObservable* observable)
    : TObserver(observable), File(file) {}

TExternUpdateObserver::~TExternUpdateObserver() = default;

bool TExternUpdateObserver::Refresh() {
    // A refresh that throws (an observer of the refreshed file meeting the failing store) is a
    // failed one: retried later, never out through the timer into the event loop.
    try {
        return File->OnExternUpdate();
    } catch (...) {
        return false;
    }
}

void TExternUpdateObserver::OnNotify() {
    if (Refresh())
        return; // a retry already under way is left to run
    if (!RetryTimer.Get()) {
        RetryTimer = Ry::TPtr<TTimer>(new TTimer);
        RetryTimer->SetOnTimer([this](QObject* sender) { OnRetryTimer(sender); });
    }
    RetryTimer->SetInterval(FirstRetryInterval);
    RetryTimer->SetEnabled(true);
}

void TExternUpdateObserver::OnRetryTimer(QObject*) {
    // Each wait is twice the one before.
    RetryTimer->SetInterval(std::min(RetryTimer->GetInterval(), LongestRetryInterval / 2) * 2);
    if (Refresh())
        RetryTimer->SetEnabled(false); // kept for the next failure
}

} // namespace RyFile
