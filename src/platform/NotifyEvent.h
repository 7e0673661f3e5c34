#pragma once

#include <QObject>
#include <functional>

// A bound event handler: the handler's code together with the object it belongs to, called
// with the object that raised the event. Observers and other callers without a meaningful
// sender pass nullptr; an unbound handler (empty) is never called.
using TNotifyEvent = std::function<void(QObject* sender)>;
