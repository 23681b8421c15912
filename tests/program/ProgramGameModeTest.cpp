// The game mode as the program's mode switch builds it on the staged sample content, between levels: its keys,
// its pause texts on the HUD, its fades to and from the menu and what it reports at its construction. The system
// and HUD messages it sends are recorded as the message queue sends them.

#include "O_Script.h"
#include "ai/input/Duskfall_ArtificialPlayerInput.h"
#include "ai/navigation/X_GlobalAIObject.h"
#include "ai/network/X_MovementNodeArray.h"
#include "ai/network/X_RoomMovementNetwork.h"
#include "aiengine/Duskfall_AIMessageList.h"
#include "aiengine/Duskfall_AIStateMachine.h"
#include "aiengine/Duskfall_AIStateMachineRegistry.h"
#include "app/X_RendererImplementation.h"
#include "audio/X_AudioImplementation.h"
#include "cameras/X_CameraImplementation.h"
#include "characters/X_AnimationBlendController.h"
#include "characters/X_Character.h"
#include "characters/X_CharacterAnimator.h"
#include "gamemode/Duskfall_GameMode.h"
#include "hud/Duskfall_HUDMode.h"
#include "leveldb/X_LevelDBRoom.h"
#include "levelitems/X_LevelItemImplementation.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_TimeUpdate.h"
#include "modes/Duskfall_ModeSwitch.h"
#include "modes/Duskfall_SaveGameInterface.h"
#include "modes/LoadingScreen.h"
#include "player/Duskfall_LocalCharacterInput.h"
#include "player/Duskfall_PlayerInput.h"
#include "program/Duskfall_ProgramModeServices.h"
#include "settings/DuskfallCommandLine.h"
#include "settings/Duskfall_GlobalConfig.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBLevel.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/hud/HudShownText.h"
#include "tests/support/DumpCapture.h"
#include "tests/support/HeldKey.h"
#include "tests/support/MemoryFileBytes.h"
#include "tests/support/ProgramSession.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchDir.h"
#include "weapons/X_WeaponArsenal.h"
#include "weapons/X_WeaponInventoryEntry.h"

#include "O_File.h"
#include "O_MemoryFile.h"
#include "O_Random.h"
#include "O_System.h"
#include "P_Driver.h"
#include "P_Material.h"
#include "S_Listener.h"
#include "S_Test.h"
#include "Win32_Hooks.h"

#include <dinputtest.h>
#include <win32test.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

class SentMessages : public X_MessageQueueVerbose
{
public:
    void print(const char* text) override { m_lines.emplace_back(text); }
    // How many recorded lines hold the text.
    int count(const std::string& text) const
    {
        return static_cast<int>(std::count_if(m_lines.begin(), m_lines.end(), [&text](const std::string& line) {
            return line.find(text) != std::string::npos;
        }));
    }
    std::vector<std::string> m_lines;
};

class ProgramGameModeTest : public ::testing::Test
{
protected:
    ProgramGameModeTest()
    {
        S_Test::useManualMixing(2, 8000);
        DuskfallCommandLine::resetOptions();
        RecordingConfig::reset();
        win32_setMessageBoxHook([this](const char* text, const char*, UINT) {
            m_boxes.emplace_back(text);
            return IDOK;
        });
        const DriverPathScope path(RecordingEngine::pluginPath());
        m_renderer = std::make_unique<X_RendererImplementation>(nullptr);
        m_renderer->selectPlatform("Recording Adapter", 1, P_Driver::HWACCELERATION_HAL_TNL);
        m_renderer->setWindowMode(640, 480, 0);
    }
    ~ProgramGameModeTest() override
    {
        P_Material::setRuntimeFogEnable(m_runtimeFog);
        X_MessageQueue::clearSentTraceSink();
        m_switch.reset();
        win32_setMessageBoxHook({});
        DuskfallCommandLine::resetOptions();
        S_Listener::setGlobalMusicVolume(X_AudioImplementation::getGlobalMusicVolume());
        S_Listener::setGlobalEffectsVolume(X_AudioImplementation::getGlobalEffectsVolume());
        RecordingConfig::reset();
    }

    void build(std::initializer_list<const char*> options = {})
    {
        DuskfallCommandLine line;
        for (const char* option : options) {
            line.ParseParam(option, TRUE, FALSE);
        }
        m_switch = m_services.createModeSwitch(m_renderer.get(), nullptr, nullptr, nullptr, nullptr);
        m_game = dynamic_cast<Duskfall_GameMode*>(modeSwitch().findMode("game"));
        m_hud = dynamic_cast<Duskfall_HUDMode*>(modeSwitch().findMode("HUD"));
        ASSERT_NE(m_game, nullptr);
        ASSERT_NE(m_hud, nullptr);
        X_MessageQueue::setSentTraceSink(&m_sent);
    }
    Duskfall_ModeSwitch& modeSwitch() { return static_cast<Duskfall_ModeSwitch&>(*m_switch); }
    // The docks started as the console starts a level, its frames run until it plays.
    void startDocks()
    {
        const X_ObjectID console;
        for (const char* line : {"Duskfall_GameMode->GM_SetGameLevel( Normal );",
                                 "Duskfall_GameMode->GM_Init( Docks );", "X_ModeSwitch->S_ModeSwitch( game );"}) {
            const X_MessagePointer message(X_Message::parseText(line));
            X_MessageQueue::send(message.get(), console);
        }
        for (int frames = 0; frames < 500 && !m_game->isLevelRunning(); ++frames) {
            m_switch->update(m_frame, 0.02f);
            m_switch->render(); // the loading screen's frames start the level
        }
    }
    // One frame after the key reaches the window, as the program's loop runs them.
    void keyFrame(int virtualKey, bool down)
    {
        Win32_Test::pushKey(nullptr, virtualKey, down);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
        m_switch->update(m_frame, 0.02f);
    }
    std::string pauseText() const
    {
        return hudShownText(*m_hud->getDisplays()->inventory[Duskfall_HUDModeMessage_PrintInventory::kPauseSlot]);
    }

    const O_FileDirectoryChange m_root{DF_CONTENT_DIR};
    std::unique_ptr<X_RendererImplementation> m_renderer;
    Duskfall_ProgramModeServices m_services;
    std::unique_ptr<Duskfall_ModeServices::ModeSwitch> m_switch;
    Duskfall_GameMode* m_game = nullptr;
    Duskfall_HUDMode* m_hud = nullptr;
    std::vector<std::string> m_boxes;
    SentMessages m_sent;
    const X_TimeUpdate m_frame{0.02f, 0.0f, 1.0f};
    const bool m_runtimeFog = P_Material::getRuntimeFogEnable(); // the engine's, put back after each test
};

TEST_F(ProgramGameModeTest, theStartReportsTheLevelsWithoutMovementNetworkUnlessForADeveloper)
{
    build();
    EXPECT_TRUE(m_boxes.empty()) << "the docks, the one sample level with its AI on, ship their network";
    m_switch.reset();

    const ProgramSession copy{kDocksNetwork};
    const O_FileDirectoryChange inside(copy.content().string().c_str());
    build();
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "The following levels are missing AI movement network:\n\ndocks.lvl\n");
    m_switch.reset();
    m_boxes.clear();
    build({"developer"});
    EXPECT_TRUE(m_boxes.empty());
    m_switch.reset();
}

TEST_F(ProgramGameModeTest, aDocksNetworkFileCutShortStopsTheLevelStartNamingIt)
{
    const ProgramSession copy{kDocksNetwork};
    std::ifstream in(fs::path(DF_CONTENT_DIR) / kDocksNetwork, std::ios::binary);
    const std::string network((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(network.size(), 100u);
    copy.write(kDocksNetwork, network.substr(0, network.size() / 2));
    const O_FileDirectoryChange inside(copy.content().string().c_str());
    build();
    std::string text;
    try {
        m_game->levelInit("Docks", false, false);
    } catch (X_GlobalAIObjectException_IncompatibleFile* error) {
        text = error->getErrorMessage();
    }
    const std::string named = (copy.content() / kDocksNetwork).string();
    EXPECT_EQ(
        text.rfind("AI network file \"" + named + "\" is incompatible\nYou need to recalculate the network.\n", 0), 0u)
        << text;
    EXPECT_FALSE(m_game->isLevelRunning());
    m_switch.reset();
}

TEST_F(ProgramGameModeTest, escapeOpensTheMenuWithTheShortFadeUnlessTheModeIsFadingOut)
{
    build();
    EXPECT_FLOAT_EQ(m_game->getFadeOutTime(), 0.5f);
    EXPECT_FALSE(m_game->handleKey(Duskfall_GameMode::kEscapeKey, 0)) << "no developer key";
    EXPECT_EQ(m_sent.count("S_ModeSwitch(menu)"), 1);
    EXPECT_FLOAT_EQ(m_game->getFadeOutTime(), 0.05f);
    EXPECT_FLOAT_EQ(m_game->getFadeValue(), 1.0f) << "the short fades are not shown as fades of the game";

    m_game->fadeOut(0.5f);
    m_game->handleKey(Duskfall_GameMode::kEscapeKey, 0);
    EXPECT_EQ(m_sent.count("S_ModeSwitch(menu)"), 1) << "ignored while fading out";
    m_game->fadeOut(1.0f);

    // Leaving for the menu makes the way back the short one too, once, and keeps the last picture of the game for
    // a save made from the menu.
    const int grabs = RecordingLog::instance().count("DRV_getScreen");
    EXPECT_TRUE(m_game->leave()) << "no level to end";
    EXPECT_EQ(RecordingLog::instance().count("DRV_getScreen"), grabs + 1);
    EXPECT_FLOAT_EQ(m_game->getFadeOutTime(), 0.5f);
    EXPECT_FLOAT_EQ(m_game->getFadeInTime(), 0.05f);
    m_game->fadeIn(0.5f);
    EXPECT_FLOAT_EQ(m_game->getFadeInTime(), 0.05f);
    m_game->fadeIn(1.0f);
    EXPECT_FLOAT_EQ(m_game->getFadeInTime(), 0.5f);
    EXPECT_FLOAT_EQ(m_game->getFadeValue(), 1.0f);
    m_game->fadeOut(0.25f);
    EXPECT_FLOAT_EQ(m_game->getFadeValue(), 0.75f);
    EXPECT_TRUE(m_game->leave());
    EXPECT_EQ(RecordingLog::instance().count("DRV_getScreen"), grabs + 1) << "only a leave for the menu keeps one";
}

TEST_F(ProgramGameModeTest, quickLoadAsksFirstAndLoadsTheLastSavedGameWhenAskedAgain)
{
    build();
    m_game->handleKey(Duskfall_GameMode::kQuickLoadKey, 0);
    EXPECT_TRUE(m_game->isPaused());
    EXPECT_TRUE(m_game->isQuickLoadQueryShown());
    EXPECT_EQ(pauseText(), "Load the last saved game? Press F9 again to load, Esc to go on playing.");
    EXPECT_EQ(m_sent.count("S_LoadLastSavedGame"), 0);

    m_game->handleKey(Duskfall_GameMode::kQuickLoadKey, 0);
    EXPECT_FALSE(m_game->isPaused());
    EXPECT_FALSE(m_game->isQuickLoadQueryShown());
    EXPECT_EQ(pauseText(), "");
    EXPECT_EQ(m_sent.count("S_LoadLastSavedGame"), 1);

    // Escape only closes the query; the next one opens the menu.
    m_game->handleKey(Duskfall_GameMode::kQuickLoadKey, 0);
    m_game->handleKey(Duskfall_GameMode::kEscapeKey, 0);
    EXPECT_FALSE(m_game->isPaused());
    EXPECT_EQ(m_sent.count("S_ModeSwitch(menu)"), 0);
    m_game->handleKey(Duskfall_GameMode::kEscapeKey, 0);
    EXPECT_EQ(m_sent.count("S_ModeSwitch(menu)"), 1);
    EXPECT_EQ(m_sent.count("S_LoadLastSavedGame"), 1);

    // A dying player has nothing to lose: F9 loads at once.
    O_Script script(DF_CONTENT_DIR "/data/globalconfig.txt");
    const Duskfall_GlobalConfig settings(script);
    X_SharedDB* sharedDB = m_game->getSharedDB();
    m_game->getLevel().load(DF_CONTENT_DIR "/data/SharedDB/Levels/Docks/docks.lvl", sharedDB,
                            sharedDB->getLevels()->find("Docks"), nullptr, nullptr, nullptr, m_game->getLevelItems(),
                            nullptr, 2.0f, &settings.getParentalLock());
    m_game->createPlayer(0, m_game->getLevel().findJumppointIndex("Entry"), true);
    m_game->getPlayer()->die();
    m_game->handleKey(Duskfall_GameMode::kQuickLoadKey, 0);
    m_game->removePlayer(true);
    m_game->getLevel().reset();
    EXPECT_FALSE(m_game->isPaused());
    EXPECT_EQ(m_sent.count("S_LoadLastSavedGame"), 2);
}

// Dead in the docks, the player reads in the print lines what is left to do, and the keys named do it. With a game
// saved, F9 loads the last saved game without asking; with none, the lines point to the menu's New game and Load
// game (F9 only says there is nothing to load). Escape opens the menu.
TEST_F(ProgramGameModeTest, aDeadPlayerIsToldHowToGoOnAndTheKeysNamedDoIt)
{
    const struct
    {
        const char* name;
        bool saved;
        std::vector<std::string> lines;
    } rows[] = {
        {"nothing saved", false, {"You are dead", "Press Esc, then New game or Load game"}},
        {"a quick save", true, {"You are dead", "Press F9 to load the last saved game", "Press Esc to open the menu"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Saves and the last saved game's name in a folder of the row's own.
        const ScratchDir folder;
        const ScopedEnvironment documents{"XDG_DOCUMENTS_DIR", folder.path().string().c_str()};
        const ScopedEnvironment profile{"DUSKFALL_PROFILE_DIR", folder.path().string().c_str()};
        m_sent.m_lines.clear();
        build();
        startDocks();
        ASSERT_TRUE(m_game->isLevelRunning());
        m_game->getCameras()->stopPath(); // the intro skipped
        if (row.saved) {
            m_game->handleKey(Duskfall_GameMode::kQuickSaveKey, 0);
            for (int i = 0; i < 5; ++i) {
                m_switch->update(m_frame, 0.02f);
            }
            ASSERT_TRUE(modeSwitch().getSaveGames()->hasLastSavedGame());
        }
        m_game->getPlayer()->die();
        for (int i = 0; i < 25; ++i) {
            m_switch->update(m_frame, 0.02f);
        }
        ASSERT_TRUE(m_game->getPlayer()->isDyingOrDead());
        std::vector<std::string> lines = hudShownLines(m_hud->getDisplays()->print);
        ASSERT_GE(lines.size(), row.lines.size());
        lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(row.lines.size()));
        EXPECT_EQ(lines, row.lines);

        m_game->handleKey(Duskfall_GameMode::kQuickLoadKey, 0);
        EXPECT_EQ(m_sent.count("S_LoadLastSavedGame"), 1);
        EXPECT_FALSE(m_game->isQuickLoadQueryShown()) << "nothing left to lose: no question";
        m_game->handleKey(Duskfall_GameMode::kEscapeKey, 0);
        EXPECT_EQ(m_sent.count("S_ModeSwitch(menu)"), 1);
        X_MessageQueue::clearSentTraceSink();
        m_switch.reset();
    }
}

TEST_F(ProgramGameModeTest, withoutAPlayerThePauseShowsWhyThereIsNoPauseCameraAndResumeClearsIt)
{
    build();
    m_game->pause();
    EXPECT_TRUE(m_game->isPaused());
    EXPECT_FALSE(m_game->isPauseCameraRunning());
    EXPECT_FALSE(m_game->isQuickLoadQueryShown());
    EXPECT_EQ(pauseText(), "PAUSED");
    m_game->unpause();
    EXPECT_FALSE(m_game->isPaused());
    EXPECT_EQ(pauseText(), "");
}

TEST_F(ProgramGameModeTest, theBulletTimeListsOfTheSettingsAreReadyOnceTheGameIsBuiltAndPlayAfterALevel)
{
    build();
    m_game->cleanup(); // as at the end of a level: the lists' sound factories were kept
    const char* lines[] = {"Duskfall_GameMode->GM_SetPlayerControlledSlowMotion( 1 );",
                           "Duskfall_GameMode->GM_EnableBulletTime( 1 );",
                           "Duskfall_GameMode->GM_EnableBulletTime( 0 );"};
    for (const char* line : lines) {
        const X_MessagePointer message(X_Message::parseOrReport(line, "test"));
        X_MessageQueue::send(message.get(), X_ObjectID());
    }
    EXPECT_EQ(m_sent.count("->A_PlaySound(Interface, BulletTimeStart)"), 1) << "the settings' StartMessages";
    EXPECT_EQ(m_sent.count("->A_PlaySound(Interface, BulletTimeEnd)"), 1) << "the settings' EndMessages";
    EXPECT_EQ(m_hud->getSounds().getChildCount(), 2) << "the HUD plays both";
}

TEST_F(ProgramGameModeTest, theGameKeysSendTheirMessagesOnlyWhenTheyMayAct)
{
    build({"developerkeys"});
    m_game->handleKey(Duskfall_GameMode::kObjectivesKey, 0);
    EXPECT_EQ(m_sent.count("->DFHM_ShowObjectives("), 1);
    EXPECT_TRUE(m_hud->getDisplays()->objectives[0]->getTimer().isActive()) << "the HUD shows the objectives";

    m_game->handleKey(Duskfall_GameMode::kQuickSaveKey, 0);
    EXPECT_EQ(m_sent.count("S_SaveGame"), 0) << "nothing to save between levels";

    m_game->handleKey(Duskfall_GameMode::kMenuKey, 0);
    EXPECT_EQ(m_sent.count("S_ModeSwitch(graphicnovel)"), 1);

    // The paused game takes neither F1 nor F2.
    m_game->pause();
    m_game->handleKey(Duskfall_GameMode::kMenuKey, 0);
    m_game->handleKey(Duskfall_GameMode::kObjectivesKey, 0);
    EXPECT_EQ(m_sent.count("S_ModeSwitch(graphicnovel)"), 1);
    EXPECT_EQ(m_sent.count("->DFHM_ShowObjectives("), 1);
    m_game->unpause();

    const auto& ramp = m_game->getGlobalGameSpeedRamp();
    m_game->handleKey(Duskfall_GameMode::kHomeKey, 0);
    EXPECT_FLOAT_EQ(ramp.getStart(), 1.0f);
    EXPECT_FLOAT_EQ(ramp.getSpeed(), 1.1f);
    EXPECT_FLOAT_EQ(ramp.getRemaining(), 0.0f);
    m_game->handleKey(Duskfall_GameMode::kEndKey, 0);
    EXPECT_FLOAT_EQ(ramp.getSpeed(), 0.9f);
}

// The click of the game's keys is the interface's, not the world's: what its sound draws from the one random
// generator is given back, so that a quick save, a look at the objectives or the quick load's question in a fight
// leaves the enemies' next draws as they were. Each key still clicks and does its own work.
TEST_F(ProgramGameModeTest, theGameKeysClickWithoutTakingTheWorldsRandomNumbers)
{
    build();
    startDocks();
    ASSERT_TRUE(m_game->isLevelRunning());
    m_game->getCameras()->stopPath(); // the intro skipped, so that the game may be saved
    const struct
    {
        int key;
        const char* sent; // what the key sends besides its click
    } keys[] = {
        {Duskfall_GameMode::kObjectivesKey, "->DFHM_ShowObjectives("},
        {Duskfall_GameMode::kQuickSaveKey, "S_SaveGame(1)"},
        {Duskfall_GameMode::kQuickLoadKey, "->DFHM_PrintInventory("},
    };
    constexpr unsigned kSeed = 4711;
    O_Random::seed(kSeed);
    const int next = O_Random::rand();
    for (const auto& [key, sent] : keys) {
        SCOPED_TRACE(sent);
        const int clicks = m_sent.count("KeyPress");
        const int sends = m_sent.count(sent);
        O_Random::seed(kSeed);
        m_game->handleKey(key, 0);
        EXPECT_EQ(O_Random::rand(), next);
        EXPECT_EQ(m_sent.count("KeyPress"), clicks + 1);
        EXPECT_EQ(m_sent.count(sent), sends + 1);
    }
    // The quick load's question is answered with Escape: the game goes on.
    EXPECT_TRUE(m_game->isQuickLoadQueryShown());
    m_game->handleKey(Duskfall_GameMode::kEscapeKey, 0);
    EXPECT_FALSE(m_game->isPaused());
}

TEST_F(ProgramGameModeTest, withALevelTheKeysThePauseCameraAndLeavingFollowTheLevelPlayed)
{
    // The docks made the exit level in a copy of the content; the sample has none.
    const char* levels = "data/SharedDB/Levels/Levels.txt";
    const ProgramSession copy{levels};
    std::ifstream in(fs::path(DF_CONTENT_DIR) / levels);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string docksEntry = "StartupLevel = 0\n        ExitLevel = 0";
    const std::size_t at = text.find(docksEntry);
    ASSERT_NE(at, std::string::npos);
    copy.write(levels, text.replace(at, docksEntry.size(), "StartupLevel = 0\n        ExitLevel = 1"));
    const O_FileDirectoryChange inside(copy.content().string().c_str());
    build({"developerkeys"});
    m_game->levelInit("Docks", false, false); // the exit level
    ASSERT_TRUE(m_game->isLevelRunning());
    // The level opens on its intro flight, skipped here as the use control skips it.
    ASSERT_TRUE(m_game->isCameraPathRunning());
    m_game->getCameras()->abortPath();
    X_Character& player = *m_game->getPlayer();
    auto* const playerInput = dynamic_cast<Duskfall_LocalCharacterInput*>(player.getInputObject());
    ASSERT_NE(playerInput, nullptr) << "the player stands with the game's input";
    Duskfall_LocalCharacterInput& local = *playerInput;
    ASSERT_EQ(local.getPlayerInput(), &m_game->getPlayerInput());

    // C: the player camera, the fly camera flying while the player stands, the fly camera standing while the player
    // moves, the player camera again.
    const struct
    {
        const X_LevelRuntimeCamera* camera;
        bool flying;
        bool playerMoves;
    } cycle[] = {{&m_game->getFlyCamera(), true, false},
                 {&m_game->getFlyCamera(), false, true},
                 {&m_game->getPlayerCamera(), false, true}};
    for (const auto& step : cycle) {
        m_game->handleKey(Duskfall_GameMode::kCameraKey, 0);
        EXPECT_EQ(m_game->getCamera(), step.camera);
        EXPECT_EQ(m_game->getFlyCamera().getControlInput() != nullptr, step.flying);
        EXPECT_EQ(player.getInputObject() == &local, step.playerMoves);
    }

    // The pause circles the player with the pause camera and takes the controls till it ends.
    m_game->pause();
    EXPECT_EQ(m_sent.count("->CAM_AnimatePlayerParented(PauseCamera)"), 1);
    EXPECT_TRUE(m_game->isPauseCameraRunning());
    EXPECT_EQ(pauseText(), "") << "the camera shows the pause, no text";
    EXPECT_EQ(local.getPlayerInput(), nullptr);
    // The player's CAM_ message plays the pause camera's path around it, on the paused clock.
    X_CameraImplementation& cameras = *m_game->getCameras();
    EXPECT_TRUE(cameras.isPlayerParentedPathRunning());
    EXPECT_EQ(cameras.getCurrentPath(), cameras.findPath("PauseCamera"));
    const M_Vector3Template<float> start = cameras.getPathPosition();
    for (int i = 0; i < 10; ++i) {
        m_game->update(0.1f);
    }
    EXPECT_TRUE(cameras.isPlayerParentedPathRunning()) << "the pause camera loops";
    EXPECT_NE(cameras.getPathPosition(), start) << "and circles while the game stands";
    m_game->resume();
    EXPECT_FALSE(cameras.isPathRunning()) << "its path stops with the pause";
    EXPECT_EQ(local.getPlayerInput(), &m_game->getPlayerInput()) << "the controls the pause took come back";

    m_game->handleKey(Duskfall_GameMode::kEscapeKey, 0);
    EXPECT_EQ(m_sent.count("S_Quit"), 1) << "Escape in the exit level ends the game";
    EXPECT_EQ(m_sent.count("S_ModeSwitch(menu)"), 0);

    m_game->levelInit("Tutorial", false, false); // the start-up level
    ASSERT_TRUE(m_game->isLevelRunning());
    m_game->handleKey(Duskfall_GameMode::kMenuKey, 0);
    EXPECT_EQ(m_sent.count("S_ModeSwitch(graphicnovel)"), 0) << "no graphic novel from the start-up level";
    EXPECT_FALSE(m_game->leave()) << "the start-up level is left for good";
    EXPECT_FALSE(m_game->isLevelRunning());
    EXPECT_FALSE(m_game->hasPlayer());
    m_switch.reset(); // while the copy is there
}

// The player's default keys, pressed in the window while the docks run: W held walks forward, P pauses the game
// and P again resumes it.
TEST_F(ProgramGameModeTest, theDefaultKeysWalkAndPauseInTheDocks)
{
    build();
    startDocks();
    ASSERT_TRUE(m_game->isLevelRunning());
    DInput_Test::setFocus(true);
    X_InputSystem::enableAll();

    keyFrame('W', true);
    EXPECT_FLOAT_EQ(m_game->getPlayerInput().getForwardAxis(), 1.0f);
    keyFrame('W', false);
    EXPECT_FLOAT_EQ(m_game->getPlayerInput().getForwardAxis(), 0.0f);
    const struct
    {
        bool down;
        bool paused;
    } pauseSteps[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    for (const auto& step : pauseSteps) {
        keyFrame('P', step.down);
        EXPECT_EQ(m_game->isPaused(), step.paused);
    }
    DInput_Test::setFocus(false);
}

// The docks' guard and the player are each driven through a local input: the guard's bound to its AI input from
// its set-up on, the player's to the player input the window's keys reach. Each character's frame runs its local
// input's evaluator, whose states pick the animations the character plays. A save keeps what both evaluators chose.
TEST_F(ProgramGameModeTest, inTheDocksTheGuardAndThePlayerAreDrivenThroughTheirLocalInputsAcrossASave)
{
    build();
    startDocks();
    ASSERT_TRUE(m_game->isLevelRunning());
    // The inputs are what this follows, not the fight: the Thugs idle, as the console sets them.
    for (const char* line : {"Guard->C_SetStateMachine( Idle );", "Watchman->C_SetStateMachine( Idle );",
                             "Foreman->C_SetStateMachine( Idle );"}) {
        const X_MessagePointer message(X_Message::parseText(line));
        X_MessageQueue::send(message.get(), X_ObjectID());
    }
    // The level's start hands the player the pistol with a pocket of rounds.
    const X_WeaponArsenal& arsenal = *m_game->getPlayer()->getWeaponArsenal();
    const int pistol = arsenal.getWeaponIDByName("Pistol");
    EXPECT_TRUE(arsenal.getInventoryEntry(pistol)->hasWeapon(pistol));
    EXPECT_TRUE(arsenal.hasAmmo(pistol));
    Duskfall_GameMode::CharacterInLevel* guard = m_game->findCharacterByName("Guard");
    ASSERT_NE(guard, nullptr);
    ASSERT_NE(m_game->findCharacterByName("Watchman"), nullptr);
    ASSERT_NE(m_game->findCharacterByName("Foreman"), nullptr);
    ASSERT_EQ(m_game->getAIInputs().size(), 3u) << "the guard's, the watchman's and the foreman's";
    // The AI input the game made for the character.
    const auto aiInputOf = [this](const X_Character* character) -> Duskfall_ArtificialPlayerInput* {
        for (const auto& each : m_game->getAIInputs()) {
            if (each && each->getCharacter() == character) {
                return each.get();
            }
        }
        return nullptr;
    };
    ASSERT_NE(aiInputOf(guard->character), nullptr);
    EXPECT_EQ(guard->localInput.getPlayerInput(), aiInputOf(guard->character));
    EXPECT_EQ(guard->character->getInputObject(), &guard->localInput);
    EXPECT_TRUE(guard->localInput.isArtificial());
    EXPECT_TRUE(guard->localInput.getEvaluator().isAttached());
    ASSERT_NE(m_game->getPlayerNode(), nullptr);
    Duskfall_LocalCharacterInput* player = &m_game->getPlayerNode()->localInput;
    EXPECT_EQ(player->getPlayerInput(), &m_game->getPlayerInput());
    EXPECT_FALSE(player->isArtificial());
    EXPECT_TRUE(player->getEvaluator().isAttached());

    X_Character& playerCharacter = *m_game->getPlayer();
    ASSERT_NE(playerCharacter.getAnimator(), nullptr);
    const X_AnimationBlendController& playerLower = *playerCharacter.getAnimator()->getLowerController();
    DInput_Test::setFocus(true);
    X_InputSystem::enableAll();
    // These frames are updated but not drawn, so the camera never marks the player drawn, which is what keeps a
    // character's frame running; each frame marks it as the camera would.
    const auto seenKeyFrame = [&](int virtualKey, bool down) {
        keyFrame(virtualKey, down);
        playerCharacter.setLastRenderedFrame(getGameFrameNumber());
    };
    seenKeyFrame('W', false);
    EXPECT_EQ(player->getLowerBodyAnimationState(), 12);
    const int standing = playerLower.getCurrentAnimation();
    EXPECT_NE(standing, X_CharacterInput::kNone) << "the player's legs play the stand";
    for (int frame = 0; frame < 2; ++frame) {
        seenKeyFrame('W', true);
    }
    EXPECT_EQ(player->getLowerBodyAnimationState(), 2) << "W held runs the player forward";
    const int running = playerLower.getCurrentAnimation();
    EXPECT_NE(running, standing) << "the player's legs play the run";
    EXPECT_EQ(guard->localInput.getLowerBodyAnimationState(), 12) << "the idle guard stands";
    // What each input of both characters saves of itself.
    const auto inputStates = [&] {
        std::vector<std::vector<unsigned char>> states;
        for (X_CharacterInputBase* input :
             {static_cast<X_CharacterInputBase*>(player), static_cast<X_CharacterInputBase*>(&guard->localInput)}) {
            O_MemoryFile file;
            input->save(file);
            states.push_back(bytesOf(file));
        }
        for (X_PlayerInputInterface* input : {player->getPlayerInput(), guard->localInput.getPlayerInput()}) {
            O_MemoryFile file;
            input->save(file);
            states.push_back(bytesOf(file));
        }
        return states;
    };
    const auto savedInputs = inputStates();
    O_MemoryFile saved;
    try {
        m_game->saveGameState(saved, true);
    } catch (O_Exception* error) {
        FAIL() << error->getErrorMessage();
    }
    const std::vector<unsigned char> bytes = bytesOf(saved);

    seenKeyFrame('W', false);
    seenKeyFrame('W', false);
    EXPECT_EQ(player->getLowerBodyAnimationState(), 12);
    EXPECT_EQ(playerLower.getCurrentAnimation(), standing) << "let go, the player stands again";
    O_MemoryFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    try {
        m_game->loadGameState(file);
    } catch (O_Exception* error) {
        FAIL() << error->getErrorMessage();
    }
    endLoadingScreen();
    ASSERT_NE(m_game->getPlayerNode(), nullptr);
    player = &m_game->getPlayerNode()->localInput;
    EXPECT_EQ(player->getLowerBodyAnimationState(), 2) << "the saved run comes back";
    ASSERT_NE(m_game->getPlayer()->getAnimator(), nullptr);
    EXPECT_EQ(m_game->getPlayer()->getAnimator()->getLowerController()->getCurrentAnimation(), running);
    guard = m_game->findCharacterByName("Guard");
    ASSERT_NE(guard, nullptr);
    ASSERT_NE(aiInputOf(guard->character), nullptr);
    EXPECT_EQ(guard->localInput.getPlayerInput(), aiInputOf(guard->character));
    EXPECT_EQ(guard->localInput.getLowerBodyAnimationState(), 12);
    EXPECT_EQ(inputStates(), savedInputs) << "both inputs' state read back whole";
    DInput_Test::setFocus(false);
}

// The docks running through the game's modes, drawn every frame: a script line orders the Watchman to the player.
// It leaves the warehouse and comes nearer (its dump shows it chasing its target); a quick save on the way loads,
// and the walk goes on until it stands beside the player.
TEST_F(ProgramGameModeTest, inTheDocksTheWatchmanOrderedToThePlayerWalksOutOfTheWarehouseToItAcrossAQuickSave)
{
    build();
    startDocks();
    ASSERT_TRUE(m_game->isLevelRunning());
    const auto watchman = [&] { return m_game->findCharacterByName("Watchman")->character; };
    const auto input = [&]() -> Duskfall_ArtificialPlayerInput* {
        for (const auto& each : m_game->getAIInputs()) {
            if (each && each->getCharacter() == watchman()) {
                return each.get();
            }
        }
        return nullptr;
    };
    ASSERT_NE(input(), nullptr);
    const auto distance = [&] { return input()->getAIMovementTarget().getDistanceToTarget(); };
    const auto roomName = [&] { return watchman()->getRoom()->getLevelDBRoom()->getName(); };
    const std::string warehouse = roomName();
    const float start = distance();
    const auto frames = [&](int count) {
        for (int i = 0; i < count; ++i) {
            m_switch->update(m_frame, 0.02f);
            m_switch->render();
        }
    };
    const auto dumpOfWatchman = [&] {
        DumpCapture dump;
        const X_MessagePointer message(X_Message::parseText("Watchman->C_Dump();"));
        X_MessageQueue::send(message.get(), X_ObjectID());
        return dump.take();
    };

    // The walk is what this follows, not the fight: the Watchman idles first, as it did before it was armed, and
    // starts from the warehouse's aisle.
    for (const char* line : {"Watchman->C_SetStateMachine( Idle );", "Watchman->C_Teleport( Aisle );"}) {
        const X_MessagePointer message(X_Message::parseText(line));
        X_MessageQueue::send(message.get(), X_ObjectID());
    }
    const X_MessagePointer order(X_Message::parseText("Watchman->C_GoToPlayer( 1 );"));
    X_MessageQueue::send(order.get(), X_ObjectID());
    // At listed frames (240, 300, 360; it turns about toward the way out first): nearer each time.
    float last = start;
    for (const int listed : {240, 60, 60}) {
        frames(listed);
        SCOPED_TRACE(listed);
        EXPECT_LT(distance(), last);
        last = distance();
        const std::string dump = dumpOfWatchman();
        EXPECT_NE(dump.find("GoToPlayer (current)"), std::string::npos) << dump;
        EXPECT_NE(dump.find("Target character: 1"), std::string::npos) << dump;
    }
    O_MemoryFile saved;
    try {
        m_game->saveGameState(saved, true);
    } catch (O_Exception* error) {
        FAIL() << error->getErrorMessage();
    }
    const std::vector<unsigned char> bytes = bytesOf(saved);
    const float atSave = distance();
    frames(60);
    O_MemoryFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    try {
        m_game->loadGameState(file);
    } catch (O_Exception* error) {
        FAIL() << error->getErrorMessage();
    }
    endLoadingScreen();
    ASSERT_NE(input(), nullptr);
    EXPECT_NEAR(distance(), atSave, 0.01f);
    EXPECT_TRUE(input()->isGoToPlayerOrder());
    frames(800);
    EXPECT_LT(distance(), 3.0f) << "beside the player";
    EXPECT_NE(roomName(), warehouse);
}

TEST_F(ProgramGameModeTest, thePainkillerControlSendsTheSettingsPainkillerMessagesInALevel)
{
    build();
    m_game->levelInit("Docks", false, false);
    ASSERT_TRUE(m_game->isLevelRunning());
    // A hurt player who owns a painkiller may take it.
    X_Character& player = *m_game->getPlayer();
    const int painkiller = player.getPainkillerWeaponID();
    X_WeaponInventoryEntry* pocket = player.getWeaponArsenal()->getInventoryEntry(painkiller);
    ASSERT_NE(pocket, nullptr);
    pocket->addWeapon(painkiller, true);
    pocket->addAmmo(1, 0);
    player.getProperties().setHealth(player.getMaximumHealth() * 0.5f);
    Duskfall_PlayerInput::State pressed;
    pressed.painkillerPressed = true;
    m_game->getPlayerInput().setState(pressed);
    m_game->update(0.02f);
    EXPECT_EQ(m_sent.count("->DFHM_FlashToColor("), 1) << "the painkiller block's Messages";
    m_game->getPlayerInput().setState({});
    m_game->update(0.02f);
    EXPECT_EQ(m_sent.count("->DFHM_FlashToColor("), 1) << "one press, one painkiller";
}

TEST_F(ProgramGameModeTest, withoutALevelNothingIsDrawnAndReleasingTwiceIsHarmless)
{
    build();
    m_game->render();
    EXPECT_FALSE(m_game->wasWorldRendered());
    m_game->release();
    EXPECT_FALSE(m_game->isInitialised());
    m_game->release();
    EXPECT_EQ(m_game->getCameras(), nullptr);
}

std::string& verboseText()
{
    static std::string text;
    return text;
}

// As the menu's new game and the console send them: the game level chosen, the level started, the game mode made
// the current mode. The level comes up behind the loading screen once the mode has faded in, and frames run in it.
TEST_F(ProgramGameModeTest, theLevelLinesStartTheDocksBehindTheLoadingScreenAndFramesRunInIt)
{
    build();
    verboseText().clear();
    const O_System::VerboseCallback previous = Sys.setVerboseCallback([](const char* text) { verboseText() += text; });
    const X_ObjectID console;
    for (const char* line : {"Duskfall_GameMode->GM_SetGameLevel( Normal );", "Duskfall_GameMode->GM_Init( Docks );",
                             "X_ModeSwitch->S_ModeSwitch( game );"}) {
        try {
            const X_MessagePointer message(X_Message::parseText(line));
            X_MessageQueue::send(message.get(), console);
        } catch (O_Exception* error) {
            Sys.setVerboseCallback(previous);
            FAIL() << line << ": " << error->getErrorMessage();
        }
    }
    EXPECT_EQ(m_game->getPendingOperation(), Duskfall_GameMode::kOperationStartLevel);
    const X_TimeUpdate frame(0.02f, 0.0f, 1.0f);
    int frames = 0;
    try {
        for (; frames < 500 && !m_game->isLevelRunning(); ++frames) {
            m_switch->update(frame, 0.02f);
            m_switch->render();
        }
    } catch (O_Exception* error) {
        Sys.setVerboseCallback(previous);
        FAIL() << error->getErrorMessage();
    }
    ASSERT_TRUE(m_game->isLevelRunning()) << verboseText();
    EXPECT_EQ(modeSwitch().getCurrentModeName(), "game");
    EXPECT_EQ(m_game->getCurrentLevelName(), "Docks");
    const X_GlobalAIObject* ai = m_game->getGlobalAI();
    ASSERT_NE(ai, nullptr);
    EXPECT_TRUE(ai->isAIEnabled());
    EXPECT_EQ(ai->getRoomNetworkCount(), m_game->getLevel().getRoomCount()) << "the network of docks.ai";
    EXPECT_GT(ai->getRoomNetwork(0)->getRoomGrid()->getNodeCount(), 0);
    EXPECT_GT(frames, 1) << "the start waited for the fade-in";
    std::vector<std::string> phases;
    const std::regex done("Loading screen: ([A-Z0-9_]+) done\n");
    for (auto it = std::sregex_iterator(verboseText().begin(), verboseText().end(), done); it != std::sregex_iterator();
         ++it) {
        phases.push_back((*it)[1]);
    }
    const auto at = [&phases](const char* phase) { return std::find(phases.begin(), phases.end(), phase); };
    ASSERT_NE(at("DF_GM_INITFLUSH"), phases.end()) << verboseText();
    EXPECT_LT(at("DF_GM_CLEANUP6"), at("X_LEVELDB_TI_LOAD"));
    EXPECT_LT(at("X_LEVELDB_TI_LOAD"), at("DF_GM_AINETINIT"));
    EXPECT_LT(at("DF_GM_AINETINIT"), at("DF_GM_PLAYERINIT"));
    EXPECT_LT(at("DF_GM_PLAYERINIT"), at("DF_GM_INITFLUSH"));
    EXPECT_EQ(phases.back(), "DONE");

    // The player stands at the docks' entry and the frames go on in the level.
    ASSERT_NE(m_game->getPlayer(), nullptr);
    EXPECT_EQ(m_game->getCharacters().back().character, m_game->getPlayer());
    // The behaviours' lines were read for the player.
    const Duskfall_AIMessageList& facing =
        Duskfall_AIStateMachineRegistry::getMap().at("retreat").prototype->getState(1).getOnEntry();
    ASSERT_EQ(facing.getMessageCount(), 1u);
    EXPECT_EQ(facing.getMessage(0)->getReceiverID(), m_game->getPlayer()->getActivator());
    EXPECT_TRUE(m_hud->isHUDEnabled()) << "the level-start lines reached the HUD";
    // The frames leave the runtime fog as they found it, whatever an earlier start of the engine set.
    P_Material::setRuntimeFogEnable(true);
    for (int i = 0; i < 20; ++i) {
        m_switch->update(frame, 0.02f);
        m_switch->render();
    }
    EXPECT_TRUE(m_game->isLevelRunning());
    EXPECT_TRUE(m_game->wasWorldRendered());
    ASSERT_NE(m_game->getSky().getScene(), nullptr) << "the docks' dusk sky";
    EXPECT_TRUE(m_game->getCamera()->hasSkyScene());
    EXPECT_TRUE(m_game->getCamera()->isFogEnabled()) << "the docks' rooms are drawn in their fog";
    EXPECT_FALSE(P_Material::getRuntimeFogEnable()) << "which the end of the frame's scenes switches off again";
    Sys.setVerboseCallback(previous);
}

// The phases the loading screen reported done, in order.
std::vector<std::string> phasesDone(const std::string& verbose)
{
    std::vector<std::string> phases;
    const std::regex done("Loading screen: ([A-Z0-9_]+) done\n");
    for (auto it = std::sregex_iterator(verbose.begin(), verbose.end(), done); it != std::sregex_iterator(); ++it) {
        phases.push_back((*it)[1]);
    }
    return phases;
}

// A developer's calculation from the console on a copy of the content without the docks' network: the network is
// calculated behind its own loading screen, written beside the level, and the level starts on it; with Escape held
// the calculation is abandoned, nothing is written, and the level still starts, its enemies without AI.
TEST_F(ProgramGameModeTest, theCalculationLineCalculatesTheDocksNetworkBehindItsScreenOrIsAbandonedWithEscape)
{
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape held" : "calculated");
        const ProgramSession copy{kDocksNetwork};
        const O_FileDirectoryChange inside(copy.content().string().c_str());
        build({"developer"});
        verboseText().clear();
        const O_System::VerboseCallback previous =
            Sys.setVerboseCallback([](const char* text) { verboseText() += text; });
        const DumpCapture dump;
        const X_ObjectID console;
        for (const char* line :
             {"Duskfall_GameMode->GM_SetGameLevel( Normal );", "Duskfall_GameMode->GM_InitAndCalcAI( Docks );",
              "X_ModeSwitch->S_ModeSwitch( game );"}) {
            const X_MessagePointer message(X_Message::parseText(line));
            X_MessageQueue::send(message.get(), console);
        }
        const X_TimeUpdate frame(0.02f, 0.0f, 1.0f);
        {
            std::unique_ptr<HeldKey> held(escape ? new HeldKey(VK_ESCAPE) : nullptr);
            try {
                for (int frames = 0; frames < 500 && !m_game->isLevelRunning(); ++frames) {
                    m_switch->update(frame, 0.02f);
                    m_switch->render();
                }
            } catch (O_Exception* error) {
                Sys.setVerboseCallback(previous);
                FAIL() << error->getErrorMessage();
            }
        }
        Sys.setVerboseCallback(previous);
        ASSERT_TRUE(m_game->isLevelRunning()) << verboseText();
        const X_GlobalAIObject* ai = m_game->getGlobalAI();
        ASSERT_NE(ai, nullptr);
        const bool written = fs::exists(copy.content() / kDocksNetwork);
        if (escape) {
            EXPECT_NE(dump.text().find("AI network calculation aborted!\nAI movement network calculation aborted\n\n"),
                      std::string::npos)
                << dump.text();
            EXPECT_FALSE(written);
            EXPECT_FALSE(ai->isAIEnabled());
            EXPECT_EQ(ai->getRoomNetworkCount(), 0);
        } else {
            EXPECT_NE(dump.text().find("AI movement network successfully calculated\n\n"), std::string::npos)
                << dump.text();
            EXPECT_TRUE(written);
            EXPECT_TRUE(ai->isAIEnabled());
            EXPECT_EQ(ai->getRoomNetworkCount(), m_game->getLevel().getRoomCount());
            EXPECT_TRUE(X_GlobalAIObject::hasCompatibleNetworkFile(m_game->getLevel().getFilePath()));
            std::vector<std::string> calculation;
            for (const std::string& phase : phasesDone(verboseText())) {
                if (phase.rfind("DF_GAO_", 0) == 0) {
                    calculation.push_back(phase);
                }
            }
            EXPECT_EQ(calculation,
                      (std::vector<std::string>{"DF_GAO_CALC1", "DF_GAO_CALC2", "DF_GAO_CALC3", "DF_GAO_CALC4",
                                                "DF_GAO_CALC5", "DF_GAO_CALC6", "DF_GAO_CALC7"}))
                << verboseText();
        }
        m_switch.reset();
    }
}
} // namespace

namespace {
// The guard shooting the player from a few steps: every shot hits, the player out on the quay or standing with its
// back to a wall, and through the warehouse's way in from the room beyond. The player is kept whole, so that the
// shots keep coming.
TEST_F(ProgramGameModeTest, thePlayerStandingAgainstAWallIsHitByEveryShotOfTheGuard)
{
    build();
    startDocks();
    ASSERT_TRUE(m_game->isLevelRunning());
    m_game->getCameras()->abortPath();
    O_Random::seed(7);
    X_Character& guard = *m_game->findCharacterByName("Guard")->character;
    X_Character& player = *m_game->getPlayer();
    X_LevelRuntimeRoom* quay = player.getRoom();
    X_LevelRuntimeRoom* warehouse = m_game->findCharacterByName("Watchman")->character->getRoom();
    for (const char* line : {"Watchman->C_SetStateMachine( Idle );", "Watchman->C_Teleport( Desk );",
                             "Foreman->C_SetStateMachine( Idle );", "Guard->C_SetStateMachine( StandAndShoot );"}) {
        const X_MessagePointer message(X_Message::parseText(line));
        X_MessageQueue::send(message.get(), X_ObjectID());
    }
    using V3 = M_Vector3Template<float>;
    using M3 = M_Matrix3Template<float>;
    using M43 = M_Matrix4x3Template<float>;
    // Places in the level's common axes; the warehouse's frame is a quarter turn, 20 m along x.
    M3 quarterTurn;
    quarterTurn.setRotation({0.0f, 1.0f, 0.0f}, 1.57079633f);
    M43 toWarehouse(quarterTurn, V3(20.0f, 0.0f, 0.0f));
    toWarehouse.invert();
    struct Row
    {
        const char* where;
        V3 player;
        V3 guard;
        bool guardInWarehouse;
    };
    const Row rows[] = {
        {"out on the quay", {3.0f, 0.9f, 10.0f}, {10.0f, 0.9f, 10.0f}, false},
        {"against the quay's west wall", {0.36f, 0.9f, 10.0f}, {7.36f, 0.9f, 10.0f}, false},
        {"against the quay's north wall", {10.0f, 0.9f, 19.64f}, {10.0f, 0.9f, 12.0f}, false},
        {"in the way in, the guard in the warehouse", {19.64f, 0.9f, 9.0f}, {27.0f, 0.9f, 9.0f}, true},
    };
    player.setImmortal(true);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.where);
        const V3 towards = row.player - row.guard;
        const float angle = std::atan2(towards.x, towards.z);
        M3 guardTurn;
        guardTurn.setRotation({0.0f, 1.0f, 0.0f}, angle);
        M3 playerTurn;
        playerTurn.setRotation({0.0f, 1.0f, 0.0f}, angle + 3.14159265f);
        player.requestTeleport(quay, M43(playerTurn, row.player));
        if (row.guardInWarehouse) {
            guard.requestTeleport(warehouse, M43(guardTurn * toWarehouse.R, toWarehouse.transformPoint(row.guard)));
        } else {
            guard.requestTeleport(quay, M43(guardTurn, row.guard));
        }
        int hits = 0;
        const int shotsBefore = guard.getWeaponArsenal()->getShotsFired();
        for (int i = 0; i < 300; ++i) {
            player.getProperties().setHealth(player.getMaximumHealth());
            m_switch->update(m_frame, 0.02f);
            m_switch->render();
            hits += player.getHealth() < player.getMaximumHealth() ? 1 : 0;
        }
        const int shots = guard.getWeaponArsenal()->getShotsFired() - shotsBefore;
        EXPECT_GE(shots, 5) << "the guard fires";
        EXPECT_GE(hits, shots - 1) << "every shot hits, but for the last one, which may still be flying";
    }
}
} // namespace
