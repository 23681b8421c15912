// The game mode's world services: built in their order behind the loading screen when the game mode is made, each
// followed by its phase; a failure part-way deletes exactly what was built; reset at the end of every level; gone
// with the game mode.

#include "gamemode/Duskfall_GameMode.h"

#include "audio/X_AudioImplementation.h"
#include "audio/X_AudioImplementationShared.h"
#include "cameras/X_CameraImplementation.h"
#include "characters/X_CharacterFactory.h"
#include "characters/X_SkinItemFactory.h"
#include "effects/PSFactory.h"
#include "effects/X_DecalImplementation.h"
#include "effects/X_ParticleSystemImplementation.h"
#include "gamemode/X_DifficultyLevelContainer.h"
#include "levelitems/X_LevelItemImplementation.h"
#include "messages/X_Dump.h"
#include "messages/X_Message.h"
#include "projectiles/X_ProjectileImplementation.h"
#include "settings/Duskfall_GlobalConfig.h"
#include "settings/Duskfall_ParticleConfig.h"
#include "settings/Duskfall_PathsConfig.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBSkin.h"
#include "shareddb/X_SharedDBSkinItem.h"
#include "shareddb/X_SharedDBSound.h"
#include "shareddb/X_SharedDBWeapon.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/gamemode/GameModeContent.h"
#include "tests/support/ScratchDir.h"
#include "weapons/X_WeaponFactory.h"

#include "O_Exception.h"
#include "O_File.h"
#include "O_Script.h"
#include "S_Test.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {
// Raised by baseRecordPhase for the phase named in sFailAt. It adds nothing to O_Exception, but as
// a type of its own it lets EXPECT_THROW tell the planned failure from an engine error such as an
// unreadable script. Exceptions are raised as pointers here, so the tests expect PhaseFailure* and
// not a reference.
class PhaseFailure final : public O_Exception
{
};

// The seven services that exist, in the order they are built.
using ServiceCounts = std::array<int, 7>;
// How many of each service are alive now. The order of the entries is the order in which the
// tables below write their rows, and createdServices must keep the same one. The level item
// service is not counted, so its phase leaves the numbers unchanged.
ServiceCounts liveServices()
{
    return {X_WeaponFactory::getLiveCount(),           X_ParticleSystemImplementation::getLiveCount(),
            X_SkinItemFactory::getLiveCount(),         X_CharacterFactory::getLiveCount(),
            X_CameraImplementation::getLiveCount(),    X_DecalImplementation::getLiveCount(),
            X_ProjectileImplementation::getLiveCount()};
}
// Running totals of services ever made, which a deletion does not lower. Together with
// liveServices they tell "built and deleted again" from "never built", which the live counts alone
// cannot.
ServiceCounts createdServices()
{
    return {X_WeaponFactory::getCreatedCount(),           X_ParticleSystemImplementation::getCreatedCount(),
            X_SkinItemFactory::getCreatedCount(),         X_CharacterFactory::getCreatedCount(),
            X_CameraImplementation::getCreatedCount(),    X_DecalImplementation::getCreatedCount(),
            X_ProjectileImplementation::getCreatedCount()};
}
// Subtracts entry by entry, later counts first. With {2, 1, ...} after and {1, 1, ...} before, the
// result starts {1, 0, ...}: one more weapon factory and no further particle service.
ServiceCounts difference(const ServiceCounts& after, const ServiceCounts& before)
{
    ServiceCounts d{};
    for (std::size_t i = 0; i < d.size(); ++i) {
        d[i] = after[i] - before[i];
    }
    return d;
}

// The loading screen as these tests see it: each phase with the services alive when it was reported. A phase named
// in failAt throws instead, as a failing service would right after it was built.
struct PhaseStep
{
    std::string phase;
    ServiceCounts live;
};
// The phase report is a plain function without a context argument, so what it records and what it
// compares against has to be static. The fixture's constructor sets all three anew for each test.
std::vector<PhaseStep> sSteps;
// The counts alive when the test began; recorded steps are relative to it, so services that live
// outside the test do not show up in them.
ServiceCounts sBaseline{};
std::string sFailAt;

// Stands in for the loading screen. The game mode calls it from inside its own set-up, so an
// exception raised here leaves that set-up half done, exactly at the chosen phase.
void baseRecordPhase(const char* phase, float fraction)
{
    EXPECT_FLOAT_EQ(fraction, 1.0f);
    // Recorded before the failure check, so the failing phase is listed too, with its service
    // already counted as alive.
    sSteps.push_back({phase, difference(liveServices(), sBaseline)});
    if (sFailAt == phase) {
        O_Exception::raise<PhaseFailure>("failing after %s", phase);
    }
}

// The base alone, which nothing initialises by itself.
class BareBase final : public Duskfall_GameModeBase
{
public:
    float getFadeInTime() override { return 0.0f; }
    float getFadeOutTime() override { return 0.0f; }
    void onNextModeFade(float) override {}
    void onActivated(bool) override {}
    void levelDeinit() override {}
    void pause() override {}
    void unpause() override {}
    void loadGameState(O_MemoryFile&) override {}
    void saveGameState(O_MemoryFile&) override {}
};

// Holds all that a game mode needs from outside: engine, content, an owner id, audio and
// configuration. The members are made in the order they are declared, before the constructor's
// body runs, and destroyed in reverse. A game mode made in a test body is gone before any of them.
class DuskfallGameModeBaseTest : public ::testing::Test
{
protected:
    DuskfallGameModeBaseTest()
    {
        S_Test::useManualMixing(2, 8000);
        O_Script settings("globalconfig.txt");
        // Made in the body, and therefore held by pointer, because the script it is read from is
        // opened only here, after the content is in place.
        m_config = std::make_unique<Duskfall_GlobalConfig>(settings);
        sSteps.clear();
        sFailAt.clear();
        // Taken after the members are made and before a test builds anything, so services that
        // exist because of them count as baseline.
        sBaseline = liveServices();
        Duskfall_GameModeBase::setPhaseReport(&baseRecordPhase);
    }
    // The report function is static state of the base class and would outlive this fixture;
    // without the reset a game mode made by another test would still call the recorder.
    ~DuskfallGameModeBaseTest() override { Duskfall_GameModeBase::setPhaseReport(nullptr); }

    // Building the game mode runs the complete service set-up, so the phases are recorded, or the
    // planned failure is thrown, before this returns. The audio, shared database and configuration
    // stay the fixture's; the caller owns only the game mode.
    std::unique_ptr<Duskfall_GameMode> makeGame()
    {
        return std::make_unique<Duskfall_GameMode>(nullptr, &m_audio, nullptr, nullptr, m_content.sharedDB(), &m_owner,
                                                   &m_owner, &m_owner, nullptr, *m_config);
    }
    // Gives the bare base the same audio, particle settings, shared database and difficulty script
    // name that makeGame supplies through the configuration. Calling it twice on one base is
    // allowed and is tested below.
    void initBare(BareBase& base)
    {
        base.initBase(nullptr, &m_audio, nullptr, nullptr, m_config->getParticle(), m_content.sharedDB(),
                      m_config->getPaths().getDifficultyScriptName());
    }

    // The particle service combines its textures into engine maps; the weapon factory loads the sample weapons'
    // meshes.
    const RecordingEngine m_engine;
    const GameModeContent m_content;
    const X_ObjectID m_owner;
    // Takes its sound categories and music from the shared database, so it must stay declared
    // after m_content.
    X_AudioImplementation m_audio{m_content.sharedDB()->getSoundCategories(), m_content.sharedDB()->getMusic()};
    std::unique_ptr<Duskfall_GlobalConfig> m_config;
};

TEST_F(DuskfallGameModeBaseTest, theServicesAreBuiltInOrderEachFollowedByItsPhaseAndGoWithTheGameMode)
{
    auto game = makeGame();
    // weapon, particle, skin item, character, camera, decal, projectile
    const std::vector<PhaseStep> expected = {
        {"DF_GMB_WEAPON", {1, 0, 0, 0, 0, 0, 0}},   {"DF_GMB_PARTICLE", {1, 1, 0, 0, 0, 0, 0}},
        {"DF_GMB_SKINITEM", {1, 1, 1, 0, 0, 0, 0}}, {"DF_GMB_CHARACTER", {1, 1, 1, 1, 0, 0, 0}},
        {"DF_GMB_CAMERA", {1, 1, 1, 1, 1, 0, 0}},   {"DF_GMB_LEVELITEM", {1, 1, 1, 1, 1, 0, 0}},
        {"DF_GMB_DECAL", {1, 1, 1, 1, 1, 1, 0}},    {"DF_GMB_PROJECTILE", {1, 1, 1, 1, 1, 1, 1}},
    };
    // Eight phases: the seven counted services and the level items, whose row repeats the camera's
    // counts. The size is asserted, not just expected, because the loop below indexes sSteps by
    // the expected size and would run past the end of a shorter list.
    ASSERT_EQ(sSteps.size(), expected.size()) << "no phase for the difficulty levels";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].phase);
        EXPECT_EQ(sSteps[i].phase, expected[i].phase);
        EXPECT_EQ(sSteps[i].live, expected[i].live);
    }

    // Each service is made from its part of the shared database and handed the services it works with.
    const X_SharedDB& db = *m_content.sharedDB();
    // These compare pointers, not contents: a service working on another container or another
    // particle service would fail even if it held equal data.
    EXPECT_EQ(game->getWeaponFactory()->getWeapons(), db.getWeapons());
    EXPECT_EQ(game->getWeaponFactory()->getAudio(), &m_audio);
    EXPECT_EQ(game->getParticleSystems()->getParticles(), db.getParticles());
    EXPECT_EQ(game->getParticleSystems()->getCombinationName(), m_config->getParticle().getCombinationRPSName());
    EXPECT_FALSE(game->getParticleSystems()->isSavingCombinationMaps()) << "without \"savecombinationmaps\"";
    EXPECT_EQ(game->getSkinItemFactory()->getSkinItems(), db.getSkinItems());
    EXPECT_EQ(game->getSkinItemFactory()->getAudio(), &m_audio);
    EXPECT_EQ(game->getSkinItemFactory()->getParticleSystems(), game->getParticleSystems());
    EXPECT_EQ(game->getCharacterFactory()->getSkeletons(), db.getSkeletons());
    EXPECT_EQ(game->getCharacterFactory()->getSkins(), db.getSkins());
    EXPECT_EQ(game->getCameras()->getCameraPaths(), db.getCameraPaths());
    ASSERT_NE(game->getLevelItems(), nullptr);
    EXPECT_NE(game->getLevelItems()->getPool(), nullptr);
    EXPECT_EQ(game->getDecals()->getDecals(), db.getDecals());
    EXPECT_EQ(game->getDecals()->getParticles(), game->getParticleSystems());
    const X_ProjectileImplementation& projectiles = *game->getProjectiles();
    EXPECT_EQ(projectiles.getDescriptions(), db.getProjectiles());
    EXPECT_EQ(projectiles.getAudio(), &m_audio);
    EXPECT_EQ(projectiles.getParticles(), game->getParticleSystems());
    EXPECT_EQ(projectiles.getCameras(), game->getCameras());
    EXPECT_EQ(projectiles.getLevelItems(), game->getLevelItems());
    EXPECT_EQ(projectiles.getDecals(), game->getDecals());
    // The difficulty levels report no phase, so this is where their loading is checked.
    ASSERT_TRUE(game->getDifficultyLevels()->isLoaded()) << "the shipped difficulty script";
    EXPECT_EQ(game->getCurrentDifficultyLevelID(), 1);

    // Deleting the game mode must bring every count back to the baseline; the services have no
    // other owner.
    game.reset();
    EXPECT_EQ(difference(liveServices(), sBaseline), ServiceCounts{});
}

TEST_F(DuskfallGameModeBaseTest, aFailurePartWayDeletesExactlyTheServicesBuiltBeforeIt)
{
    struct Row
    {
        const char* failAt;
        ServiceCounts built;
    };
    const Row rows[] = {
        {"DF_GMB_WEAPON", {1, 0, 0, 0, 0, 0, 0}},   {"DF_GMB_PARTICLE", {1, 1, 0, 0, 0, 0, 0}},
        {"DF_GMB_SKINITEM", {1, 1, 1, 0, 0, 0, 0}}, {"DF_GMB_CHARACTER", {1, 1, 1, 1, 0, 0, 0}},
        {"DF_GMB_CAMERA", {1, 1, 1, 1, 1, 0, 0}},   {"DF_GMB_LEVELITEM", {1, 1, 1, 1, 1, 0, 0}},
        {"DF_GMB_DECAL", {1, 1, 1, 1, 1, 1, 0}},    {"DF_GMB_PROJECTILE", {1, 1, 1, 1, 1, 1, 1}},
    };
    // Each row fails one phase later than the one before. The recorder throws after the service is
    // built, so the row includes the service of the failing phase: at DF_GMB_CAMERA five services
    // are made and all five must go.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.failAt);
        sFailAt = row.failAt;
        // Taken anew for each row, because the created totals keep growing from row to row.
        const ServiceCounts created = createdServices();
        // The exception leaves the game mode's set-up, so no object comes back that could delete
        // the services later; the set-up itself has to clean up.
        EXPECT_THROW(makeGame(), PhaseFailure*);
        // Both checks are needed. The live counts alone would also be right if the set-up had
        // stopped before building anything.
        EXPECT_EQ(difference(createdServices(), created), row.built);
        EXPECT_EQ(difference(liveServices(), sBaseline), ServiceCounts{}) << "every service built was deleted";
    }
}

TEST_F(DuskfallGameModeBaseTest, aDifficultyScriptThatCannotBeReadFailsTheGameModeNamingItAndLeavesNoService)
{
    // A folder with the particle service's combination file and nothing else.
    const ScratchDir empty;
    // The particle service is built long before the difficulty script is read and needs its
    // combination file. Without this copy the set-up would stop there, and the check on all seven
    // services below could not hold.
    std::filesystem::create_directories(empty.path() / "Particles");
    std::filesystem::copy_file(DF_CONTENT_DIR "/data/Particles/Combination.rps",
                               empty.path() / "Particles" / "Combination.rps");
    // Declared after the scratch folder, so it is destroyed first and the folder is no longer in
    // use when its own turn comes. The configuration and the shared database were loaded by the
    // fixture before the change.
    const O_FileDirectoryChange elsewhere(empty.path().string().c_str());
    const ServiceCounts created = createdServices();
    // Caught by hand and not with EXPECT_THROW, because the message has to be looked at: it must
    // name the script that could not be read.
    try {
        makeGame();
        ADD_FAILURE() << "the game mode was built without its difficulty script";
    } catch (O_Exception* e) {
        EXPECT_NE(std::string(e->getErrorMessage()).find("Difficulty.txt"), std::string::npos) << e->getErrorMessage();
    }
    // One of each was made, so the difficulty levels are read only after the last counted service.
    // This is the latest point of failure, with the most to delete again.
    EXPECT_EQ(difference(createdServices(), created), (ServiceCounts{1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(difference(liveServices(), sBaseline), ServiceCounts{});
}

TEST_F(DuskfallGameModeBaseTest, aBaseNeverInitialisedReleasesNothingAndASecondInitReleasesTheFirstSet)
{
    {
        BareBase bare;
        // Both calls have to cope with services that were never made, since a base can be released
        // or cleaned up before initBase has run.
        bare.release();
        bare.cleanup();
        EXPECT_EQ(bare.getWeaponFactory(), nullptr);
        EXPECT_EQ(bare.getDifficultyLevels(), nullptr);
        EXPECT_EQ(difference(liveServices(), sBaseline), ServiceCounts{});
    }

    BareBase base;
    initBare(base);
    // Counted between the two set-ups, so the difference covers the second one alone.
    const ServiceCounts created = createdServices();
    initBare(base);
    EXPECT_EQ(difference(createdServices(), created), (ServiceCounts{1, 1, 1, 1, 1, 1, 1}));
    // One alive of each although two were made: a second set-up that merely overwrote the pointers
    // would leave two.
    EXPECT_EQ(difference(liveServices(), sBaseline), (ServiceCounts{1, 1, 1, 1, 1, 1, 1}))
        << "the first set went before the second was built";
    ASSERT_NE(base.getDifficultyLevels(), nullptr);
    base.release();
    EXPECT_EQ(difference(liveServices(), sBaseline), ServiceCounts{});
    // Release must also clear the pointers; counts back at the baseline would not show a getter
    // that still returns a deleted service.
    EXPECT_EQ(base.getProjectiles(), nullptr);
    EXPECT_EQ(base.getDifficultyLevels(), nullptr);
}

TEST_F(DuskfallGameModeBaseTest, eachLevelCleanUpResetsEveryServiceOnceAndTheStartKeepsWhatIsLoaded)
{
    auto game = makeGame();
    // The container serves as a lookup for sounds by name: the audio's factories are found by the
    // sound, not by its text.
    const X_SharedDBSoundContainer& interface =
        *m_content.sharedDB()->getSoundCategories()->find("Interface")->getSoundContainer();
    // Asks the audio again at each use, so each check below sees the factories as they are at that
    // moment.
    const auto soundFactories = [&] { return &m_audio.getShared()->get2DFactories(); };
    // The message is parsed and given back without being sent here, yet KeyPress has its factory
    // afterwards: parsing is what loads the sound. TimerBeep below is loaded the same way, but
    // after the start.
    X_Message::release(X_Message::parseText("Duskfall_GameMode->A_PlaySound( Interface, KeyPress );"));
    X_ParticleSystemImplementation& particles = *game->getParticleSystems();
    particles.loadFactory("MuzzleFlash");
    // Loading alone does not protect a factory. The start marks what is loaded at that moment as
    // kept, and cleanup later drops what came after it: MuzzleFlash is loaded before the start and
    // stays, SmokePuff after it and goes.
    EXPECT_FALSE(particles.findFactory("MuzzleFlash")->isKept());
    game->Duskfall_GameModeBase::startServices(); // the services alone: no HUD for the settings' lists
    EXPECT_TRUE(particles.findFactory("MuzzleFlash")->isKept());
    particles.loadFactory("SmokePuff");
    EXPECT_TRUE(m_audio.getShared()->find2DFactory(interface.find("KeyPress")).isKept());
    X_Message::release(X_Message::parseText("Duskfall_GameMode->A_PlaySound( Interface, TimerBeep );"));
    EXPECT_EQ(soundFactories()->size(), 2u);

    // A level that drew the pistol twice and dressed a thug with its holster, all given back by its end.
    const X_SharedDB& db = *m_content.sharedDB();
    int pistol = 0;
    int thug = 0;
    int holster = 0;
    // Asserted because the indices start at 0: after a failed lookup the rest of the test would
    // quietly work on whichever entry comes first.
    ASSERT_TRUE(db.getWeapons()->findIndex("Pistol", pistol));
    ASSERT_TRUE(db.getSkins()->findIndex("Thug", thug));
    ASSERT_TRUE(db.getSkinItems()->findIndex("Holster", holster));
    X_WeaponFactory& weapons = *game->getWeaponFactory();
    // The first mesh is still out when the second is asked for, so the factory needs two pistol
    // meshes. Giving back one before taking the next would reuse a single mesh and leave cleanup
    // nothing to trim.
    auto* first = weapons.getMesh(pistol);
    weapons.releaseMesh(pistol, weapons.getMesh(pistol));
    weapons.releaseMesh(pistol, first);
    X_CharacterFactory& characters = *game->getCharacterFactory();
    // Taken and given back in one step, which leaves one free thug mesh and its skeleton loaded
    // for cleanup to drop.
    characters.releaseMesh(thug, characters.getMesh(thug, 0));
    X_SkinItemFactory& items = *game->getSkinItemFactory();
    items.releaseMesh(holster, items.getMesh(holster));

    // Two level ends in a row. The counters must then read 2, one reset of each service per
    // cleanup, while what is kept must survive the second as it did the first.
    game->cleanup();
    game->cleanup();
    // Two pistol meshes were free before the cleanup. Weapons are trimmed to one, while skins and
    // skin items are trimmed to none.
    EXPECT_EQ(weapons.getMeshCounts(pistol).free, 1) << "a weapon nobody holds keeps one mesh for the next level";
    EXPECT_EQ(characters.getCounts(thug).free, 0);
    EXPECT_FALSE(characters.isSkeletonLoaded(thug));
    EXPECT_EQ(items.getCounts(holster).free, 0);
    EXPECT_EQ(game->getProjectiles()->getTrimCount(), 2);
    EXPECT_NE(particles.findFactory("MuzzleFlash"), nullptr) << "made before the start";
    EXPECT_EQ(particles.findFactory("SmokePuff"), nullptr) << "made during the level";
    // Counts cleanups that released sounds, not sounds: only TimerBeep was dropped, and the second
    // cleanup had nothing left to drop.
    EXPECT_EQ(m_audio.getReleasedSoundsCount(), 2);
    EXPECT_EQ(soundFactories()->count(interface.find("KeyPress")), 1u) << "made before the start";
    EXPECT_EQ(soundFactories()->count(interface.find("TimerBeep")), 0u) << "made during the level";
    EXPECT_EQ(game->getDecals()->getResetCount(), 2);
    EXPECT_TRUE(game->getDifficultyLevels()->isLoaded()) << "the difficulty levels live on between levels";
}

class BaseDumpText final : public X_VerboseObjectInterface
{
public:
    // Appends, because a dump may arrive in several pieces; the test compares the joined text and
    // clears it before each service.
    void print(const char* text) override { value += text; }
    std::string value;
};

TEST_F(DuskfallGameModeBaseTest, eachServiceDumpPrintsItsHeadingAndTotalsTheWeaponsCachedAtTheStart)
{
    auto game = makeGame();
    struct Row
    {
        const char* name;
        // The lambdas capture nothing, so they convert to plain function pointers and each row can
        // name its own service of the game passed in.
        void (*dump)(Duskfall_GameMode&);
        const char* text;
    };
    // The texts are compared exactly, blanks and line ends included. The numbers follow from a
    // game mode just built: one free mesh for each of three weapons gives 0/3, and 16 bullets and
    // 48 pellets give 0/64. In the mesh column one lent at a time against 16 cached reads -15, and
    // against 48 reads -47.
    const Row rows[] = {
        {"characters", [](Duskfall_GameMode& g) { g.getCharacterFactory()->dump(); },
         "X_CharacterFactory dump\n=======================\n"
         "(#allocated/#free - skin name; first two numbers should match)\n   0/ 0 - Total 0 entries\n\n"},
        {"skin items", [](Duskfall_GameMode& g) { g.getSkinItemFactory()->dump(); },
         "X_SkinItemFactory dump\n======================\n   0/ 0 - Total 0 entries\n\n"},
        {"weapons", [](Duskfall_GameMode& g) { g.getWeaponFactory()->dump(); },
         "X_WeaponFactory dump\n====================\n   0/ 1 - Pistol\n   0/ 1 - Shotgun\n   0/ 1 - Painkiller\n"
         "   0/ 3 - Total 3 entries\n\n"},
        {"projectiles", [](Duskfall_GameMode& g) { g.getProjectiles()->dump(); },
         "X_ProjectileFactory dump\n========================\n"
         "(x_projectiles allocated/total/precachedelta;  meshes total/precachedelta - name)\n"
         "(ideally, the precachedelta values are never 1 or higher)\n"
         // Every mesh cached; the projectiles' set-up lent one at a time.
         " p:  0/ 16/ -16  m:16/-15 - PistolBullet\n p:  0/ 48/ -48  m:48/-47 - ShotgunPellet\n"
         "     0/ 64 - Total 2 entries -- meshes   0/ 64 - Total 2 entries\n\n"},
        // The projectiles' character-hit lines load their effect when they are parsed, at the pools' set-up.
        {"particle systems", [](Duskfall_GameMode& g) { g.getParticleSystems()->dump(); },
         // The bullet hole's spark is loaded when the decal service parses its messages.
         "X_ParticleSystemFactory dump\n============================\nBloodSplash (1 materials, 1 files)\n"
         "    0/  0/ -8 [Default] blood.ps\n"
         "Spark (3 materials, 3 files)\n"
         "    0/  0/ -8 [Default] spark.ps\n    0/  0/ -4 [glass] glass_shards.ps\n"
         "    0/  0/ -8 [metal] spark_metal.ps\n      0/  0 - Total 4 entries\n\n"},
        {"decals", [](Duskfall_GameMode& g) { g.getDecals()->dump(); },
         "X_DecalInterface dump\n=====================\nDecals created into 0 rooms\n"
         "Total decal triangle count in rooms = 0\nMaximum decal triangle count in room = 0\n"
         "Average decal triangle count per room = 0.000000\n\nDecals created into 0 DOs\n"
         "Total decal triangle count in DOs = 0\nMaximum decal triangle count in DO = 0\n"
         "Average decal triangle count per DO = 0.000000\n"},
    };
    BaseDumpText dump;
    X_Dump::setSink(&dump);
    // The rows use expectations that do not stop the test, so one wrong text still lets the other
    // services be compared and the sink be taken away at the end.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dump.value.clear();
        row.dump(*game);
        EXPECT_EQ(dump.value, row.text);
    }
    // The sink is a local object that X_Dump reaches through a pointer, so it has to be withdrawn
    // before it goes out of scope; a later dump would otherwise print into a destroyed object.
    X_Dump::setSink(nullptr);
}
} // namespace
