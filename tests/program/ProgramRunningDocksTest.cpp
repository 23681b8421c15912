// The duskfall program started headless with a save of the docks, drawing through the render-driver plug-in beside
// it, played by the input hook: statements typed into the developer console, the player walked and the pistol
// fired; what the level did is read from the console's stored lines, the screenshots with their statistics lines
// and the sound the program played into a file.

#include "tests/program/ProgramSaveGameFixture.h"
#include "tests/program/StagedContentCopy.h"

#include <sstream>

namespace {

// The console's stored lines, which CM_DumpToFile writes below the data folder of the launch folder.
constexpr const char* kConsoleFile = "data/consolelines.txt";

class ProgramRunningDocksTest : public ProgramSaveGameFixture
{
protected:
    // The launch folder: the staged content through links, the data folder a real one, so that what the program
    // writes there stays in this test's folder.
    ProgramRunningDocksTest() { linkContentBut(m_launch.path(), kConsoleFile); }

    // Runs the program on the save with the input hook's list and the quit hook at quitFrame; answers its output.
    std::string play(const std::string& saveFile, const std::string& events, int quitFrame,
                     std::vector<std::string> extra = {})
    {
        std::vector<std::string> environment = headless(m_profile, "");
        environment.push_back("DUSKFALL_INPUT_EVENTS=" + events);
        environment.push_back("DUSKFALL_QUIT_FRAME=" + std::to_string(quitFrame));
        environment.insert(environment.end(), extra.begin(), extra.end());
        ProgramRun run(m_launch.path().string(), {"-nodialog", "-developer", saveFile}, environment);
        EXPECT_TRUE(run.started());
        EXPECT_EQ(run.exitCode(), 0) << run.output();
        EXPECT_EQ(run.output().find("DUSKFALL_INPUT_EVENTS: cannot read"), std::string::npos) << run.output();
        return run.output();
    }
    // The console's stored lines, oldest first, as the last statement of a run wrote them.
    std::string consoleLines() const
    {
        std::ifstream in(m_launch.path() / kConsoleFile);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    const ScratchDir m_launch;
    const ScratchDir m_profile;
};

// The text with each run of white space as one space.
std::string words(const std::string& text)
{
    std::istringstream in(text);
    std::string joined;
    std::string word;
    while (in >> word) {
        joined += (joined.empty() ? "" : " ") + word;
    }
    return joined;
}

// The input hook's items that type a statement into the console, which has the input, at frame and the frames
// after it, and send it with Enter; answers the frame after.
int typeStatement(std::string& events, int frame, const std::string& statement)
{
    std::string escaped;
    int inItem = 0;
    for (const char c : statement) {
        if (inItem == 0) {
            escaped += (escaped.empty() ? "" : ";") + std::to_string(frame++) + ":type:";
        }
        escaped += c == ';' || c == '\\' ? std::string("\\") + c : std::string(1, c);
        inItem = (inItem + 1) % 24;
    }
    events += escaped + ";" + std::to_string(frame) + ":press:0x0D;" + std::to_string(frame + 1) + ":release:0x0D;";
    return frame + 2;
}

// The statements typed at frame, each after the one before, then the console's lines written to kConsoleFile.
std::string consoleSession(int frame, const std::vector<std::string>& statements)
{
    // The developer's start shows the console without the input: F12 fades it out, and once it has gone F12 shows
    // it with the input and the command line.
    std::string events;
    for (const int at : {frame, frame + 20}) {
        events += std::to_string(at) + ":press:0x7B;" + std::to_string(at + 1) + ":release:0x7B;";
    }
    frame += 25;
    for (const std::string& statement : statements) {
        frame = typeStatement(events, frame, statement);
    }
    typeStatement(events, frame, std::string("X_ConsoleMode->CM_DumpToFile( \"") + (kConsoleFile + 5) + "\" );");
    return events;
}

// From the save, in the running docks: the guard's behaviour set by name passes its check and its dump names it;
// a behaviour no enemy knows is refused with its text, the guard keeping the one it has.
TEST_F(ProgramRunningDocksTest, theConsoleSetsTheGuardsBehaviourByNameAndRefusesAnUnknownOne)
{
    std::string saveFile;
    ASSERT_NO_FATAL_FAILURE(writeDocksQuickSave(saveFile));
    const std::string output = play(saveFile,
                                    consoleSession(100, {"Guard->C_SetStateMachine( Crouch );", "Guard->C_Dump();",
                                                         "Guard->C_SetStateMachine( MercCombat );", "Guard->C_Dump();"}),
                                    200);
    const std::string lines = consoleLines();
    ASSERT_FALSE(lines.empty()) << output;
    const std::size_t set = lines.find("Guard->C_SetStateMachine( Crouch );");
    const std::size_t firstDump = lines.find("\nState machine: ", set);
    const std::size_t refused = lines.find("Guard->C_SetStateMachine( MercCombat );", set);
    ASSERT_NE(set, std::string::npos) << lines;
    ASSERT_NE(firstDump, std::string::npos) << lines;
    ASSERT_NE(refused, std::string::npos) << lines;
    EXPECT_EQ(lines.find("Error", set), lines.find("Error", refused)) << "the first passes its check\n" << lines;
    const std::string crouching = "\nState machine: Crouch\n  Current state:";
    EXPECT_EQ(lines.substr(firstDump, crouching.size()), crouching) << lines;
    // The console wraps the error at its window's width.
    EXPECT_NE(words(lines.substr(refused)).find("Error: State machine \"MercCombat\" not defined. See AI state machine "
                                                "documentation for a list of valid state machines."),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find(crouching, refused), std::string::npos) << "kept\n" << lines;
}

} // namespace
