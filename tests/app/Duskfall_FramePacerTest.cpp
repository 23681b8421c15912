#include "app/Duskfall_FramePacer.h"

#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

namespace {
struct RefreshCase
{
    const char* name;
    int named;    // what the display names
    int expected; // the rate the frames are held to
};

constexpr RefreshCase kRefreshRates[] = {
    {"none named", 0, 60},
    {"the display's default", 1, 60},
    {"a named rate", 75, 75},
};

TEST(DuskfallFramePacerTest, framesAreHeldToTheDisplaysRefreshRateOrSixtyWhereItNamesNone)
{
    for (const RefreshCase& row : kRefreshRates) {
        SCOPED_TRACE(row.name);
        ManualClock clock;
        Duskfall_FramePacer pacer(clock);
        pacer.setRefreshRate(row.named);
        EXPECT_EQ(pacer.getRefreshRate(), row.expected);
        EXPECT_FALSE(pacer.frameDone()) << "the first frame starts the count";
        const double start = clock.now();
        for (int i = 0; i < 10; ++i) {
            clock.advance(0.002);
            EXPECT_TRUE(pacer.frameDone());
        }
        EXPECT_NEAR(clock.now() - start, 10.0 / row.expected, 1e-9);
    }
}

// A frame later than its period waits nothing and is not made up for; a wait that overslept shortens the next, so
// the frames keep the rate; a frame within a millisecond of its period (a swap that waits for the display) is left
// alone; a restart begins the count afresh.
TEST(DuskfallFramePacerTest, slowFramesAreNotMadeUpForAndOversleptWaitsAre)
{
    ManualClock clock;
    Duskfall_FramePacer pacer(clock);
    const double period = 1.0 / 60.0;
    pacer.frameDone();
    clock.advance(0.05);
    EXPECT_FALSE(pacer.frameDone());
    clock.advance(0.004);
    EXPECT_TRUE(pacer.frameDone());
    const double deadline = clock.now();
    clock.advance(0.003); // the wait came back late
    clock.advance(0.004);
    EXPECT_TRUE(pacer.frameDone());
    EXPECT_NEAR(clock.now(), deadline + period, 1e-9) << "the next frame ends on the period all the same";
    clock.advance(period - 0.0005);
    EXPECT_FALSE(pacer.frameDone());
    pacer.restart();
    clock.advance(0.001);
    EXPECT_FALSE(pacer.frameDone());
    EXPECT_EQ(clock.waits().size(), 2u);
}
} // namespace
