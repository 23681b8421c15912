// Save-game files as they reach the game from a disk: the input is a .dfs file in the save folder. It is
// probed as the slot list probes it, its header and thumbnail are read as a slot entry reads them, and it is
// loaded whole through the save-game interface (game, graphic-novel and HUD chunks). Any file must load or
// end in an exception of ours.

#include "FuzzScratch.h"

#include "modes/Duskfall_SaveGameInterface.h"
#include "settings/Duskfall_SaveGameConfig.h"
#include "tests/modes/FakeGame.h"

#include "O_Exception.h"
#include "O_Script.h"
#include "O_System.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
constexpr const char* kSettings = "[savegame]\n{\n    SaveScreen = Pictures\\SaveScreen.tga\n"
                                  "    LoadHUDText = \"Game loaded\"\n    SaveHUDText = \"Game saved\"\n"
                                  "    SaveLimitedHUDText = \"Game saved (%i saves left)\"\n"
                                  "    UnableToSaveHUDText = \"No saves left\"\n"
                                  "    SaveGameNotFoundHUDText = \"No saved game\"\n"
                                  "    CannotSaveHUDText = \"Cannot save now\"\n"
                                  "    SavingFailedHUDText = \"Saving failed\"\n"
                                  "    ScreenShotWidth = 128\n    ScreenShotHeight = 96\n}\n";

struct Game
{
    Game()
    {
        // The save folder follows the documents folder; the profile stays out of the user's.
        ::setenv("XDG_DOCUMENTS_DIR", FuzzScratch::folder().c_str(), 1);
        ::setenv("DUSKFALL_PROFILE_DIR", (FuzzScratch::folder() + "/profile").c_str(), 1);
        O_Script script("globalconfig.txt", kSettings);
        settings = std::make_unique<Duskfall_SaveGameConfig>(script);
        saves.init(settings.get(), nullptr, &game, &novel, &hud);
    }
    std::unique_ptr<Duskfall_SaveGameConfig> settings;
    FakeGameMode game;
    FakeGraphicNovelMode novel;
    FakeHUDMode hud;
    Duskfall_SaveGameInterface saves;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Sys.setVerboseCallback([](const char*) {});
    static Game game;
    std::filesystem::create_directories(game.saves.getSaveFolder());
    const std::os file = game.saves.getSlotFileName(5);
    {
        std::FILE* f = std::fopen(file.c_str(), "wb");
        if (!f || (size > 0 && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
            std::abort();
        }
    }
    if (!Duskfall_SaveGameInterface::isSaveGameFile(file)) {
        return 0;
    }
    Duskfall_SaveGameInterface::SlotEntry entry(file, game.settings->getScreenShotWidth(),
                                                game.settings->getScreenShotHeight());
    entry.refresh();
    try {
        game.saves.loadFile(file);
    } catch (O_Exception*) {
    }
    return 0;
}
