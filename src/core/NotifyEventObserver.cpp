#include "core/NotifyEventObserver.h"

#include <utility>

namespace Ry {

// Attached by the base before the handler is stored.
TNotifyEventObserver::TNotifyEventObserver(TNotifyEvent event, TObservable* observable)
    : TObserver(observable), Event(std::move(event)) {}

TNotifyEventObserver::~TNotifyEventObserver() = default;

void TNotifyEventObserver::OnNotify() {
    if (Event)
        Event(nullptr);
}

} // namespace Ry
