/*
 * Checks the timer against a clock moved by hand: a sample gives the running time since the one
 * before it, or since construction, and stays readable as the delta, while the age runs on across
 * samples until it is restarted, set or reset.
 */
#include "O_Timer.h"

#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

namespace {
TEST(OTimerTest, sampleGivesSecondsSinceThePreviousSample)
{
    ManualClock clock;
    O_Timer timer(&clock);
    clock.advance(0.25);
    EXPECT_FLOAT_EQ(timer.sample(), 0.25f);
    EXPECT_FLOAT_EQ(timer.getDelta(), 0.25f);
    clock.advance(0.5);
    EXPECT_FLOAT_EQ(timer.sample(), 0.5f);
    EXPECT_FLOAT_EQ(timer.sample(), 0.0f);
}

TEST(OTimerTest, pausedTimeIsLeftOut)
{
    ManualClock clock;
    O_Timer timer(&clock);
    clock.advance(1.0);
    timer.pause();
    clock.advance(10.0);
    EXPECT_FLOAT_EQ(timer.getAge(), 1.0f);
    timer.resume();
    clock.advance(0.5);
    // 1.0 before the pause plus 0.5 after resuming; the 10 seconds in between count neither here
    // nor in the age.
    EXPECT_FLOAT_EQ(timer.sample(), 1.5f);
    EXPECT_FLOAT_EQ(timer.getAge(), 1.5f);
}

TEST(OTimerTest, ageRestartsAndCanBeSet)
{
    ManualClock clock;
    O_Timer timer(&clock);
    clock.advance(3.0);
    EXPECT_FLOAT_EQ(timer.getAge(), 3.0f);
    timer.restart();
    clock.advance(0.75);
    EXPECT_FLOAT_EQ(timer.getAge(), 0.75f);
    timer.setAge(12.0f);
    clock.advance(1.0);
    EXPECT_FLOAT_EQ(timer.getAge(), 13.0f);
    timer.reset();
    EXPECT_FLOAT_EQ(timer.getAge(), 0.0f);
    EXPECT_FLOAT_EQ(timer.getDelta(), 0.0f);
}
} // namespace
