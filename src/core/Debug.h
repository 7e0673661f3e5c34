#pragma once

#include "platform/UnicodeString.h"

#include <cstdint>
#include <map>

// The library reports internal problems (a bad list position, a refused replacement, a
// missing file access) here. In the program these reports have no effect at all: nothing
// is written anywhere and the caller goes on with its own default result.
void DebugTrace(const UnicodeString& className, const UnicodeString& methodName,
                const UnicodeString& message);
void DebugError(const UnicodeString& className, const UnicodeString& methodName,
                const UnicodeString& message);
void DebugWarning(const UnicodeString& className, const UnicodeString& methodName,
                  const UnicodeString& message);
void DebugFinish();

namespace RyDebug {

enum class TLevel { Trace, Error, Warning };

// Where reports go. The program never installs one; tests do, to see the report texts.
class TSink {
public:
    virtual void Report(TLevel level, const UnicodeString& className, const UnicodeString& methodName,
                        const UnicodeString& message) = 0;

protected:
    ~TSink() = default;
};

// Installs a sink (nullptr for none) and returns the one it replaces.
TSink* SetSink(TSink* sink);

// A timing scope. It measures nothing and keeps neither name: the timing build is not ours.
class TElapsedTime {
public:
    struct TData {
        std::int64_t Count = 0;
        std::int64_t Total = 0;
        std::int64_t Minimum = 0;
        std::int64_t Maximum = 0;
    };

    TElapsedTime(const UnicodeString& className, const UnicodeString& methodName, int option = 0);
    TElapsedTime(const TElapsedTime&) = delete;
    TElapsedTime& operator=(const TElapsedTime&) = delete;

    const UnicodeString& ClassName() const { return FClassName; }
    const UnicodeString& MethodName() const { return FMethodName; }

private:
    UnicodeString FClassName;
    UnicodeString FMethodName;
};

using TTimerRegistry = std::map<UnicodeString, TElapsedTime::TData>;

// The process-wide registry of timing records: built empty by the start-up step, released
// after the main window is gone, and never filled.
void CreateTimerRegistry();
void ReleaseTimerRegistry();
const TTimerRegistry& TimerRegistry();

} // namespace RyDebug
