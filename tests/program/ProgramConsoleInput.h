#pragma once

// The input hook's items (DUSKFALL_INPUT_EVENTS) that type into the developer console of a running duskfall program.

#include "tests/program/ProgramRun.h"
#include "tests/support/ScratchDir.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The items that type a statement into the console, which has the input, at frame and the frames after it, and send
// it with Enter; answers the frame after.
inline int typeStatement(std::string& events, int frame, const std::string& statement)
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

// What a developer's run of the program that quit by itself left: whether it started, how it ended, what it wrote
// and the console's lines its statements stored.
struct ConsoleScriptRun
{
    bool started = false;
    int exitCode = -1;
    std::string output;
    std::string lines;
};

// Runs `duskfall -nodialog -developer` in the content folder with the profile and the input hook's events, each
// frame a fixed stretch of game time, until it quits at quitFrame; answers that with the console's lines the events
// stored in consoleFile (relative to the content folder).
inline ConsoleScriptRun runConsoleScript(const std::filesystem::path& content, const ScratchDir& profile,
                                         const std::string& events, int quitFrame, const std::string& consoleFile)
{
    std::vector<std::string> environment = headless(profile, "");
    environment.push_back("DUSKFALL_INPUT_EVENTS=" + events);
    environment.push_back("DUSKFALL_FRAME_SECONDS=0.02");
    environment.push_back("DUSKFALL_QUIT_FRAME=" + std::to_string(quitFrame));
    ProgramRun run(content.string(), {"-nodialog", "-developer"}, environment);
    ConsoleScriptRun result;
    result.started = run.started();
    if (!result.started) {
        return result;
    }
    result.exitCode = run.exitCode();
    result.output = run.output();
    std::ifstream in(content / consoleFile);
    std::ostringstream stored;
    stored << in.rdbuf();
    result.lines = stored.str();
    return result;
}
