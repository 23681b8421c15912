// A level started by the game mode from its GM_ lines, on a shared database that holds the sample content with
// small levels of its own beside the sample ones: what a running level holds after the start, what the next start
// carries over, the starts that fail and what they leave, and the level taken down again.

#include "gamemode/Duskfall_GameMode.h"
#include "leveldb/X_LevelDBCharacter.h"

#include "ai/input/Duskfall_ArtificialPlayerInput.h"
#include "ai/navigation/X_GlobalAIObject.h"
#include "aiengine/Duskfall_AIMessageList.h"
#include "aiengine/Duskfall_AIStateMachine.h"
#include "aiengine/Duskfall_AIStateMachineRegistry.h"
#include "audio/X_AudioImplementation.h"
#include "characters/X_Character.h"
#include "gamemode/X_DifficultyLevelContainer.h"
#include "hud/Duskfall_HUDMode.h"
#include "messages/X_Dump.h"
#include "messages/X_MessageQueue.h"
#include "modes/Duskfall_SaveGameInterface.h"
#include "player/Duskfall_LocalCharacterInput.h"
#include "projectiles/X_ProjectileImplementation.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "scripting/X_LevelRuntimeFSM.h"
#include "settings/DuskfallCommandLine.h"
#include "settings/Duskfall_CameraConfig.h"
#include "settings/Duskfall_GlobalConfig.h"
#include "settings/Duskfall_SlowMotionConfig.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBStringTable.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/gamemode/GameModeLines.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchDir.h"
#include "tools/levelwriter/LevelWriter.h"
#include "tools/levelwriter/WorldDesc.h"

#include "G_Image.h"
#include "O_File.h"
#include "O_Memory.h"
#include "O_MemoryFile.h"
#include "O_Script.h"
#include "O_System.h"
#include "S_Listener.h"
#include "S_Test.h"
#include "Win32_ProfileStore.h"

#include <afxwin.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace lw = levelwriter;

// The test levels: one room, the hall (box 0..10), its jump point "J1" at (3, 0, 3), the jump point "J2" at
// (7, 0, 3), a waypoint inside a pillar (waypoints are never tested), the state machine "Clock" whose OnInit
// switches it to "Running", and the enemy "Guard" of skin "Thug".
lw::WorldDesc hallWorld()
{
    lw::WorldDesc world;
    const int hall = world.addRoom("Hall");
    world.addBox(hall, {0, 0, 0}, {10, 10, 10});
    world.addBlock(hall, "Pillar", {8, 0, 8}, {9, 3, 9});
    world.addStartpoint(hall, "J1", {3, 0, 3}, 2);
    world.addStartpoint(hall, "InPillar", {8.5f, 0.5f, 8.5f}, 1);
    world.addStartpoint(hall, "J2", {7, 0, 3}, 2);
    lw::FSMDesc& clock = world.addStateMachine(hall, "Clock", {5, 2, 5}, {"Stopped", "Running"});
    clock.onInit.alwaysBefore = {"Clock->FSM_Switch( Running );"};
    clock.switchHandlers = {{"Running", {}}, {"Stopped", {}}};
    lw::CharacterDesc guard;
    guard.object = world.placement(hall, "Guard", {6, 0, 7});
    guard.skinName = "Thug";
    world.records().characters.push_back(guard);
    world.room(hall).record.characters.push_back("Guard");
    return world;
}

// The hall with a crawl space beside it, 1 m high, whose jump point no character fits on.
lw::WorldDesc crawlWorld()
{
    lw::WorldDesc world = hallWorld();
    const int crawl = world.addRoom("Crawlspace");
    world.addBox(crawl, {40, 0, 0}, {50, 1, 10});
    world.addStartpoint(crawl, "Stuck", {45, 0, 5}, 2);
    return world;
}

// The hall with a low cellar beside it whose ceiling opens into the room above: a character standing on the
// cellar's jump point would reach through the hole into the upper room.
lw::WorldDesc holeWorld()
{
    lw::WorldDesc world = hallWorld();
    const lw::Portal hole{lw::Face::Ceiling, {45, 0.6f, 5}, 4};
    const int cellar = world.addRoom("Cellar");
    world.addBox(cellar, {40, 0, 0}, {50, 0.6f, 10}, {{}, {hole}});
    const int upper = world.addRoom("Upper");
    world.addBox(upper, {40, 0.6f, 0}, {50, 10, 10}, {{}, {{lw::Face::Floor, hole.centre, 4}}});
    world.joinRooms(cellar, upper, hole, "CellarUp", "UpperDown");
    world.addStartpoint(cellar, "UnderHole", {45, 0, 5}, 2);
    return world;
}

// The hall with a crate hanging over the start point "UnderCrate": a character standing there would have its head
// in it.
lw::WorldDesc crateWorld()
{
    lw::WorldDesc world = hallWorld();
    const int hall = 0;
    world.addStartpoint(hall, "UnderCrate", {3, 0, 7}, 2);
    world.addDynamicBox(hall, "Crate", {3, 1.1f, 7}, {0.5f, 0.2f, 0.5f});
    return world;
}

// The same crate made of something characters pass through: it still stops projectiles and probes.
void letCharactersThrough(lw::WrittenWorld& written)
{
    for (lw::DynamicMeshDesc& mesh : written.level.dynamicMeshes) {
        mesh.flags.charactersCollide = false;
    }
}

// The hall under an open sky: its ceiling of the sky's surface material.
void openToTheSky(lw::WrittenWorld& written)
{
    lw::giveMaterial(written, "Hall.ceiling", "sky", "Dusk");
}

std::string levelInitLevelBlock(const std::string& name, const std::string& startingPlace)
{
    return "[" + name + "]\n{\n    [Properties]\n    {\n        LevelName = \"" + name +
           "\"\n        Directory = " + name +
           "\n        Level = world.lvl\n        Gravity = (0, -9.81, 0)\n        AmbientColor = (10, 20, 30)\n"
           "        WorldSphere = NightSky\n        DebrisProjectileCountInLevel = 8\n"
           "        DebrisProjectileCountPerRoom = 2\n        PlayerSkinName = Player\n        LoadingScreen = "
           "loading.tga\n"
           "        EnableAI = 0\n        PlayerStartingPlace = " +
           startingPlace +
           "\n        Fogging = 1\n        FogColor = (40, 50, 60)\n        FogStart = 5\n        FogEnd = 50\n"
           "        StartupLevel = 0\n        ExitLevel = 0\n        AINodeCastHeight = 0\n    }\n"
           "    [Difficulty]\n    {\n        MaximumHealth = 1.0\n        MinimumHealth = 0.2\n"
           "        MinimumDeaths = 0\n        MaximumDeaths = 5\n        MinimumTime = 60\n        MaximumTime = 600\n"
           "        HardcoreHealth = 0.5\n        HardcoreDeaths = 1\n        HardcoreTime = 120\n    }\n"
           "    [Timedmode]\n    {\n        PlayTime = 300\n        EnemyTimeBonus = 5\n    }\n}\n";
}

std::string levelInitReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The sample shared database in a scratch folder, every part of it linked but the level list, which names the
// sample levels and the test levels written beside them.
fs::path writeSharedDB(const ScratchDir& dir)
{
    const fs::path source = fs::path(DF_CONTENT_DIR) / "data" / "SharedDB";
    const fs::path target = dir.path() / "SharedDB";
    fs::create_directories(target / "Levels");
    for (const fs::directory_entry& entry : fs::directory_iterator(source)) {
        if (entry.path().filename() != "Levels") {
            fs::create_symlink(entry.path(), target / entry.path().filename());
        }
    }
    for (const char* sample : {"Tutorial", "Docks"}) {
        fs::create_directory_symlink(source / "Levels" / sample, target / "Levels" / sample);
    }
    struct TestLevel
    {
        const char* name;
        const char* startingPlace;
        lw::WorldDesc (*world)();
        void (*edit)(lw::WrittenWorld&) = nullptr;
    };
    const TestLevel levels[] = {{"World", "J1", &hallWorld, &openToTheSky},
                                {"Lost", "Nowhere", &hallWorld},
                                {"Crawl", "J1", &crawlWorld},
                                {"Hole", "J1", &holeWorld},
                                {"Crate", "J1", &crateWorld},
                                {"SoftCrate", "J1", &crateWorld, &letCharactersThrough}};
    std::string list = levelInitReadFile(source / "Levels" / "Levels.txt");
    for (const TestLevel& level : levels) {
        list += levelInitLevelBlock(level.name, level.startingPlace);
        lw::WrittenWorld written = level.world().write();
        if (level.edit) {
            level.edit(written);
        }
        O_MemoryFile out;
        lw::writeImportLevel(out, written.level, written.geometry);
        fs::create_directories(target / "Levels" / level.name);
        G_Image picture(4, 4);
        picture.save((target / "Levels" / level.name / "loading.tga").string().c_str());
        if (out.save((target / "Levels" / level.name / "world.lvl").string().c_str()) != 1) {
            throw std::runtime_error(std::string("cannot write the level ") + level.name);
        }
    }
    dir.write("SharedDB/Levels/Levels.txt", list);
    return target;
}

std::vector<std::string>& reportedPhases()
{
    static std::vector<std::string> phases;
    return phases;
}

void levelInitRecordPhase(const char* phase, float)
{
    reportedPhases().emplace_back(phase);
}

// What the level end has let go of when each of its phases completes: the follow camera, the fly camera, and
// whether the fly camera's input still hears the game's input system.
Duskfall_GameMode*& levelEndGame()
{
    static Duskfall_GameMode* game = nullptr;
    return game;
}

void levelEndRecordPhase(const char* phase, float)
{
    Duskfall_GameMode& game = *levelEndGame();
    reportedPhases().push_back(std::string(phase) + (game.getPlayerCamera().isSetUp() ? " follow" : "") +
                               (game.getFlyCamera().isSetUp() ? " fly" : "") +
                               (game.getFreeCameraInput()->getOwner() ? " input" : ""));
}

class LevelInitDumpText final : public X_VerboseObjectInterface
{
public:
    void print(const char* text) override { value += text; }
    std::string value;
};

class DuskfallGameModeLevelInitTest : public ::testing::Test
{
protected:
    DuskfallGameModeLevelInitTest()
    {
        S_Test::useManualMixing(2, 8000);
        RecordingLog::instance().setEnabled(false);
        DuskfallCommandLine::resetOptions();
        m_app.SetRegistryKey("Orrery Entertainment");
        O_Script settings("globalconfig.txt");
        m_config = std::make_unique<Duskfall_GlobalConfig>(settings);
        m_folder.write("StringTable.txt", "[QuickSaveGameDescriptionPrefix]\n{\n    String = \"Quick: \"\n}\n"
                                          "[AutoSaveGameDescriptionPrefix]\n{\n    String = \"Auto: \"\n}\n");
        m_strings = std::make_unique<X_SharedDBStringTable>((m_folder.path() / "StringTable.txt").string().c_str());
        m_game = std::make_unique<Duskfall_GameMode>(nullptr, &m_audio, nullptr, nullptr, m_sharedDB.get(), &m_owner,
                                                     &m_owner, &m_owner, &m_saveGames, *m_config);
        m_saveGames.init(&m_config->getSaveGame(), m_strings.get(), m_game.get(), nullptr, nullptr);
        reportedPhases().clear();
        Duskfall_GameModeBase::setPhaseReport(&levelInitRecordPhase);
        X_Dump::setSink(&m_dump);
    }
    ~DuskfallGameModeLevelInitTest() override
    {
        X_Dump::setSink(nullptr);
        Duskfall_GameModeBase::setPhaseReport(nullptr);
        m_game->release();
        m_saveGames.deinit();
        DuskfallCommandLine::resetOptions();
    }

    // As a level script sends it: parsed (the game mode's check runs), then delivered.
    void send(const std::string& line) { sendToGameMode(line, m_owner); }

    // The level start requested by the line, run as the frame runs it once the mode has faded in.
    void start(const std::string& line)
    {
        send(line);
        m_game->fadeIn(1.0f);
        m_game->update(0.02f);
    }

    static bool isNamed(const Duskfall_GameMode::CharacterInLevel& node, const char* name)
    {
        return std::string(X_ObjectIDImplementationBase::getObjectName(node.id)) == name;
    }

    const ScratchDir m_folder;
    const O_FileDirectoryChange m_data{DF_CONTENT_DIR "/data"};
    const fs::path m_sharedDBPath = writeSharedDB(m_folder);
    std::unique_ptr<X_SharedDB> m_sharedDB = std::make_unique<X_SharedDB>(m_sharedDBPath.string());
    Duskfall_HUDMode m_hud{nullptr, nullptr, nullptr, nullptr, nullptr, m_sharedDB.get()};
    RecordingEngine m_engine;
    const ScopedEnvironment m_documents{"XDG_DOCUMENTS_DIR", m_folder.path().string().c_str()};
    const ScopedEnvironment m_profile{Win32_ProfileStore::kFolderVariable, m_folder.path().string().c_str()};
    CWinApp m_app{"Duskfall"};
    const X_ObjectID m_owner;
    X_AudioImplementation m_audio{m_sharedDB->getSoundCategories(), m_sharedDB->getMusic()};
    std::unique_ptr<Duskfall_GlobalConfig> m_config;
    std::unique_ptr<X_SharedDBStringTable> m_strings;
    Duskfall_SaveGameInterface m_saveGames;
    std::unique_ptr<Duskfall_GameMode> m_game;
    LevelInitDumpText m_dump;
};

TEST_F(DuskfallGameModeLevelInitTest, aStartedLevelHoldsItsCharactersCamerasAndAIAndHasSentItsStartMessages)
{
    send("GM_Init( world )");
    m_game->update(0.02f);
    ASSERT_EQ(m_game->getPendingOperation(), Duskfall_GameMode::kOperationStartLevel)
        << "the start waits till the mode has faded in";
    try {
        m_game->fadeIn(1.0f);
        m_game->update(0.02f);
    } catch (O_Exception* error) {
        FAIL() << error->getErrorMessage();
    }
    ASSERT_TRUE(m_game->isLevelRunning());
    EXPECT_EQ(m_game->getCurrentLevelName(), "world");
    const std::vector<std::string> phases{
        "DF_GM_CLEANUP1",   "DF_GM_CLEANUP2",  "DF_GM_CLEANUP4",   "DF_GM_CLEANUP5",      "DF_GM_CLEANUP6",
        "DF_GM_AINETINIT",  "DF_GM_ENEMYINIT", "DF_GM_PLAYERINIT", "DF_GM_TRANSLATEMSG1", "DF_GM_TRANSLATEMSG2",
        "DF_GM_SENDONINIT", "DF_GM_3DPRELOAD", "DF_GM_INITFLUSH"};
    EXPECT_EQ(reportedPhases(), phases) << "the old level's clean-up, then the new level's phases";

    // The enemy first, the player last, at its jump point, driven by the player input.
    const Duskfall_GameMode::CharacterList& characters = m_game->getCharacters();
    ASSERT_EQ(characters.size(), 2u);
    EXPECT_TRUE(isNamed(characters.front(), "Guard"));
    EXPECT_TRUE(isNamed(characters.back(), "player"));
    X_Character* player = m_game->getPlayer();
    ASSERT_EQ(player, characters.back().character);
    EXPECT_EQ(player->getRoom(), m_game->getLevel().getRoom(0));
    EXPECT_NEAR(player->getPosition().x, 3.0f, 1e-4f);
    EXPECT_NEAR(player->getPosition().z, 3.0f, 1e-4f);
    EXPECT_EQ(characters.back().localInput.getPlayerInput(), &m_game->getPlayerInput());
    EXPECT_EQ(player->getInputObject(), &characters.back().localInput);
    // The guard's record's lists were added to its own; the player has no record.
    const X_LevelDBCharacter& guardRecord = *characters.front().record;
    EXPECT_EQ(characters.front().character->getLevelInitMessageCount(),
              static_cast<int>(guardRecord.getFirstMessageList().size()));
    EXPECT_EQ(characters.front().character->getSpecialMessageCount(),
              static_cast<int>(guardRecord.getFourthMessageList().size()));
    EXPECT_EQ(player->getLevelInitMessageCount(), 0);

    // The level's AI object for the running level, its debug view read through the mode's input; the level thinks
    // without AI, so no network was read. One AI input per enemy, bound to it and after the player.
    const X_GlobalAIObject* ai = m_game->getGlobalAI();
    ASSERT_NE(ai, nullptr);
    EXPECT_EQ(ai->getLevel(), &m_game->getLevel());
    EXPECT_EQ(ai->getLevelRecord(), m_game->getCurrentLevelEntry());
    EXPECT_EQ(ai->getDebugHandle(), m_game->getInputSystem());
    EXPECT_FALSE(ai->isAIEnabled());
    EXPECT_EQ(ai->getRoomNetworkCount(), 0);
    ASSERT_EQ(m_game->getAIInputs().size(), 1u);
    EXPECT_EQ(m_game->getAIInputs()[0]->getCharacter(), characters.front().character);
    EXPECT_EQ(m_game->getAIInputs()[0]->getTarget(), player);
    // The enemy is driven through its local input by its AI input.
    const Duskfall_GameMode::CharacterInLevel& enemy = characters.front();
    EXPECT_EQ(enemy.localInput.getPlayerInput(), m_game->getAIInputs()[0].get());
    EXPECT_EQ(enemy.character->getInputObject(), &enemy.localInput);
    EXPECT_TRUE(enemy.localInput.getEvaluator().isAttached()) << "attached at its set-up";
    EXPECT_TRUE(enemy.character->getInputObject()->isArtificial());

    // Both cameras set up with the level's light and opaque fog; the player camera in use.
    const Duskfall_CameraConfig& cameraSettings = m_config->getCamera();
    for (Duskfall_CameraBase* camera : {static_cast<Duskfall_CameraBase*>(&m_game->getPlayerCamera()),
                                        static_cast<Duskfall_CameraBase*>(&m_game->getFlyCamera())}) {
        EXPECT_TRUE(camera->isSetUp());
        EXPECT_EQ(camera->getAmbientColour(), G_FColor(10, 20, 30, 255));
        EXPECT_TRUE(camera->isFogEnabled());
        EXPECT_EQ(camera->getFogColour(), G_FColor(40, 50, 60, 255));
        EXPECT_EQ(camera->getFogStart(), 5.0f);
        EXPECT_EQ(camera->getFogEnd(), 50.0f);
        EXPECT_EQ(camera->getRoom(), player->getRoom());
        EXPECT_EQ(camera->getFOV(), cameraSettings.getDefaultFOV());
        EXPECT_EQ(camera->getFrontPlane(), cameraSettings.getFrontPlaneDistance());
        EXPECT_EQ(camera->getMinimumBackPlane(), cameraSettings.getMinimumBackPlaneDistance());
        EXPECT_FALSE(camera->hasSkyScene()) << "no room seen yet";
        // A frame's walk over the hall, whose ceiling opens to the sky.
        camera->getCamera();
        for (P_Scene* scene = camera->getFirstScene(); scene; scene = camera->getNextScene()) {
        }
        camera->endScenes();
        EXPECT_TRUE(camera->hasSkyScene());
    }
    EXPECT_EQ(m_game->getCamera(), &m_game->getPlayerCamera());
    ASSERT_NE(m_game->getPlayerCamera().getListener(), nullptr);
    EXPECT_TRUE(m_game->getPlayerCamera().getListener()->isActive()) << "the level is heard through it";
    EXPECT_FALSE(m_game->getFlyCamera().getListener()->isActive());
    float frontPlane = 0.0f;
    float backPlane = 0.0f;
    float fieldOfView = 0.0f;
    EXPECT_TRUE(m_game->getCameraView(frontPlane, backPlane, fieldOfView)) << "the player camera's view";
    EXPECT_EQ(frontPlane, cameraSettings.getFrontPlaneDistance());
    EXPECT_GE(backPlane, cameraSettings.getMinimumBackPlaneDistance()) << "as its last frame chose it";
    EXPECT_EQ(fieldOfView, cameraSettings.getDefaultFOV());

    // The level's OnInit and the game's LevelOnInitMessages were sent; the normal game saves without limit.
    EXPECT_EQ(m_game->getLevel().findFSM("Clock")->getCurrentState(), "Running");
    EXPECT_TRUE(m_hud.isHUDEnabled());
    EXPECT_EQ(m_game->getSavesLeft(), 0x7FFFFFFF);
    EXPECT_EQ(m_game->getDifficultyLevels()->getLevelPlayTime(), 300.0f);
    EXPECT_EQ(m_game->getCarryOver(), nullptr);
    // The scene dump heads with the camera in use, following the player in the hall: the middle follow offset
    // (0.6, 0.5, -2.6) from the player's camera point at (3, 1.5, 3), the skeleton's default camera-point offset
    // 0.6 above the capsule's centre, the player facing along z.
    m_dump.value.clear();
    send("GM_Dump()");
    EXPECT_EQ(m_dump.value.rfind("Camera:\n=======\n  Position:   3.60   2.01   0.40", 0), 0u) << m_dump.value;
    EXPECT_LT(m_dump.value.find("Hall"), m_dump.value.find("Player:\n"));

    const X_ProjectileImplementation& projectiles = *m_game->getProjectiles();
    EXPECT_EQ(projectiles.getGravity(), M_Vector3Template<float>(0.0f, -9.81f, 0.0f));
    EXPECT_EQ(projectiles.getDebrisLimitInLevel(), 8);
    EXPECT_EQ(projectiles.getDebrisLimitPerRoom(), 2);
    EXPECT_EQ(projectiles.getRooms(), m_game->getLevel().getRoomContainer());
}

TEST_F(DuskfallGameModeLevelInitTest, theNextStartCarriesThePlayerOverAndMeasuresTheLevelLeftUnlessANewGameBegins)
{
    start("GM_Init( World )");
    ASSERT_TRUE(m_game->isLevelRunning());
    EXPECT_EQ(m_game->getBulletTimeUses(), 0);
    EXPECT_EQ(m_game->getBulletTimeEnergy(), 1.0f);
    ASSERT_TRUE(m_game->toggleBulletTime());
    ASSERT_TRUE(m_game->toggleBulletTime()) << "off again, at its penalty";
    const float meter = m_game->getBulletTimeEnergy();
    X_Character* player = m_game->getPlayer();
    player->setWeapon(4, true);
    ASSERT_TRUE(player->selectCarriedWeapon(4));
    player->setMaximumHealth(100.0f);
    player->getProperties().setHealth(60.0f);
    player->setPlaySeconds(120.0f);
    player->setHealthSecondsTotal(120.0f * 60.0f);
    const X_ObjectID guard = m_game->getCharacters().front().id;

    start("GM_Init( World )");
    ASSERT_TRUE(m_game->isLevelRunning());
    X_Character* next = m_game->getPlayer();
    EXPECT_TRUE(next->hasWeapon(4));
    EXPECT_EQ(next->getSelectedWeapon(), 4);
    EXPECT_FLOAT_EQ(next->getHealth(), 60.0f);
    EXPECT_EQ(m_game->getBulletTimeUses(), 1);
    // Carried over, then the start's own frame regenerates it for its real time.
    EXPECT_FLOAT_EQ(m_game->getBulletTimeEnergy(), meter + 0.02f / m_config->getSlowMotion().getRegenerationTime());
    EXPECT_EQ(m_game->getCarryOver(), nullptr) << "read back and gone";
    ASSERT_EQ(m_game->getPerformanceRecords().size(), 1u);
    EXPECT_EQ(m_game->getPerformanceRecords()[0].levelName, "World");
    EXPECT_NE(m_game->getCharacters().front().id, guard) << "the old level's enemies went with it";

    send("GM_SetGameLevel( Hell )");
    start("GM_Init( World )");
    ASSERT_TRUE(m_game->isLevelRunning());
    EXPECT_FALSE(m_game->getPlayer()->hasWeapon(4));
    EXPECT_EQ(m_game->getBulletTimeUses(), 0);
    EXPECT_EQ(m_game->getShootDodges(), 0);
    EXPECT_EQ(m_game->getBulletTimeEnergy(), 1.0f);
    EXPECT_EQ(m_game->getPerformanceRecords().size(), 1u) << "a new game measures nothing";
    EXPECT_EQ(m_game->getSavesLeft(), 3) << "hell's limit";
    EXPECT_FALSE(m_game->isNewGame());
}

TEST_F(DuskfallGameModeLevelInitTest, aFailedStartNamesWhatIsWrongAndLeavesNoLevel)
{
    struct Case
    {
        const char* level;
        bool developer;
        const char* text; // empty: the start succeeds
    };
    const Case cases[] = {
        {"Lost", false, "Couldn't find jumppoint \"Nowhere\" in ldb of level \"Lost\"\n"},
        {"Lost", true, ""},
        {"Crawl", false, "Startpoint position invalid(startpoint \"Stuck\", room \"Crawlspace\")"},
        {"Hole", false,
         "Startpoint to capsule center translation crossed an exit(startpoint \"UnderHole\", room \"Cellar\")"},
        {"Crate", false, "Startpoint to capsule center translation collided(startpoint \"UnderCrate\", room \"Hall\")"},
        {"SoftCrate", false, ""},
    };
    const std::string directory = File.getCurrentDirectory();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        DuskfallCommandLine::resetOptions();
        if (c.developer) {
            DuskfallCommandLine line;
            line.ParseParam("developer", TRUE, FALSE);
        }
        std::string caught;
        // Twice: the second start shows that the first left nothing behind.
        for (int attempt = 0; attempt < 2; ++attempt) {
            caught.clear();
            m_dump.value.clear();
            const std::int64_t before = O_Memory::getNewCount() - O_Memory::getDeleteCount();
            try {
                start("GM_Init( " + std::string(c.level) + " )");
            } catch (Duskfall_GameModeException* error) {
                caught = error->getErrorMessage();
            }
            if (attempt == 1 && *c.text) {
                EXPECT_EQ(O_Memory::getNewCount() - O_Memory::getDeleteCount(), before) << "nothing of it is kept";
            }
        }
        EXPECT_EQ(caught, c.text);
        EXPECT_EQ(File.getCurrentDirectory(), directory);
        EXPECT_EQ(m_game->getFadeValue(), 1.0f);
        if (*c.text) {
            EXPECT_FALSE(m_game->isLevelRunning());
            EXPECT_FALSE(m_game->getLevel().isLoaded());
            EXPECT_TRUE(m_game->getCharacters().empty());
            EXPECT_EQ(m_game->getGlobalAI(), nullptr);
            EXPECT_EQ(m_game->getCurrentLevelName(), "");
        } else {
            ASSERT_TRUE(m_game->isLevelRunning());
            EXPECT_EQ(m_game->getJumppointIndex(), 0);
            // Only the level whose starting place is missing warns (and only a developer gets that far).
            const bool warned =
                m_dump.value.find("Warning: Could not find jumppoint 'Nowhere', using first valid jumppoint\n") !=
                std::string::npos;
            EXPECT_EQ(warned, c.developer);
        }
    }
}

TEST_F(DuskfallGameModeLevelInitTest, theDeveloperOptionsReportTheStartAndTheEndAndAStartUpLevelIsLeftForGood)
{
    {
        DuskfallCommandLine line;
        line.ParseParam("developer", TRUE, FALSE);
        line.ParseParam("dumpfactories", TRUE, FALSE);
        line.ParseParam("enableloadingstats", TRUE, FALSE);
    }
    start("GM_Init( World )");
    ASSERT_TRUE(m_game->isLevelRunning());
    EXPECT_NE(m_dump.value.find("\nWorld init statistics:\n"), std::string::npos) << m_dump.value;
    ASSERT_NE(m_game->getFreeCameraInput()->getOwner(), nullptr);
    m_dump.value.clear();
    levelEndGame() = m_game.get();
    Duskfall_GameModeBase::setPhaseReport(&levelEndRecordPhase);
    reportedPhases().clear();
    m_game->levelDeinit();
    Duskfall_GameModeBase::setPhaseReport(&levelInitRecordPhase);
    ASSERT_GE(reportedPhases().size(), 2u);
    const std::vector<std::string> cameraPhases(reportedPhases().begin(), reportedPhases().begin() + 2);
    EXPECT_EQ(cameraPhases, (std::vector<std::string>{"DF_GM_CLEANUP1 follow fly input", "DF_GM_CLEANUP2 input"}))
        << "both cameras go first, the input stays for the rest of the end";
    EXPECT_EQ(m_game->getFreeCameraInput()->getOwner(), nullptr) << "the fly camera's input let go last";
    const std::size_t heading = m_dump.value.find("\nDumpFactories from deiniting level \"World\" \n\n");
    ASSERT_NE(heading, std::string::npos);
    EXPECT_LT(heading, m_dump.value.find("X_CharacterFactory dump\n")) << "the heading, then the factories";
    EXPECT_FALSE(m_game->isLevelRunning());
    EXPECT_TRUE(m_game->getCharacters().empty());
    EXPECT_FALSE(m_game->getPlayerCamera().isSetUp());
    EXPECT_EQ(m_game->getCamera(), nullptr);
    EXPECT_EQ(m_game->getProjectiles()->getRooms(), nullptr);
    EXPECT_FALSE(m_game->getPlayerInput().isBound());

    m_dump.value.clear();
    m_game->levelDeinit();
    EXPECT_EQ(m_dump.value.find("DumpFactories"), std::string::npos) << "no level, no heading";

    DuskfallCommandLine::resetOptions();
    start("GM_Init( Tutorial )");
    ASSERT_TRUE(m_game->isLevelRunning());
    ASSERT_TRUE(m_saveGames.save(Duskfall_SaveGameInterface::getQuickSaveSlot(), "Tutorial", true));
    ASSERT_TRUE(m_saveGames.hasLastSavedGame());
    EXPECT_FALSE(m_game->leave()) << "the start-up level is left, not the game";
    EXPECT_FALSE(m_game->isLevelRunning());
    EXPECT_FALSE(m_saveGames.hasLastSavedGame()) << "a game saved in the start-up level is not continued";
}

TEST_F(DuskfallGameModeLevelInitTest, theBehavioursLinesAreReadForThePlayerAtTheStartAndLetGoAtTheEnd)
{
    const Duskfall_AIStateMachineRegistry::Map& behaviours = Duskfall_AIStateMachineRegistry::getMap();
    ASSERT_TRUE(behaviours.contains("retreat"));
    const Duskfall_AIMessageList& facing = behaviours.at("retreat").prototype->getState(1).getOnEntry();

    start("GM_Init( world )");
    ASSERT_TRUE(m_game->isLevelRunning());
    ASSERT_EQ(facing.getMessageCount(), 1u);
    EXPECT_EQ(facing.getMessage(0)->getReceiverID(), m_game->getPlayer()->getActivator());
    // The enemy's input holds its own behaviour from creation.
    ASSERT_EQ(m_game->getAIInputs().size(), 1u);
    EXPECT_EQ(m_game->getAIInputs()[0]->getStateMachineName(), "Idle");

    m_game->levelDeinit();
    EXPECT_EQ(facing.getMessageCount(), 0u);
}

} // namespace
