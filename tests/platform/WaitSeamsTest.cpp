/*
 * Checks the waiting seams. TManualTime takes over Sleep and the tick count, recording each sleep
 * and moving the tick forward by it. TPumpHook takes over ProcessMessages and counts calls.
 * TSeamScope installs a tick source and puts the previous one back when it ends, so scopes nest.
 */
#include "ManualTime.h"
#include "SeamScope.h"
#include "platform/MessagePump.h"
#include "platform/Sleep.h"
#include "platform/Tick.h"

#include <QTimer>
#include <gtest/gtest.h>

TEST(WaitSeams, ManualTimeRecordsSleepsAndMovesTheTickInsteadOfWaiting) {
    {
        TManualTime time(5000);
        int seen = 0;
        time.OnSleep = [&](int ms) { seen += ms; };
        Platform::Sleep(20);
        Platform::Sleep(0);
        Platform::Sleep(200);
        EXPECT_EQ(time.Sleeps, (std::vector<int>{20, 0, 200}));
        // 5000 + 20 + 0 + 200 = 5220.
        EXPECT_EQ(Platform::GetTickCount64(), 5220u);
        EXPECT_EQ(seen, 220);
        // A tick past 32 bits stays exact: deadlines never wrap.
        time.Now = 0xFFFFFFFFull;
        Platform::Sleep(2);
        // 0xFFFFFFFF + 2 carries into the upper 32 bits.
        EXPECT_EQ(Platform::GetTickCount64(), 0x100000001ull);
    }
    // Back on the system's clock, which never goes backwards.
    const std::uint64_t first = Platform::GetTickCount64();
    EXPECT_GE(Platform::GetTickCount64(), first);
}

TEST(WaitSeams, PumpHookStandsInForTheEventLoopAndRealPumpRunsPendingEvents) {
    {
        int runs = 0;
        TPumpHook hook([&] { ++runs; });
        Platform::ProcessMessages();
        Platform::ProcessMessages();
        EXPECT_EQ(hook.Calls, 2);
        EXPECT_EQ(runs, 2);
    }
    bool ran = false;
    // With the hook gone, the zero-delay timer only runs if the real ProcessMessages handles
    // pending events.
    QTimer::singleShot(0, [&] { ran = true; });
    Platform::ProcessMessages();
    EXPECT_TRUE(ran);
}

TEST(WaitSeams, SeamScopesNestAndRestoreInReverseOrder) {
    struct TFixedTick : Platform::TTickSource {
        explicit TFixedTick(std::uint64_t v) : Value(v) {}
        std::uint64_t TickCount64() override { return Value; }
        std::uint64_t Value;
    } outer(1), inner(2);
    {
        TSeamScope<Platform::TTickSource> a(Platform::SetTickSource, &outer);
        EXPECT_EQ(Platform::GetTickCount64(), 1u);
        {
            TSeamScope<Platform::TTickSource> b(Platform::SetTickSource, &inner);
            EXPECT_EQ(b.Previous(), &outer);
            EXPECT_EQ(Platform::GetTickCount64(), 2u);
        }
        EXPECT_EQ(Platform::GetTickCount64(), 1u);
    }
    // SetTickSource returns the source it replaces; null here shows both scopes left nothing
    // installed.
    EXPECT_EQ(Platform::SetTickSource(nullptr), nullptr);
}
