// The game's keys while a level runs: the developers' skin and jump-point keys that place the player anew, and
// Escape held back while the player is locked in an action. The level is a small world written in code.

#include "gamemode/Duskfall_GameMode.h"

#include "audio/X_AudioImplementation.h"
#include "characters/X_Character.h"
#include "control/X_InputSystem.h"
#include "levelitems/X_LevelItemImplementation.h"
#include "settings/DuskfallCommandLine.h"
#include "settings/Duskfall_GameModeConfig.h"
#include "settings/Duskfall_GlobalConfig.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBLevel.h"
#include "shareddb/X_SharedDBSkin.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/gamemode/GameModeContent.h"
#include "tests/level/LevelTestSupport.h"

#include "O_Script.h"
#include "S_Test.h"

#include <dinputtest.h>
#include <win32test.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

namespace lw = levelwriter;

// Drives a game mode through handleKey and reads the outcome back from its jump point index, skin,
// player position and fade-out time. A test calls startLevel before a key that needs a player, and
// developerKeys before a key that works only with that option.
class DuskfallGameModeKeysTest : public ::testing::Test
{
protected:
    DuskfallGameModeKeysTest()
    {
        S_Test::useManualMixing(2, 8000);
        RecordingLog::instance().setEnabled(false);
        // The options outlive the command line object that set them, so they are cleared before
        // and after each test. The first test relies on this: its first Insert must find the
        // developer keys off.
        DuskfallCommandLine::resetOptions();
        O_Script settings("globalconfig.txt");
        m_config = std::make_unique<Duskfall_GlobalConfig>(settings);
        m_game = std::make_unique<Duskfall_GameMode>(nullptr, &m_audio, nullptr, nullptr, m_content.sharedDB(),
                                                     &m_owner, &m_owner, &m_owner, nullptr, *m_config);
    }
    ~DuskfallGameModeKeysTest() override
    {
        // Runs for every test, whether or not it pressed Ctrl, so no held key carries over. The
        // player goes next, then the level, then the game mode, while the members they were given
        // still exist.
        holdCtrl(false);
        X_InputSystem::disableAll();
        DuskfallCommandLine::resetOptions();
        if (m_game->hasPlayer()) {
            m_game->removePlayer(true);
        }
        m_game->getLevel().reset();
        m_game.reset();
    }

    static void developerKeys()
    {
        // The option stays on after this local object is gone, until resetOptions clears it.
        DuskfallCommandLine line;
        line.ParseParam("developerkeys", TRUE, FALSE);
    }

    void holdCtrl(bool down)
    {
        if (down) {
            // Focus and the input devices must be on before the key is pushed, or the update below
            // would have nothing listening for it.
            DInput_Test::setFocus(true);
            X_InputSystem::enableAll();
            m_game->getInputSystem()->activate();
        }
        Win32_Test::pushKey(nullptr, VK_CONTROL, down);
        MSG message;
        // Takes every waiting message off this thread's queue without dispatching it, so none is
        // left over for a later step.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
        X_InputSystem::update(0.0f); // the keyboard reads the key, as the next frame would
        // Focus is dropped only after the update, so the release has been read by then.
        if (!down) {
            DInput_Test::setFocus(false);
        }
    }

    // One room with the jump points "A", "B" and "C" in that order, the player at "A" with the skin.
    void startLevel(int skin)
    {
        lw::WorldDesc world;
        const int room = world.addRoom("Yard");
        world.addBox(room, {0, 0, 0}, {30, 10, 10});
        // The three points differ only in x (3, 13 and 23), so playerX alone tells at which one
        // the player stands.
        world.addStartpoint(room, "A", {3, 0, 5}, 2);
        world.addStartpoint(room, "B", {13, 0, 5}, 2);
        world.addStartpoint(room, "C", {23, 0, 5}, 2);
        // The geometry comes from the world written above; only the database entry is borrowed
        // from "Docks".
        m_game->getLevel().load(m_files.write(world.write()), m_content.sharedDB(),
                                m_content.sharedDB()->getLevels()->find("Docks"), nullptr, nullptr, nullptr,
                                m_game->getLevelItems(), nullptr, 2.0f, &m_files.parentalLock());
        // A fatal assertion leaves only this helper, which therefore has to return void. On a
        // wrong count no player is created.
        ASSERT_EQ(m_game->getLevel().getJumppointCount(), 3);
        m_game->createPlayer(skin, 0, true);
    }

    int skinIndex(const char* name) const
    {
        // Starts at -1 so that the return value is defined even when the name is missing. The
        // check is not fatal because gtest's fatal assertions need a void function.
        int index = -1;
        EXPECT_TRUE(m_content.sharedDB()->getSkins()->findIndex(name, index)) << name;
        return index;
    }

    float playerX() const { return m_game->getPlayer()->getPosition().x; }

    // The order of the members matters: m_audio is built from m_content, and m_game is handed
    // m_audio, m_owner and *m_config. Being last, m_game would also be destroyed first.
    RecordingEngine m_engine;
    const GameModeContent m_content;
    const leveltest::LevelFiles m_files;
    const X_ObjectID m_owner;
    X_AudioImplementation m_audio{m_content.sharedDB()->getSoundCategories(), m_content.sharedDB()->getMusic()};
    std::unique_ptr<Duskfall_GlobalConfig> m_config;
    std::unique_ptr<Duskfall_GameMode> m_game;
};

TEST_F(DuskfallGameModeKeysTest, insertAndDeleteWalkTheJumpPointsRoundAndPlaceThePlayerThere)
{
    startLevel(skinIndex("Player"));
    ASSERT_FLOAT_EQ(playerX(), 3.0f);
    m_game->handleKey(Duskfall_GameMode::kInsertKey, 0);
    EXPECT_EQ(m_game->getJumppointIndex(), 0) << "only with the developer keys";

    developerKeys();
    // Each press goes on from where the last one left the player. Insert steps 0, 1, 2 and wraps
    // to 0; Delete wraps from 0 back to 2 and then steps to 1.
    const struct
    {
        int key;
        int jumppoint;
        float x;
    } presses[] = {
        {Duskfall_GameMode::kInsertKey, 1, 13.0f}, {Duskfall_GameMode::kInsertKey, 2, 23.0f},
        {Duskfall_GameMode::kInsertKey, 0, 3.0f},  {Duskfall_GameMode::kDeleteKey, 2, 23.0f},
        {Duskfall_GameMode::kDeleteKey, 1, 13.0f},
    };
    for (const auto& press : presses) {
        m_game->handleKey(press.key, 0);
        EXPECT_EQ(m_game->getJumppointIndex(), press.jumppoint);
        ASSERT_TRUE(m_game->hasPlayer());
        EXPECT_FLOAT_EQ(playerX(), press.x) << "the player stands at jump point " << press.jumppoint;
    }

    m_game->pause(true);
    m_game->handleKey(Duskfall_GameMode::kInsertKey, 0);
    // The table ended at 1, so an accepted Insert would show 2 here.
    EXPECT_EQ(m_game->getJumppointIndex(), 1) << "not while the quick-load query shows";
}

TEST_F(DuskfallGameModeKeysTest, pageUpAndDownPutThePlayerInTheNextSkinItMayWearAndCtrlPlacesItAgain)
{
    const int player = skinIndex("Player");
    const int thug = skinIndex("Thug");
    // The loop depends on both facts: a walk that starts at Thug can only settle on a skin the
    // player may switch to.
    ASSERT_TRUE(m_content.sharedDB()->getSkins()->getItem(player)->canPlayerSwitchToThisSkin());
    ASSERT_FALSE(m_content.sharedDB()->getSkins()->getItem(thug)->canPlayerSwitchToThisSkin());
    developerKeys();

    for (const int key : {Duskfall_GameMode::kPageUpKey, Duskfall_GameMode::kPageDownKey}) {
        startLevel(thug);
        ASSERT_EQ(m_game->getCurrentSkin(), thug);
        m_game->handleKey(key, 0);
        EXPECT_EQ(m_game->getCurrentSkin(), player) << key << ": past the skin the player may not wear, round";
        // The second press leaves the skin as it is, so only the position can show a new
        // placement. The player is moved to x = 8 first, and finding it at 3 again proves it.
        m_game->getPlayer()->setInitialPlacement(m_game->getPlayer()->getRoom(), {8.0f, 1.0f, 5.0f},
                                                 M_Matrix4x3Template<float>());
        m_game->handleKey(key, 0);
        EXPECT_EQ(m_game->getCurrentSkin(), player) << key << ": the only skin left is the one worn";
        EXPECT_FLOAT_EQ(playerX(), 3.0f) << key << ": placed again at its jump point";
        // Clears the player and the level so that the next startLevel, in the loop or below it,
        // begins from nothing.
        m_game->removePlayer(true);
        m_game->getLevel().reset();
    }

    startLevel(thug);
    m_game->getPlayer()->setInitialPlacement(m_game->getPlayer()->getRoom(), {8.0f, 1.0f, 5.0f},
                                             M_Matrix4x3Template<float>());
    // Ctrl stays down until the fixture's destructor releases it, even if a check fails first.
    holdCtrl(true);
    m_game->handleKey(Duskfall_GameMode::kPageUpKey, 0);
    // Without Ctrl the same key moved the player from Thug to Player in the loop above.
    EXPECT_EQ(m_game->getCurrentSkin(), thug) << "with Ctrl the skin stays";
    EXPECT_FLOAT_EQ(playerX(), 3.0f) << "and the player is placed again";
}

TEST_F(DuskfallGameModeKeysTest, escapeWaitsWhileThePlayerIsLockedInAnAction)
{
    startLevel(skinIndex("Player"));
    m_game->getPlayer()->getProperties().setActionLocked(true);
    m_game->handleKey(Duskfall_GameMode::kEscapeKey, 0);
    // A refused Escape leaves the configured fade-out time and an accepted one sets kMenuFadeTime.
    // The test can tell them apart only while the two values differ.
    EXPECT_FLOAT_EQ(m_game->getFadeOutTime(), m_config->getGameMode().getFadeOutTimeToGraphicNovelMode())
        << "no way to the menu while locked";
    m_game->getPlayer()->getProperties().setActionLocked(false);
    m_game->handleKey(Duskfall_GameMode::kEscapeKey, 0);
    EXPECT_FLOAT_EQ(m_game->getFadeOutTime(), Duskfall_GameMode::kMenuFadeTime) << "off to the menu";
}

} // namespace
