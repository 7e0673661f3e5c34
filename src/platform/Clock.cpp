#include "platform/Clock.h"

#include "platform/Seam.h"

#include <QDateTime>

namespace {

Platform::TSeam<Platform::TClock> InstalledClock;

} // namespace

namespace Platform {

TClock* SetClock(TClock* clock) {
    return InstalledClock.Set(clock);
}

TLocalDateTime LocalNow() {
    if (TClock* clock = InstalledClock.Get())
        return clock->Now();
    // One reading, split afterwards: the date and the time of day must not straddle midnight.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    return {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second(), time.msec()};
}

} // namespace Platform
