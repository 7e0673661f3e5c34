#include "EngineFixture.h"
#include "LocaleScope.h"
#include "ManualClock.h"

#include <QRegularExpression>
#include <clocale>

using Display::TEngine;
using Strings = std::vector<std::string>;

namespace {

// Starting the clock counts the position's added microsecond, which the position then keeps (one per
// anchoring).
constexpr double Anchor = 0.000005;

// One lap of 15 s on display at 20 frames per second, the pending first repaint done.
class EngineClockTest : public EngineFixture {
protected:
    void SetUp() override {
        Laps = StoreCircuit("Circle", 2, 150);
        Engine().SetRefreshRate(1);
        Engine().AddLap(Laps[0], false);
        Engine().Tick();
    }

    // Wall-clock time passes in 10 ms steps, the main window's timer ticking at each.
    void Run(int milliseconds) {
        for (int elapsed = 0; elapsed < milliseconds; elapsed += 10) {
            Time.Advance(10);
            Engine().Tick();
        }
    }

    std::vector<int> Laps;
};

} // namespace

TEST_F(EngineClockTest, TheFirstFrameComesAfterOneFramePeriod) {
    TEngine& engine = Engine();
    TNotificationLog log(engine);
    engine.StartStop();
    EXPECT_EQ(log.Take(), (Strings{"play"}));
    engine.Tick();
    Time.Advance(49);
    engine.Tick();
    EXPECT_TRUE(log.Take().empty()) << "frame 0 is never told";
    Time.Advance(1);
    engine.Tick();
    EXPECT_EQ(log.Take(), (Strings{"frame"}));
    EXPECT_NEAR(engine.GetPosition(), 0.05, Anchor);
    EXPECT_EQ(engine.GetLastFrame(), 1);

    // Between frames nothing is told; the position follows the clock only at frames.
    Time.Advance(30);
    engine.Tick();
    EXPECT_TRUE(log.Take().empty());
    EXPECT_NEAR(engine.GetPosition(), 0.05, Anchor);

    // A new refresh rate counts from the same start at the next tick: 80 ms is frame 3.
    engine.SetRefreshRate(2);
    engine.Tick();
    EXPECT_EQ(engine.GetLastFrame(), 3);
    EXPECT_NEAR(engine.GetPosition(), 0.08, Anchor);
}

TEST_F(EngineClockTest, TheEndOfTheLongestLapStopsThePlayBeforeTheFrame) {
    TEngine& engine = Engine();
    const double end = engine.MaxLapDuration();
    engine.Seek(end - 0.03);
    TNotificationLog log(engine);
    engine.StartStop();
    Run(50);
    EXPECT_FALSE(engine.IsPlaying());
    // Frames come as the position crosses multiples of the period; the last one ends the play.
    const Strings told = log.Take();
    ASSERT_GE(told.size(), 3u);
    EXPECT_EQ(told.front(), "play");
    EXPECT_EQ(Strings(told.end() - 2, told.end()), (Strings{"play", "frame"}));
    EXPECT_EQ(std::count(told.begin(), told.end(), "play"), 2);
    EXPECT_GT(engine.GetPosition(), end);
    EXPECT_LT(engine.GetPosition(), end + 0.05);

    // Started again at the end, the replay starts from 0.
    engine.StartStop();
    EXPECT_TRUE(engine.IsPlaying());
    EXPECT_EQ(engine.GetPosition(), 0);
    Run(100);
    EXPECT_NEAR(engine.GetPosition(), 0.1, Anchor);
}

TEST_F(EngineClockTest, AWallClockSetBackAnHourDoesNotFreezeAPlayingReplay) {
    // The fall-back of daylight saving time: the local time goes an hour back while playing.
    TManualClock wall(Platform::TLocalDateTime{2026, 10, 25, 2, 59, 59, 500});
    TEngine& engine = Engine();
    engine.StartStop();
    Run(500);
    wall.Time = Platform::TLocalDateTime{2026, 10, 25, 2, 0, 0, 0};
    Run(500);
    EXPECT_TRUE(engine.IsPlaying());
    EXPECT_NEAR(engine.GetPosition(), 1.0, Anchor);
    wall.Time.Hour = 5;
    Run(500);
    EXPECT_NEAR(engine.GetPosition(), 1.5, Anchor);
}

TEST_F(EngineClockTest, RewindingRunsBackEightTimesFasterAndNeverBelowOneFrame) {
    TEngine& engine = Engine();
    engine.Seek(10);
    TNotificationLog log(engine);
    engine.RewindPress();
    EXPECT_TRUE(log.Take().empty());
    Run(1000);
    EXPECT_NEAR(engine.GetPosition(), 2, Anchor);

    // Held on, it stops at the last frame above 0: between one and two frame periods.
    Run(1000);
    EXPECT_GE(engine.GetPosition(), 0.05);
    EXPECT_LT(engine.GetPosition(), 0.1);
    const double reached = engine.GetPosition();
    Run(500);
    EXPECT_EQ(engine.GetPosition(), reached);

    // Released while stopped, it stays where it is.
    engine.RewindRelease();
    log.Take();
    Run(500);
    EXPECT_EQ(engine.GetPosition(), reached);
    EXPECT_FALSE(engine.IsPlaying());
    EXPECT_TRUE(log.Take().empty());
}

TEST_F(EngineClockTest, RewindingWhilePlayingGoesOnForwardsFromTheRewoundPosition) {
    TEngine& engine = Engine();
    engine.Seek(5);
    engine.StartStop();
    Run(1000);
    EXPECT_NEAR(engine.GetPosition(), 6, Anchor);
    engine.RewindPress();
    Run(250);
    EXPECT_NEAR(engine.GetPosition(), 4, Anchor);
    engine.RewindRelease();
    Run(500);
    EXPECT_TRUE(engine.IsPlaying());
    EXPECT_NEAR(engine.GetPosition(), 4.5, Anchor);
}

TEST_F(EngineClockTest, RewindAfterTheEndStartsFromTheLongestLap) {
    TEngine& engine = Engine();
    engine.Seek(100);
    engine.RewindPress();
    EXPECT_EQ(engine.GetPosition(), engine.MaxLapDuration());
    Run(100);
    EXPECT_NEAR(engine.GetPosition(), engine.MaxLapDuration() - 0.8, 1e-6);
}

TEST_F(EngineClockTest, RestartWhilePlayingGoesOnFromZeroWithoutAPlayStateNotification) {
    TEngine& engine = Engine();
    engine.StartStop();
    Run(2000);
    TNotificationLog log(engine);
    engine.Restart();
    EXPECT_EQ(engine.GetPosition(), 0);
    EXPECT_EQ(log.Take(), (Strings{"frame"}));
    Run(300);
    EXPECT_TRUE(engine.IsPlaying());
    EXPECT_NEAR(engine.GetPosition(), 0.3, Anchor);
}

TEST_F(EngineClockTest, SeekingStopsTheReplayAndEndsAnAlignmentLeftFarBehind) {
    TEngine& engine = Engine();
    engine.AddLap(Laps[1], false);
    engine.Seek(60);
    engine.SetAlign(true);
    ASSERT_EQ(engine.GetAlignTime(), 60);

    struct Case {
        double Position;
        bool Aligned;
    };
    for (const Case c : {Case{70, true}, Case{57.5, true}, Case{57.4, false}}) {
        engine.Seek(c.Position);
        EXPECT_EQ(engine.IsAligned(), c.Aligned) << c.Position;
    }

    // A seek to the position itself while playing only stops the replay.
    engine.StartStop();
    const double position = engine.GetPosition();
    TNotificationLog log(engine);
    engine.Seek(position);
    EXPECT_FALSE(engine.IsPlaying());
    EXPECT_EQ(log.Take(), (Strings{"play"}));
}

TEST_F(EngineClockTest, PositionTextsAreTheSameUnderEveryLocale) {
    TEngine& engine = Engine();
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    for (const char* name : {"C", "de_DE.UTF-8"}) {
        std::setlocale(LC_NUMERIC, name);
        const TLocaleScope locale{QLocale(QString::fromLatin1(name))};
        struct Case {
            double Position;
            std::int64_t Microseconds;
            const char* Text;
        };
        for (const Case c : {Case{0, 1, "00:00.0"}, Case{0.1, 100001, "00:00.1"},
                             Case{83.46, 83460000, "01:23.4"}, Case{3723.5, 3723500001, "1:02:03.5"}}) {
            engine.Seek(c.Position);
            EXPECT_EQ(engine.GetPositionTime().Value(), c.Microseconds) << c.Position;
            EXPECT_EQ(engine.GetPositionText(), c.Text) << name << " " << c.Position;
        }

        // Distance mode: lap 1's kilometres, three decimals after a point.
        engine.SetDistanceMode(true);
        engine.Seek(7.25);
        const QString text = engine.GetPositionText();
        EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d{3}$").match(text).hasMatch())
            << name << " " << text.toStdString();
        EXPECT_NEAR(text.toDouble(), engine.GetLaps().GetRef(1)->DistanceAt(7.25), 0.0005);
        engine.SetDistanceMode(false);
    }
    std::setlocale(LC_NUMERIC, previous.c_str());
}

TEST_F(EngineClockTest, DistanceModeWithoutALapShowsTheTime) {
    TEngine& engine = Engine();
    engine.SetDistanceMode(true);
    engine.RemoveLap(Laps[0]);
    ASSERT_TRUE(engine.IsDistanceMode());
    engine.Seek(1.5);
    EXPECT_EQ(engine.GetPositionText(), "00:01.5");
}
