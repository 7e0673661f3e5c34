#include "platform/Random.h"

#include "ScriptedRandom.h"

#include <gtest/gtest.h>

TEST(Random, DrawsOfTheRunTimeGeneratorAreReducedToFifteenBits) {
    int highest = 0;
    for (int i = 0; i < 2000; ++i) {
        const int k = Platform::RandomDraw15();
        ASSERT_GE(k, 0);
        ASSERT_LE(k, 32767);
        highest = std::max(highest, k);
    }
    // A reduction that kept only a few bits would never come near the top.
    EXPECT_GT(highest, 30000);
}

TEST(Random, AnInstalledSourceAnswersTheDraws) {
    {
        TScriptedRandom random;
        random.Script = {7, 32767};
        EXPECT_EQ(Platform::RandomDraw15(), 7);
        EXPECT_EQ(Platform::RandomDraw15(), 32767);
        EXPECT_EQ(random.Draws, 2);
    }
    EXPECT_LE(Platform::RandomDraw15(), 32767);
}
