// Feeds arbitrary bytes to the game mode's saved-state reader: the game mode is built once on the staged sample
// content with the docks level started, and every input is read into it. A refused chunk throws the system's
// exceptions; nothing else may escape or corrupt memory. A refused chunk of the running level must leave the game
// exactly as it was, whether it was refused before anything changed or read back after; one that took the level
// down, or started another, is followed by the docks again. The docks are started only then: every other input
// goes on from the state the last one left.

#include "tests/gamemode/SampleGame.h"

#include "messages/X_LoadingScreenInterface.h"
#include "modes/LoadingScreen.h"

#include "O_Exception.h"
#include "O_File.h"
#include "O_MemoryFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

// The entropic schedule weighs every feature of every run, and one run here covers tens of thousands (a whole level's
// state read, kept and written): as the corpus grows that bookkeeping took over half the time. The plain schedule
// instead, unless the command line asks otherwise (its flags are read after this one).
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static std::vector<char*> arguments;
    static char plain[] = "-entropic=0";
    arguments.assign(*argv, *argv + *argc);
    arguments.insert(arguments.begin() + (arguments.empty() ? 0 : 1), plain);
    arguments.push_back(nullptr);
    *argc = static_cast<int>(arguments.size()) - 1;
    *argv = arguments.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The game reads its content from the data directory; between inputs the fuzzer's own relative paths (its
    // corpus and seed folders) hold again.
    const O_FileDirectoryChange content(DF_CONTENT_DIR "/data");
    // No loading screen: its picture would be read and divided at every input, a third of the time of a run.
    static X_LoadingScreenInterface* const screen = X_LoadingScreenInterface::install(nullptr);
    (void)screen;
    static SampleGame sample("Docks");
    static std::vector<unsigned char> before = SampleGame::withoutLevelBody(sample.save());
    O_MemoryFile file(data, static_cast<unsigned>(size));
    bool taken = true;
    try {
        sample.game().loadGameState(file);
    } catch (O_Exception*) {
        taken = false;
        if (sample.isRunningItsLevel() && SampleGame::withoutLevelBody(sample.save()) != before) {
            std::fprintf(stderr, "fuzz_game_state: a refused chunk changed the running game\n");
            std::abort();
        }
    }
    endLoadingScreen();
    if (!sample.isRunningItsLevel()) {
        sample.start();
        taken = true;
    }
    if (taken) {
        before = SampleGame::withoutLevelBody(sample.save());
    }
    return 0;
}
