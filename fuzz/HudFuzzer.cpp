// The HUD as the program builds it and as a save game restores it. The first byte picks the reader: even, the rest
// is hud.txt, read beside the staged sample pictures and fonts over the sample database, and the displays it gives
// then show a frame of a playing game; odd, the rest is the HUD's chunk of a save game, read into a HUD, which
// must then save and read back what it saved. Anything else is an exception of ours.

#include "FuzzEngine.h"

#include "audio/X_AudioImplementation.h"
#include "hud/Duskfall_HUDDisplays.h"
#include "hud/Duskfall_HUDMode.h"
#include "messages/X_TimeUpdate.h"
#include "shareddb/X_SharedDB.h"

#include "O_Exception.h"
#include "O_File.h"
#include "O_MemoryFile.h"
#include "O_Script.h"
#include "O_System.h"
#include "P_Scene.h"
#include "S_Test.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {
// Every display of the HUD in use for a second of a game with the weapon selection open and the clock running out.
void showHudFrames(Duskfall_HUDDisplays& hud)
{
    Duskfall_HUDDisplays::WeaponState weapons;
    weapons.currentWeaponID = 0;
    weapons.selectedWeaponID = 1;
    weapons.painkillers = 1;
    weapons.selecting = true;
    weapons.ownsWeapon = [](int id) { return id != 2; };
    weapons.hasAmmo = [](int id) { return id != 1; };
    weapons.hasInfiniteAmmo = [](int id) { return id == 0; };
    X_TimeUpdate clock;
    for (const float timeLeft : {83.456f, 0.5f, 0.0f}) {
        clock.advance(0.4f);
        hud.showSlowMotion(0.5f, false, 0.25f);
        hud.showHealth(0.3f, 0.2f);
        hud.showWeaponInventory(weapons);
        hud.showActiveWeapon(weapons);
        hud.showTimeLeft(true, timeLeft);
        hud.printLine("a line", false);
        hud.printLine("a tip", true);
        hud.drawDisplays(clock, 0.5f, 1.0f);
        weapons.selecting = false;
        weapons.confirmed = true;
    }
}

void readHudChunk(const std::uint8_t* data, std::size_t size)
{
    static X_AudioImplementation* audio = [] {
        S_Test::useManualMixing(2, 8000);
        return new X_AudioImplementation(nullptr, nullptr);
    }();
    // One HUD per input: its input handle goes with it, before the process's own clean-up at exit.
    Duskfall_HUDMode hud(nullptr, audio, nullptr, nullptr, nullptr, nullptr);
    O_MemoryFile file;
    file.write(data, static_cast<unsigned>(size));
    file.seek(0, O_MemoryFile::kSeekBegin);
    try {
        hud.load(file);
    } catch (O_Exception*) {
        return;
    }
    // What was accepted saves and reads back; a throw here escapes and is the fuzzer's finding.
    O_MemoryFile again;
    hud.save(again);
    again.seek(0, O_MemoryFile::kSeekBegin);
    hud.load(again);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    Sys.setVerboseCallback([](const char*) {});
    if (data[0] % 2 != 0) {
        readHudChunk(data + 1, size - 1);
        return 0;
    }
    fuzzEngine();
    static const X_SharedDB* db = new X_SharedDB(DF_CONTENT_DIR "/data/SharedDB");
    const O_FileDirectoryChange inHudFolder(DF_CONTENT_DIR "/data/hud");
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    P_Scene scene;
    try {
        O_Script script("hud.txt", text);
        Duskfall_HUDDisplays hud(&scene, db, script);
        showHudFrames(hud);
    } catch (O_Exception*) {
    }
    return 0;
}
