#include "platform/Clock.h"

#include <QDateTime>

namespace {

Platform::TClock* Installed = nullptr;

} // namespace

namespace Platform {

TClock* SetClock(TClock* clock) {
    TClock* previous = Installed;
    Installed = clock;
    return previous;
}

TLocalDateTime LocalNow() {
    if (Installed)
        return Installed->Now();
    // One reading, split afterwards: the date and the time of day must not straddle midnight.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    return {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second(), time.msec()};
}

} // namespace Platform
