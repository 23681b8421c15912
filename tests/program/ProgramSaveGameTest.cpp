// A level reached without the menu: the program's real modes start the docks from the level command, a quick save
// is written through the game's own keys, and the duskfall program started with that save on its command line
// goes straight into the game, loads the level from the save, draws it and ends cleanly.

#include "tests/app/DuskfallAppFixture.h"
#include "tests/program/ProgramRun.h"

#include "app/CDuskfallGameWindow.h"
#include "characters/X_Character.h"
#include "gamemode/Duskfall_GameMode.h"
#include "menus/X_ConsoleMode.h"
#include "menus/X_ScrollingTextWindow.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "modes/Duskfall_ModeSwitch.h"
#include "modes/Duskfall_SaveGameInterface.h"
#include "program/Duskfall_ProgramModeServices.h"

#include "G_Image.h"
#include "O_File.h"
#include "win32test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {
class ProgramSaveGameTest : public DuskfallAppFixture
{
protected:
    ProgramSaveGameTest() { Duskfall_ModeServices::install(&m_programServices); }
    // The application object outlives this fixture's members: from here on it reaches the fixture's services.
    ~ProgramSaveGameTest() override { Duskfall_ModeServices::install(&m_services); }

    void frame()
    {
        m_clock.advance(0.02);
        try {
            ASSERT_TRUE(app().frame());
        } catch (O_Exception* error) {
            FAIL() << error->getErrorMessage();
        }
    }
    void press(int virtualKey)
    {
        const HWND window = app().getGameWindow()->m_hWnd;
        Win32_Test::pushKey(window, virtualKey, true);
        Win32_Test::pushKey(window, virtualKey, false);
        frame();
        frame();
    }
    // As a level script or the console sends it.
    static void send(const char* line)
    {
        try {
            const X_MessagePointer message(X_Message::parseText(line));
            X_MessageQueue::send(message.get(), X_ObjectID());
        } catch (O_Exception* error) {
            FAIL() << line << ": " << error->getErrorMessage();
        }
    }
    Duskfall_ModeSwitch& modeSwitch() { return *static_cast<Duskfall_ModeSwitch*>(app().getModeSwitch()); }
    // The docks started from the level command through the program's real modes, then quick-saved with F5; the
    // application has quit again.
    void writeDocksQuickSave(std::string& saveFile)
    {
        commandLine({"-nodialog"});
        ASSERT_TRUE(start());
        frame();
        send("Duskfall_GameMode->GM_SetGameLevel( normal );");
        send("Duskfall_GameMode->GM_Init( Docks );");
        send("X_ModeSwitch->S_ModeSwitch( \"game\" );");
        auto* game = dynamic_cast<Duskfall_GameMode*>(modeSwitch().findMode("game"));
        ASSERT_NE(game, nullptr);
        for (int i = 0; i < 300 && !(game->isLevelRunning() && modeSwitch().getCurrentMode() == game); ++i) {
            frame();
        }
        ASSERT_TRUE(game->isLevelRunning());
        ASSERT_EQ(game->getCurrentLevelName(), "Docks");
        for (int i = 0; i < 30; ++i) {
            frame();
        }
        ASSERT_GT(game->getPlayer()->getHealth(), 0.0f) << "the player comes in with its skin's health";
        press(0x74); // F5
        for (int i = 0; i < 5; ++i) {
            frame();
        }
        saveFile = modeSwitch().getSaveGames()->getSlotFileName(Duskfall_SaveGameInterface::getQuickSaveSlot()).c_str();
        ASSERT_TRUE(std::filesystem::is_regular_file(saveFile)) << saveFile;
        EXPECT_EQ(quitAndRun(), 0);
    }

    // Save games go into the documents folder.
    const ScratchDir m_documents;
    const ScopedEnvironment m_documentsVariable{"XDG_DOCUMENTS_DIR", m_documents.path().string().c_str()};
    Duskfall_ProgramModeServices m_programServices;
    // After the fixture's own folder: the program's modes read the staged content.
    O_FileDirectoryChange m_stagedContent{DF_CONTENT_DIR};
};

TEST_F(ProgramSaveGameTest, aQuickSaveOnTheCommandLineStartsTheProgramInItsLevel)
{
    std::string saveFile;
    ASSERT_NO_FATAL_FAILURE(writeDocksQuickSave(saveFile));

    const ScratchDir profile;
    ProgramRun run(DF_CONTENT_DIR, {"-nodialog", "-developer", "-dumpfactories", "-debugmem", saveFile},
                   headless(profile, DF_SILENT_PLUGIN));
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitFor("Mode switch: game is the current mode\n")) << run.output();
    ASSERT_TRUE(run.waitFor("Mode switch: first frame drawn in game\n")) << run.output();
    run.signal(SIGTERM);
    ASSERT_EQ(run.exitCode(), 0) << run.output();

    // The level started from its files behind the load's screen, then took the saved state.
    const std::vector<std::string> phases = loadingPhases(run.output());
    const auto at = [&phases](const char* phase) {
        return std::find(phases.begin(), phases.end(), phase) - phases.begin();
    };
    EXPECT_LT(at("DF_GM_AINETINIT"), at("DF_GM_LOAD1")) << run.output();
    EXPECT_LT(at("DF_GM_LOAD1"), at("DF_GM_LOAD2"));
    EXPECT_LT(at("DF_GM_LOAD2"), at("DF_GM_LOAD3"));
    EXPECT_LT(at("DF_GM_LOAD3"), static_cast<long>(phases.size()));
    EXPECT_EQ(std::count(phases.begin(), phases.end(), "DF_GM_SENDONINIT"), 1) << "the step, not its messages";

    std::smatch frames;
    ASSERT_TRUE(std::regex_search(run.output(), frames, std::regex("tearing down after ([0-9]+) frames")));
    EXPECT_GT(std::stoll(frames[1]), 0);
    std::smatch memory;
    ASSERT_TRUE(std::regex_search(run.output(), memory,
                                  std::regex("debugmem: ([0-9]+) allocations outstanding at start, ([0-9]+) after "
                                             "teardown")))
        << run.output();
    EXPECT_EQ(memory[1], memory[2]) << "every allocation of the program is released by its end, the meshes the "
                                       "factories lent and cached included";
}

TEST_F(ProgramSaveGameTest, theEndOfALevelDumpsTheFactoriesWithTheWeaponsCachedAtTheStart)
{
    commandLine({"-nodialog", "-developer", "-dumpfactories"});
    ASSERT_TRUE(start());
    frame();
    auto* game = dynamic_cast<Duskfall_GameMode*>(modeSwitch().findMode("game"));
    ASSERT_NE(game, nullptr);
    const auto runLevel = [&] {
        send("Duskfall_GameMode->GM_Init( Docks );");
        send("X_ModeSwitch->S_ModeSwitch( \"game\" );");
        const auto started = [&] {
            return game->getPendingOperation() == 0 && game->isLevelRunning() && modeSwitch().getCurrentMode() == game;
        };
        for (int i = 0; i < 300 && !started(); ++i) {
            frame();
        }
        ASSERT_TRUE(started());
    };
    runLevel();
    runLevel(); // the first level ends here

    auto* console = dynamic_cast<X_ConsoleMode*>(modeSwitch().findMode("console"));
    ASSERT_NE(console, nullptr);
    const X_ScrollingTextWindow& window = *console->getWindow();
    std::string text;
    for (int i = window.getStoredLineCount() - 1; i >= 0; --i) {
        text += window.getStoredLine(i);
    }
    const std::size_t end = text.find("DumpFactories from deiniting level \"Docks\"");
    ASSERT_NE(end, std::string::npos) << text;
    EXPECT_NE(text.find("X_WeaponFactory dump\n====================\n   0/ 1 - Pistol\n   0/ 1 - Shotgun\n"
                        "   0/ 2 - Total 2 entries\n",
                        end),
              std::string::npos)
        << text;
    EXPECT_EQ(quitAndRun(), 0);
}

// The same save started with the render-driver plug-in beside the program, headless: a level frame's shot shows the
// docks, its statistics count more than the sky alone draws, and the run ends by the quit hook with code 0.
TEST_F(ProgramSaveGameTest, startedFromTheSaveTheProgramDrawsTheDocksThroughTheRenderDriver)
{
    std::string saveFile;
    ASSERT_NO_FATAL_FAILURE(writeDocksQuickSave(saveFile));

    const ScratchDir profile;
    std::vector<std::string> environment = headless(profile, "");
    environment.push_back("DUSKFALL_SCREENSHOT_FRAMES=150");
    environment.push_back("DUSKFALL_QUIT_FRAME=150");
    ProgramRun run(DF_CONTENT_DIR, {"-nodialog", "-developer", saveFile}, environment);
    ASSERT_TRUE(run.started());
    ASSERT_EQ(run.exitCode(), 0) << run.output();
    const std::string& output = run.output();
    std::smatch shot;
    ASSERT_TRUE(std::regex_search(output, shot, std::regex("Screenshot saved as ([^\n]+)\n"))) << output;
    const std::size_t drawn = output.find("Mode switch: first frame drawn in game\n");
    ASSERT_NE(drawn, std::string::npos) << output;
    EXPECT_LT(drawn, static_cast<std::size_t>(shot.position(0))) << "the shot is of a level frame";
    std::smatch statistics;
    ASSERT_TRUE(std::regex_search(output, statistics, std::regex("Screenshot frame: ([0-9]+) polygons rendered")))
        << output;
    EXPECT_GT(std::stoi(statistics[1]), 6 * 8 * 2) << "the sky's dome has 6 rings of 8 segments, two triangles each";

    const G_Image image(shot[1].str().c_str());
    std::filesystem::remove(shot[1].str());
    ASSERT_EQ(image.getWidth(), 640);
    std::map<std::uint32_t, int> counts;
    const int pixels = image.getWidth() * image.getHeight();
    for (int p = 0; p < pixels; ++p) {
        const unsigned char* c = image.getPixels() + 4 * p;
        ++counts[std::uint32_t(c[0]) | std::uint32_t(c[1]) << 8 | std::uint32_t(c[2]) << 16];
    }
    int most = 0;
    for (const auto& [colour, count] : counts) {
        most = std::max(most, count);
    }
    EXPECT_LT(most, pixels / 2) << "no one colour covers half the picture";
}
} // namespace
