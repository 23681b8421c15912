// What level scripts change of the picture and of the player's hold on the game, sent as script lines to the game
// mode of a loaded sample level: fog, field of view, wide screen, the fly camera's collisions and the controls.

#include "gamemode/Duskfall_GameMode.h"

#include "audio/X_AudioImplementation.h"
#include "cameras/X_CameraImplementation.h"
#include "characters/X_Character.h"
#include "levelitems/X_LevelItemImplementation.h"
#include "messages/X_MessageQueue.h"
#include "player/Duskfall_LocalCharacterInput.h"
#include "settings/Duskfall_CameraConfig.h"
#include "settings/Duskfall_GlobalConfig.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBLevel.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/gamemode/GameModeContent.h"
#include "tests/gamemode/GameModeLines.h"

#include "G_Color.h"
#include "O_Script.h"
#include "S_Test.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The fixture runs a real game mode on the sample content and acts on it in two ways: send()
// delivers script lines, and the tests then call the game mode's update methods themselves with
// chosen frame times. Nothing moves between those calls, so the state half way through a fade can
// be compared exactly. No level is loaded at first; a test calls startLevel() or levelInit() when
// it needs a player and a player camera in use, and some send messages before that to see them
// dropped.
class DuskfallGameModeViewTest : public ::testing::Test
{
protected:
    DuskfallGameModeViewTest()
    {
        S_Test::useManualMixing(2, 8000);
        RecordingLog::instance().setEnabled(false);
        O_Script settings(DF_SOURCE_DIR "/content/data/globalconfig.txt");
        m_config = std::make_unique<Duskfall_GlobalConfig>(settings);
        // The game mode is handed the audio, the content and the settings that this fixture owns,
        // so all three have to outlive it. It is built in the constructor body because the
        // settings script has to be parsed first.
        m_game = std::make_unique<Duskfall_GameMode>(nullptr, &m_audio, nullptr, nullptr, m_content.sharedDB(),
                                                     &m_owner, &m_owner, &m_owner, nullptr, *m_config);
    }
    ~DuskfallGameModeViewTest() override
    {
        // Some tests never start a level and others have already ended theirs, so there may be no
        // player to remove. The player goes before the level is reset, and both go while the
        // members they were built from still exist.
        if (m_game->hasPlayer()) {
            m_game->removePlayer(true);
        }
        m_game->getLevel().reset();
    }

    // The sample level with its player; the player camera set up and in use, as a level start leaves it.
    void startLevel()
    {
        X_SharedDB* sharedDB = m_content.sharedDB();
        // The level comes first: the player's jump point is looked up in it by name a few lines
        // further down.
        m_game->getLevel().load(DF_CONTENT_DIR "/data/SharedDB/Levels/Docks/docks.lvl", sharedDB,
                                sharedDB->getLevels()->find("Docks"), nullptr, nullptr, nullptr,
                                m_game->getLevelItems(), nullptr, 2.0f, &m_config->getParentalLock());
        m_game->createPlayer(0, m_game->getLevel().findJumppointIndex("Entry"), true);
        // Opaque grey with fog from 1 to 2 is the known starting picture for both cameras. The fog
        // test compares against exactly these numbers to show that a message alone changes
        // nothing.
        const G_FColor grey(128.0f, 128.0f, 128.0f, 255.0f);
        m_game->getPlayerCamera().init(nullptr, grey, true, grey, 1.0f, 2.0f, nullptr, {}, {}, &m_config->getCamera(),
                                       m_game->getCameras());
        m_game->getFlyCamera().init(nullptr, m_config->getCamera().getSphereRadius(), grey, true, grey, 1.0f, 2.0f,
                                    nullptr, {}, {});
        m_game->toggleCamera(); // the player camera comes into use
        // A fatal assertion leaves only this helper and not the test that called it, so a failure
        // here is followed by the rest of the test.
        ASSERT_EQ(m_game->getCamera(), &m_game->getPlayerCamera());
    }

    // As a level script sends it: parsed (the game mode's check runs), then delivered.
    void send(const std::string& line) { sendToGameMode(line, m_owner); }

    // The order of the members matters. They are built from top to bottom, with m_audio reading
    // its sound categories and music from m_content, and destroyed from bottom to top, so that the
    // game mode goes first and the settings, audio and content it uses go after it.
    RecordingEngine m_engine;
    const X_ObjectID m_owner;
    const GameModeContent m_content;
    X_AudioImplementation m_audio{m_content.sharedDB()->getSoundCategories(), m_content.sharedDB()->getMusic()};
    std::unique_ptr<Duskfall_GlobalConfig> m_config;
    std::unique_ptr<Duskfall_GameMode> m_game;
};

// Colour channels run from 0 to 255 here, alpha included. Failures are reported at the lines of
// this helper, so the values in the message have to tell which call it was.
void expectFog(const X_LevelRuntimeCamera& camera, float r, float g, float b, float a, float start, float end)
{
    EXPECT_FLOAT_EQ(camera.getFogColour().r, r);
    EXPECT_FLOAT_EQ(camera.getFogColour().g, g);
    EXPECT_FLOAT_EQ(camera.getFogColour().b, b);
    EXPECT_FLOAT_EQ(camera.getFogColour().a, a);
    EXPECT_FLOAT_EQ(camera.getFogStart(), start);
    EXPECT_FLOAT_EQ(camera.getFogEnd(), end);
}

TEST_F(DuskfallGameModeViewTest, aScriptedFogReachesBothCamerasAtTheNextFrameAndAFadeRestartsFromWhereItStands)
{
    // The start distance is read back rather than assumed, because no fog has been set up on the
    // camera at this point.
    const float startBefore = m_game->getPlayerCamera().getFogStart();
    send("GM_ChangeFog( 0xff8000, 10, 50, 0 )");
    m_game->updateFog(0.02f);
    EXPECT_FLOAT_EQ(m_game->getPlayerCamera().getFogStart(), startBefore) << "no player camera in use: no fog";

    startLevel();
    send("GM_ChangeFog( 0xff8000, 10, 50, 0 )");
    // The message only records the new fog; the cameras still show the grey from startLevel()
    // until updateFog() runs.
    expectFog(m_game->getPlayerCamera(), 128.0f, 128.0f, 128.0f, 255.0f, 1.0f, 2.0f);
    m_game->updateFog(0.02f);
    // 0xff8000 splits into red 0xff = 255, green 0x80 = 128 and blue 0. Scripted fog carries alpha
    // 0, and the fade time of 0 puts the whole change into a single update.
    expectFog(m_game->getPlayerCamera(), 255.0f, 128.0f, 0.0f, 0.0f, 10.0f, 50.0f);
    expectFog(m_game->getFlyCamera(), 255.0f, 128.0f, 0.0f, 0.0f, 10.0f, 50.0f);

    send("GM_ChangeFog( 0x000000, 30, 90, 2 )");
    m_game->updateFog(1.0f);
    // One of two seconds has passed, so each value is half way: red from 255 to 0 is 127.5, the
    // start from 10 to 30 is 20 and the end from 50 to 90 is 70.
    expectFog(m_game->getPlayerCamera(), 127.5f, 64.0f, 0.0f, 0.0f, 20.0f, 70.0f);
    send("GM_ChangeFog( 0xffffff, 20, 70, 2 )"); // interrupted half-way: the new fade starts from there
    m_game->updateFog(1.0f);
    // Red goes from the interrupted 127.5 half way to 255, which is 191.25. Had the fade started
    // from the old target 0, it would be 127.5. The distances stay put because the message asks
    // for the 20 and 70 already reached.
    expectFog(m_game->getPlayerCamera(), 191.25f, 159.5f, 127.5f, 0.0f, 20.0f, 70.0f);
}

TEST_F(DuskfallGameModeViewTest, aLevelStartHandsTheLevelsOpaqueFogToBothCamerasAndScriptsFadeFromThere)
{
    const X_SharedDBLevel& docks = *m_content.sharedDB()->getLevels()->find("Docks");
    // This goes through the game mode's own level start instead of startLevel(), since the handing
    // over of the level's fog is what is tested.
    m_game->levelInit("Docks", false, false);
    ASSERT_TRUE(m_game->isLevelRunning());
    // A colour that is plainly not the level's is put on the camera, so that only the coming frame
    // can account for the level's fog appearing there.
    m_game->getPlayerCamera().setFogColour(G_FColor(1.0f, 2.0f, 3.0f, 4.0f));
    m_game->update(0.02f); // a frame of the game
    // The casts give both pointers the one base type that a braced list needs.
    for (const X_LevelRuntimeCamera* camera : {static_cast<const X_LevelRuntimeCamera*>(&m_game->getPlayerCamera()),
                                               static_cast<const X_LevelRuntimeCamera*>(&m_game->getFlyCamera())}) {
        expectFog(*camera, docks.getFogColor().x, docks.getFogColor().y, docks.getFogColor().z, 255.0f,
                  docks.getFogStart(), docks.getFogEnd());
    }
    m_game->getPlayerCamera().setFogColour(G_FColor(1.0f, 2.0f, 3.0f, 4.0f));
    m_game->update(0.02f); // a frame of the game
    EXPECT_FLOAT_EQ(m_game->getPlayerCamera().getFogColour().a, 4.0f) << "handed over once, not every frame";

    // The fade starts from the level's fog and not from the marker colour left on the camera: red
    // is expected half way between the level's and 255, where the marker would give (1 + 255) / 2
    // = 128. Alpha falls from the opaque 255 towards 0 and stands at 127.5.
    send("GM_ChangeFog( 0xff8000, 10, 50, 2 )");
    m_game->updateFog(1.0f);
    expectFog(m_game->getPlayerCamera(), (docks.getFogColor().x + 255.0f) / 2.0f,
              (docks.getFogColor().y + 128.0f) / 2.0f, docks.getFogColor().z / 2.0f, 127.5f,
              (docks.getFogStart() + 10.0f) / 2.0f, (docks.getFogEnd() + 50.0f) / 2.0f);
    m_game->levelDeinit();
}

TEST_F(DuskfallGameModeViewTest, theFieldOfViewAndWideScreenFollowTheirMessagesOnlyWhileThePlayerCameraIsInUse)
{
    const float defaultFOV = m_config->getCamera().getDefaultFOV();
    m_game->getPlayerCamera().setFOV(0.5f);
    send("GM_ChangeFOV( 1, 0 )");
    send("GM_EnableWideScreen( 1, 0 )");
    EXPECT_FLOAT_EQ(m_game->getPlayerCamera().getFOV(), 0.5f) << "no level: dropped";
    EXPECT_FLOAT_EQ(m_game->getWideScreenValue(), 1.0f) << "no level: dropped";

    startLevel();
    // The value is set again because startLevel() has initialised the camera from the settings
    // since. The message has to replace it with the default.
    m_game->getPlayerCamera().setFOV(0.5f);
    m_game->getPlayer()->setZoomed(true);
    send("GM_ChangeFOV( 1, 0 )");
    EXPECT_FLOAT_EQ(m_game->getPlayerCamera().getFOV(), defaultFOV) << "restored at once";
    EXPECT_FALSE(m_game->getPlayer()->isZoomed()) << "and the player is off the scope";

    send("GM_ChangeFOV( 0.5, 2 )");
    // The result tells whether the fade still had something to set. The update that reaches the
    // target returns true as well, and only the one after it returns false.
    EXPECT_TRUE(m_game->updateFieldOfView(1.0f));
    EXPECT_FLOAT_EQ(m_game->getPlayerCamera().getFOV(), defaultFOV * 0.75f);
    EXPECT_TRUE(m_game->updateFieldOfView(1.0f));
    EXPECT_FLOAT_EQ(m_game->getPlayerCamera().getFOV(), defaultFOV * 0.5f);
    EXPECT_FALSE(m_game->updateFieldOfView(1.0f)) << "run out";
    try {
        // The check runs while the line is parsed, so the exception comes before delivery and the
        // camera keeps the value of the last fade, as the comparison after the catch shows.
        send("GM_ChangeFOV( 100, 0 )");
        ADD_FAILURE() << "180 degrees or more was let through";
    } catch (O_Exception* e) {
        EXPECT_NE(std::string(e->getErrorMessage()).find("GM_ChangeFOV multiplier (100.00) makes fov"),
                  std::string::npos)
            << e->getErrorMessage();
    }
    EXPECT_FLOAT_EQ(m_game->getPlayerCamera().getFOV(), defaultFOV * 0.5f);

    const float wide = m_game->getWideScreenMultiplier();
    send("GM_EnableWideScreen( 1, 2 )");
    m_game->updateWideScreen(1.0f);
    EXPECT_FLOAT_EQ(m_game->getWideScreenValue(), (1.0f + wide) / 2.0f);
    send("GM_EnableWideScreen( 0, 2 )"); // back over the share of 2 s it had covered
    m_game->updateWideScreen(0.5f);
    // Half of the way was covered, so the way back takes 1 s instead of 2 s. After 0.5 s half of
    // the remaining (1 - wide) / 2 is regained, which is (1 - wide) / 4. With a multiplier of 0.75
    // the value goes from 0.875 to 0.9375.
    EXPECT_FLOAT_EQ(m_game->getWideScreenValue(), (1.0f + wide) / 2.0f + (1.0f - wide) / 4.0f);
    m_game->updateWideScreen(0.5f);
    EXPECT_FLOAT_EQ(m_game->getWideScreenValue(), 1.0f);
}

TEST_F(DuskfallGameModeViewTest, theFlyCameraCollidesOnlyWhileScriptsLetIt)
{
    // No level is started here: unlike the field of view and wide screen, the collision mask
    // follows its message without one.
    send("GM_SetCameraCollisions( 0 )");
    EXPECT_EQ(m_game->getFlyCamera().getCollisionMask(), X_CollisionMask::none);
    send("GM_SetCameraCollisions( 1 )");
    EXPECT_EQ(m_game->getFlyCamera().getCollisionMask(), X_CollisionMask::single(X_CollisionMask::kCamera))
        << "what stops cameras stops it";
}

TEST_F(DuskfallGameModeViewTest, thePlayersControlsGoAndComeBackWithThePauseInMind)
{
    startLevel();
    X_Character& player = *m_game->getPlayer();
    Duskfall_LocalCharacterInput local;
    player.setInputObject(&local);
    Duskfall_PlayerInput* input = &m_game->getPlayerInput();

    // Each row gives the state before the message, the flag that is sent and what must hold once
    // any pause is over.
    struct Case
    {
        const char* name;
        bool paused;
        bool boundBefore; // bound before the pause, when there is one
        bool flag;
        bool boundAfter; // after the pause, when there is one
        bool crosshair;
    };
    const Case cases[] = {
        {"away", false, true, false, false, false},
        {"away when already away", false, false, false, false, true},
        {"back", false, false, true, true, true},
        {"back when already back", false, true, true, true, true},
        {"away while paused", true, true, false, false, false},
        {"back while paused", true, false, true, true, true},
        {"back while paused with the controls there", true, true, true, true, true},
    };
    for (const Case& c : cases) {
        // The player and the input object are shared by all rows, so everything a row checks is
        // set afresh. Immortality, projectile collisions and game speed are put off their normal
        // values on purpose, to show whether the message resets them.
        local.setPlayerInput(c.boundBefore ? input : nullptr);
        player.setCrosshairVisible(true);
        player.setDodgeImmortal(true);
        player.setProjectileCollisions(false);
        send("GM_ChangeGameSpeed( 0.5, 0 )");
        if (c.paused) {
            m_game->pause();
            EXPECT_EQ(local.getPlayerInput(), nullptr) << c.name << ": the pause takes the controls";
        }
        send(std::string("GM_SetPlayerControls( ") + (c.flag ? "1" : "0") + " )");
        if (c.paused) {
            m_game->resume();
        }
        EXPECT_EQ(local.getPlayerInput() == input, c.boundAfter) << c.name;
        EXPECT_EQ(player.isCrosshairVisible(), c.crosshair) << c.name;
        // Taking the controls away always hands the player back to the script's normal state.
        EXPECT_EQ(player.isDodgeImmortal(), c.flag) << c.name;
        // Giving the controls back leaves the altered state alone, so with the flag set the
        // collisions stay off and the speed stays at 0.5. Taking them away resets both, even in
        // the row where they were already away.
        EXPECT_EQ(player.hasProjectileCollisions(), !c.flag) << c.name;
        EXPECT_FLOAT_EQ(m_game->getGameSpeedRamp().getSpeed(), c.flag ? 0.5f : 1.0f) << c.name;
    }
    // The player lets go of this test's input before it goes out of scope.
    player.setInputObject(nullptr);
}

} // namespace
