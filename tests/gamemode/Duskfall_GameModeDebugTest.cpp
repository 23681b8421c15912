// The developers' GM_Draw* switches and dump messages, sent as script lines to the game mode built on the sample
// content, with the test world loaded into the game mode's level where a switch reaches the level.

#include "gamemode/Duskfall_GameMode.h"

#include "audio/X_AudioImplementation.h"
#include "audio/X_Receiver3DSound.h"
#include "cameras/X_LevelRuntimeCamera.h"
#include "characters/X_Character.h"
#include "effects/X_ParticleSystemReceiver.h"
#include "levelimport/X_LevelDBImportMeshPolygon.h"
#include "messages/X_Dump.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "projectiles/X_Projectile.h"
#include "runtime/X_LevelRuntimeObjectBase.h"
#include "scripting/X_LevelRuntimeFSM.h"
#include "scripting/X_StaticLight.h"
#include "settings/Duskfall_GlobalConfig.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBLevel.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/gamemode/GameModeContent.h"
#include "tests/gamemode/GameModeLines.h"
#include "tests/level/LevelTestSupport.h"
#include "tests/level/RecordingLevelItems.h"

#include "O_Script.h"
#include "P_BaseObject.h"
#include "S_Test.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Sends the developers' GM_ messages as script lines and checks them where they take effect:
// static switches of other classes, switches of the game mode, the scene dump's frame counter, and
// printed text. The fixture builds a game mode and directs X_Dump into a string; a test that needs
// rooms, lights or state machines loads the test world first. Static state outlives the game mode,
// so the tests switch off what they switched on, and the fixture takes back the dump sink and the
// characters' listing step. The printed text only grows, so a test clears it before looking at a
// later dump.
class DebugDumpText final : public X_VerboseObjectInterface
{
public:
    void print(const char* text) override { value += text; }
    std::string value;
};

class DuskfallGameModeDebugTest : public ::testing::Test
{
protected:
    DuskfallGameModeDebugTest()
    {
        S_Test::useManualMixing(2, 8000);
        RecordingLog::instance().setEnabled(false);
        O_Script settings("globalconfig.txt");
        m_config = std::make_unique<Duskfall_GlobalConfig>(settings);
        // No save games are given here, as no test in this fixture saves.
        m_game = std::make_unique<Duskfall_GameMode>(nullptr, &m_audio, nullptr, nullptr, m_content.sharedDB(),
                                                     &m_owner, &m_owner, &m_owner, nullptr, *m_config);
        // Set last, so that nothing printed while the game mode is built gets into the text.
        X_Dump::setSink(&m_dump);
    }
    ~DuskfallGameModeDebugTest() override
    {
        // This step is static and would outlast the test; -1 matches no step of the game clock.
        X_Character::setActiveListFrame(-1);
        // X_Dump holds a pointer to a member of this fixture, so it has to be cleared before the
        // member goes.
        X_Dump::setSink(nullptr);
        m_game.reset();
    }

    void send(const std::string& line) { sendToGameMode(line, m_owner); }
    // The test world (rooms "Hall" and "Attic", jump point "J1" at (3, 0, 3) in the hall, a spot and a point light
    // in the hall, state machines) as the game mode's level.
    Duskfall_Level& loadLevel()
    {
        // The game mode's own level, not a separate one, so that messages sent to the game mode
        // reach it.
        Duskfall_Level& level = m_game->getLevel();
        // The geometry is the test world's, but the entry from the shared database is that of the
        // docks. The recording level items take the place of the game mode's own.
        level.load(m_files.write(leveltest::testWorld()), m_content.sharedDB(),
                   m_content.sharedDB()->getLevels()->find("Docks"), nullptr, nullptr, nullptr, &m_items, nullptr, 2.0f,
                   &m_files.parentalLock());
        level.bindActivator(X_ObjectID(1, 1));
        return level;
    }

    RecordingEngine m_engine;
    const GameModeContent m_content;
    const leveltest::LevelFiles m_files;
    leveltest::RecordingLevelItems m_items;
    const X_ObjectID m_owner;
    X_AudioImplementation m_audio{m_content.sharedDB()->getSoundCategories(), m_content.sharedDB()->getMusic()};
    std::unique_ptr<Duskfall_GlobalConfig> m_config;
    std::unique_ptr<Duskfall_GameMode> m_game;
    DebugDumpText m_dump;
};

bool lightMarked(const P_BaseObject* light)
{
    // A light without an engine light counts as unmarked.
    return light && (light->getFlags() & P_BaseObject::FLAG_LIGHT_DEBUG) != 0;
}

TEST_F(DuskfallGameModeDebugTest, everySwitchFollowsItsMessageWhereItsReaderReadsItAndNoOtherMoves)
{
    Duskfall_Level& level = loadLevel();
    // The rows below call front() on both lists, which must not be empty.
    ASSERT_FALSE(level.getStaticLights().empty());
    ASSERT_FALSE(level.getStaticPointLights().empty());
    X_LevelRuntimeRoom* hall = level.getRoom(0);
    ASSERT_NE(hall, nullptr);
    const Duskfall_GameModeDebugSwitches& switches = m_game->getDebugSwitches();
    // The level queues a sphere on every start point of a room a camera has drawn while its switch is on, when
    // the game runs with "developer".
    const auto startpointDrawn = [&level, hall]() {
        // Switched on for this one update only, and off again before the search, so that the early
        // return cannot leave it on.
        X_LevelRuntimeRoom::setDebugDrawingEnabled(true);
        // Spheres queued by an earlier call would make the switch look on after it went off.
        hall->clearDebugPrimitives();
        hall->setDrawn(true);
        level.update(X_TimeUpdate(0.02f, 0.0f, 1.0f));
        X_LevelRuntimeRoom::setDebugDrawingEnabled(false);
        for (int i = 0; i < hall->getDebugSphereCount(); ++i) {
            const X_LevelRuntimeDebugSphere& sphere = *hall->getDebugSphere(i);
            // Finds the sphere at jump point "J1" by its x and z; the height is not compared.
            if (sphere.radius == 1.0f && sphere.centre.x == 3.0f && sphere.centre.z == 3.0f) {
                return true;
            }
        }
        return false;
    };
    struct Row
    {
        const char* message;
        std::function<bool()> read;
    };
    // A message has one row for each place that reads it, so GM_Draw3DSounds stands here three
    // times and GM_DrawLights and GM_DrawExplosions twice.
    const std::vector<Row> rows = {
        {"GM_DrawBSP", [] { return X_LevelRuntimeCamera::getDrawBSP(); }},
        {"GM_DrawQuadtree", [] { return X_LevelRuntimeCamera::getDrawQuadtree(); }},
        {"GM_DrawExits", [] { return X_LevelRuntimeCamera::getDrawExits(); }},
        {"GM_DrawOverdraw", [] { return X_LevelRuntimeCamera::getDrawOverdraw(); }},
        {"GM_DrawOutlines", [] { return X_LevelRuntimeCamera::getDrawOutlines(); }},
        {"GM_DrawOrigin", [] { return X_LevelRuntimeCamera::getDrawOrigin(); }},
        {"GM_DumpRenderedObjects", [] { return X_LevelRuntimeCamera::getDumpRenderedObjects(); }},
        {"GM_DrawPrimitives", [] { return X_LevelDBImportMeshPolygon::isDrawPrimitives(); }},
        {"GM_DrawContacts", [] { return X_LevelRuntimeObjectBase::getDrawContacts(); }},
        {"GM_DrawInvalidCollisions", [] { return X_LevelRuntimeObjectBase::getDrawInvalidCollisions(); }},
        {"GM_DrawFSM", [] { return X_LevelRuntimeFSM::getDebugDisplay(); }},
        {"GM_DrawLights", [&] { return lightMarked(level.getStaticLights().front()->getEngineLight()); }},
        {"GM_DrawLights", [&] { return lightMarked(level.getStaticPointLights().front()->getEngineLight()); }},
        {"GM_DrawStartpoints", startpointDrawn},
        {"GM_DrawParticles", [] { return X_ParticleSystemReceiver::isDrawingParticles(); }},
        {"GM_Draw3DSounds", [] { return X_Receiver3DSound::getDraw3DSounds(); }},
        {"GM_Draw3DSounds", [] { return X_AudioImplementation::getDraw3DSounds(); }},
        {"GM_Draw3DSounds", [&] { return switches.audio3DSounds; }},
        {"GM_DrawExplosions", [&] { return switches.explosions; }},
        {"GM_DrawExplosions", [] { return X_Projectile::isShowingExplosionSpheres(); }},
        {"GM_DrawTarget", [&] { return switches.drawTarget; }},
    };
    // Reads every row, so each count also updates the level once through the start point row.
    const auto countOn = [&rows]() {
        int on = 0;
        for (const Row& row : rows) {
            on += row.read() ? 1 : 0;
        }
        return on;
    };
    // Most of these are static, so a switch left on by an earlier test in the same process shows
    // here.
    ASSERT_EQ(countOn(), 0) << "all off at start";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        int sharing = 0;
        for (const Row& other : rows) {
            // The number of rows with this message, the row itself included: 3 for
            // GM_Draw3DSounds, so exactly three rows have to read on after it is sent.
            sharing += std::string(other.message) == row.message ? 1 : 0;
        }
        send(std::string(row.message) + "(1)");
        EXPECT_TRUE(row.read());
        EXPECT_EQ(countOn(), sharing) << "one message moves its own switches only";
        send(std::string(row.message) + "(0)");
        EXPECT_FALSE(row.read());
        send(std::string(row.message) + "(5)");
        EXPECT_TRUE(row.read()) << "any number but 0 is on";
        // The next row's count holds only when all the others are off.
        send(std::string(row.message) + "(0)");
    }
    EXPECT_EQ(countOn(), 0);
}

TEST_F(DuskfallGameModeDebugTest, printSceneAsksTheSceneDumpForOneFrameWithoutArgumentOrForTheFramesGiven)
{
    send("GM_PrintScene()");
    EXPECT_EQ(m_game->getSceneDump().getFramesLeft(), 1);
    send("GM_PrintScene(3)");
    // The 3 replaces the 1 still pending and is not added to it.
    EXPECT_EQ(m_game->getSceneDump().getFramesLeft(), 3);
    send("GM_PrintScene(0)");
    // Zero frames cancels a pending request.
    EXPECT_FALSE(m_game->getSceneDump().isActive());
}

TEST_F(DuskfallGameModeDebugTest, activeObjectsAreListedAtTheNextStepOfTheGameClock)
{
    Duskfall_Level& level = loadLevel();
    for (int i = 0; i < 3; ++i) {
        m_game->update(0.02f);
    }
    // The listing is due one step after the one in which the message arrives: sent at step 3, it
    // would be due at step 4.
    const std::int32_t next = m_game->getTimeUpdate().getStepCount() + 1;
    send("GM_DumpActiveObjects()");
    EXPECT_EQ(X_Character::getActiveListFrame(), next) << "the characters' listing step";

    // The state machines list themselves when their update meets that step, and only then.
    const auto listedAtStep = [&]() {
        for (X_LevelRuntimeFSM* object : level.getFSMObjects()) {
            // Marks each state machine as drawn in the frame just before the update, since one out
            // of view may not be updated and would then be missing from the list.
            object->setLastRenderedFrame(getGameFrameNumber());
        }
        setGameFrameNumber(getGameFrameNumber() + 1);
        // Only what the following update prints is searched.
        m_dump.value.clear();
        // Uses the game mode's clock without moving it, so the first call still runs at the step
        // in which the message came.
        level.update(m_game->getTimeUpdate());
        return m_dump.value.find("Active dynamic objects at frame " + std::to_string(next) + "\n") != std::string::npos;
    };
    EXPECT_FALSE(listedAtStep()) << "not at the step the message came in";
    m_game->update(0.02f);
    ASSERT_EQ(m_game->getTimeUpdate().getStepCount(), next);
    EXPECT_TRUE(listedAtStep()) << m_dump.value;
    EXPECT_NE(m_dump.value.find(" - Clock\n"), std::string::npos) << m_dump.value;
    // The fixture resets only the characters' listing step; this one is static too and has to be
    // put back here.
    X_LevelRuntimeFSM::listActiveAtFrame(-1);
}

TEST_F(DuskfallGameModeDebugTest, dumpPrintsThePlayerAndTheOtherCharactersOrSaysThereAreNoneThenTheLevel)
{
    // Sent before any level is loaded: both character parts say they are empty, and the state
    // machines' heading follows all the same.
    send("GM_Dump()");
    EXPECT_EQ(m_dump.value.rfind("Player:\n"
                                 "=======\n"
                                 "  Not set\n"
                                 "\n"
                                 "Enemies:\n"
                                 "========\n"
                                 "  None\n"
                                 "\n"
                                 "Finite State Machines:",
                                 0),
              0u)
        << m_dump.value;

    Duskfall_Level& level = loadLevel();
    X_LevelRuntimeRoom* hall = level.getRoom(0);
    // The skins' capsules stand 0.9 m above their transforms' positions, once on the floor.
    const auto standing = [](float x, float y, float z) {
        M_Matrix4x3Template<float> at;
        // Lowers the transform by the capsule's 0.9, so that y is the height asked for the
        // capsule's centre: 1.25 becomes 0.35.
        at.t = M_Vector3Template<float>(x, y - 0.9f, z);
        return at;
    };
    // The player stands between the others in the list: it is left out of the enemies wherever it stands.
    X_Character& guard =
        *m_game->addCharacterToScene(1, hall, standing(6.0f, 1.0f, 6.0f), nullptr, "Guard", nullptr)->character;
    m_game->createPlayer(0, 0, true);
    X_Character& player = *m_game->getPlayer();
    X_Character& cook =
        *m_game->addCharacterToScene(1, hall, standing(8.0f, 1.25f, 2.0f), nullptr, "Cook", nullptr)->character;
    // Each stands on the floor under its place, whatever height it was given.
    const auto place = [](const X_Character& c) {
        char text[64];
        // Has to match the dump's own layout, two decimals in a width of six, so 6 is written as "
        // 6.00". It reads where the character stands now, not the place it was given.
        std::snprintf(text, sizeof text, "  Position: %6.2f %6.2f %6.2f\n", c.getPosition().x, c.getPosition().y,
                      c.getPosition().z);
        return std::string(text);
    };
    for (const X_Character* c : {&guard, &player, &cook}) {
        // The cook was placed at 1.25 and the guard at 1.0, so an equal height shows that both
        // were set down.
        EXPECT_NEAR(c->getPosition().y, 0.9f, 0.02f);
    }
    const auto identity = [](X_Character& c) {
        return "  Class ID: " + std::to_string(c.getObjectID()->getClassID()) + "  ID " +
               std::to_string(c.getObjectID()->getObjectNumber()) + "\n";
    };
    const std::string hallDump = "  Room name [index]: Hall [0]\n";

    m_dump.value.clear();
    send("GM_Dump()");
    const std::string& text = m_dump.value;
    // The player's part has no name line, unlike those of the enemies.
    const std::string playerPart = "Player:\n=======\n" + identity(player) + place(player) + hallDump;
    // Includes the heading, so finding it also proves that the guard is the first enemy listed.
    const std::string guardPart = "Enemies:\n========\n  Name: Guard\n" + identity(guard) + place(guard) + hallDump;
    const std::string cookPart = "  Name: Cook\n" + identity(cook) + place(cook) + hallDump;
    // Checks the expected text itself: the two places differ, so one enemy's part cannot be taken
    // for the other's.
    EXPECT_NE(place(guard).find("6.00"), std::string::npos);
    EXPECT_NE(place(cook).find("8.00"), std::string::npos);
    EXPECT_EQ(text.rfind(playerPart, 0), 0u) << text;
    const std::size_t guardAt = text.find(guardPart);
    const std::size_t cookAt = text.find(cookPart);
    // A failed search gives the largest value there is, so the order checks below mean something
    // only once both parts are found.
    ASSERT_NE(guardAt, std::string::npos) << text;
    ASSERT_NE(cookAt, std::string::npos) << text;
    EXPECT_LT(guardAt, cookAt) << "in list order";
    EXPECT_EQ(text.find("Name: player"), std::string::npos) << "the player is no enemy";
    EXPECT_EQ(text.find("  None\n\nFinite"), std::string::npos);
    EXPECT_NE(text.find("Startpoints:"), std::string::npos) << "the loaded level's dump follows";
    EXPECT_LT(cookAt, text.find("Finite State Machines:"));

    // The fixture's destructor does not remove characters, so they leave the rooms here, while the
    // level still stands.
    m_game->removePlayer(true);
    while (!m_game->getCharacters().empty()) {
        m_game->removeCharacter(const_cast<Duskfall_GameMode::CharacterInLevel*>(&m_game->getCharacters().front()),
                                true);
    }
}

TEST_F(DuskfallGameModeDebugTest, dumpFactoriesPrintsTheWorldServicesInTheirOrder)
{
    send("GM_DumpFactories()");
    const char* headings[] = {"X_CharacterFactory dump\n",      "X_ProjectileFactory dump\n",
                              "X_ParticleSystemFactory dump\n", "X_SoundFactory2D dump\n",
                              "X_SoundFactory3D dump\n",        "X_SkinItemFactory dump\n",
                              "X_WeaponFactory dump\n",         "X_DecalInterface dump\n"};
    std::size_t previous = 0;
    for (const char* heading : headings) {
        SCOPED_TRACE(heading);
        const std::size_t at = m_dump.value.find(heading);
        // Has to stop the test: a missing heading gives the largest position, which would pass the
        // order check below.
        ASSERT_NE(at, std::string::npos) << m_dump.value;
        // Each search starts at the beginning of the text, so a heading printed too early is found
        // before the previous one and fails here.
        EXPECT_GE(at, previous);
        previous = at;
    }
    // At position 0 exactly, so nothing is printed ahead of the first heading.
    EXPECT_EQ(m_dump.value.rfind("X_CharacterFactory dump\n", 0), 0u) << "the characters come first";
}
} // namespace
