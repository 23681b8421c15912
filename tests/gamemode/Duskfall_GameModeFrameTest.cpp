// The game mode's frame on the sample docks level with the player standing at its entry: the order of the
// stages, the paused frame, the game speed and its sound pitch, the developers' speed keys, the sniper zoom,
// the listener, bullet time and the use control at the door switch. The player's controls are set through the
// player input, the slow-motion and beep sounds of the settings become marks on a probe.

#include "gamemode/Duskfall_GameMode.h"
#include "modes/Duskfall_GameOptions.h"

#include "ai/navigation/X_GlobalAIObject.h"
#include "audio/X_AudioImplementation.h"
#include "cameras/X_CameraImplementation.h"
#include "characters/X_Character.h"
#include "characters/X_CharacterShadow.h"
#include "control/X_InputDeviceKeyboard.h"
#include "control/X_InputDeviceMouse.h"
#include "control/X_InputSystem.h"
#include "gamemode/X_DifficultyLevelContainer.h"
#include "levelitems/X_LevelItemImplementation.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_MessageTemplate.h"
#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_TimeUpdate.h"
#include "modes/Duskfall_SaveGameInterface.h"
#include "player/Duskfall_LocalCharacterInput.h"
#include "runtime/X_LevelRuntimeObjectBase.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "scripting/X_LevelItem.h"
#include "scripting/X_LevelItemMessage.h"
#include "scripting/X_LevelRuntimeDynamicObject.h"
#include "scripting/X_LevelRuntimeTrigger.h"
#include "settings/DuskfallCommandLine.h"
#include "settings/Duskfall_CameraConfig.h"
#include "settings/Duskfall_GameModeConfig.h"
#include "settings/Duskfall_GlobalConfig.h"
#include "settings/Duskfall_PainkillerConfig.h"
#include "settings/Duskfall_SaveGameConfig.h"
#include "settings/Duskfall_SlowMotionConfig.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBLevel.h"
#include "shareddb/X_SharedDBStringTable.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/gamemode/GameModeContent.h"
#include "tests/gamemode/GameModeLines.h"
#include "tests/gamemode/MarkProbe.h"
#include "tests/gamemode/SamplePaths.h"
#include "tests/support/HeldKey.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchDir.h"
#include "weapons/X_WeaponArsenal.h"
#include "weapons/X_WeaponInventoryEntry.h"

#include "O_Profile.h"
#include "O_Script.h"
#include "P_Primitive.h"
#include "S_Listener.h"
#include "S_Test.h"
#include "Win32_ProfileStore.h"

#include <afxwin.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using V3 = M_Vector3Template<float>;
using State = Duskfall_PlayerInput::State;

std::string frameReadFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string replaceKey(const std::string& settings, const char* key, const char* value)
{
    return std::regex_replace(settings, std::regex(std::string(R"((\n\s*))") + key + R"( = [^\r\n]+)"),
                              std::string("$01") + key + " = " + value);
}

// The shipped settings with round values, every interface sound a mark.
std::string frameTestSettings()
{
    std::string settings = frameReadFile(DF_CONTENT_DIR "/data/globalconfig.txt");
    settings = replaceKey(settings, "Threshold", "0.3");
    settings = replaceKey(settings, "TurnOffPenalty", "0.1");
    settings = replaceKey(settings, "SlowMotionTime", "10");
    settings = replaceKey(settings, "RegenerationTime", "20");
    settings = replaceKey(settings, "ShootDodgePenalty", "0.2");
    settings = replaceKey(settings, "ShootDodgeThreshold", "0.25");
    settings = replaceKey(settings, "MusicVolume", "0.4");
    settings = replaceKey(settings, "MusicVolumeFadeTime", "0.5");
    settings = replaceKey(settings, "HeartbeatSoundInterval", "0.95");
    settings = replaceKey(settings, "ShowBulletTimeTipIfUsedLessThan", "1");
    settings = replaceKey(settings, "ShowShootDodgeTipIfUsedLessThan", "2");
    settings = replaceKey(settings, "2DSoundMinimumPitchMultiplier", "0.5");
    settings = replaceKey(settings, "SniperZoomInSpeed", "1.5");
    settings = std::regex_replace(settings, std::regex(R"re(Duskfall_HUDMode->DFHM_FlashToColor\([^)]*\);)re"),
                                  "FrameProbe->TEST_Mark( Painkiller );");
    settings =
        std::regex_replace(settings, std::regex(R"re(Duskfall_HUDMode->A_PlaySound\( "Interface", "(\w+)" \);)re"),
                           "FrameProbe->TEST_Mark( $1 );");
    settings = std::regex_replace(settings, std::regex(R"re(Duskfall_GameMode->A_PlayMusic\( (\w+) \);)re"),
                                  "FrameProbe->TEST_Mark( $1 );");
    return settings;
}

// The developers' keys for one test.
class ScopedDeveloperKeys
{
public:
    ScopedDeveloperKeys()
    {
        DuskfallCommandLine line;
        line.ParseParam("developerkeys", FALSE, FALSE);
    }
    ~ScopedDeveloperKeys() { DuskfallCommandLine::resetOptions(); }
    ScopedDeveloperKeys(const ScopedDeveloperKeys&) = delete;
    ScopedDeveloperKeys& operator=(const ScopedDeveloperKeys&) = delete;
};

class DuskfallGameModeFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        S_Test::useManualMixing(2, 8000);
        RecordingLog::instance().setEnabled(false);
        try {
            O_Script script("globalconfig.txt", frameTestSettings());
            m_config = std::make_unique<Duskfall_GlobalConfig>(script);
            m_config->getSlowMotion().parseMessages();
            m_config->getGameMode().parseMessages();
            m_folder.write("StringTable.txt", "[QuickSaveGameDescriptionPrefix]\n{\n    String = \"Quick: \"\n}\n"
                                              "[AutoSaveGameDescriptionPrefix]\n{\n    String = \"Auto: \"\n}\n");
            m_strings = std::make_unique<X_SharedDBStringTable>((m_folder.path() / "StringTable.txt").string().c_str());
            m_game = std::make_unique<Duskfall_GameMode>(nullptr, &m_audio, nullptr, nullptr, m_content.sharedDB(),
                                                         &m_owner, &m_owner, &m_owner, &m_saveGames, *m_config);
            m_saveGames.init(&m_config->getSaveGame(), m_strings.get(), m_game.get(), nullptr, nullptr);
            startDocks();
        } catch (O_Exception* error) {
            FAIL() << error->getErrorMessage();
        }
        m_game->getInputSystem()->activate();
    }

    void TearDown() override
    {
        m_game->release();
        m_saveGames.deinit();
        m_game.reset();
        X_InputDeviceKeyboard::flushTypedKeys();
    }

    // The docks level started as a level command starts it: the player camera in use, the player at the entry,
    // driven by the player input.
    void startDocks()
    {
        m_game->levelInit("Docks", false, false);
        ASSERT_TRUE(m_game->isLevelRunning());
        // The level opens on its intro flight; these frames are the play after it, skipped as the use control does.
        ASSERT_TRUE(m_game->isCameraPathRunning());
        m_game->getCameras()->abortPath();
        ASSERT_FALSE(m_game->isCameraPathRunning());
        ASSERT_NE(m_game->getPlayer(), nullptr);
        ASSERT_NE(localInput(), nullptr);
        ASSERT_EQ(localInput()->getPlayerInput(), &m_game->getPlayerInput());
    }
    Duskfall_LocalCharacterInput* localInput()
    {
        return dynamic_cast<Duskfall_LocalCharacterInput*>(m_game->getPlayer()->getInputObject());
    }

    // One frame with the controls in that state; the devices read first, as the mode switch has them.
    void frame(float seconds, const State& controls = State())
    {
        X_InputSystem::update(seconds);
        m_game->getPlayerInput().setState(controls);
        m_game->update(seconds);
    }
    // Frames of a tenth of a second each, for that many seconds.
    void run(float seconds, const State& controls = State())
    {
        for (int i = 0; i < static_cast<int>(std::lround(seconds * 10.0f)); ++i) {
            frame(0.1f, controls);
        }
    }
    // As a level script sends it: parsed (the game mode's check runs), then delivered.
    void send(const std::string& line) { sendToGameMode(line, m_owner); }

    // The follow camera put far above its place, so that a frame that updates it shows.
    void moveCameraAway()
    {
        Duskfall_PlayerCamera& camera = m_game->getPlayerCamera();
        camera.place(camera.getRoom(), camera.getPosition() + V3(0.0f, 50.0f, 0.0f), camera.getMatrix().R);
    }
    // The follow camera stands within its follow distance of the player's camera point.
    bool cameraFollowsThePlayer()
    {
        Duskfall_PlayerCamera& camera = m_game->getPlayerCamera();
        const X_CameraTarget* target = m_game->getPlayerCameraTarget();
        const V3 inTargetRoom = camera.getTargetRoomTransform().transformPoint(camera.getPosition());
        return target && (inTargetRoom - target->getCameraPoint()).length() < 3.0f;
    }

    X_Character& player() { return *m_game->getPlayer(); }
    // The player takes up that weapon of the sample database, owned and loaded, unless it holds it already.
    void hold(const char* name)
    {
        X_WeaponArsenal& arsenal = *player().getWeaponArsenal();
        const int id = arsenal.getWeaponIDByName(name);
        ASSERT_GE(id, 0) << name;
        if (arsenal.hasActiveWeapon() && arsenal.getActiveWeaponID() == id) {
            return;
        }
        arsenal.getInventoryEntry(id)->addWeapon(id, true);
        arsenal.addAmmo(id, 10);
        player().selectStartWeapon(id);
        ASSERT_EQ(arsenal.getActiveWeaponID(), id) << name;
    }
    X_CharacterProperties& properties() { return player().getProperties(); }
    float defaultFOV() const { return m_config->getCamera().getDefaultFOV(); }

    RecordingEngine m_engine; // the level's materials are validated for a driver
    const ScratchDir m_folder;
    const ScopedEnvironment m_documents{"XDG_DOCUMENTS_DIR", m_folder.path().string().c_str()};
    const ScopedEnvironment m_profile{Win32_ProfileStore::kFolderVariable, m_folder.path().string().c_str()};
    CWinApp m_app{"Duskfall"};
    const X_ObjectID m_owner{};
    MarkProbe m_probe{"FrameProbe"};
    const GameModeContent m_content;
    X_AudioImplementation m_audio{m_content.sharedDB()->getSoundCategories(), m_content.sharedDB()->getMusic()};
    std::unique_ptr<Duskfall_GlobalConfig> m_config;
    std::unique_ptr<X_SharedDBStringTable> m_strings;
    Duskfall_SaveGameInterface m_saveGames;
    std::unique_ptr<Duskfall_GameMode> m_game;
};

TEST_F(DuskfallGameModeFrameTest, theStagesRunInTheirOrder)
{
    const ScopedDeveloperKeys keys;
    X_CameraImplementation& cameras = *m_game->getCameras();
    Duskfall_PlayerCamera& camera = m_game->getPlayerCamera();

    // The pending operation comes before the keys: when it fails, the key typed in the same frame still waits.
    m_game->setPendingLevel("NoSuchLevel", false);
    m_game->requestOperation(Duskfall_GameMode::kOperationStartLevel);
    m_game->fadeIn(1.0f);
    X_InputSystem::typeKey(Duskfall_GameMode::kHomeKey, 0);
    EXPECT_THROW(frame(0.1f), Duskfall_GameModeException_LevelNotFound*);
    EXPECT_FLOAT_EQ(m_game->getGlobalGameSpeedRamp().getSpeed(), 1.0f) << "the key was not read yet";
    frame(0.1f);
    EXPECT_FLOAT_EQ(m_game->getGlobalGameSpeedRamp().getSpeed(), 1.1f) << "read in the next frame";
    send("GM_ChangeGlobalGameSpeed( 1, 0 )");
    frame(0.1f);
    ASSERT_FLOAT_EQ(m_game->getGameSpeed(), 1.0f);

    // The heavy stages show in the profiler in the frame's order.
    properties().setAllyAiming(true);
    properties().setEnemyAiming(true);
    const int updates = player().getUpdateCount();
    moveCameraAway();
    // The AI stage draws the docks' movement network into the rooms the camera drew while F7 is held.
    ASSERT_NE(m_game->getGlobalAI(), nullptr);
    X_LevelRuntimeRoom* quay = m_game->getLevel().getRoom(0);
    quay->setDrawn(true);
    const int debugLines = quay->getDebugLineCount();
    // Shown, as the game shows it once the player has the controls: the camera aims only a shown crosshair.
    player().setCrosshairVisible(true);
    O_Profile::enableProfiling(true);
    O_Profile::startFrame();
    {
        // Rooms take debug lines only in a developer's game.
        X_LevelRuntimeRoom::setDebugDrawingEnabled(true);
        const HeldKey links(VK_F7);
        frame(0.1f);
        X_LevelRuntimeRoom::setDebugDrawingEnabled(false);
    }
    O_Profile::endFrame();
    std::vector<std::string> sections;
    for (const O_ProfileRecord* record = O_Profile::request(); record; record = O_Profile::request()) {
        sections.emplace_back(record->name);
    }
    O_Profile::disableProfiling();
    O_Profile::reset();
    std::vector<std::string> heavy;
    for (const std::string& name : sections) {
        for (const char* stage : {"Level", "Level items", "Projectiles", "Decals", "Camera", "GlobalAI"}) {
            if (name == stage) {
                heavy.push_back(name);
            }
        }
    }
    EXPECT_EQ(heavy, (std::vector<std::string>{"Level", "Level items", "Projectiles", "Decals", "Camera", "GlobalAI"}));

    EXPECT_EQ(player().getUpdateCount(), updates + 1);
    EXPECT_FLOAT_EQ(player().getLastUpdateDelta(), 0.1f);
    EXPECT_FALSE(properties().isAllyAiming()) << "the aiming marks are cleared before the characters update";
    EXPECT_FALSE(properties().isEnemyAiming());
    EXPECT_GT(quay->getDebugLineCount(), debugLines) << "the network's links";
    EXPECT_TRUE(cameraFollowsThePlayer()) << "the camera follows the player";
    EXPECT_TRUE(player().has2DAimTarget()) << "the player aims along the player camera";
    EXPECT_EQ(player().getLookAtTarget(), nullptr) << "no look-at trigger near the quay";
    EXPECT_FALSE(player().weaponsNeedUpdate()) << "the weapons were placed after the frame";
    EXPECT_TRUE(m_game->isListenerOffsetSet());

    // While a camera path plays the player does not aim along the camera.
    playSamplePath(cameras, SamplePath::Absolute, player());
    frame(0.1f);
    EXPECT_FALSE(player().has2DAimTarget());
    EXPECT_FALSE(m_game->isListenerOffsetSet()) << "the path carries the listener";
    ASSERT_NE(camera.getListener(), nullptr);
    EXPECT_TRUE(S_Test::listenerOffset(*camera.getListener()) == M_Matrix4x3Template<float>::identity());
    cameras.stopPath();

    // The game speed is set last: this frame's step is still taken at the old speed.
    send("GM_ChangeGameSpeed( 0.5, 0 )");
    frame(0.1f);
    EXPECT_FLOAT_EQ(player().getLastUpdateDelta(), 0.1f);
    EXPECT_FLOAT_EQ(m_game->getGameSpeed(), 0.5f);
    frame(0.1f);
    EXPECT_FLOAT_EQ(player().getLastUpdateDelta(), 0.05f);
    EXPECT_EQ(getGameFrameNumber(), m_game->getTimeUpdate().getStepCount()) << "the step count is published";
}

// Without a profile the detail is one shadow under each character: each has one from its set-up, and after a frame
// the player's lies on the quay's floor under it. The shadows go with the game mode.
TEST_F(DuskfallGameModeFrameTest, everyCharacterHasOneShadowThePlayersLiesUnderItAndTheyGoWithTheGameMode)
{
    const X_Character& guard = *m_game->findCharacterByName("Guard")->character;
    EXPECT_NE(guard.getShadow(0), nullptr);
    EXPECT_EQ(guard.getShadow(1), nullptr);
    frame(0.1f);
    X_CharacterShadow* shadow = player().getShadow(0);
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(player().getShadow(1), nullptr);
    const X_LevelRuntimeObjectBase& placed = *shadow;
    ASSERT_EQ(placed.getRoom(), player().getRoom());
    EXPECT_NEAR(placed.getPosition().x, player().getPosition().x, 1e-4f);
    EXPECT_NEAR(placed.getPosition().z, player().getPosition().z, 1e-4f);
    EXPECT_NEAR(placed.getPosition().y, 0.0f, 0.02f) << "at the feet, on the floor";
    EXPECT_GT(shadow->getShadowMesh()->getTriangleCount(), 0);
    EXPECT_GE(X_CharacterShadow::getLiveCount(), 2);
    m_game->release();
    EXPECT_EQ(X_CharacterShadow::getLiveCount(), 0);
    EXPECT_FALSE(X_CharacterShadow::isInitialised());
}

TEST_F(DuskfallGameModeFrameTest, theFlyCameraFliesByTheArrowKeysOnlyWhileItHoldsTheInput)
{
    frame(0.1f);
    Duskfall_FlyCamera& fly = m_game->getFlyCamera();
    m_game->toggleCamera(); // flying, the player standing
    ASSERT_EQ(m_game->getCamera(), &fly);
    const V3 start = fly.getPosition();
    const V3 forward = fly.getMatrix().R.row[2];
    {
        const HeldKey up(VK_UP);
        frame(0.1f);
    }
    EXPECT_NEAR((fly.getPosition() - start).dot(forward), 200.0f / 30.0f * 0.1f, 1e-3f);

    m_game->toggleCamera(); // standing, the input back with the player
    const V3 stood = fly.getPosition();
    {
        const HeldKey up(VK_UP);
        frame(0.1f);
    }
    EXPECT_EQ(fly.getPosition(), stood);
}

TEST_F(DuskfallGameModeFrameTest, pausedTheModeClockStandsAndEverythingIsStillCalled)
{
    frame(0.1f);
    State pausePressed;
    pausePressed.pausePressed = true;
    frame(0.1f, pausePressed);
    ASSERT_TRUE(m_game->isPaused()) << "the pause control pauses";
    frame(0.1f); // the step of the frame that paused still counts into the mode's time

    const float modeTime = m_game->getTimeUpdate().getTime();
    const int updates = player().getUpdateCount();
    moveCameraAway();
    run(0.5f);
    EXPECT_FLOAT_EQ(m_game->getTimeUpdate().getTime(), modeTime);
    EXPECT_FLOAT_EQ(m_game->getTimeUpdate().getDelta(), 0.0f);
    EXPECT_EQ(player().getUpdateCount(), updates + 5) << "the characters are still updated";
    EXPECT_FLOAT_EQ(player().getLastUpdateDelta(), 0.0f) << "with a zero step";
    EXPECT_TRUE(cameraFollowsThePlayer()) << "the camera is still updated";
    ASSERT_TRUE(m_game->isPauseCameraRunning());
    EXPECT_FLOAT_EQ(m_game->getPausedClock().getDelta(), 0.1f) << "the pause camera's clock runs on";

    frame(0.1f, pausePressed);
    EXPECT_FALSE(m_game->isPaused()) << "pressed again, the game goes on";
    frame(0.1f);
    EXPECT_FLOAT_EQ(m_game->getTimeUpdate().getDelta(), 0.1f) << "the mode clock runs again";
}

TEST_F(DuskfallGameModeFrameTest, aSlowGameLowersThePitchOfTheActiveCamerasListenersDownToTheirMinimum)
{
    struct Row
    {
        float speed;
        float expected2D; // 2DSoundMinimumPitchMultiplier is 0.5
        float expectedFactor;
        float expectedShooting; // the pistol's ShootingFrequencyMultiplier is 1: the whole slow-down
    };
    const Row rows[] = {
        {0.25f, 0.625f, 0.25f, 4.0f}, {2.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.5f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}};
    const float minimum3D = 0.4f;    // the shipped 3DSoundMinimumPitchMultiplier
    const float minimumMusic = 0.8f; // and MusicMinimumPitchMultiplier
    hold("Pistol");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.speed);
        m_game->setGameSpeed(row.speed);
        const S_Listener& listener = *m_game->getPlayerCamera().getListener();
        EXPECT_FLOAT_EQ(m_game->getGameSpeed(), row.speed);
        EXPECT_FLOAT_EQ(S_Test::listener2DSoundFrequency(listener), row.expected2D);
        EXPECT_FLOAT_EQ(S_Test::listener3DSoundFrequency(listener),
                        minimum3D + (1.0f - minimum3D) * row.expectedFactor);
        EXPECT_FLOAT_EQ(S_Test::listenerMusicFrequency(listener),
                        minimumMusic + (1.0f - minimumMusic) * row.expectedFactor);
        EXPECT_FLOAT_EQ(player().getSlowMotionFactor(), row.expectedFactor);
        EXPECT_FLOAT_EQ(properties().getShootingFrequencyMultiplier(), row.expectedShooting)
            << "the player's gun fires faster by the slow-down; a stopped game counts as none";
        EXPECT_FLOAT_EQ(S_Test::listener2DSoundFrequency(*m_audio.getListener()), row.expected2D)
            << "the camera's listener is a copy of the mode's: every sound of the game is pitched";
    }
}

TEST_F(DuskfallGameModeFrameTest, theDevelopersSpeedKeysStepTheGlobalSpeedWithinItsBounds)
{
    const ScopedDeveloperKeys keys;
    struct Row
    {
        int key;
        int presses;
        float expected;
    };
    const Row rows[] = {{Duskfall_GameMode::kHomeKey, 40, 3.0f}, {Duskfall_GameMode::kEndKey, 20, 0.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        send("GM_ChangeGlobalGameSpeed( 1, 0 )");
        frame(0.1f);
        ASSERT_FLOAT_EQ(m_game->getGameSpeed(), 1.0f);
        for (int i = 0; i < row.presses; ++i) {
            X_InputSystem::typeKey(row.key, 0);
            frame(0.1f);
        }
        EXPECT_NEAR(m_game->getGameSpeed(), row.expected, 1e-5f);
    }
}

TEST_F(DuskfallGameModeFrameTest, theSniperZoom)
{
    State held;
    held.useDown = true;
    held.usePressed = true;
    State keptDown;
    keptDown.useDown = true;
    const State released;

    struct Step
    {
        float seconds;
        State controls;
        int zoomState;
        float zoomFactor;          // below 0: only narrower than 1 and wider than the minimum
        float scriptedFOV = -1.0f; // the multiple of DefaultFOV a script holds; below 0: the zoom's
    };
    struct Scenario
    {
        const char* name;
        float minimumZoom;
        std::function<void()> before;
        std::vector<Step> steps;
        // Something usable stands by the player at every step: the scoped player is updated every frame, which
        // would otherwise find that nothing is there.
        bool usable = false;
    };
    // The narrowest zoom is the held weapon's: the sample shotgun's FOVMultiplier; the pistol has no scope.
    const float minimum = 0.5f;
    const Scenario scenarios[] = {
        {"without a scope nothing happens", 1.0f, nullptr, {{0.1f, held, 0, 1.0f}, {0.5f, keptDown, 0, 1.0f}}},
        {"held, the view narrows to the scope's minimum; a second press returns at once",
         minimum,
         nullptr,
         {{0.1f, held, 1, 1.0f},
          {0.02f, keptDown, 1, -1.0f},
          {2.0f, keptDown, 1, minimum},
          {0.1f, released, 2, minimum},
          {0.1f, held, 3, 1.0f},
          {0.1f, keptDown, 3, 1.0f},
          {0.1f, released, 0, 1.0f}}},
        {"a long frame stops at the minimum", minimum, nullptr, {{0.1f, held, 1, 1.0f}, {2.0f, keptDown, 1, minimum}}},
        {"a press next to something usable serves it and zooms only once let go",
         minimum,
         nullptr,
         {{0.1f, held, 0, 1.0f},
          {0.5f, keptDown, 0, 1.0f},
          {0.1f, released, 0, 1.0f},
          {0.1f, held, 0, 1.0f},
          {0.1f, released, 0, 1.0f}},
         true},
        {"with nothing usable left, the next press zooms",
         minimum,
         [this] { properties().setCanUse(false); },
         {{0.1f, released, 0, 1.0f}, {0.1f, held, 1, 1.0f}, {0.02f, keptDown, 1, -1.0f}}},
        {"a scripted field of view blocks the zoom until its ramp has run out",
         minimum,
         [this] { send("GM_ChangeFOV( 1, 1 )"); },
         {{0.1f, held, 0, 1.0f, 1.0f},
          {0.5f, keptDown, 0, 1.0f, 1.0f},
          {0.5f, keptDown, 0, 1.0f, 1.0f},
          {0.1f, keptDown, 1, 1.0f},
          {0.02f, keptDown, 1, -1.0f}}},
        {"a scripted field of view that ends off 1.0 keeps the zoom off",
         minimum,
         [this] { send("GM_ChangeFOV( 0.8, 0.2 )"); },
         {{0.1f, held, 0, 1.0f, 0.9f}, {0.2f, keptDown, 0, 1.0f, 0.8f}, {1.0f, keptDown, 0, 1.0f, 0.8f}}},
        {"once the script gives the view back, the zoom works again",
         minimum,
         [this] { send("GM_ChangeFOV( 1, 0 )"); },
         {{0.1f, released, 0, 1.0f}, {0.1f, held, 1, 1.0f}, {0.02f, keptDown, 1, -1.0f}}},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        // Each scenario starts with the zoom at rest.
        frame(0.1f, released);
        if (m_game->getZoomState() == 2) {
            frame(0.1f, held);
        }
        frame(0.1f, released);
        ASSERT_EQ(m_game->getZoomState(), 0);
        hold(scenario.minimumZoom < 1.0f ? "Shotgun" : "Pistol");
        ASSERT_FLOAT_EQ(player().getWeaponFOVMultiplier(), scenario.minimumZoom);
        if (scenario.before) {
            scenario.before();
        }
        int index = 0;
        for (const Step& step : scenario.steps) {
            SCOPED_TRACE(index++);
            if (scenario.usable) {
                properties().setCanUse(true);
            }
            frame(step.seconds, step.controls);
            EXPECT_EQ(m_game->getZoomState(), step.zoomState);
            const float factor = m_game->getZoomFactor();
            if (step.zoomFactor < 0.0f) {
                EXPECT_LT(factor, 1.0f);
                EXPECT_GT(factor, scenario.minimumZoom);
            } else {
                EXPECT_FLOAT_EQ(factor, step.zoomFactor);
            }
            if (step.scriptedFOV < 0.0f) {
                EXPECT_FLOAT_EQ(m_game->getPlayerCamera().getFOV(), defaultFOV() * factor);
                EXPECT_FLOAT_EQ(X_InputSystem::getMouse()->getAxisScale(), factor);
            } else {
                EXPECT_NEAR(m_game->getPlayerCamera().getFOV(), defaultFOV() * step.scriptedFOV, 1e-5f);
            }
            EXPECT_EQ(player().isZoomed(), m_game->isZoomed());
        }
    }

    // Paused while zoomed, the view stays with the scope: the pause shows its text instead of the pause camera.
    ASSERT_TRUE(m_game->isZoomed());
    State pause = keptDown;
    pause.pausePressed = true;
    frame(0.1f, pause);
    EXPECT_TRUE(m_game->isPaused());
    EXPECT_FALSE(m_game->isPauseCameraRunning());
}

// The scope is the living player's, and only for the weapon the HUD shows in hand. A death ends it in the frame it
// comes, as a second press of the use control would, and a dead player's control opens it no more. While a weapon
// other than the one in hand is chosen on the panel, or chosen and waiting to be drawn, the control does not zoom
// and a zoom already on ends; the weapon in hand chosen again, a new press zooms.
TEST_F(DuskfallGameModeFrameTest, theScopeIsTheLivingPlayersAndOnlyForTheWeaponShownInHand)
{
    State held;
    held.useDown = true;
    held.usePressed = true;
    const State released;
    hold("Pistol");
    hold("Shotgun");
    const int pistol = player().getWeaponArsenal()->getWeaponIDByName("Pistol");
    const int shotgun = player().getWeaponArsenal()->getWeaponIDByName("Shotgun");
    const auto zoomIn = [&] {
        frame(0.1f, released);
        frame(0.1f, held);
        frame(0.1f, released);
        ASSERT_EQ(m_game->getZoomState(), 2);
        ASSERT_TRUE(player().isZoomed());
    };
    // Out of the scope: the view, the camera and the player as a second press leaves them.
    const auto expectFollowView = [&](const char* when) {
        EXPECT_FALSE(m_game->isZoomed()) << when;
        EXPECT_FALSE(player().isZoomed()) << when;
        EXPECT_FLOAT_EQ(m_game->getPlayerCamera().getFOV(), defaultFOV()) << when;
        EXPECT_FLOAT_EQ(X_InputSystem::getMouse()->getAxisScale(), 1.0f) << when;
    };

    struct Choice
    {
        const char* name;
        bool selecting;
        bool commitPending;
    };
    const Choice choices[] = {{"the pistol chosen on the panel", true, false},
                              {"the pistol chosen and waiting to be drawn", false, true}};
    for (const Choice& choice : choices) {
        SCOPED_TRACE(choice.name);
        ASSERT_NO_FATAL_FAILURE(zoomIn());
        properties().setSelectedWeaponID(pistol);
        State choosing = released;
        choosing.selecting = choice.selecting;
        choosing.commitPending = choice.commitPending;
        frame(0.1f, choosing);
        expectFollowView("the choice made");
        State pressed = held;
        pressed.selecting = choice.selecting;
        pressed.commitPending = choice.commitPending;
        frame(0.1f, choosing);
        frame(0.1f, pressed);
        expectFollowView("the use control pressed meanwhile");
        // The shotgun in hand chosen again: the next press zooms.
        properties().setSelectedWeaponID(shotgun);
        frame(0.1f, choosing);
        frame(0.1f, pressed);
        EXPECT_TRUE(m_game->isZoomed()) << "the weapon in hand chosen";
        frame(0.1f, released);
        frame(0.1f, held);
        frame(0.1f, released);
        ASSERT_FALSE(m_game->isZoomed());
    }

    // Dropped from high above the quay with the scope on, the player dies of the fall as it lands, in its own update,
    // after the zoom's stage: the frame of the death already shows the follow view.
    ASSERT_NO_FATAL_FAILURE(zoomIn());
    player().placeAt(player().getRoom(), player().getPosition() + V3(0.0f, 40.0f, 0.0f), player().getMatrix());
    for (int i = 0; i < 200 && !player().isDyingOrDead(); ++i) {
        ASSERT_TRUE(m_game->isZoomed()) << "falling, frame " << i;
        frame(0.02f, released);
    }
    ASSERT_TRUE(player().isDyingOrDead());
    expectFollowView("the frame of the death");
    for (int i = 0; i < 3; ++i) {
        frame(0.1f, released);
        frame(0.1f, held);
        expectFollowView("a dead player's use control");
    }
}

// A save is asked for in one frame (F5, the Save page) and written at the next update: whatever came in between
// that forbids a save forbids it then too, and the quick save there was stays whole.
TEST_F(DuskfallGameModeFrameTest, aSaveAskedForIsNotWrittenWhenThePlayerDiedOrAPathBeganOrTheLevelEndedSince)
{
    const int quick = Duskfall_SaveGameInterface::getQuickSaveSlot();
    const std::string file = m_saveGames.getSlotFileName(quick).c_str();
    const auto ask = [&] {
        m_game->setOperationSlot(quick);
        m_game->requestOperation(Duskfall_GameModeInterface::kOperationSave);
        ASSERT_EQ(m_game->getPendingOperation(), Duskfall_GameModeInterface::kOperationSave);
    };
    // Asked and written with nothing in between.
    ASSERT_NO_FATAL_FAILURE(ask());
    frame(0.02f);
    ASSERT_TRUE(std::filesystem::is_regular_file(file));
    const std::string written = frameReadFile(file.c_str());

    const struct
    {
        const char* name;
        std::function<void()> between;
    } rows[] = {
        {"a camera path began", [this] { m_game->pause(false); }},
        {"the player died", [this] { player().die(); }},
        {"the level ended", [this] { m_game->endLevel(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(ask());
        row.between();
        frame(0.02f);
        EXPECT_EQ(m_game->getPendingOperation(), 0);
        EXPECT_TRUE(frameReadFile(file.c_str()) == written) << "the quick save there was";
        // Back to a game that may save, for the next row.
        if (m_game->isPaused()) {
            ASSERT_TRUE(m_game->isCameraPathRunning());
            m_game->resume();
            frame(0.02f);
            ASSERT_FALSE(m_game->isCameraPathRunning());
        }
        if (m_game->getPlayer() && player().isDyingOrDead()) {
            player().setHealthInternal(100.0f, X_Character::kHitPlain, false);
            frame(0.02f);
        }
    }
}

TEST_F(DuskfallGameModeFrameTest, theListenerHearsFromThePlayersHeadInTheCamerasFrame)
{
    player().setListenerPoint(V3(0.0f, 1.5f, 0.0f));
    frame(0.1f);
    const M_Matrix4x3Template<float>& place = player().getMatrix();
    M_Matrix4x3Template<float> intoCamera = m_game->getPlayerCamera().getMatrix();
    intoCamera.invertRigid();
    const V3 expected = intoCamera.transformPoint(place.transformPoint(V3(0.0f, 1.5f, 0.0f)));
    const V3 offset = S_Test::listenerOffset(*m_game->getPlayerCamera().getListener()).t;
    EXPECT_NEAR(offset.x, expected.x, 1e-4f);
    EXPECT_NEAR(offset.y, expected.y, 1e-4f);
    EXPECT_NEAR(offset.z, expected.z, 1e-4f);
    EXPECT_GT(offset.z, 0.0f) << "the camera stands behind the player, the head ahead of it";

    // A camera in another room hears the head carried through the exits between the two rooms.
    Duskfall_Level& level = m_game->getLevel();
    X_LevelRuntimeRoom* playerRoom = player().getRoom();
    X_LevelRuntimeRoom* cameraRoom = nullptr;
    M_Matrix4x3Template<float> path = M_Matrix4x3Template<float>::identity();
    for (int i = 0; i < level.getRoomCount() && !cameraRoom; ++i) {
        if (level.getRoom(i) != playerRoom && playerRoom->getRoomPath(level.getRoom(i), path)) {
            cameraRoom = level.getRoom(i);
        }
    }
    ASSERT_NE(cameraRoom, nullptr) << "the docks have a second room reached through an exit";
    ASSERT_FALSE(path == M_Matrix4x3Template<float>::identity()) << "the rooms' frames differ";
    const M_Matrix4x3Template<float> cameraPlace(M_Matrix3Template<float>(), V3(1.0f, 2.0f, 3.0f));
    Duskfall_PlayerCamera& camera = m_game->getPlayerCamera();
    camera.init(m_audio.getListener(), G_FColor(), false, G_FColor(), 0.0f, 0.0f, cameraRoom, cameraPlace.t,
                cameraPlace.R, &m_config->getCamera(), m_game->getCameras());
    camera.activate();
    m_game->toggleCamera(); // the fly camera in use: the follow camera stays where it was put
    frame(0.1f);
    const V3 carried = path.transformPoint(place.transformPoint(V3(0.0f, 1.5f, 0.0f)));
    const V3 inCamera = S_Test::listenerOffset(*camera.getListener()).t;
    EXPECT_NEAR(inCamera.x, carried.x - 1.0f, 1e-3f);
    EXPECT_NEAR(inCamera.y, carried.y - 2.0f, 1e-3f);
    EXPECT_NEAR(inCamera.z, carried.z - 3.0f, 1e-3f);
}

TEST_F(DuskfallGameModeFrameTest, thePainkillerControlSendsThePainkillerMessagesOnlyWhenThePlayerMayTakeOne)
{
    m_config->getPainkiller().parseMessages(m_game->getNameTable());
    struct Row
    {
        const char* name;
        bool pressed, canTake, bound, paused;
        int sent;
    };
    const Row rows[] = {
        {"taken", true, true, true, false, 1},         {"not pressed", false, true, true, false, 0},
        {"none to take", true, false, true, false, 0}, {"the controls are away", true, true, false, false, 0},
        {"paused", true, true, true, true, 0},
    };
    // The player owns one painkiller; whether it may take it is down to its health.
    const int painkiller = player().getPainkillerWeaponID();
    X_WeaponInventoryEntry* pocket = player().getWeaponArsenal()->getInventoryEntry(painkiller);
    ASSERT_NE(pocket, nullptr);
    pocket->addWeapon(painkiller, true);
    pocket->addAmmo(1, 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_probe.marks.clear();
        player().getProperties().setHealth(player().getMaximumHealth() * (row.canTake ? 0.5f : 1.0f));
        localInput()->setPlayerInput(row.bound ? &m_game->getPlayerInput() : nullptr);
        if (row.paused) {
            m_game->pause(false);
        }
        State controls;
        controls.painkillerPressed = row.pressed;
        frame(0.1f, controls);
        EXPECT_EQ(m_probe.count("Painkiller"), row.sent);
        if (row.paused) {
            m_game->resume();
        }
    }
}

TEST_F(DuskfallGameModeFrameTest, aSpawnedItemThatLeftEveryRoomIsGivenBackAtTheNextFrame)
{
    X_LevelItemImplementation& items = *m_game->getLevelItems();
    const X_LevelItem* quay = items.findPlacedItem("QuayMedkit");
    ASSERT_NE(quay, nullptr);
    X_LevelItemMessage_CreateLevelItem message;
    message.parseArguments("Health");
    ASSERT_NE(items.checkCreateLevelItem(message), nullptr);
    const std::size_t placed = items.getLiveItems().size();
    items.createLevelItem(message, quay->getRoom(), quay->getPosition() + V3(0, 0, 1), quay->getMatrix());
    ASSERT_EQ(items.getLiveItems().size(), placed + 1);
    X_LevelItem* spawned = nullptr;
    for (const auto& [item, definition] : items.getLiveItems()) {
        if (!item->getObjectID()->isValid()) {
            spawned = item;
        }
    }
    ASSERT_NE(spawned, nullptr);
    frame(0.1f);
    EXPECT_EQ(items.getLiveItems().count(spawned), 1u) << "an item in a room stays";

    spawned->removeFromLevel();
    frame(0.1f);
    EXPECT_EQ(items.getLiveItems().count(spawned), 0u) << "given back to the pool";
    EXPECT_EQ(items.getLiveItems().size(), placed) << "the placed items stay";
}

TEST_F(DuskfallGameModeFrameTest, theTimedModeBeepsAtMostOncePerBeepIntervalBelowBeepTime)
{
    m_game->getDifficultyLevels()->setCurrentLevelId(4);
    // BeepTime 10 and BeepInterval 1 as shipped: the player's time left falls by a quarter second a frame.
    int beeps = 0;
    for (float left = 11.0f; left > -0.5f; left -= 0.25f) {
        player().setTimedModeTimeLeft(left);
        m_probe.marks.clear();
        frame(0.1f);
        beeps += m_probe.count("TimerBeep");
    }
    EXPECT_EQ(beeps, 10) << "at 10, 9, ... 1 s left; none at 0 or after";
    EXPECT_FLOAT_EQ(m_game->getLastBeepTime(), 1.0f);
    EXPECT_FLOAT_EQ(m_game->getPlayerTimeValue(), player().getTimedModeTimeLeft()) << "what the HUD shows";

    m_game->getDifficultyLevels()->setCurrentLevelId(1);
    player().setTimedModeTimeLeft(5.0f);
    m_probe.marks.clear();
    frame(0.1f);
    EXPECT_EQ(m_probe.count("TimerBeep"), 0) << "only the timed mode beeps";
}

// ---- bullet time

TEST_F(DuskfallGameModeFrameTest, theSlowMotionControlSwitchesOnlyAboveTheThreshold)
{
    struct Row
    {
        float meter;
        bool on;
        int uses;
        int refusals;
    };
    const Row rows[] = {{0.3f, false, 0, 1}, {0.31f, true, 1, 0}};
    State slowMotion;
    slowMotion.slowMotionPressed = true;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.meter);
        send("GM_ResetShootDodgeBulletTimeCounters()");
        m_probe.marks.clear();
        send("GM_SetPlayerControlledSlowMotion( " + std::to_string(row.meter) + " )");
        frame(0.0f, slowMotion);
        EXPECT_EQ(m_game->isBulletTimeActive(), row.on);
        EXPECT_EQ(m_game->getBulletTimeUses(), row.uses);
        EXPECT_EQ(m_game->showBulletTimeTip(), row.uses < 1) << "ShowBulletTimeTipIfUsedLessThan is 1";
        EXPECT_EQ(m_probe.count("BulletTimeEmpty"), row.refusals);
        EXPECT_EQ(m_probe.count("BulletTimeStart"), row.on ? 1 : 0);
    }
    frame(0.0f, slowMotion);
    EXPECT_FALSE(m_game->isBulletTimeActive()) << "pressed again, it goes off";
    EXPECT_NEAR(m_game->getBulletTimeEnergy(), 0.21f, 1e-5f) << "with the turn-off penalty";
}

TEST_F(DuskfallGameModeFrameTest, bulletTimeLastsSlowMotionTimeInRealTimeWhateverTheGameSpeed)
{
    State slowMotion;
    slowMotion.slowMotionPressed = true;
    for (const float speed : {1.0f, 0.25f}) {
        SCOPED_TRACE(speed);
        send("GM_SetPlayerControlledSlowMotion( 1 )");
        send("GM_ChangeGameSpeed( " + std::to_string(speed) + ", 0 )");
        frame(0.0f);
        m_probe.marks.clear();
        frame(0.0f, slowMotion);
        ASSERT_TRUE(m_game->isBulletTimeActive());
        run(9.9f);
        EXPECT_TRUE(m_game->isBulletTimeActive()) << "9.9 s in";
        EXPECT_FLOAT_EQ(m_game->getGameSpeed(), speed);
        run(0.2f);
        EXPECT_FALSE(m_game->isBulletTimeActive()) << "10.1 s in";
        EXPECT_FLOAT_EQ(m_game->getBulletTimeEnergy(), 0.0f);
        run(1.0f);
        EXPECT_EQ(m_probe.count("BulletTimeEnd"), 1);
    }
}

TEST_F(DuskfallGameModeFrameTest, bulletTimeEndsWhenTheCameraPathEndsOrIsSkipped)
{
    State slowMotion;
    slowMotion.slowMotionPressed = true;
    State skip;
    skip.usePressed = true;
    skip.useDown = true;
    struct Row
    {
        const char* name;
        bool skipped;
        float seconds; // the intro's 4 s and the overview's 1 s when played out
    };
    const Row rows[] = {{"played out", false, 5.3f}, {"skipped", true, 0.1f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        send("GM_SetPlayerControlledSlowMotion( 1 )");
        frame(0.0f, slowMotion);
        ASSERT_TRUE(m_game->isBulletTimeActive());
        playSamplePath(*m_game->getCameras(), SamplePath::Absolute, player());
        run(0.5f);
        EXPECT_TRUE(m_game->isBulletTimeActive()) << "while the path plays";
        run(row.seconds, row.skipped ? skip : State());
        EXPECT_FALSE(m_game->getCameras()->isPathRunning());
        EXPECT_FALSE(m_game->isBulletTimeActive());
        frame(0.1f);
    }
}

TEST_F(DuskfallGameModeFrameTest, aTapOfTheBulletTimeControlSwitchesAndAPressWithMovementDoesNot)
{
    State down;
    down.bulletTimeDown = true;
    State moving = down;
    moving.forwardAxis = 1.0f;
    State strafing = down;
    strafing.strafeAxis = -0.5f;
    State dodging = down;
    dodging.dodgeLeft = true;
    const State up;

    struct Row
    {
        const char* name;
        std::vector<State> frames;
        bool on;
    };
    const Row rows[] = {
        {"a tap", {down, up}, true},
        {"a long press alone is a tap too", {down, down, down, up}, true},
        {"moving", {down, moving, up}, false},
        {"strafing", {down, strafing, up}, false},
        {"dodging", {down, dodging, down, up}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        send("GM_SetPlayerControlledSlowMotion( 1 )");
        send("GM_EnableBulletTime( 0 )");
        for (const State& controls : row.frames) {
            frame(0.0f, controls);
        }
        EXPECT_EQ(m_game->isBulletTimeActive(), row.on);
        EXPECT_EQ(m_game->getShootDodgeKeyState(), 0);
    }
}

TEST_F(DuskfallGameModeFrameTest, pausedOrInACameraPathTheMeterStandsButKillsStillCount)
{
    const std::function<void(bool)> holds[] = {
        [this](bool on) {
            if (on != m_game->isPaused()) {
                on ? m_game->pause(false) : m_game->resume();
            }
        },
        [this](bool on) {
            playSamplePath(*m_game->getCameras(), on ? SamplePath::Parented : SamplePath::None, player());
        },
    };
    const float gained = 0.1f * m_game->getDifficultyLevels()->getBulletTimeGainedPerKillMultiplier();
    ASSERT_GT(gained, 0.0f);
    for (const bool bulletTime : {true, false}) {
        SCOPED_TRACE(bulletTime ? "draining" : "regenerating");
        send("GM_SetPlayerControlledSlowMotion( 0.5 )");
        send(std::string("GM_EnableBulletTime( ") + (bulletTime ? "1" : "0") + " )");
        send("GM_SetPlayerControlledSlowMotion( 0.5 )");
        ASSERT_EQ(m_game->isBulletTimeActive(), bulletTime);
        for (const auto& hold : holds) {
            hold(true);
            const float meter = m_game->getBulletTimeEnergy();
            run(2.0f);
            EXPECT_FLOAT_EQ(m_game->getBulletTimeEnergy(), meter) << "the meter stands";
            // A kill pays the player's own frame (not run while paused); the game's next frame counts it.
            X_Character::addPendingKillBonuses(0.0f, 0.0f, 0.1f);
            player().update(X_TimeUpdate(0.0f, 0.0f, 1.0f));
            frame(0.1f);
            EXPECT_NEAR(m_game->getBulletTimeEnergy(), meter + gained, 1e-5f) << "the kill counts";
            hold(false);
        }
        EXPECT_EQ(m_game->isBulletTimeActive(), bulletTime);
        // Running again, the meter moves in real time: SlowMotionTime 10 s down, RegenerationTime 20 s up.
        const float meter = m_game->getBulletTimeEnergy();
        run(2.0f);
        EXPECT_NEAR(m_game->getBulletTimeEnergy(), meter + (bulletTime ? -0.2f : 0.1f), 1e-4f);
    }
}

TEST_F(DuskfallGameModeFrameTest, theBlockFlagHoldsThePlayersRequestsBackOnlyWithTheAidOption)
{
    State slowMotion;
    slowMotion.slowMotionPressed = true;
    struct Row
    {
        bool aid;
        bool on;
    };
    const Row rows[] = {{true, false}, {false, true}};
    const bool saved = gameModeGlobalFlag();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.aid);
        setGameModeGlobalFlag(true);
        send("GM_EnableBulletTime( 0 )");
        send("GM_SetPlayerControlledSlowMotion( 1 )");
        send("GM_EnableBulletTimeBlock( 1 )");
        setGameModeGlobalFlag(row.aid);
        m_probe.marks.clear();
        frame(0.0f, slowMotion);
        EXPECT_EQ(m_game->isBulletTimeActive(), row.on);
        EXPECT_EQ(m_probe.count("BulletTimeEmpty"), 0) << "a held-back request is no refusal";
    }
    // The character's own refusal still sounds while requests are held back.
    setGameModeGlobalFlag(true);
    send("GM_EnableBulletTime( 0 )");
    m_probe.marks.clear();
    properties().setSlowMotionRequest(true);
    frame(0.0f, slowMotion);
    EXPECT_EQ(m_probe.count("BulletTimeEmpty"), 1);
    EXPECT_FALSE(properties().isSlowMotionRequested()) << "the request is cleared";
    setGameModeGlobalFlag(saved);
}

TEST_F(DuskfallGameModeFrameTest, aShootDodgeCostsThePenaltyOnlyWhileBulletTimeIsOff)
{
    struct Row
    {
        bool on;
        float after; // from 0.8, ShootDodgePenalty 0.2
    };
    const Row rows[] = {{false, 0.6f}, {true, 0.8f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.on);
        send("GM_SetPlayerControlledSlowMotion( 0.8 )");
        send(std::string("GM_EnableBulletTime( ") + (row.on ? "1" : "0") + " )");
        send("GM_SetPlayerControlledSlowMotion( 0.8 )");
        send("GM_ResetShootDodgeBulletTimeCounters()");
        properties().setSlowMotionDrain(true);
        frame(0.0f);
        EXPECT_NEAR(m_game->getBulletTimeEnergy(), row.after, 1e-5f);
        EXPECT_EQ(m_game->getShootDodges(), 1);
        EXPECT_FALSE(properties().isSlowMotionDrain());
        EXPECT_TRUE(m_game->showShootDodgeTip()) << "ShowShootDodgeTipIfUsedLessThan is 2";
    }
    properties().setSlowMotionDrain(true);
    frame(0.0f);
    EXPECT_FALSE(m_game->showShootDodgeTip()) << "two shoot-dodges";
    // The character may shoot-dodge only above ShootDodgeThreshold (0.25).
    send("GM_SetPlayerControlledSlowMotion( 0.25 )");
    frame(0.0f);
    EXPECT_FALSE(properties().isSlowMotionAvailable());
    send("GM_SetPlayerControlledSlowMotion( 0.26 )");
    frame(0.0f);
    EXPECT_TRUE(properties().isSlowMotionAvailable());
}

TEST_F(DuskfallGameModeFrameTest, theMusicSinksToMusicVolumeWhileBulletTimeRunsAndComesBack)
{
    const S_Listener& camera = *m_game->getPlayerCamera().getListener();
    send("GM_SetPlayerControlledSlowMotion( 1 )");
    send("GM_EnableBulletTime( 1 )");
    m_probe.marks.clear();
    frame(0.1f);
    EXPECT_NEAR(camera.getMusicVolume(), 0.8f, 1e-5f) << "0.1 s of the 0.5 s fade";
    ASSERT_NE(m_game->getFlyCamera().getListener(), nullptr);
    EXPECT_FLOAT_EQ(m_game->getFlyCamera().getListener()->getMusicVolume(), camera.getMusicVolume())
        << "both listeners";
    EXPECT_EQ(m_probe.count("Heartbeat"), 1) << "the first heartbeat comes with the first frame";
    run(0.9f);
    EXPECT_EQ(m_probe.count("Heartbeat"), 1);
    frame(0.1f);
    EXPECT_EQ(m_probe.count("Heartbeat"), 2) << "HeartbeatSoundInterval (0.95 s) later";
    EXPECT_FLOAT_EQ(camera.getMusicVolume(), 0.4f) << "down to MusicVolume, not below";
    send("GM_EnableBulletTime( 0 )");
    frame(0.2f);
    EXPECT_NEAR(camera.getMusicVolume(), 0.8f, 1e-5f);
    run(1.0f);
    EXPECT_FLOAT_EQ(camera.getMusicVolume(), 1.0f);
    EXPECT_EQ(m_probe.count("Heartbeat"), 2) << "no heartbeat while bullet time is off";
}

TEST_F(DuskfallGameModeFrameTest, aPistolPickedUpWithEmptyHandsIsDrawnAndTheDrawEnds)
{
    // The training room gives no weapon: the player starts with nothing in hand.
    m_game->levelDeinit();
    m_game->levelInit("Tutorial", false, false);
    ASSERT_TRUE(m_game->isLevelRunning());
    if (m_game->isCameraPathRunning()) {
        m_game->getCameras()->abortPath();
    }
    m_game->getPlayerInput().clearState();
    X_WeaponArsenal& arsenal = *player().getWeaponArsenal();
    ASSERT_FALSE(arsenal.hasActiveWeapon());
    const int pistol = arsenal.getWeaponIDByName("Pistol");
    const bool autoSelect = X_Character::isAutoWeaponSelectOn();
    X_Character::setAutoWeaponSelect(true);
    // Unseen by a renderer, the player is kept updated as a drawn one is.
    for (const char* line : {"player->C_ForceUpdate( 10 );", "player->C_PickupWeapon( Pistol );",
                             "player->C_PickupAmmo( Pistol, 12 );"}) {
        const X_MessagePointer message(X_Message::parseText(line));
        X_MessageQueue::send(message.get(), m_owner);
    }
    X_Character::setAutoWeaponSelect(autoSelect);
    constexpr int kDraw = 45;
    constexpr int kIdle = 12;
    int frames = 0;
    bool drawn = false;
    for (; frames < 150 && !(drawn && localInput()->getUpperBodyAnimationState() != kDraw); ++frames) {
        X_InputSystem::update(0.02f);
        m_game->update(0.02f);
        drawn = drawn || localInput()->getUpperBodyAnimationState() == kDraw;
        if (frames == 1) {
            ASSERT_TRUE(arsenal.hasActiveWeapon()) << "nothing to put away: the pistol is in hand at once";
            EXPECT_EQ(arsenal.getActiveWeaponID(), pistol);
        }
    }
    EXPECT_TRUE(drawn);
    EXPECT_LT(frames, 150) << "the draw ends";
    EXPECT_EQ(localInput()->getUpperBodyAnimationState(), kIdle);
    EXPECT_EQ(properties().getCurrentWeaponID(), pistol);
    EXPECT_EQ(properties().getSelectedWeaponID(), pistol);
    EXPECT_EQ(arsenal.getActiveWeaponID(), pistol);
}

TEST_F(DuskfallGameModeFrameTest, aShotgunPickedUpWithThePistolInHandIsChangedToAndTheChangeEnds)
{
    X_WeaponArsenal& arsenal = *player().getWeaponArsenal();
    const int pistol = arsenal.getWeaponIDByName("Pistol");
    const int shotgun = arsenal.getWeaponIDByName("Shotgun");
    ASSERT_EQ(arsenal.getActiveWeaponID(), pistol);
    m_game->getPlayerInput().clearState();
    const bool autoSelect = X_Character::isAutoWeaponSelectOn();
    X_Character::setAutoWeaponSelect(true);
    for (const char* line : {"player->C_ForceUpdate( 10 );", "player->C_PickupWeapon( Shotgun );",
                             "player->C_PickupAmmo( Shotgun, 8 );"}) {
        const X_MessagePointer message(X_Message::parseText(line));
        X_MessageQueue::send(message.get(), m_owner);
    }
    X_Character::setAutoWeaponSelect(autoSelect);
    // The pistol is put away, the shotgun taken and drawn, two-handed; then the upper body is free again.
    constexpr int kHolster = 46;
    constexpr int kDraw = 45;
    bool holstered = false;
    bool drawn = false;
    int frames = 0;
    for (; frames < 250; ++frames) {
        X_InputSystem::update(0.02f);
        m_game->update(0.02f);
        const int upper = localInput()->getUpperBodyAnimationState();
        holstered = holstered || upper == kHolster;
        drawn = drawn || upper == kDraw;
        if (drawn && upper != kDraw) {
            break;
        }
    }
    EXPECT_TRUE(holstered);
    EXPECT_TRUE(drawn);
    EXPECT_LT(frames, 250) << "the holster and the draw end";
    EXPECT_EQ(arsenal.getActiveWeaponID(), shotgun);
    EXPECT_EQ(properties().getCurrentWeaponID(), shotgun);
    EXPECT_TRUE(properties().useTwoHandedAnimations());
}

TEST_F(DuskfallGameModeFrameTest, theUseControlAtTheWarehouseSwitchOpensTheDoorOnlyFacingIt)
{
    // Nothing draws here; the player, always in view in the game, is kept updated as a drawn frame keeps it.
    const auto seenFrames = [this](int count, const State& controls) {
        for (int i = 0; i < count; ++i) {
            player().forceUpdate();
            frame(0.1f, controls);
        }
    };
    player().setImmortal(true); // the Watchman stands close by
    Duskfall_Level& level = m_game->getLevel();
    X_LevelRuntimeRoom* warehouse = nullptr;
    for (int i = 0; i < level.getRoomCount(); ++i) {
        if (level.getRoom(i)->getName() != nullptr && *level.getRoom(i)->getName() == "Warehouse") {
            warehouse = level.getRoom(i);
        }
    }
    const X_LevelRuntimeFSM* const door = level.findDynamicObject("Door");
    const X_LevelRuntimeFSM* const doorSwitch = level.findTrigger("DoorSwitch.TRIGGER");
    ASSERT_NE(warehouse, nullptr);
    ASSERT_NE(door, nullptr);
    ASSERT_NE(doorSwitch, nullptr);
    // The warehouse's frame in the sample level: a quarter turn, 20 m along x; a place is given in the room's frame.
    X_Character::M3 quarterTurn;
    quarterTurn.setRotation({0.0f, 1.0f, 0.0f}, 1.57079633f);
    X_Character::M43 toRoom(quarterTurn, V3(20.0f, 0.0f, 0.0f));
    toRoom.invert();

    // The switch by the office door, the player 1.2 m short of it: turned away first, then facing it.
    struct Row
    {
        const char* facing;
        float turn; // about the vertical axis, radians
        bool opens;
    };
    const Row rows[] = {{"away", 3.14159265f, false}, {"the switch", 0.0f, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.facing);
        X_Character::M3 turned;
        turned.setRotation({0.0f, 1.0f, 0.0f}, row.turn);
        player().requestTeleport(
            warehouse, X_Character::M43(turned * toRoom.R, toRoom.transformPoint(V3(27.0f, 0.0f, 16.8f))));
        seenFrames(5, State());
        EXPECT_EQ(properties().canUse(), row.opens);
        ASSERT_STRCASEEQ(door->getCurrentState().c_str(), "Closed");

        State use;
        use.usePressed = true;
        use.useDown = true;
        seenFrames(1, use);
        seenFrames(20, State());
        EXPECT_STRCASEEQ(doorSwitch->getCurrentState().c_str(), row.opens ? "On" : "Off");
        EXPECT_STRCASEEQ(door->getCurrentState().c_str(), row.opens ? "Open" : "Closed");
        EXPECT_FALSE(properties().isDyingOrDead());
    }
}

TEST_F(DuskfallGameModeFrameTest, theClosedWarehouseDoorStopsThePlayerAndTheOpenOneLetsHimThrough)
{
    Duskfall_Level& level = m_game->getLevel();
    X_LevelRuntimeRoom* warehouse = nullptr;
    X_LevelRuntimeRoom* office = nullptr;
    for (int i = 0; i < level.getRoomCount(); ++i) {
        const auto* name = level.getRoom(i)->getName();
        if (name != nullptr && *name == "Warehouse") {
            warehouse = level.getRoom(i);
        } else if (name != nullptr && *name == "Office") {
            office = level.getRoom(i);
        }
    }
    auto* const door = dynamic_cast<X_LevelRuntimeDynamicObject*>(level.findDynamicObject("Door"));
    ASSERT_NE(warehouse, nullptr);
    ASSERT_NE(office, nullptr);
    ASSERT_NE(door, nullptr);
    // Nothing draws here: the player and the door, both in view in the game, are kept updated as drawn ones are.
    const auto seenFrames = [&](int count, const State& controls) {
        for (int i = 0; i < count; ++i) {
            player().forceUpdate();
            door->setLastRenderedFrame(getGameFrameNumber());
            frame(0.1f, controls);
        }
    };
    player().setImmortal(true); // the Watchman stands close by
    // Places are given in the level's frame; the warehouse's is a quarter turn, 20 m along x.
    X_Character::M3 quarterTurn;
    quarterTurn.setRotation({0.0f, 1.0f, 0.0f}, 1.57079633f);
    const X_Character::M43 fromWarehouse(quarterTurn, V3(20.0f, 0.0f, 0.0f));
    X_Character::M43 toWarehouse = fromWarehouse;
    toWarehouse.invert();
    const auto placeInWarehouse = [&](const V3& at) {
        player().requestTeleport(warehouse, X_Character::M43(toWarehouse.R, toWarehouse.transformPoint(at)));
        seenFrames(5, State());
    };

    // Facing the office, 2.7 m short of the door's near face (19.7 m along z) and clear of the Watchman; the door is
    // 4 m wide across the opening, so this is a metre off its middle: 3 s at full speed reach it.
    const auto walkAtTheDoor = [&] {
        placeInWarehouse(V3(31.0f, 0.0f, 17.0f));
        State forward;
        forward.forwardAxis = 1.0f;
        seenFrames(30, forward);
        seenFrames(5, State());
    };

    ASSERT_STRCASEEQ(door->getCurrentState().c_str(), "Closed");
    walkAtTheDoor();
    ASSERT_EQ(player().getRoom(), warehouse) << "the player went through the closed door";
    const V3 stopped = fromWarehouse.transformPoint(player().getPosition());
    EXPECT_LT(stopped.z, 19.7f - player().getRadius() + 0.02f) << "the capsule is in the door";
    EXPECT_GT(stopped.z, 19.7f - player().getRadius() - 0.1f) << "the player stopped short of the door";
    EXPECT_NEAR(stopped.x, 31.0f, 0.05f) << "the door turned the player aside";

    // The switch opens it: the door rises out of the way.
    placeInWarehouse(V3(27.0f, 0.0f, 16.8f));
    State use;
    use.usePressed = true;
    use.useDown = true;
    seenFrames(1, use);
    seenFrames(30, State());
    ASSERT_STRCASEEQ(door->getCurrentState().c_str(), "Open");
    EXPECT_GT(fromWarehouse.transformPoint(door->getPosition()).y, 5.0f) << "the door did not rise";

    walkAtTheDoor();
    EXPECT_EQ(player().getRoom(), office) << "the open door still stops the player";
}

} // namespace
