#pragma once

#include "SeamScope.h"
#include "core/Debug.h"

#include <QStringList>

// Records the silent debug reports for the duration of a test scope.
class TDebugCapture : public RyDebug::TSink {
public:
    struct TReport {
        RyDebug::TLevel Level;
        UnicodeString ClassName;
        UnicodeString MethodName;
        UnicodeString Message;
    };

    void Report(RyDebug::TLevel level, const UnicodeString& className, const UnicodeString& methodName,
                const UnicodeString& message) override {
        Reports.push_back({level, className, methodName, message});
    }

    // "Class|Method|Message" per report, in order: easy to compare in a table of cases.
    QStringList Lines() const {
        QStringList lines;
        for (const TReport& r : Reports)
            lines << r.ClassName + u'|' + r.MethodName + u'|' + r.Message;
        return lines;
    }

    void Reset() { Reports.clear(); }

    std::vector<TReport> Reports;

private:
    TSeamScope<RyDebug::TSink> FScope{RyDebug::SetSink, this};
};
