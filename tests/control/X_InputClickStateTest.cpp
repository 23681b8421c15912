// Click and double-click recognition of one key or button: presses within the window, presses apart, a down
// while down, the hold of a double click past the window, a reset after lost events, and the edge flags.

#include "control/X_InputClickState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One step of a sequence: "d<ms>" a down stamped at ms, "u" an up, "f<s>" a frame of s seconds, "r" a reset.
void run(X_InputClickState& click, const std::vector<std::string>& steps)
{
    // Time moves in two separate ways here: the stamps of the downs measure the gap between
    // presses, while the seconds of the frames measure how long a press is held. A down does not
    // advance the frame clock.
    for (const std::string& step : steps) {
        switch (step[0]) {
        case 'd':
            click.press(static_cast<unsigned>(std::stoul(step.substr(1))));
            break;
        case 'u':
            click.release();
            break;
        case 'f':
            click.update(std::stof(step.substr(1)));
            break;
        case 'r':
            click.reset();
            break;
        default:
            // A mistyped step fails the test; skipping it would leave the row checking a shorter
            // sequence than it names.
            ADD_FAILURE() << "bad step " << step;
        }
    }
}

// The double-click speed is a static setting shared by all click states, so it is set before each
// test and put back afterwards. Without that, the speed test would leave its last value, -1, to
// whatever runs next.
class XInputClickStateTest : public ::testing::Test
{
protected:
    // The window runs from 0.15 s at speed 0 to 0.7 s at speed 1, and 0.425 s lies halfway
    // between.
    void SetUp() override { X_InputClickState::setDoubleClickSpeed(0.5f); } // a window of 0.425 s
    void TearDown() override { X_InputClickState::setDoubleClickSpeed(0.5f); }
};

TEST_F(XInputClickStateTest, aSecondPressWithinTheWindowHoldsADoubleClickUntilReleaseOrThePastWindow)
{
    struct Row
    {
        const char* name;
        std::vector<std::string> steps;
        int state;
    };
    // State 1 is a first press, 2 its release, 3 a double press, 4 its release, and 0 none of
    // these. Two frames of 0.2 s hold the double press for 0.4 s, inside the window; another 0.1 s
    // makes 0.5 s and drops it to 0. The wrapping stamps are 96 + 100 = 196 ms apart in unsigned
    // 32-bit arithmetic, so they still make a double click.
    const Row rows[] = {
        {"one press held", {"d1000"}, 1},
        {"one press released", {"d1000", "u"}, 2},
        {"double press held", {"d1000", "u", "d1300"}, 3},
        {"double press released", {"d1000", "u", "d1300", "u"}, 4},
        {"double press held within the window", {"d1000", "u", "d1300", "f0.2", "f0.2"}, 3},
        {"double press held past the window", {"d1000", "u", "d1300", "f0.2", "f0.2", "f0.1"}, 0},
        {"presses apart", {"d1000", "u", "d1500"}, 1},
        {"the third press after a double click is a first press", {"d1000", "u", "d1300", "u", "d1400"}, 1},
        {"down while down", {"d1000", "d1100"}, 0},
        {"down while double-clicked", {"d1000", "u", "d1300", "d1350"}, 0},
        {"up after a release", {"d1000", "u", "u"}, 0},
        {"up when idle", {"u"}, 2},
        {"the stamps wrap round", {"d4294967200", "u", "d100"}, 3},
        {"reset after lost events", {"d1000", "u", "d1300", "r"}, 0},
        {"a press after a reset starts afresh", {"d1000", "u", "r", "d1100"}, 1},
    };
    for (const Row& row : rows) {
        X_InputClickState click;
        run(click, row.steps);
        EXPECT_EQ(click.getState(), row.state) << row.name;
        EXPECT_EQ(click.isDoubleClicked(), row.state == 3) << row.name;
    }
}

TEST_F(XInputClickStateTest, theDoubleClickSpeedSetsTheWindowWithinItsBounds)
{
    struct Row
    {
        float speed;
        float window;
        unsigned gap; // ms between the presses
        int state;
    };
    // Gaps 10 ms either side of 150 ms and 700 ms pin the window to both ends. Speed 3 behaves as
    // 1 and speed -1 as 0, which shows the clamping.
    const Row rows[] = {
        {0.0f, 0.15f, 140, 3}, {0.0f, 0.15f, 160, 1}, {1.0f, 0.7f, 690, 3},
        {1.0f, 0.7f, 710, 1},  {3.0f, 0.7f, 690, 3},  {-1.0f, 0.15f, 160, 1},
    };
    for (const Row& row : rows) {
        X_InputClickState::setDoubleClickSpeed(row.speed);
        EXPECT_FLOAT_EQ(X_InputClickState::getDoubleClickWindow(), row.window) << row.speed;
        X_InputClickState click;
        click.press(5000);
        click.release();
        click.press(5000 + row.gap);
        EXPECT_EQ(click.getState(), row.state) << row.speed << " " << row.gap;
    }
}

TEST_F(XInputClickStateTest, theEdgeFlagsShowTheEventsSinceTheLastFrame)
{
    X_InputClickState click;
    click.update(0.02f);
    click.press(10);
    EXPECT_TRUE(click.wasPressed());
    EXPECT_FALSE(click.wasReleased());
    click.update(0.02f);
    EXPECT_FALSE(click.wasPressed());
    click.release();
    // This release and press fall between two updates, so the press must not wipe out the flag of
    // the release.
    click.press(30);
    EXPECT_TRUE(click.wasReleased());
    EXPECT_TRUE(click.wasPressed()) << "both edges of one frame";
    click.reset();
    EXPECT_TRUE(click.wasPressed()) << "a reset keeps the flags";
    click.update(0.02f);
    EXPECT_FALSE(click.wasPressed());
    EXPECT_FALSE(click.wasReleased());
}

} // namespace
