#include "file/ExternUpdateObserver.h"

#include "ManualTimers.h"
#include "file/CustomFile.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace {

// A file whose refresh fails a set number of times; it logs when it was asked.
class TFlakyFile : public RyFile::TCustomFile {
public:
    explicit TFlakyFile(TManualTimers& clock) : Clock(clock) {}
    UnicodeString ClassName() const override { return QStringLiteral("TFlakyFile"); }
    UnicodeString FileName() const override { return {}; }
    bool IsUpdating() const override { return false; }
    bool BeginUpdate() override { return false; }
    void EndUpdate() override {}
    void CancelUpdate() override {}
    bool OnExternUpdate() override {
        Asked.push_back(Clock.Now());
        if (Failures == 0)
            return true;
        --Failures;
        if (Throws)
            throw std::runtime_error("the store cannot be read");
        return false;
    }

    TManualTimers& Clock;
    int Failures = 0;
    // A failure throws (an observer of the refreshed file meeting the failing store).
    bool Throws = false;
    std::vector<std::int64_t> Asked;
};

} // namespace

TEST(ExternUpdateObserver, FailedRefreshIsRetriedWithDoublingWaits) {
    TManualTimers clock;
    TFlakyFile file(clock);
    Ry::TObservable observable;
    RyFile::TExternUpdateObserver observer(&file, &observable);

    observable.Notify(); // succeeds: no timer
    EXPECT_EQ(observer.GetRetryTimer(), nullptr);

    file.Failures = 3;
    file.Asked.clear();
    observable.Notify();
    clock.Advance(60000);
    EXPECT_EQ(file.Asked, (std::vector<std::int64_t>{0, 2000, 6000, 14000}));
    ASSERT_NE(observer.GetRetryTimer(), nullptr);
    EXPECT_FALSE(observer.GetRetryTimer()->GetEnabled());

    // A later failure starts again at 2000 ms with the same timer.
    TTimer* const timer = observer.GetRetryTimer();
    file.Failures = 1;
    file.Asked.clear();
    observable.Notify();
    clock.Advance(60000);
    EXPECT_EQ(file.Asked, (std::vector<std::int64_t>{60000, 62000}));
    EXPECT_EQ(observer.GetRetryTimer(), timer);

    // A notification whose refresh succeeds leaves a running retry alone.
    file.Failures = 1;
    observable.Notify();
    file.Failures = 0;
    observable.Notify();
    EXPECT_TRUE(timer->GetEnabled());
    EXPECT_EQ(timer->GetInterval(), 2000);
}

TEST(ExternUpdateObserver, RetryIntervalStopsDoublingAtOneHour) {
    TManualTimers clock;
    TFlakyFile file(clock);
    file.Failures = 1000;
    Ry::TObservable observable;
    RyFile::TExternUpdateObserver observer(&file, &observable);
    observable.Notify();
    for (int retry = 0; retry < 40; ++retry)
        clock.Advance(clock.NextDue());
    EXPECT_EQ(observer.GetRetryTimer()->GetInterval(), 3600000);
    EXPECT_TRUE(observer.GetRetryTimer()->GetEnabled());
    EXPECT_EQ(file.Asked.size(), 41u);
    EXPECT_EQ(file.Asked[40] - file.Asked[39], 3600000);
}

// A refresh that threw left through the retry timer's tick into the event loop, which ends the
// program, and from a notification it started no retry at all: it is a failed refresh, retried.
TEST(ExternUpdateObserver, ARefreshThatThrowsIsAFailedOneAndRetried) {
    TManualTimers clock;
    TFlakyFile file(clock);
    file.Throws = true;
    file.Failures = 3;
    Ry::TObservable observable;
    RyFile::TExternUpdateObserver observer(&file, &observable);
    EXPECT_NO_THROW(observable.Notify());
    EXPECT_NO_THROW(clock.Advance(60000));
    EXPECT_EQ(file.Asked, (std::vector<std::int64_t>{0, 2000, 6000, 14000}));
    EXPECT_FALSE(observer.GetRetryTimer()->GetEnabled());
}
