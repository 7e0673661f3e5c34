/*
 * Routes trace, warning and error reports to one replaceable sink held in a seam; while no sink is
 * set, a report is dropped. The timer registry is made on first request and lives until released,
 * and TElapsedTime ignores its arguments.
 */
#include "core/Debug.h"

#include "platform/Seam.h"

#include <memory>

namespace {

Platform::TSeam<RyDebug::TSink> Sink;
std::unique_ptr<RyDebug::TTimerRegistry> Registry;

void Send(RyDebug::TLevel level, const UnicodeString& className, const UnicodeString& methodName,
          const UnicodeString& message) {
    if (RyDebug::TSink* sink = Sink.Get())
        sink->Report(level, className, methodName, message);
}

} // namespace

void DebugTrace(const UnicodeString& className, const UnicodeString& methodName,
                const UnicodeString& message) {
    Send(RyDebug::TLevel::Trace, className, methodName, message);
}

void DebugError(const UnicodeString& className, const UnicodeString& methodName,
                const UnicodeString& message) {
    Send(RyDebug::TLevel::Error, className, methodName, message);
}

void DebugWarning(const UnicodeString& className, const UnicodeString& methodName,
                  const UnicodeString& message) {
    Send(RyDebug::TLevel::Warning, className, methodName, message);
}

void DebugFinish() {}

namespace RyDebug {

TSink* SetSink(TSink* sink) {
    return Sink.Set(sink);
}

TElapsedTime::TElapsedTime(const UnicodeString&, const UnicodeString&, int) {}

void CreateTimerRegistry() {
    // A second call keeps the existing registry.
    if (!Registry)
        Registry = std::make_unique<TTimerRegistry>();
}

void ReleaseTimerRegistry() {
    Registry.reset();
}

// Creates the registry if needed, so it works before CreateTimerRegistry. A reference taken
// earlier must not be used after ReleaseTimerRegistry.
const TTimerRegistry& TimerRegistry() {
    CreateTimerRegistry();
    return *Registry;
}

} // namespace RyDebug
