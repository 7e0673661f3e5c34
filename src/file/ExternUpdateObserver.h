#pragma once

#include "core/Observer.h"
#include "core/Ptr.h"
#include "platform/Timer.h"

#include <QObject>

namespace RyFile {

class TCustomFile;

// Watches a database's ExternUpdateObservable on behalf of a table view or parameter section
// and makes it re-read after another connection wrote. While its store cannot be read, the
// refresh is retried on a timer whose interval doubles from 2000 ms.
class TExternUpdateObserver : public Ry::TObserver {
public:
    // The first retry comes this long after the failed refresh.
    static constexpr int FirstRetryInterval = 2000;
    // The doubling stops here (one hour): a store that stays unreadable is still retried,
    // and the interval never leaves the timer's range.
    static constexpr int LongestRetryInterval = 3600000;

    TExternUpdateObserver(TCustomFile* file, Ry::TObservable* observable);
    ~TExternUpdateObserver() override;

    void OnNotify() override;
    void OnRetryTimer(QObject* sender);

    // The retry timer, or null before the first failed refresh.
    TTimer* GetRetryTimer() const { return RetryTimer.Get(); }

private:
    // The file's refresh; false when it failed.
    bool Refresh();

    TCustomFile* File;
    Ry::TPtr<TTimer> RetryTimer;
};

} // namespace RyFile
