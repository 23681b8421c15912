// The game mode between levels, as the mode switch, the save games and the game information see it.

#include "gamemode/Duskfall_GameMode.h"

#include "ai/navigation/X_GlobalAIObject.h"
#include "audio/X_AudioImplementation.h"
#include "cameras/X_CameraImplementation.h"
#include "cameras/X_CameraPath.h"
#include "characters/X_AnimationPairTable.h"
#include "characters/X_Character.h"
#include "characters/X_CharacterFactory.h"
#include "characters/X_CharacterShadow.h"
#include "effects/X_DecalImplementation.h"
#include "levelitems/X_LevelItemImplementation.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_TimeUpdate.h"
#include "modes/Duskfall_SaveGameInterface.h"
#include "projectiles/X_ProjectileImplementation.h"
#include "runtime/X_LevelRuntimeObjectBase.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "scripting/X_LevelRuntimeFSM.h"
#include "settings/Duskfall_CharacterConfig.h"
#include "settings/Duskfall_DecalConfig.h"
#include "settings/Duskfall_DetailSettings.h"
#include "settings/Duskfall_GlobalConfig.h"
#include "settings/Duskfall_ProjectileConfig.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBLevel.h"
#include "shareddb/X_SharedDBSkin.h"
#include "shareddb/X_SharedDBStringTable.h"
#include "shareddb/X_SharedDBWeapon.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/gamemode/GameModeContent.h"
#include "tests/gamemode/SamplePaths.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchDir.h"

#include "O_File.h"
#include "O_MemoryFile.h"
#include "O_Script.h"
#include "S_Listener.h"
#include "S_Test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Builds a complete game mode between levels from the shipped settings, sample content, a
// recording engine and a scratch folder, and checks it through its public calls. The tests share
// one pattern: set a slot, level or file name, request an operation, then let update() or
// runPendingOperation() carry it out and look at what is left pending. Tests that need a player
// load the docks level directly and take it down themselves. Members are built in declaration
// order and destroyed in reverse, and several initialisers read earlier members, so their order
// matters.
class DuskfallGameModeTest : public ::testing::Test
{
protected:
    DuskfallGameModeTest()
    {
        S_Test::useManualMixing(2, 8000);
        // The shipped settings are read, not a test copy, so the literal numbers expected in the
        // tests (fade-in time, timeouts, decal budgets) follow this file and have to change with
        // it.
        O_Script settings(DF_SOURCE_DIR "/content/data/globalconfig.txt");
        m_config = std::make_unique<Duskfall_GlobalConfig>(settings);
        // The string table must be on disk before the next statement opens it. It holds just the
        // two description prefixes, for quick saves and auto saves.
        m_folder.write("StringTable.txt", "[QuickSaveGameDescriptionPrefix]\n{\n    String = \"Quick: \"\n}\n"
                                          "[AutoSaveGameDescriptionPrefix]\n{\n    String = \"Auto: \"\n}\n");
        m_strings = std::make_unique<X_SharedDBStringTable>((m_folder.path() / "StringTable.txt").string().c_str());
        // The game and the save-game interface refer to each other. The game is given the address
        // of m_saveGames first, and init() below then hands the finished game back to the
        // interface, so init() cannot move above this line.
        m_game = std::make_unique<Duskfall_GameMode>(nullptr, &m_audio, nullptr, nullptr, m_content.sharedDB(),
                                                     &m_owner, &m_owner, &m_owner, &m_saveGames, *m_config);
        m_saveGames.init(&m_config->getSaveGame(), m_strings.get(), m_game.get(), nullptr, nullptr);
    }
    // The body runs before any member is destroyed, so the interface is shut down while the game
    // and the string table given to init() still exist.
    ~DuskfallGameModeTest() override { m_saveGames.deinit(); }

    // Declared first because both environment settings below take its path. Being destroyed last,
    // it also outlives everything that was pointed at it.
    const ScratchDir m_folder;
    const ScopedEnvironment m_documents{"XDG_DOCUMENTS_DIR", m_folder.path().string().c_str()};
    // The scratch folder starts with nothing but the string table, so no player profile is found
    // here. The shadow checks in the construction test count on that.
    const ScopedEnvironment m_profile{"DUSKFALL_PROFILE_DIR", m_folder.path().string().c_str()};
    // One object ID stands in for the three separate ID arguments of the game mode's constructor.
    const X_ObjectID m_owner;
    // The particle service combines its textures into engine maps; the weapon factory loads the sample weapons'
    // meshes; the levels draw through it too.
    RecordingEngine m_engine;
    // Has to come before m_audio, whose initialiser reads the sound categories and the music from
    // this database.
    const GameModeContent m_content;
    X_AudioImplementation m_audio{m_content.sharedDB()->getSoundCategories(), m_content.sharedDB()->getMusic()};
    std::unique_ptr<Duskfall_GlobalConfig> m_config;
    std::unique_ptr<X_SharedDBStringTable> m_strings;
    Duskfall_SaveGameInterface m_saveGames;
    // Declared after m_saveGames, so the game is destroyed before the interface whose address it
    // was given.
    std::unique_ptr<Duskfall_GameMode> m_game;
};

TEST_F(DuskfallGameModeTest, betweenLevelsThereIsNoLevelNoPlayerAndNothingToSave)
{
    EXPECT_FALSE(m_game->isLevelRunning());
    EXPECT_EQ(m_game->getPlayerCharacter(), nullptr);
    EXPECT_FALSE(m_game->canSaveNow());
    EXPECT_EQ(m_game->getMode(), m_game.get());
    EXPECT_FLOAT_EQ(m_game->getBulletTimeMarker(), 0.2f) << "the larger of Threshold and ShootDodgeThreshold";
    EXPECT_FLOAT_EQ(m_game->getFadeInTime(), 0.05f) << "the first fade-in of the run is the short one";
    EXPECT_FLOAT_EQ(m_game->getWideScreenMultiplier(), 0.75f);
    EXPECT_FALSE(m_game->isUpdatedInBackground());
}

// Requests are checked when they are made, not when they run: a refused one leaves the pending
// operation at 0 without an exception. The slot has to be set before the request, because the
// check for a load looks at that slot.
TEST_F(DuskfallGameModeTest, operationsTheGameCannotCarryOutAreDroppedWhenRequested)
{
    m_game->setOperationSlot(5);
    m_game->requestOperation(Duskfall_GameModeInterface::kOperationLoad);
    EXPECT_EQ(m_game->getPendingOperation(), 0) << "slot 5 holds no save game";
    m_game->setOperationSlot(3);
    m_game->requestOperation(Duskfall_GameModeInterface::kOperationSave);
    EXPECT_EQ(m_game->getPendingOperation(), 0) << "no save without a running level";
}

// A save made between levels names no loading-screen picture: these saves are read back with no screen to draw on.
TEST_F(DuskfallGameModeTest, anAutoSaveRunsAtTheNextUpdateAndItsGameStateReadsBack)
{
    m_engine.driver().restoreDisplayMode();
    m_game->setOperationSlot(Duskfall_SaveGameInterface::getAutoSaveSlot());
    // An auto save is accepted with no level running, whereas the plain save in the test above is
    // dropped in the same situation.
    m_game->requestOperation(Duskfall_GameModeInterface::kOperationAutoSave);
    EXPECT_EQ(m_game->getPendingOperation(), Duskfall_GameModeInterface::kOperationAutoSave);
    // One update is enough, with no fade-in completed beforehand. Only the start of a level is
    // shown to wait for the fade.
    m_game->update(0.02f);
    EXPECT_EQ(m_game->getPendingOperation(), 0);
    // Fatal on purpose: a load from an empty slot is dropped when requested, so the rest of the
    // test would have nothing to run.
    ASSERT_TRUE(m_saveGames.slotExists(Duskfall_SaveGameInterface::getAutoSaveSlot()));

    // The slot is set anew for the load, since a slot does not outlast its operation: the test of
    // failing operations finds it at -1 afterwards.
    m_game->setOperationSlot(Duskfall_SaveGameInterface::getAutoSaveSlot());
    m_game->requestOperation(Duskfall_GameModeInterface::kOperationLoad);
    ASSERT_EQ(m_game->getPendingOperation(), Duskfall_GameModeInterface::kOperationLoad);
    EXPECT_NO_THROW(m_game->runPendingOperation()) << "the game reads back the chunk it wrote";
}

TEST_F(DuskfallGameModeTest, aGameStateOfANewerVersionIsRefused)
{
    O_MemoryFile file;
    // The chunk is left empty, so the version number in its header is the only thing that can be
    // refused.
    file.createChunk(Duskfall_GameMode::kStateChunk, Duskfall_GameMode::kStateVersion + 1);
    file.closeChunk();
    // Writing leaves the position at the end of the file; without going back to the start,
    // loadGameState() would not meet the chunk header.
    file.seek(0, O_MemoryFile::kSeekBegin);
    // The game throws its exceptions as pointers, so an expectation or a handler must name the
    // pointer type. Naming the class alone would not match.
    EXPECT_THROW(m_game->loadGameState(file), Duskfall_GameModeException_Version*);
}

TEST_F(DuskfallGameModeTest, constructionHandsTheSettingsToTheirHolders)
{
    EXPECT_TRUE(m_game->isInitialised());
    // Several of these values are read through static getters, so they belong to the process and
    // not to one game mode. A game built later overwrites them, which the decal tests make use of.
    EXPECT_FLOAT_EQ(X_LevelRuntimeFSM::getIdleTimeout(), 3.0f) << "the activation's DynamicObjectTimeout";
    EXPECT_FLOAT_EQ(X_Character::getCharacterTimeout(), 5.0f) << "the activation's CharacterTimeout";
    EXPECT_FLOAT_EQ(X_ObjectIDImplementation<X_Character>::instance().getReuseDelay(), 1.0f);
    ASSERT_NE(X_AnimationPairTable::getObligatoryIndices(), nullptr) << "the character inputs' animation pairs";
    // Compares addresses, not contents: the table is expected to point at the skin database's own
    // array, so that database has to outlive its use.
    EXPECT_EQ(X_AnimationPairTable::getObligatoryIndices(), m_content.sharedDB()->getSkins()->getObligatoryIndices());
    EXPECT_EQ(X_AnimationPairTable::getWeaponCount(), m_content.sharedDB()->getWeapons()->getCount());
    EXPECT_FLOAT_EQ(X_Character::getMaximumSteepnessAngle(), m_config->getCharacter().getMaximumSteepnessAngle());
    EXPECT_FLOAT_EQ(X_Character::getMaximumDragDownAngle(), m_config->getCharacter().getMaximumDragDownAngle());
    EXPECT_FLOAT_EQ(m_game->getProjectiles()->getDebrisMaximumSteepness(),
                    m_config->getProjectile().getDebrisMaximumSteepness());

    // Without a profile the detail settings ask for one shadow under the whole character.
    const Duskfall_CharacterConfig& characters = m_config->getCharacter();
    ASSERT_TRUE(X_CharacterShadow::isInitialised());
    EXPECT_EQ(X_CharacterShadow::getSettings().texture, characters.getSingleShadowFilename());
    EXPECT_EQ(X_CharacterShadow::getSettings().alphaTexture, characters.getSingleShadowAlphaFilename());
    EXPECT_FLOAT_EQ(X_CharacterShadow::getSettings().radius, characters.getSingleShadowRadius());
    // Fatal because the next check reads element 0, which would be out of range in an empty list.
    ASSERT_EQ(m_game->getCameras()->getExitMessages().size(), 1u);
    EXPECT_EQ(m_game->getCameras()->getExitMessages()[0], "Duskfall_HUDMode->DFHM_ChangeHUDVisibility( 1, 0.5 );")
        << "the camera settings' DOExitMessages";

    // Released by hand here; the fixture still shuts down the save games and destroys this same
    // game afterwards, so a released game must withstand both.
    m_game->release();
    EXPECT_FALSE(X_CharacterShadow::isInitialised()) << "the shadows go with the game mode";
    EXPECT_FALSE(m_game->isInitialised());
    m_game->release();
    EXPECT_FALSE(m_game->isInitialised()) << "a second release is harmless";
}

TEST_F(DuskfallGameModeTest, theDecalLimitsAreScaledByTheDecalDetailRoundedDownDownAndUp)
{
    const Duskfall_DecalConfig& decals = m_config->getDecal();
    // The expected limits below are worked out from these three budgets. If the shipped settings
    // change, the test stops here instead of failing with puzzling products.
    ASSERT_EQ(decals.getMaximumDecalTrianglesPerRoom(), 800u);
    ASSERT_EQ(decals.getMaximumDecalTrianglesPerDynamicObject(), 100u);
    ASSERT_EQ(decals.getAllocationGranularity(), 1100u);
    // The factor is read while a game is being constructed, so it must be set before the second
    // game is built. With 0.125 the budgets become 800 * 0.125 = 100, 100 * 0.125 = 12.5 and 1100
    // * 0.125 = 137.5, the last two showing the opposite rounding directions.
    setDecalDetailFactor(0.125f);
    Duskfall_GameMode game(nullptr, &m_audio, nullptr, nullptr, m_content.sharedDB(), &m_owner, &m_owner, &m_owner,
                           &m_saveGames, *m_config);
    // Put back at once because the factor is global and later tests would build their games with
    // it. The limits checked below stay as they were, having been fixed during construction.
    setDecalDetailFactor(1.0f);
    EXPECT_EQ(X_DecalImplementation::getMaximumTrianglesPerRoom(), 100);
    EXPECT_EQ(X_DecalImplementation::getMaximumTrianglesPerDynamicObject(), 12) << "12.5 rounded down";
    EXPECT_EQ(X_DecalImplementation::getAllocationGranularity(), 138) << "137.5 rounded up";
}

// "Decal Limits" 0, 1, 2 through the shipped multipliers (0.25, 0.5, 1) of the shipped budgets (800, 100, 1100).
TEST_F(DuskfallGameModeTest, eachDecalLimitsLevelGivesTheShippedBudgetsTimesItsMultiplier)
{
    const Duskfall_DecalConfig& decals = m_config->getDecal();
    struct Row
    {
        int level;
        int room;
        int object;
        int granularity;
    };
    // Each product is a whole number, for instance 1100 * 0.25 = 275, so these rows check the
    // multipliers alone and leave rounding to the test above.
    for (const Row& row : {Row{0, 200, 25, 275}, Row{1, 400, 50, 550}, Row{2, 800, 100, 1100}}) {
        SCOPED_TRACE(row.level);
        setDecalDetailFactor(decals.getDetailLevelMultiplier(row.level));
        // A new game per row, as changing the factor has no effect on limits that were already
        // set.
        Duskfall_GameMode game(nullptr, &m_audio, nullptr, nullptr, m_content.sharedDB(), &m_owner, &m_owner, &m_owner,
                               &m_saveGames, *m_config);
        EXPECT_EQ(X_DecalImplementation::getMaximumTrianglesPerRoom(), row.room);
        EXPECT_EQ(X_DecalImplementation::getMaximumTrianglesPerDynamicObject(), row.object);
        EXPECT_EQ(X_DecalImplementation::getAllocationGranularity(), row.granularity);
    }
    // Failed EXPECT checks do not leave the loop, so the global factor is restored even when a row
    // is wrong.
    setDecalDetailFactor(1.0f);
}

TEST_F(DuskfallGameModeTest, aPauseCameraPathMissingFromTheDatabaseStopsTheConstructionAndLeavesNothing)
{
    std::ifstream shipped(DF_SOURCE_DIR "/content/data/globalconfig.txt");
    std::stringstream text;
    text << shipped.rdbuf();
    std::string changed = text.str();
    const std::string setting = "PauseCameraPathName = PauseCamera";
    // Guards the replacement below: with the setting absent, find() would return npos and
    // replace() would throw std::out_of_range.
    ASSERT_NE(changed.find(setting), std::string::npos);
    changed.replace(changed.find(setting), setting.size(), "PauseCameraPathName = Nowhere");
    // The changed text goes through a real file in the scratch folder, because the script is
    // opened by name. The shipped file stays untouched.
    O_Script script(m_folder.write("globalconfig.txt", changed).string().c_str());
    Duskfall_GlobalConfig config(script);

    // The fixture's own game is alive and counted here, so the test compares with the counts from
    // before the attempt and not with zero.
    const int cameras = X_CameraImplementation::getLiveCount();
    const int characters = X_CharacterFactory::getLiveCount();
    // A plain try block takes the place of EXPECT_THROW so that the message can be checked too.
    // Reaching the line after the constructor counts as a failure.
    try {
        Duskfall_GameMode game(nullptr, &m_audio, nullptr, nullptr, m_content.sharedDB(), &m_owner, &m_owner, &m_owner,
                               &m_saveGames, config);
        ADD_FAILURE() << "built without its pause camera path";
    } catch (X_CameraException_MissingAnimation* e) {
        EXPECT_STREQ(e->getErrorMessage(), "Camerapath \"Nowhere\" not found from sharedDB");
    }
    EXPECT_EQ(X_CameraImplementation::getLiveCount(), cameras);
    EXPECT_EQ(X_CharacterFactory::getLiveCount(), characters) << "the world services went with it";
    // The shadow settings are shared: the fixture's game had set them up as well, and the failed
    // construction is expected to leave them cleared even though that first game still exists.
    EXPECT_FALSE(X_CharacterShadow::isInitialised()) << "and the shadows it had set";
}

TEST_F(DuskfallGameModeTest, anOperationThatFailsOrSucceedsLeavesNothingPendingAndTheGameFadedIn)
{
    m_engine.driver().restoreDisplayMode();
    m_game->fadeIn(1.0f); // the first fade-in ends: the fade value is the game's own from here on
    m_game->fadeOut(1.0f);
    ASSERT_FLOAT_EQ(m_game->getFadeValue(), 0.0f);

    m_game->setPendingLevel("Nowhere", false);
    // Any slot other than -1 would do; it makes the reset to -1 checked below visible.
    m_game->setOperationSlot(4);
    // An unknown level is accepted as a request, unlike a load from an empty slot. The name is
    // looked up only when the operation runs.
    m_game->requestOperation(Duskfall_GameMode::kOperationStartLevel);
    try {
        m_game->runPendingOperation();
        ADD_FAILURE() << "an unknown level was started";
    } catch (Duskfall_GameModeException_LevelNotFound* e) {
        EXPECT_STREQ(e->getErrorMessage(), "Level \"Nowhere\" not found from the database");
    }
    EXPECT_EQ(m_game->getPendingOperation(), 0);
    EXPECT_EQ(m_game->getPendingSlot(), -1);
    // The view was faded out to 0 before the failure, so a value of 1 shows that the failing
    // operation itself brought the picture back.
    EXPECT_FLOAT_EQ(m_game->getFadeValue(), 1.0f);

    // A load by file name reaches the save-game interface with that file.
    m_game->setOperationSlot(Duskfall_SaveGameInterface::getAutoSaveSlot());
    // This save exists to produce a real file whose name the load below can use.
    m_game->requestOperation(Duskfall_GameModeInterface::kOperationAutoSave);
    m_game->runPendingOperation();
    const std::os file = m_saveGames.getSlotFileName(Duskfall_SaveGameInterface::getAutoSaveSlot());
    // Faded out again, so that the final value of 1 can only come from the load.
    m_game->fadeOut(1.0f);
    // An arbitrary count that differs from 1, so the reset made by the load can be told apart from
    // a counter that was left alone.
    setGameFrameNumber(50);
    m_game->setOperationSlot(Duskfall_SaveGameInterface::kLastSavedGame);
    // Like the slot, the file name is set before the request and is empty again once the operation
    // has run.
    m_game->setPendingFileName(file);
    m_game->requestOperation(Duskfall_GameModeInterface::kOperationLoad);
    ASSERT_EQ(m_game->getPendingOperation(), Duskfall_GameModeInterface::kOperationLoad);
    m_game->runPendingOperation();
    EXPECT_EQ(m_game->getPendingOperation(), 0);
    EXPECT_EQ(m_game->getPendingFileName(), "");
    EXPECT_FLOAT_EQ(m_game->getFadeValue(), 1.0f);
    EXPECT_EQ(getGameFrameNumber(), 1) << "the loaded game counts its frames afresh";
}

TEST_F(DuskfallGameModeTest, aLevelStartWaitsTillTheModeHasFadedInWhileOtherOperationsRunAtTheNextUpdate)
{
    // Stops the fade halfway, which is what holds the level start back.
    m_game->fadeIn(0.5f);
    m_game->setPendingLevel("Nowhere", false);
    m_game->requestOperation(Duskfall_GameMode::kOperationStartLevel);
    // The unknown level doubles as a probe: had the start been attempted, LevelNotFound would have
    // come out of update().
    EXPECT_NO_THROW(m_game->update(0.02f));
    EXPECT_EQ(m_game->getPendingOperation(), Duskfall_GameMode::kOperationStartLevel) << "still fading in";
    m_game->fadeIn(1.0f);
    // The exception passes through update() to the caller, yet the request is cleared first.
    // Otherwise the next update would try the same level again.
    EXPECT_THROW(m_game->update(0.02f), Duskfall_GameModeException_LevelNotFound*) << "started, and refused";
    EXPECT_EQ(m_game->getPendingOperation(), 0);
}

// The switch has three states on two cameras: player camera, fly camera with the free-camera
// input, and fly camera without any input. From no camera at all the first toggle gives the player
// camera, and three more lead back to it.
TEST_F(DuskfallGameModeTest, theCameraSwitchGoesFromThePlayerCameraToTheFlyingAndTheStandingFlyCameraAndBack)
{
    m_game->handleKey(Duskfall_GameMode::kCameraKey, 0);
    EXPECT_EQ(m_game->getCamera(), nullptr) << "no level runs, so the key switches nothing";

    Duskfall_PlayerCamera& player = m_game->getPlayerCamera();
    Duskfall_FlyCamera& fly = m_game->getFlyCamera();
    // With no level loaded, nothing has set up the cameras, so both are initialised by hand before
    // toggleCamera() may hand the view to them.
    player.init(m_audio.getListener(), G_FColor(), false, G_FColor(), 0.0f, 0.0f, nullptr, {}, {},
                &m_config->getCamera(), nullptr);
    fly.init(m_audio.getListener(), 0.25f, G_FColor(), false, G_FColor(), 0.0f, 0.0f, nullptr, {}, {});
    // The camera in use is the one the game is heard through.
    const auto heard = [](const X_LevelRuntimeCamera& camera) { return camera.getListener()->isActive(); };
    // Calls the switch directly, since the key is ignored while no level runs.
    m_game->toggleCamera();
    ASSERT_EQ(m_game->getCamera(), &player);
    EXPECT_TRUE(heard(player));

    m_game->toggleCamera();
    ASSERT_EQ(m_game->getCamera(), &fly);
    EXPECT_TRUE(heard(fly));
    EXPECT_FALSE(heard(player)) << "the fly camera took over";
    EXPECT_EQ(fly.getControlInput(), m_game->getFreeCameraInput()) << "the fly camera flies";

    m_game->toggleCamera();
    // The camera object is the same as before this toggle; only its control input tells the two
    // fly states apart.
    ASSERT_EQ(m_game->getCamera(), &fly);
    EXPECT_TRUE(heard(fly));
    EXPECT_EQ(fly.getControlInput(), nullptr) << "the fly camera stands while the player moves";

    m_game->toggleCamera();
    ASSERT_EQ(m_game->getCamera(), &player);
    EXPECT_TRUE(heard(player));
    EXPECT_FALSE(heard(fly));
    EXPECT_FALSE(m_game->isLevelRunning()) << "cameras set up without a level loaded run no level";
}

TEST_F(DuskfallGameModeTest, savingNeedsALivingPlayerAndNoCameraPathHoldingTheView)
{
    struct Case
    {
        float health;
        bool absolute, parented, attached;
        bool canSave;
    };
    // Starts from the one state that allows saving and then changes a single condition per row, so
    // a wrong result points at its cause.
    const Case cases[] = {
        {100.0f, false, false, false, true}, {0.0f, false, false, false, false},  {100.0f, true, false, false, false},
        {100.0f, false, true, false, false}, {100.0f, false, false, true, false},
    };
    EXPECT_FALSE(m_game->canSaveNow()) << "no player, nothing to save";
    // Switched off before the level loads; nothing in this test reads the recorded driver calls.
    RecordingLog::instance().setEnabled(false);
    X_SharedDB* sharedDB = m_content.sharedDB();
    // Loads straight into the game's level object, bypassing the start-level operation along with
    // its fade and pending state.
    m_game->getLevel().load(DF_CONTENT_DIR "/data/SharedDB/Levels/Docks/docks.lvl", sharedDB,
                            sharedDB->getLevels()->find("Docks"), nullptr, nullptr, nullptr, m_game->getLevelItems(),
                            nullptr, 2.0f, &m_config->getParentalLock());
    // The level must be loaded first, because the index of the entry point is looked up in it.
    m_game->createPlayer(0, m_game->getLevel().findJumppointIndex("Entry"), true);
    X_Character& player = *m_game->getPlayer();
    for (const Case& c : cases) {
        // Set for every row, which also brings the player back to 100 after the row with zero
        // health.
        player.getProperties().setHealth(c.health);
        playSamplePath(*m_game->getCameras(),
                       c.absolute   ? SamplePath::Absolute
                       : c.parented ? SamplePath::Parented
                       : c.attached ? SamplePath::Attached
                                    : SamplePath::None,
                       player);
        EXPECT_EQ(m_game->canSaveNow(), c.canSave) << c.health << " " << c.absolute << c.parented << c.attached;
    }
    // Taken down in dependency order: the last row leaves a path attached to the player, so the
    // path stops before the player is removed, and the player goes before the level.
    m_game->getCameras()->stopPath();
    m_game->removePlayer(true);
    EXPECT_FALSE(m_game->canSaveNow()) << "no player, nothing to save";
    m_game->getLevel().reset();
}

// Every "sent" line the message queue traces.
class SentMessages final : public X_MessageQueueVerbose
{
public:
    // Registers itself as the queue's sink, so only messages sent during its lifetime are
    // collected. Clearing takes no argument and drops whichever sink is set, so two of these must
    // not overlap. Copying is disabled because the queue refers to this very object.
    SentMessages() { X_MessageQueue::setSentTraceSink(this); }
    ~SentMessages() override { X_MessageQueue::clearSentTraceSink(); }
    SentMessages(const SentMessages&) = delete;
    SentMessages& operator=(const SentMessages&) = delete;

    void print(const char* text) override { m_lines.emplace_back(text); }
    // Counts lines containing the text, not occurrences. A shorter text matches more: the bare
    // message name finds calls with any argument, while adding "(0.0" narrows it to one value.
    int count(const std::string& part) const
    {
        int found = 0;
        for (const std::string& line : m_lines) {
            found += line.find(part) != std::string::npos ? 1 : 0;
        }
        return found;
    }

    std::vector<std::string> m_lines;
};

TEST_F(DuskfallGameModeTest, thePauseCameraCirclesThePlayerUnlessACameraPathHoldsTheView)
{
    RecordingLog::instance().setEnabled(false);
    X_SharedDB* sharedDB = m_content.sharedDB();
    m_game->getLevel().load(DF_CONTENT_DIR "/data/SharedDB/Levels/Docks/docks.lvl", sharedDB,
                            sharedDB->getLevels()->find("Docks"), nullptr, nullptr, nullptr, m_game->getLevelItems(),
                            nullptr, 2.0f, &m_config->getParentalLock());
    m_game->createPlayer(0, m_game->getLevel().findJumppointIndex("Entry"), true);
    // The expected trace line is addressed to the player's own ID, so the same message sent to
    // another object would not be counted.
    const std::string toPlayer = m_game->getPlayerNode()->id.describe() + "->CAM_AnimatePlayerParented(PauseCamera)";

    struct Case
    {
        const char* name;
        bool pathRunning;
        bool pauseCamera;
    };
    const Case cases[] = {{"nothing holds the view", false, true}, {"a camera path plays", true, false}};
    for (const Case& c : cases) {
        // Created inside the loop so that each case counts from zero.
        SentMessages sent;
        X_Character& player = *m_game->getPlayer();
        playSamplePath(*m_game->getCameras(), c.pathRunning ? SamplePath::Parented : SamplePath::None, player);
        m_game->pause();
        EXPECT_TRUE(m_game->isPaused()) << c.name;
        EXPECT_EQ(m_game->isPauseCameraRunning(), c.pauseCamera) << c.name;
        EXPECT_EQ(sent.count(toPlayer), c.pauseCamera ? 1 : 0) << c.name;
        // The player's CAM_ message starts the pause camera's own path; a running path is left as it was.
        EXPECT_EQ(m_game->getCameras()->isPlayerParentedPathRunning(), c.pauseCamera) << c.name;
        // Holds in both cases for different reasons: either the pause camera's path or the sample
        // path is parented. The check above is what tells them apart.
        EXPECT_TRUE(m_game->getCameras()->isParentedPathRunning()) << c.name;
        m_game->resume();
        EXPECT_FALSE(m_game->isPaused()) << c.name;
        EXPECT_EQ(m_game->getCameras()->isParentedPathRunning(), !c.pauseCamera)
            << c.name << ": resuming stops only the pause camera's path";
        // Ends the sample path that resume() rightly left running, so no path is carried over into
        // the next case.
        m_game->getCameras()->stopPath();
    }
    m_game->removePlayer(true);
    m_game->getLevel().reset();
}

// The sample paths on the docks: the intro flies from the quay into the warehouse hiding the HUD, shows it again
// as it ends and hands over to the overview; the pause camera circles on and on.
TEST_F(DuskfallGameModeTest, theSamplePathsPlayOnTheDocks)
{
    RecordingLog::instance().setEnabled(false);
    X_SharedDB* sharedDB = m_content.sharedDB();
    m_game->getLevel().load(DF_CONTENT_DIR "/data/SharedDB/Levels/Docks/docks.lvl", sharedDB,
                            sharedDB->getLevels()->find("Docks"), nullptr, nullptr, nullptr, m_game->getLevelItems(),
                            nullptr, 2.0f, &m_config->getParentalLock());
    m_game->createPlayer(0, m_game->getLevel().findJumppointIndex("Entry"), true);
    X_Character& player = *m_game->getPlayer();
    X_CameraImplementation& cameras = *m_game->getCameras();
    EXPECT_EQ(cameras.getPathCount(), 3);
    // The probe room can be null, in which case the name reads "none" and a comparison fails
    // cleanly instead of crashing.
    const auto roomName = [&cameras]() -> std::string {
        return cameras.getProbeRoom() ? cameras.getProbeRoom()->getName()->c_str() : "none";
    };
    // Advances the cameras in steps of 0.1 s, so 2.9 s gives 29 updates. Rounding keeps a product
    // that lands just under a whole number from losing a step. Each call starts a fresh clock,
    // while progress along the path is kept by the cameras.
    const auto play = [&cameras](float seconds) {
        X_TimeUpdate clock;
        for (int i = 0; i < static_cast<int>(std::lround(seconds * 10.0f)); ++i) {
            clock.advance(0.1f);
            cameras.update(nullptr, clock);
        }
    };

    // Must exist before the path starts, or messages sent at its beginning would be missed.
    SentMessages sent;
    playSamplePath(cameras, SamplePath::Absolute, player);
    EXPECT_EQ(roomName(), "Quay");
    play(1.0f);
    EXPECT_EQ(sent.count("DFHM_ChangeHUDVisibility(0.0"), 1) << "its animation message at frame 15";
    // Brings the total to 3.9 s, just short of the intro's end at 4 s, so the intro must still be
    // the current path.
    play(2.9f);
    EXPECT_EQ(cameras.getCurrentPath(), cameras.findPath("LevelIntro"));
    EXPECT_EQ(roomName(), "Warehouse") << "through the door";
    // Crosses the 4 s mark, at 4.1 s in total. The end messages and the change to the overview are
    // both due within these two steps.
    play(0.2f);
    EXPECT_EQ(sent.count("DFHM_Print"), 1) << "the intro ended after 4 s";
    EXPECT_EQ(sent.count("DFHM_ChangeHUDVisibility(1.0"), 1);
    EXPECT_EQ(cameras.getCurrentPath(), cameras.findPath("LevelOverview"));
    EXPECT_TRUE(cameras.isAbsolutePathRunning());
    EXPECT_EQ(roomName(), "Warehouse");
    play(1.1f);
    EXPECT_FALSE(cameras.isPathRunning());
    // The two are the hiding and the showing sent by the intro, counted above, so the overview
    // added none.
    EXPECT_EQ(sent.count("DFHM_ChangeHUDVisibility"), 2) << "the overview leaves the HUD as it is";

    playSamplePath(cameras, SamplePath::Parented, player);
    // 200 steps, far longer than the other paths last, to show that this one does not end by
    // itself. It therefore has to be stopped explicitly below.
    play(20.0f);
    EXPECT_TRUE(cameras.isParentedPathRunning()) << "the pause camera loops";
    EXPECT_EQ(cameras.getPathFade(), 1.0f);
    cameras.stopPath();
    m_game->removePlayer(true);
    m_game->getLevel().reset();
}

// A plain test without the fixture: the check is a static function that needs only a file on disk.
TEST(DuskfallGameModeNetworkFileTest, aLevelHasItsNetworkWhenItsAiFileStartsWithTheStreamMark)
{
    struct Case
    {
        const char* name;
        std::string contents; // empty: no file
        bool found;
    };
    // The length is given explicitly because the mark contains zero bytes; built from the literal
    // alone, the string would end after its first byte.
    const std::string mark123("\x7b\0\0\0", 4);
    // The mark by itself is enough, so what follows it is not examined. The rejected marks differ
    // in one byte or stop after two of the four.
    const Case cases[] = {
        {"no file", "", false},
        {"the mark", mark123 + "rest of the network", true},
        {"only the mark", mark123, true},
        {"another mark", std::string("\x7c\0\0\0", 4), false},
        {"too short for a mark", std::string("\x7b\0", 2), false},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so a file written by an earlier case cannot be found by a
        // later one.
        const ScratchDir folder;
        if (!c.contents.empty()) {
            folder.write("docks.ai", c.contents);
        }
        // The function gets a bare level name and looks for the .ai file of the same name in the
        // current directory, hence the change into the folder. Declared after the folder, the
        // change is undone before the folder object is destroyed.
        const O_FileDirectoryChange inside(folder.path().string().c_str());
        EXPECT_EQ(X_GlobalAIObject::hasCompatibleNetworkFile("docks.lvl"), c.found) << c.name;
    }
}
} // namespace
