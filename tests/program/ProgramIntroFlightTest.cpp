// A new game of the docks as a newcomer starts it, through the duskfall program drawing with the render-driver
// plug-in: New game on normal from the menu, then the level's opening flight from the quay through the warehouse's
// door and the look down the warehouse after it, played out or skipped with the use control. The flight keeps the
// camera inside the level's rooms from its first frame to its last: no shot of it is more than a little pure black
// (a camera outside the rooms looks into nothing there), and the console, whose lines a developer sees over the
// game, holds no out-of-room warning.

#include "tests/support/ProgramSession.h"

#include "G_Image.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

struct FlightRun
{
    const char* name;
    int skipFrame; // the frame the use control is pressed in; 0: the flight plays out
};

// The docks start at frame 100; their intro turns to the warehouse's door from about frame 257, passes it at about
// frame 290 and hands over to the look down the warehouse at about frame 307.
constexpr FlightRun kRuns[] = {
    {"playedOut", 0},
    {"skippedOnTheQuay", 180},
    {"skippedTurningToTheDoor", 270},
    {"skippedInTheDoor", 290},
    {"skippedInTheLookDownTheWarehouse", 330},
};

// The share of the shot's pixels that are pure black.
double blackShare(const G_Image& shot)
{
    int black = 0;
    for (int y = 0; y < shot.getHeight(); ++y) {
        for (int x = 0; x < shot.getWidth(); ++x) {
            const unsigned char* c = shot.getPixel(x, y);
            black += c[0] == 0 && c[1] == 0 && c[2] == 0 ? 1 : 0;
        }
    }
    return double(black) / (double(shot.getWidth()) * double(shot.getHeight()));
}

class ProgramIntroFlightTest : public ::testing::TestWithParam<FlightRun>
{
};

TEST_P(ProgramIntroFlightTest, theOpeningFlightStaysInsideTheLevelsRooms)
{
    const ProgramSession session;
    // The developer's start shows the console: F12 sends it away before the menu, and brings it back with its input
    // once the flight is over, to store its lines.
    std::string events = keyTap(20, "0x7B") + keyTap(80, "0x0D") + keyTap(100, "0x0D");
    if (GetParam().skipFrame > 0) {
        events += keyTap(GetParam().skipFrame, "E");
    }
    events += keyTap(400, "0x7B");
    const int end = typeStatement(events, 440, consoleDumpStatement());
    // Every tenth frame from the level's first to well after the flight, and every frame from the door to the
    // hand-over to the look down the warehouse, where a camera path starts from another's frame; in the order they
    // are taken.
    std::vector<int> frames;
    for (int frame = 110; frame <= 380; frame += frame >= 280 && frame < 316 ? 1 : 10) {
        frames.push_back(frame);
    }
    std::string shots;
    for (const int frame : frames) {
        shots += (shots.empty() ? "" : ",") + std::to_string(frame);
    }
    ProgramRun run(session, {"-nodialog", "-developer", "-skipstartup"},
                   session.environment("", {"DUSKFALL_INPUT_EVENTS=" + events, "DUSKFALL_SCREENSHOT_FRAMES=" + shots,
                                            "DUSKFALL_QUIT_FRAME=" + std::to_string(end + 10)}));
    ASSERT_TRUE(run.started());
    ASSERT_EQ(run.exitCode(), 0) << run.output();
    const std::string& output = run.output();
    EXPECT_EQ(output.find("DUSKFALL_INPUT_EVENTS: cannot read"), std::string::npos) << output;
    ASSERT_LT(output.find("Mode switch: game is the current mode"), output.find("Screenshot saved as"))
        << "the shots are of the docks\n"
        << output;

    const std::vector<std::filesystem::path> files = session.screenshots();
    ASSERT_EQ(files.size(), frames.size()) << output;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const G_Image shot(files[i].string().c_str());
        ASSERT_EQ(shot.getWidth(), 640);
        EXPECT_LT(blackShare(shot), 0.1) << "frame " << frames[i];
    }

    const std::string lines = session.consoleLines();
    ASSERT_NE(lines.find(consoleDumpStatement()), std::string::npos) << output;
    EXPECT_EQ(lines.find("out of room bounding box"), std::string::npos) << lines;
}

INSTANTIATE_TEST_SUITE_P(NewGame, ProgramIntroFlightTest, ::testing::ValuesIn(kRuns),
                         [](const ::testing::TestParamInfo<FlightRun>& info) { return info.param.name; });

} // namespace
