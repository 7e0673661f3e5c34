#pragma once

#include "core/Observer.h"
#include "platform/NotifyEvent.h"

namespace Ry {

// An observer that hands each notification to a bound handler, with no sender.
class TNotifyEventObserver : public TObserver {
public:
    TNotifyEventObserver(TNotifyEvent event, TObservable* observable);
    ~TNotifyEventObserver() override;

    void OnNotify() override;

private:
    TNotifyEvent Event;
};

} // namespace Ry
