#include "O_Random.h"

#include "O_OrreryInit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {
TEST(ORandomTest, seededSequenceIsTheClassicFifteenBitOne)
{
    O_Random::seed(1);
    const std::vector<int> expected{41, 18467, 6334, 26500, 19169};
    for (int e : expected) {
        EXPECT_EQ(O_Random::rand(), e);
    }
}

TEST(ORandomTest, valuesStayInRangeAndReachBothEnds)
{
    O_Random::seed(12345);
    int lowest = O_Random::kMax;
    int highest = 0;
    for (int i = 0; i < 1 << 20; ++i) {
        const int v = O_Random::rand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, O_Random::kMax);
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, O_Random::kMax);
    O_Random::seed(1);
}
} // namespace

TEST(OOrreryInitTest, aSecondInitialiserLeavesTheRunningSequenceAlone)
{
    // A plug-in builds its own initialiser when it is loaded, long after the program's.
    O_OrreryInit program;
    O_Random::seed(7);
    const int first = O_Random::rand();
    const int second = O_Random::rand();
    O_Random::seed(7);
    EXPECT_EQ(O_Random::rand(), first);
    {
        O_OrreryInit plugin;
    }
    EXPECT_EQ(O_Random::rand(), second);
}
