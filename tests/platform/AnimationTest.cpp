// The value animation on the manual clock.
#include "platform/Animation.h"

#include "ManualTimers.h"

#include <gtest/gtest.h>
#include <vector>

TEST(FloatAnimation, MovesLinearlyAfterItsDelayAndEndsOnTheExactValue) {
    TManualTimers clock;
    std::vector<double> values;
    TFloatAnimation animation([&](double v) { values.push_back(v); });
    animation.SetStartValue(0);
    animation.SetStopValue(48);
    animation.SetDuration(100);
    animation.SetDelay(200);

    animation.Start();
    clock.Advance(200);
    EXPECT_TRUE(values.empty()) << "nothing during the delay";
    clock.Advance(50);
    ASSERT_EQ(values.size(), 5u);
    EXPECT_DOUBLE_EQ(values.back(), 24);
    clock.Advance(50);
    EXPECT_DOUBLE_EQ(values.back(), 48);
    EXPECT_FALSE(animation.IsRunning());
    const std::size_t steps = values.size();
    clock.Advance(1000);
    EXPECT_EQ(values.size(), steps) << "stopped at the end";

    // Inverse runs back from the stop to the start value, after the same delay.
    animation.SetDelay(0);
    animation.Start(true);
    clock.Advance(30);
    EXPECT_DOUBLE_EQ(values.back(), 48 - 48 * 0.3);
    clock.Advance(100);
    EXPECT_DOUBLE_EQ(values.back(), 0);

    // A restart begins again from the start; Stop leaves the value where it is.
    animation.Start();
    clock.Advance(20);
    animation.Stop();
    const double held = values.back();
    clock.Advance(200);
    EXPECT_DOUBLE_EQ(values.back(), held);
    EXPECT_DOUBLE_EQ(held, 48 * 0.2);
}
