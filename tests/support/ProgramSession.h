#pragma once

// The common start of the program tests: a session of the duskfall program's own folders (a profile, a documents
// folder, and a content root that sees the staged sample content through links while everything the program writes
// there is private), the headless environment of a run in it, and the input hook's items that type into the
// developer console.
//
// Program tests run side by side (CTest runs them in parallel, and the sharded programs run one test file in
// several processes): a run that wrote into the staged content would meet another run's files of the same names.

#include "tests/support/ProgramRun.h"
#include "tests/support/ScratchDir.h"

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

class ProgramSession
{
public:
    // The console's stored lines, relative to the content root, as consoleDumpStatement writes them.
    static constexpr const char* kConsoleFile = "data/consolelines.txt";
    static constexpr const char* kShotsFolder = "data/screenshots";

    // leftOut: paths of the staged content (relative to its root) the session neither links nor makes, so that
    // the program finds them missing or writes them afresh. A left-out folder holds nothing, not even the private
    // screenshots folder; a test that leaves out "data" makes its own.
    explicit ProgramSession(std::initializer_list<std::filesystem::path> leftOut = {});
    ProgramSession(const ProgramSession&) = delete;
    ProgramSession& operator=(const ProgramSession&) = delete;

    // The launch folder: the program runs here, as a player's shortcut starts it in the game's folder.
    const std::filesystem::path& content() const { return m_content.path(); }
    // DUSKFALL_PROFILE_DIR and HOME of every run: without XDG_DOCUMENTS_DIR the save games go here too.
    const ScratchDir& profile() const { return m_profile; }
    // A documents folder apart from the profile, for the runs given documentsVariable().
    const std::filesystem::path& documents() const { return m_documents.path(); }
    std::string documentsVariable() const { return "XDG_DOCUMENTS_DIR=" + documents().string(); }

    // The environment of a headless run: this session's folders, the render-driver plug-ins from drivers (a
    // folder or one plug-in; empty: the plug-in beside the program), SDL's offscreen video and dummy audio, and a
    // sanitizer run's settings. Each of extra ("NAME=value") replaces a variable of the same name or is added.
    std::vector<std::string> environment(const std::string& drivers = "",
                                         const std::vector<std::string>& extra = {}) const;

    // A file below the content root that is this session's own: the linked folders on its way become real ones
    // (their other entries still linked) and the file is written with the text in place of the staged one.
    std::filesystem::path write(const std::filesystem::path& relative, const std::string& text) const;
    // A file below the content root; empty when it is not there.
    std::string read(const std::filesystem::path& relative) const;
    // The console's lines the last CM_DumpToFile of consoleDumpStatement() stored.
    std::string consoleLines() const { return read(kConsoleFile); }
    // The files of the screenshots folder, by name (the order they were taken in).
    std::vector<std::filesystem::path> screenshots() const;

private:
    ScratchDir m_profile;
    ScratchDir m_documents;
    ScratchDir m_content;
};

// The docks' movement network, relative to the content root: left out of a session, the program finds it missing
// or calculates it afresh.
inline constexpr const char* kDocksNetwork = "data/SharedDB/Levels/Docks/docks.ai";

// The variables replace those of the same name in the environment, or are added.
void setVariables(std::vector<std::string>& environment, const std::vector<std::string>& variables);

// The input hook's items (DUSKFALL_INPUT_EVENTS).
// The key (a letter or a virtual key's number, "0x7B") pressed at frame and let go heldFrames later.
std::string keyTap(int frame, const std::string& key, int heldFrames = 1);
// The items that type a statement into the console, which has the input, at frame and the frames after it (24
// characters a frame), and send it with Enter; answers the frame after.
int typeStatement(std::string& events, int frame, const std::string& statement);
// The statement that stores the console's lines in the file, relative to the data folder (the program's working
// folder); by default the session's ProgramSession::kConsoleFile.
std::string consoleDumpStatement(const std::string& dataFile = "consolelines.txt");

// What a developer's run of the program that quit by itself left: whether it started, how it ended, what it wrote
// and the console's lines its statements stored.
struct ConsoleScriptRun
{
    bool started = false;
    int exitCode = -1;
    std::string output;
    std::string lines;
};

// Runs `duskfall -nodialog -developer` in the session with the input hook's events, each frame a fixed stretch of
// game time, until it quits at quitFrame; answers that with the console's lines the events stored in
// ProgramSession::kConsoleFile.
ConsoleScriptRun runConsoleScript(const ProgramSession& session, const std::string& events, int quitFrame);
