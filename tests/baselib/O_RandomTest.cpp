/*
 * Checks the shared random sequence behind O_Random: its known first values, its range, and who
 * may disturb it. The sequence is global, so a test seeds it before drawing. The later tests
 * compare draws made after a scoped keeper or a second initialiser with the draws an undisturbed
 * sequence gives.
 */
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
    // The loop makes 1,048,576 draws, and the fixed seed makes them the same in each run, so
    // reaching both ends does not depend on luck.
    for (int i = 0; i < 1 << 20; ++i) {
        const int v = O_Random::rand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, O_Random::kMax);
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, O_Random::kMax);
    // The sequence is shared by the whole program, so it is put back to a known seed for whatever
    // runs next.
    O_Random::seed(1);
}

// Whatever a keeper's life draws or seeds, the sequence goes on after it as if nothing had happened, and draws
// before it stay taken.
TEST(ORandomTest, aKeeperGivesBackWhatWasDrawnOrSeededWhileItLived)
{
    const auto draw = [](int count) {
        for (int i = 0; i < count; ++i) {
            (void)O_Random::rand();
        }
    };
    const struct
    {
        const char* what;
        void (*during)();
    } cases[] = {
        {"nothing drawn", [] {}},
        {"one draw", [] { (void)O_Random::rand(); }},
        {"a draw of unit()", [] { (void)O_Random::unit(); }},
        {"65536 draws",
         [] {
             for (int i = 0; i < 1 << 16; ++i) {
                 (void)O_Random::rand();
             }
         }},
        {"a seed and a draw",
         [] {
             O_Random::seed(99);
             (void)O_Random::rand();
         }},
        {"an inner keeper with draws of its own, then a draw",
         [] {
             {
                 const O_RandomStateKeeper inner;
                 (void)O_Random::rand();
             }
             (void)O_Random::rand();
         }},
    };
    // The reference run takes three draws and notes the next four. Each case repeats the three
    // draws, lets a keeper live and die, and must then see the same four.
    O_Random::seed(5);
    draw(3);
    std::vector<int> expected;
    for (int i = 0; i < 4; ++i) {
        expected.push_back(O_Random::rand());
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        O_Random::seed(5);
        draw(3);
        {
            const O_RandomStateKeeper keeper;
            c.during();
        }
        std::vector<int> after;
        for (int i = 0; i < 4; ++i) {
            after.push_back(O_Random::rand());
        }
        EXPECT_EQ(after, expected);
    }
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
    // Seeding again replays the sequence. The next draw takes first, so the one after the
    // plug-in's initialiser must be second; a constructor that seeded or drew would shift it.
    O_Random::seed(7);
    EXPECT_EQ(O_Random::rand(), first);
    {
        O_OrreryInit plugin;
    }
    EXPECT_EQ(O_Random::rand(), second);
}
