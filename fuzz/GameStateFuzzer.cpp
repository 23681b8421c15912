// Feeds arbitrary bytes to the game mode's saved-state reader: the game mode is built once on the staged sample
// content with the docks level started, and every input is read into it. A refused chunk throws the system's
// exceptions; nothing else may escape or corrupt memory. A chunk refused before the level was touched must leave
// the game exactly as it was; one that took the level down, or started another, is followed by the docks again.

#include "tests/gamemode/SampleGame.h"

#include "modes/LoadingScreen.h"

#include "O_Exception.h"
#include "O_File.h"
#include "O_MemoryFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The game reads its content from the data directory; between inputs the fuzzer's own relative paths (its
    // corpus and seed folders) hold again.
    const O_FileDirectoryChange content(DF_CONTENT_DIR "/data");
    static SampleGame sample("Docks");
    const std::vector<unsigned char> before = SampleGame::withoutLevelBody(sample.save());
    O_MemoryFile file(data, static_cast<unsigned>(size));
    try {
        sample.game().loadGameState(file);
    } catch (O_Exception*) {
        // Still the same level: the chunk was refused before anything changed.
        if (sample.isRunningItsLevel() && SampleGame::withoutLevelBody(sample.save()) != before) {
            std::abort();
        }
    }
    endLoadingScreen();
    if (!sample.isRunningItsLevel()) {
        sample.start();
    }
    return 0;
}
