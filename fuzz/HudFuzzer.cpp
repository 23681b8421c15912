// The HUD's chunk of a save game, read into a HUD as a save game restores it. Any input must give a HUD that saves
// again and reads back what it saved, or an exception of ours.

#include "audio/X_AudioImplementation.h"
#include "hud/Duskfall_HUDMode.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"
#include "O_System.h"
#include "S_Test.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Sys.setVerboseCallback([](const char*) {});
    static X_AudioImplementation* audio = [] {
        S_Test::useManualMixing(2, 8000);
        return new X_AudioImplementation(nullptr, nullptr);
    }();
    // One HUD per input: its input handle goes with it, before the process's own clean-up at exit.
    Duskfall_HUDMode hudMode(nullptr, audio, nullptr, nullptr, nullptr, nullptr);
    Duskfall_HUDMode* hud = &hudMode;
    O_MemoryFile file;
    file.write(data, static_cast<unsigned>(size));
    file.seek(0, O_MemoryFile::kSeekBegin);
    try {
        hud->load(file);
    } catch (O_Exception*) {
        return 0;
    }
    // What was accepted saves and reads back; a throw here escapes and is the fuzzer's finding.
    O_MemoryFile again;
    hud->save(again);
    again.seek(0, O_MemoryFile::kSeekBegin);
    hud->load(again);
    return 0;
}
