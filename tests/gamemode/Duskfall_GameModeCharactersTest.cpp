// The characters of the running level: the capsule test of the camera sphere, and the player placed, found,
// re-placed and refused on the sample docks level.

#include "gamemode/Duskfall_GameMode.h"
#include "gamemode/Duskfall_StartPointTestCapsule.h"
#include "gamemode/X_DifficultyLevelContainer.h"

#include "audio/X_AudioImplementation.h"
#include "characters/X_Character.h"
#include "leveldb/X_LevelDBRoom.h"
#include "leveldb/X_LevelDBStartpoint.h"
#include "levelimport/X_LevelDBImportLevel.h"
#include "levelitems/X_LevelItemImplementation.h"
#include "messages/X_ObjectIDImplementation.h"
#include "modes/Duskfall_GameInfo.h"
#include "modes/Duskfall_SaveGameInterface.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "settings/Duskfall_CharacterConfig.h"
#include "settings/Duskfall_GlobalConfig.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBLevel.h"
#include "shareddb/X_SharedDBSkin.h"
#include "shareddb/X_SharedDBStringTable.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/gamemode/GameModeContent.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchDir.h"
#include "weapons/X_WeaponArsenal.h"
#include "weapons/X_WeaponInventoryEntry.h"

#include "O_Script.h"
#include "S_Test.h"
#include "Win32_ProfileStore.h"

#include <afxwin.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

namespace {

using V3 = M_Vector3Template<float>;

// Checks the game mode's handling of characters in two ways: a table of points fed to the plain
// geometry function, and a fixture that builds a whole game mode with the docks level loaded. The
// fixture puts the camera sphere radius into the settings text before parsing it, so a test can
// tear down and build again with another radius. The tests create, re-create and refuse
// characters, and compare the player node, the character list, the name lookup and the character's
// room, which have to agree after each step. A build is followed by tearDown, which empties the
// rooms before the level goes.
std::string charactersReadFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    // A file that cannot be opened gives an empty string here, not an error.
    text << in.rdbuf();
    return text.str();
}

TEST(DuskfallGameModeSphereOutsideCapsule, measuresHowFarTheSphereReachesOut)
{
    // A capsule from the floor to 2 m, radius 0.5: its end spheres sit at 0.5 and 1.5.
    struct Row
    {
        const char* what;
        V3 point;
        float expected;
    };
    // With a sphere of 0.2 in a capsule of 0.5, the centre may lie 0.3 from the axis segment
    // before anything sticks out. At x = 0.4 the reach is 0.4 + 0.2 - 0.5 = 0.1. At y = 2.1 the
    // centre is 0.6 above the end sphere's, which would give 0.3, but the result is capped at the
    // sphere's own radius, 0.2.
    const Row rows[] = {
        {"inside, on the axis", V3(0.0f, 1.0f, 0.0f), 0.0f},
        {"touching the side", V3(0.3f, 1.0f, 0.0f), 0.0f},
        {"beside the axis, partly out", V3(0.4f, 1.0f, 0.0f), 0.1f},
        {"wholly beside the capsule", V3(2.0f, 1.0f, 0.0f), 0.2f},
        {"inside the top sphere", V3(0.0f, 1.7f, 0.0f), 0.0f},
        {"reaching through the top", V3(0.0f, 1.9f, 0.0f), 0.1f},
        {"beyond an end sphere, on the axis", V3(0.0f, 2.1f, 0.0f), 0.2f},
        {"below the floor, on the axis", V3(0.0f, -0.5f, 0.0f), 0.2f},
    };
    for (const Row& row : rows) {
        EXPECT_NEAR(
            Duskfall_GameMode::sphereOutsideCapsule(row.point, V3(0.0f, 0.0f, 0.0f), V3(0.0f, 2.0f, 0.0f), 0.5f, 0.2f),
            row.expected, 1e-5f)
            << row.what;
    }
}

// The game mode on the sample content with the docks level loaded, as the level start leaves it before the
// characters come. The camera sphere radius can be set to refuse every skin.
class DuskfallGameModeCharactersTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so the tests may take the level as
    // loaded.
    void SetUp() override
    {
        try {
            build("0.25");
        } catch (O_Exception* error) {
            // The engine throws its exceptions as pointers, so a handler by reference would not
            // catch them and the message would be lost.
            FAIL() << error->getErrorMessage();
        }
    }
    void TearDown() override { tearDown(); }

    // Can run again after tearDown: the configuration, string table and game mode are replaced,
    // while the content, audio and scratch folder stay.
    void build(const std::string& sphereRadius)
    {
        S_Test::useManualMixing(2, 8000);
        RecordingLog::instance().setEnabled(false);
        m_app.SetRegistryKey("Orrery Entertainment");
        std::string settings = charactersReadFile(DF_CONTENT_DIR "/data/globalconfig.txt");
        // The white space before the key is captured and put back by $1, so a longer key that
        // merely ends in SphereRadius is left alone. The value is taken up to the line end, and
        // every occurrence is replaced.
        settings = std::regex_replace(settings, std::regex(R"((\s)SphereRadius = [^\r\n]+)"),
                                      "$1SphereRadius = " + sphereRadius);
        O_Script config("globalconfig.txt", settings);
        m_config = std::make_unique<Duskfall_GlobalConfig>(config);
        m_folder.write("StringTable.txt", "[QuickSaveGameDescriptionPrefix]\n{\n    String = \"Quick: \"\n}\n"
                                          "[AutoSaveGameDescriptionPrefix]\n{\n    String = \"Auto: \"\n}\n");
        m_strings = std::make_unique<X_SharedDBStringTable>((m_folder.path() / "StringTable.txt").string().c_str());
        // The game mode and the save games refer to each other: the game mode takes the address of
        // the still uninitialised save games, and init below then gets the finished game mode.
        m_game = std::make_unique<Duskfall_GameMode>(nullptr, &m_audio, nullptr, nullptr, m_content.sharedDB(),
                                                     &m_owner, &m_owner, &m_owner, &m_saveGames, *m_config);
        m_saveGames.init(&m_config->getSaveGame(), m_strings.get(), m_game.get(), nullptr, nullptr);
        X_SharedDB* sharedDB = m_content.sharedDB();
        // Loading the level directly brings no player; each test creates its own, which is why
        // createPlayer can be tested from an empty list.
        m_game->getLevel().load(DF_CONTENT_DIR "/data/SharedDB/Levels/Docks/docks.lvl", sharedDB,
                                sharedDB->getLevels()->find("Docks"), nullptr, nullptr, nullptr,
                                m_game->getLevelItems(), nullptr, 2.0f, &m_config->getParentalLock());
    }

    // Kept apart from TearDown so that a test can call it midway and build again. It needs a built
    // game mode.
    void tearDown()
    {
        // The characters leave the rooms before the rooms go: the player first, then the rest in list order.
        m_game->removePlayer(true);
        while (!m_game->getCharacters().empty()) {
            // The front is fetched anew each time because the removal drops that entry from the
            // list. The cast is needed as the list is handed out const while the removal takes a
            // mutable node.
            m_game->removeCharacter(const_cast<Duskfall_GameMode::CharacterInLevel*>(&m_game->getCharacters().front()),
                                    true);
        }
        m_game->getLevel().reset();
        // The save games were given the game mode's pointer in init, so they let go before it is
        // destroyed.
        m_saveGames.deinit();
        m_game.reset();
    }

    int entry() const { return m_game->getLevel().findJumppointIndex("Entry"); }

    RecordingEngine m_engine; // the level's materials are validated for a driver
    const ScratchDir m_folder;
    // Members are constructed in declaration order: the folder exists before its path is taken,
    // and both variables are set before the application object and the save games below are
    // constructed.
    const ScopedEnvironment m_documents{"XDG_DOCUMENTS_DIR", m_folder.path().string().c_str()};
    const ScopedEnvironment m_profile{Win32_ProfileStore::kFolderVariable, m_folder.path().string().c_str()};
    CWinApp m_app{"Duskfall"};
    const X_ObjectID m_owner{};
    const GameModeContent m_content;
    // Takes its sound categories and music from m_content, so it has to be declared after it.
    X_AudioImplementation m_audio{m_content.sharedDB()->getSoundCategories(), m_content.sharedDB()->getMusic()};
    std::unique_ptr<Duskfall_GlobalConfig> m_config;
    std::unique_ptr<X_SharedDBStringTable> m_strings;
    Duskfall_SaveGameInterface m_saveGames;
    std::unique_ptr<Duskfall_GameMode> m_game;
};

TEST_F(DuskfallGameModeCharactersTest, thePlayerStandsAtItsJumpPointAndIsFoundByItsExactName)
{
    ASSERT_GE(entry(), 0);
    try {
        m_game->createPlayer(0, entry(), true);
    } catch (O_Exception* error) {
        FAIL() << error->getErrorMessage();
    }

    Duskfall_GameMode::CharacterInLevel* player = m_game->findCharacterByName("player");
    ASSERT_NE(player, nullptr);
    // Both ways lead to the same list entry, not to two copies of it.
    EXPECT_EQ(player, m_game->getPlayerNode());
    EXPECT_EQ(m_game->findCharacterByName("Player"), nullptr) << "names are compared with their letter case";
    EXPECT_TRUE(m_game->hasPlayer());
    EXPECT_TRUE(player->character->isPlayerCharacter());
    EXPECT_EQ(player->record, nullptr);
    // The identity is held by the list entry and by the character, and the two have to match.
    EXPECT_EQ(player->id, player->character->getActivator());
    EXPECT_EQ(m_game->getCurrentSkin(), 0);

    // The capsule stands on the jump point: its centre half the skin's height above it.
    M_Matrix4x3Template<float> at;
    // Counts the database's start points up to "Entry", since getJumppoint is asked by position in
    // that container. Without such an entry the result is -1, and the assertion stops the test
    // before it is used as an index.
    const int position = [&] {
        int index = 0;
        for (const auto& point : m_game->getLevel().getLevelDB()->getStartpointContainer()->getEntries()) {
            if (point.first == "Entry") {
                return index;
            }
            ++index;
        }
        return -1;
    }();
    ASSERT_GE(position, 0);
    X_LevelRuntimeRoom* room = m_game->getLevel().getJumppoint(position, at);
    EXPECT_EQ(player->character->getRoom(), room);
    // Stood on the floor by a move down, which stops a hair above it.
    const X_SharedDBSkin* skin = m_content.sharedDB()->getSkins()->getItem(0);
    // The centre lies at the mean of capsule top and bottom along the jump point's up axis: a
    // bottom of 0 and a top of 1.8 would put it 0.9 above the point.
    const V3 expected = at.t + at.R.row[1] * ((skin->getCapsuleTop() + skin->getCapsuleBottom()) * 0.5f);
    const V3 off = player->character->getPosition() - expected;
    // The offset is split into its part along the up axis and the rest. The rest is compared
    // squared, so 1e-6 allows one millimetre sideways, while the height may be up to 2 cm.
    const float height = off.dot(at.R.row[1]);
    const V3 aside = off - at.R.row[1] * height;
    EXPECT_LT(aside.dot(aside), 1e-6f);
    EXPECT_GE(height, 0.0f);
    EXPECT_LT(height, 0.02f);
    // It comes in whole, with its skin's health for the player at the difficulty step.
    ASSERT_GT(skin->getMaximumHealth(), 0u);
    EXPECT_FLOAT_EQ(player->character->getMaximumHealth(),
                    static_cast<float>(skin->getMaximumHealth()) *
                        m_game->getDifficultyLevels()->getPlayerHealthMultiplier());
    EXPECT_FLOAT_EQ(player->character->getNormalizedHealth(), 1.0f);

    // The game information reads the player through the game mode's adapter, and nothing once it is gone.
    Duskfall_GameInfo info;
    info.setGameMode(m_game.get());
    // Fetched once and kept through the checks below, so the weapon added later shows that it
    // reads the player live and holds no snapshot.
    const Duskfall_GameInfo::PlayerInfo* seen = info.getPlayerInfo();
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->getName(), skin->getName());
    EXPECT_EQ(seen->getSkinIndex(), 0);
    EXPECT_FLOAT_EQ(seen->getHealth(), player->character->getMaximumHealth());
    EXPECT_EQ(seen->getCurrentWeaponID(), player->character->getCurrentWeaponID());
    EXPECT_EQ(seen->getPainkillerCount(), 0) << "the painkiller's pocket starts empty";
    EXPECT_FALSE(seen->hasAmmo(0));
    EXPECT_FALSE(seen->ownsWeapon(0)) << "the sample skins own no weapon at the start";
    player->character->getWeaponArsenal()->getInventoryEntry(0)->addWeapon(0, true);
    EXPECT_TRUE(seen->ownsWeapon(0)) << "what the player owns is read from its arsenal";

    // The entry behind the local pointer is gone after this, so the remaining checks ask the game
    // mode and the game information again.
    m_game->removePlayer(true);
    EXPECT_FALSE(m_game->hasPlayer());
    EXPECT_TRUE(m_game->getCharacters().empty());
    EXPECT_EQ(m_game->findCharacterByName("player"), nullptr);
    EXPECT_EQ(info.getPlayerInfo(), nullptr);
}

TEST_F(DuskfallGameModeCharactersTest, reCreatingThePlayerKeepsItsIdentityAndObjectAndPutsItLast)
{
    m_game->createPlayer(0, entry(), true);
    X_Character* object = m_game->getPlayer();
    X_LevelRuntimeRoom* entryRoom = object->getRoom();
    const X_ObjectID id = m_game->getPlayerNode()->id;
    // A value that is not the full health, so that a refill on re-creation would show.
    object->getProperties().setHealth(42.0f);

    M_Matrix4x3Template<float> at;
    X_LevelRuntimeRoom* room = m_game->getLevel().getJumppoint(0, at);
    at.t = at.t + V3(3.0f, 0.0f, 0.0f);
    // Added after the player, so the list is player, then guard. Only then does finding the player
    // at the back prove that re-creating moves it.
    Duskfall_GameMode::CharacterInLevel* guard = m_game->addCharacterToScene(1, room, at, nullptr, "Guard", nullptr);
    EXPECT_EQ(m_game->findCharacterByName("Guard"), guard);
    EXPECT_FALSE(guard->character->isPlayerCharacter());

    m_game->createPlayer(0, entry(), true);
    // Still two: the old entry is replaced, not joined by a second player.
    ASSERT_EQ(m_game->getCharacters().size(), 2u);
    EXPECT_EQ(&m_game->getCharacters().back(), m_game->getPlayerNode()) << "the player comes last";
    EXPECT_EQ(m_game->getPlayer(), object);
    EXPECT_EQ(m_game->getPlayerNode()->id, id);
    EXPECT_EQ(object->getActivator(), id);
    EXPECT_EQ(object->getHealth(), 42.0f) << "the player carries what it had";
    EXPECT_EQ(m_game->findCharacterByName("player"), m_game->getPlayerNode());
    EXPECT_EQ(object->getRoom(), entryRoom) << "standing again";

    // Another skin sets the same object up anew from that skin, still the player.
    m_game->createPlayer(1, entry(), true);
    // The object survives even a change of skin, so pointers to the player held elsewhere stay
    // valid.
    EXPECT_EQ(m_game->getPlayer(), object);
    EXPECT_EQ(object->getSkinIndex(), 1);
    EXPECT_EQ(m_game->getPlayerNode()->id, object->getActivator());
    // Unlike re-creation with the same skin, the 42 is not carried over.
    EXPECT_FLOAT_EQ(object->getNormalizedHealth(), 1.0f);
    EXPECT_TRUE(object->isPlayerCharacter());
    EXPECT_EQ(m_game->findCharacterByName("player"), m_game->getPlayerNode());
    EXPECT_EQ(m_game->getCurrentSkin(), 1);

    // Removing without deleting hands the character over out of the rooms; the list forgets it.
    Duskfall_GameMode::CharacterInLevel* node = m_game->findCharacterByName("Guard");
    // Taken out of the node first, because the node must not be read once the character is
    // removed.
    X_Character* kept = node->character;
    m_game->removeCharacter(node, false);
    EXPECT_EQ(m_game->findCharacterByName("Guard"), nullptr);
    EXPECT_EQ(kept->getRoom(), nullptr);
    // With false the removal leaves the character to the caller, so the test has to delete it.
    delete kept;
}

TEST_F(DuskfallGameModeCharactersTest, refusedPlacementsNameWhatIsWrongAndLeaveThePlayerAsItWas)
{
    m_game->createPlayer(0, entry(), true);
    Duskfall_GameMode::CharacterInLevel* player = m_game->getPlayerNode();
    X_LevelRuntimeRoom* room = player->character->getRoom();
    try {
        // Indices start at 0, so the count is the first one past the end.
        m_game->createPlayer(0, m_game->getLevel().getJumppointCount(), true);
        ADD_FAILURE() << "a jump point past the last was taken";
    } catch (Duskfall_GameModeException_JumppointNotFound* error) {
        // Searching backwards from position 0 can match only at the start, so this tests the
        // beginning of the message. The name in it is empty, as no jump point belongs to the
        // index.
        EXPECT_EQ(std::string(error->getErrorMessage()).rfind("Couldn't find jumppoint \"\" in ldb of level", 0), 0u)
            << error->getErrorMessage();
    }
    try {
        m_game->createPlayer(99, entry(), true);
        ADD_FAILURE() << "an unknown skin was taken";
    } catch (Duskfall_GameModeException* error) {
        EXPECT_NE(std::string(error->getErrorMessage()).find("Skin 99"), std::string::npos);
    }
    // The same entry in the same room: a refusal has to come before the standing player is taken
    // out of the level.
    EXPECT_EQ(m_game->getPlayerNode(), player);
    EXPECT_EQ(m_game->getCharacters().size(), 1u);
    EXPECT_EQ(player->character->getRoom(), room) << "the player still stands";
    EXPECT_TRUE(player->character->isPlayerCharacter());
    EXPECT_EQ(m_game->getCurrentSkin(), 0);

    // A camera sphere wider than every capsule refuses every skin.
    tearDown();
    // The pointers taken above belong to the old game mode and are not used from here on. TearDown
    // takes down this second build.
    build("5.0");
    try {
        m_game->createPlayer(0, entry(), true);
        ADD_FAILURE() << "the camera sphere did not fit";
    } catch (Duskfall_GameModeException_CameraSphereOutsideCharacterCapsule* error) {
        const std::string skin = m_content.sharedDB()->getSkins()->getItem(0)->getName();
        EXPECT_EQ(std::string(error->getErrorMessage()),
                  "Character \"" + skin + "\" capsule too small for camera sphere");
    }
    // A refused first creation leaves no half-made player behind.
    EXPECT_FALSE(m_game->hasPlayer());
    EXPECT_TRUE(m_game->getCharacters().empty());
}

TEST_F(DuskfallGameModeCharactersTest, theDocksStartPointsHoldTheLargestCharacterAndOneInTheFloorIsRefused)
{
    const Duskfall_CharacterConfig& limits = m_config->getCharacter();
    const float radius = limits.getCapsuleRadiusLimit();
    // Half the capsule's height less the radius, the way from the centre to an end sphere's
    // centre: a top of 2, a bottom of 0 and a radius of 0.5 give 0.5.
    const V3 halfAxis(0.0f, (limits.getCapsuleTopLimit() - limits.getCapsuleBottomLimit()) * 0.5f - radius, 0.0f);
    int position = 0;
    int tested = 0;
    for (const auto& entry : m_game->getLevel().getLevelDB()->getStartpointContainer()->getEntries()) {
        M_Matrix4x3Template<float> at;
        // Counted up before waypoints are skipped, so that the position keeps step with the entry.
        X_LevelRuntimeRoom* room = m_game->getLevel().getJumppoint(position++, at);
        if (entry.second->isWaypoint()) {
            continue;
        }
        ++tested;
        try {
            Duskfall_StartPointTestCapsule::test(entry.first.c_str(), room, at, radius, halfAxis);
        } catch (Duskfall_GameModeException_StartpointInside* error) {
            // Does not end the loop, so one run names all the start points that fail.
            ADD_FAILURE() << error->getErrorMessage();
        }
    }
    // Without this, a level holding nothing but waypoints would pass untested.
    EXPECT_GT(tested, 0);

    M_Matrix4x3Template<float> at;
    X_LevelRuntimeRoom* room = m_game->getLevel().getJumppoint(0, at);
    // Half a metre into the floor: the capsule lifted onto it still reaches into the floor.
    at.t = at.t - at.R.row[1] * 0.5f;
    try {
        // The name is made up and has to come back in the message, along with the room's.
        Duskfall_StartPointTestCapsule::test("Sunk", room, at, radius, halfAxis);
        ADD_FAILURE() << "a start point under the floor was taken";
    } catch (Duskfall_GameModeException_StartpointInside* error) {
        const std::string text = error->getErrorMessage();
        EXPECT_EQ(text, "Startpoint position invalid(startpoint \"Sunk\", room \"" + room->getLevelDBRoom()->getName() +
                            "\")");
    }
}

} // namespace
