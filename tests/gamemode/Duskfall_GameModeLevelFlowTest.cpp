// The level-flow lines as level scripts, menus and the console send them to the game mode built on the sample
// content: the level start requested and run, the game level chosen and unlocked in a scratch profile, the exits
// of a loaded sample level, the weapon hand-over's character check, the level items' pickup history and the
// end-of-game lists. Every refused line leaves what it would have changed as it was.

#include "gamemode/Duskfall_GameMode.h"

#include "audio/X_AudioImplementation.h"
#include "characters/X_Character.h"
#include "gamemode/X_DifficultyLevelContainer.h"
#include "levelitems/X_LevelItemImplementation.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_MessageTemplate.h"
#include "messages/X_ObjectIDImplementation.h"
#include "modes/Duskfall_SaveGameInterface.h"
#include "runtime/X_LevelRuntimeExit.h"
#include "scripting/X_LevelItem.h"
#include "settings/Duskfall_GlobalConfig.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBLevel.h"
#include "shareddb/X_SharedDBLevelItem.h"
#include "shareddb/X_SharedDBStringTable.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/gamemode/GameModeContent.h"
#include "tests/gamemode/GameModeLines.h"
#include "tests/gamemode/MarkProbe.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchDir.h"
#include "weapons/X_WeaponArsenal.h"
#include "weapons/X_WeaponInventoryEntry.h"

#include "O_Script.h"
#include "S_Test.h"
#include "Win32_ProfileStore.h"

#include <afxwin.h>

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {
// Binary mode keeps the line ends as they are in the file. A file that cannot be opened gives an
// empty string and no error.
std::string levelFlowReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A character of the level as the check sees it: a live object of the character pool under its object name.
class NamedCharacter
{
public:
    explicit NamedCharacter(const char* name)
    {
        auto& pool = X_ObjectIDImplementation<X_Character>::instance();
        m_id = pool.allocateID(&m_character);
        pool.setName(m_id.getObjectNumber(), name);
    }
    // The ID is freed while m_character still exists, because members are destroyed only after
    // this body has run.
    ~NamedCharacter() { X_ObjectIDImplementation<X_Character>::instance().freeID(m_id); }
    // A copy would free the same pool ID a second time.
    NamedCharacter(const NamedCharacter&) = delete;
    NamedCharacter& operator=(const NamedCharacter&) = delete;

    X_Character& character() { return m_character; }

private:
    X_Character m_character;
    X_ObjectID m_id;
};

// Builds a game mode on the sample content and talks to it in script lines: send delivers one,
// expectRefused checks the exception and text of one that must fail. The difficulty script is
// rewritten so that its HUD lines reach m_probe as marks, and the documents and profile folders
// point into the scratch folder, so tests neither see nor leave the user's own files.
class DuskfallGameModeLevelFlowTest : public ::testing::Test
{
protected:
    DuskfallGameModeLevelFlowTest()
    {
        S_Test::useManualMixing(2, 8000);
        m_app.SetRegistryKey("Orrery Entertainment");
        // The shipped difficulty levels, their HUD lines turned into marks and the script read from the scratch
        // folder.
        std::string difficulty = levelFlowReadFile(DF_CONTENT_DIR "/data/Scripts/Difficulty.txt");
        // Only the receiver and the function name are replaced. The printed text stays as the
        // argument and so becomes the mark.
        difficulty = std::regex_replace(difficulty, std::regex(R"(Duskfall_HUDMode->DFHM_PrintDirect\()"),
                                        "EndOfGameProbe->TEST_Mark(");
        // Here the first quoted argument is dropped as well, so the argument after it becomes the
        // mark, such as "Heartbeat" in the end-of-game test.
        difficulty = std::regex_replace(difficulty, std::regex(R"re(Duskfall_HUDMode->A_PlaySound\( "\w+", )re"),
                                        "EndOfGameProbe->TEST_Mark( ");
        const std::string script = m_folder.write("Difficulty.txt", difficulty).string();
        std::string settings = levelFlowReadFile(DF_CONTENT_DIR "/data/globalconfig.txt");
        // The pattern stops before a carriage return or line feed, so the value is replaced up to
        // the end of its line and the line break survives.
        settings = std::regex_replace(settings, std::regex(R"(DifficultyScriptName = [^\r\n]+)"),
                                      "DifficultyScriptName = \"" + script + "\"");
        O_Script config("globalconfig.txt", settings);
        m_config = std::make_unique<Duskfall_GlobalConfig>(config);
        // The table holds just the two description prefixes and is handed to m_saveGames.init
        // below.
        m_folder.write("StringTable.txt", "[QuickSaveGameDescriptionPrefix]\n{\n    String = \"Quick: \"\n}\n"
                                          "[AutoSaveGameDescriptionPrefix]\n{\n    String = \"Auto: \"\n}\n");
        m_strings = std::make_unique<X_SharedDBStringTable>((m_folder.path() / "StringTable.txt").string().c_str());
        // The game mode and the save game interface need each other. The game mode takes the
        // address of the interface first, and init then receives the finished game mode.
        m_game = std::make_unique<Duskfall_GameMode>(nullptr, &m_audio, nullptr, nullptr, m_content.sharedDB(),
                                                     &m_owner, &m_owner, &m_owner, &m_saveGames, *m_config);
        m_saveGames.init(&m_config->getSaveGame(), m_strings.get(), m_game.get(), nullptr, nullptr);
    }
    ~DuskfallGameModeLevelFlowTest() override
    {
        // Both calls come while m_game is still alive. It is the last member, so it is destroyed
        // before m_saveGames, and deinit would be too late after that.
        m_game->getLevel().reset();
        m_saveGames.deinit();
    }

    // As a level script sends it: parsed (the game mode's check runs), then delivered.
    void send(const std::string& line) { sendToGameMode(line, m_owner); }

    // The line is refused with the exception and its text.
    template <class Exception> void expectRefused(const std::string& line, const std::string& text)
    {
        // Exceptions are thrown as pointers, and a handler for a base class pointer also takes
        // derived ones, so O_Exception accepts any refusal derived from it. An exception of
        // another type passes through and fails the test.
        SCOPED_TRACE(line);
        try {
            send(line);
            ADD_FAILURE() << "the line was taken";
        } catch (Exception* error) {
            EXPECT_EQ(std::string(error->getErrorMessage()), text);
        }
    }

    X_DifficultyLevelContainer& difficulty() { return *m_game->getDifficultyLevels(); }

    void loadDocks()
    {
        // Only the tests about exits and the weapon hand-over need a loaded level, so the
        // constructor does not load one. Both switch the recording log off before they call this.
        X_SharedDB* sharedDB = m_content.sharedDB();
        m_game->getLevel().load(DF_CONTENT_DIR "/data/SharedDB/Levels/Docks/docks.lvl", sharedDB,
                                sharedDB->getLevels()->find("Docks"), nullptr, nullptr, nullptr,
                                m_game->getLevelItems(), nullptr, 2.0f, &m_config->getParentalLock());
    }

    // Must come first: the two environment members below read its path while they are being
    // initialised.
    const ScratchDir m_folder;
    const ScopedEnvironment m_documents{"XDG_DOCUMENTS_DIR", m_folder.path().string().c_str()};
    const ScopedEnvironment m_profile{Win32_ProfileStore::kFolderVariable, m_folder.path().string().c_str()};
    CWinApp m_app{"Duskfall"};
    const X_ObjectID m_owner;
    // The name has to match the receiver that the constructor writes into the difficulty script.
    MarkProbe m_probe{"EndOfGameProbe"};
    // The particle service combines its textures into engine maps; the weapon factory loads the sample weapons'
    // meshes; the levels draw through it too.
    const RecordingEngine m_engine;
    const GameModeContent m_content;
    X_AudioImplementation m_audio{m_content.sharedDB()->getSoundCategories(), m_content.sharedDB()->getMusic()};
    std::unique_ptr<Duskfall_GlobalConfig> m_config;
    std::unique_ptr<X_SharedDBStringTable> m_strings;
    Duskfall_SaveGameInterface m_saveGames;
    // Declared last so that it is destroyed first, while the audio, the strings, the configuration
    // and the save game interface it is connected to still exist.
    std::unique_ptr<Duskfall_GameMode> m_game;
};

TEST_F(DuskfallGameModeLevelFlowTest, aLevelStartIsRequestedForAKnownLevelInAnyLetterCaseAndRunsAfterTheFadeIn)
{
    // Sending the line only records the request. The level is started later, by update.
    send("GM_InitAndCalcAI( Docks )");
    EXPECT_EQ(m_game->getPendingOperation(), Duskfall_GameMode::kOperationStartLevel);
    EXPECT_EQ(m_game->getPendingLevelName(), "Docks");
    EXPECT_TRUE(m_game->isCalculatingAI());

    send("GM_Init( TUTORIAL )");
    // The name is kept as it was typed, not in the spelling of the database, and the level still
    // loads under it below.
    EXPECT_EQ(m_game->getPendingLevelName(), "TUTORIAL") << "the later start replaces the earlier";
    EXPECT_FALSE(m_game->isCalculatingAI());

    expectRefused<Duskfall_GameModeException_LevelNotFound>("GM_Init( Nowhere )",
                                                            "Level \"Nowhere\" not found from the database");
    // This refusal matters for the flag: were it set before the name is checked, isCalculatingAI
    // would now be true.
    expectRefused<Duskfall_GameModeException_LevelNotFound>("GM_InitAndCalcAI( Nowhere )",
                                                            "Level \"Nowhere\" not found from the database");
    EXPECT_EQ(m_game->getPendingLevelName(), "TUTORIAL");
    EXPECT_FALSE(m_game->isCalculatingAI()) << "a refused start leaves the pending one as it was";

    RecordingLog::instance().setEnabled(false);
    m_game->fadeIn(1.0f);
    // Catching the exception here puts its text into the failure; gtest would report a thrown
    // pointer only as an unknown exception.
    try {
        m_game->update(0.02f);
    } catch (O_Exception* error) {
        FAIL() << error->getErrorMessage();
    }
    EXPECT_TRUE(m_game->isLevelRunning());
    EXPECT_EQ(m_game->getCurrentLevelName(), "TUTORIAL");
    // The request is used up by the start, so the next update does not start the level again.
    EXPECT_EQ(m_game->getPendingOperation(), 0);
    EXPECT_EQ(m_game->getPendingLevelName(), "");
    EXPECT_FLOAT_EQ(m_game->getFadeValue(), 1.0f) << "the loading screen closed";
}

TEST_F(DuskfallGameModeLevelFlowTest, choosingAGameLevelMovesToItsDefaultStepAndStartsANewGame)
{
    // A fresh game mode may already count as a new game. Stepping the difficulty up makes
    // isNewGame false, so the true at the end can come only from the accepted line.
    difficulty().stepUp();
    ASSERT_FALSE(m_game->isNewGame());

    expectRefused<Duskfall_GameModeException_InvalidGameLevel>(
        "GM_SetGameLevel( easy )", "Invalid game level 'easy'. Valid strings are: normal, nightmare, hell, timedmode");
    EXPECT_EQ(m_game->getCurrentDifficultyLevelID(), 1);
    EXPECT_FALSE(m_game->isNewGame());

    send("GM_SetGameLevel( Hell )");
    // The IDs count from 1 in the order of the message above, which makes hell 3. The test began
    // at 1.
    EXPECT_EQ(m_game->getCurrentDifficultyLevelID(), 3);
    // Integer division picks the middle step, or the lower of the two middle ones: 5 steps give (5
    // - 1) / 2 = 2, and 4 steps give 3 / 2 = 1.
    EXPECT_EQ(difficulty().getStep(), (difficulty().getStepCount() - 1) / 2) << "hell's default step";
    EXPECT_TRUE(m_game->isNewGame());
}

TEST_F(DuskfallGameModeLevelFlowTest, aGameLevelIsUnlockedInTheProfileWhenItsConditionIsEmptyOrThePlayedLevel)
{
    struct Row
    {
        const char* line;
        const char* key; // the game level that must be unlocked afterwards, or null
        const char* locked;
    };
    // The first argument is the condition, the second the level to unlock. The game begins on
    // normal, so an empty condition and "normal" both unlock, while "hell" does not. The mixed
    // case of NightMare and HELL shows that letter case is ignored.
    const Row rows[] = {
        {"GM_EnableGameLevel( \"\", NightMare )", "nightmare", nullptr},
        {"GM_EnableGameLevel( hell, timedmode )", nullptr, "timedmode"},
        {"GM_EnableGameLevel( normal, HELL )", "hell", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        send(row.line);
        if (row.key) {
            EXPECT_TRUE(m_game->isGameLevelEnabled(row.key));
        }
        if (row.locked) {
            EXPECT_FALSE(m_game->isGameLevelEnabled(row.locked));
        }
    }
    // The line refused its effect in the table is sent again unchanged; only the level being
    // played differs.
    send("GM_SetGameLevel( hell )");
    send("GM_EnableGameLevel( hell, timedmode )");
    EXPECT_TRUE(m_game->isGameLevelEnabled("timedmode")) << "while hell is played";

    const std::string valid = ". Valid strings are: normal, nightmare, hell, timedmode";
    expectRefused<Duskfall_GameModeException_InvalidGameLevel>("GM_EnableGameLevel( normal, easy )",
                                                               "Invalid game level 'easy'" + valid);
    // The unknown name is now the condition and the target is valid. Both arguments are therefore
    // checked before anything is written, which the last expectation confirms for "normal".
    expectRefused<Duskfall_GameModeException_InvalidGameLevel>("GM_EnableGameLevel( easy, normal )",
                                                               "Invalid game level 'easy'" + valid);
    EXPECT_FALSE(m_game->isGameLevelEnabled("normal")) << "a refused line writes nothing";
}

TEST_F(DuskfallGameModeLevelFlowTest, theExitsOfTheRunningLevelAreSwitchedByNameAndAMissingExitIsRefused)
{
    // With no level loaded there are no exits, and the line fails with the same error as for an
    // unknown name.
    expectRefused<Duskfall_LevelException_ExitNotFound>("GM_EnableExit( Gate, 0 )",
                                                        "Level doesn't contain exit \"Gate\"");

    RecordingLog::instance().setEnabled(false);
    loadDocks();
    ASSERT_FALSE(m_game->getLevel().getExits().empty());
    // The pointer belongs to the level and is valid only until the reset at the end of the test.
    X_LevelRuntimeExit* exit = m_game->getLevel().getExits()[0];
    std::string upper = *exit->getName();
    for (char& c : upper) {
        // The cast matters because toupper is undefined for a negative char, which a name with
        // bytes above 127 could give.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    send("GM_EnableExit( " + upper + ", 0 )");
    EXPECT_FALSE(exit->isEnabled());
    // The exit and its AI activation are separate switches: turning the exit off leaves the other
    // on, and each line changes only its own.
    EXPECT_TRUE(exit->isAIActivationEnabled());
    send("GM_EnableExitAIActivation( " + upper + ", 0 )");
    EXPECT_FALSE(exit->isAIActivationEnabled());
    send("GM_EnableExit( " + upper + ", 1 )");
    EXPECT_TRUE(exit->isEnabled());

    expectRefused<Duskfall_LevelException_ExitNotFound>("GM_EnableExitAIActivation( Gate, 1 )",
                                                        "Level doesn't contain exit \"Gate\"");
    m_game->getLevel().reset();
}

TEST_F(DuskfallGameModeLevelFlowTest, aRefusedLineRepeatsItsNameEscaped)
{
    struct Row
    {
        const char* line;
        const char* text;
    };
    // In the lines \x1b is the single escape byte, which with [2J clears an ANSI terminal. In the
    // expected texts the doubled backslash stands for four printable characters, so the message
    // carries the name without the control byte.
    constexpr Row kRows[] = {
        {"GM_Init( Bad\x1b[2J )", "Level \"Bad\\x1b[2J\" not found from the database"},
        {"GM_SetGameLevel( Bad\x1b[2J )",
         "Invalid game level 'Bad\\x1b[2J'. Valid strings are: normal, nightmare, hell, timedmode"},
        {"GM_TransferPlayerWeaponTo( Bad\x1b[2J )", "Character named 'Bad\\x1b[2J' does not exist"},
    };
    for (const Row& row : kRows) {
        // The three lines may throw different exception classes, so the shared base is caught and
        // the text tells them apart.
        expectRefused<O_Exception>(row.line, row.text);
    }
}

// The sample weapons' IDs.
constexpr int kPistol = 0;
constexpr int kShotgun = 1;

// The character owns the weapon as its only infinite one and holds it.
void holdInfinite(X_Character& character, int weaponID)
{
    X_WeaponArsenal& arsenal = *character.getWeaponArsenal();
    // The highest ID is included in the range, and an ID without an entry is skipped. Clearing the
    // infinite flag on every other entry leaves selectInfiniteAmmoWeapon just one weapon to find.
    for (int id = 0; id <= arsenal.getMaximumWeaponID(); ++id) {
        if (X_WeaponInventoryEntry* entry = arsenal.getInventoryEntry(id)) {
            entry->setInfinite(id == weaponID);
        }
    }
    // The entry is used without a null check, so weaponID must be one the arsenal has a place for.
    arsenal.getInventoryEntry(weaponID)->addWeapon(weaponID, true);
    character.selectInfiniteAmmoWeapon();
    // Applied at once because the callers read the weapon straight away, without running a frame
    // in between.
    character.applyWeaponChange();
}

TEST_F(DuskfallGameModeLevelFlowTest, theWeaponGoesOnlyToACharacterOfTheLevelNamedInAnyLetterCase)
{
    expectRefused<Duskfall_GameModeException_InvalidCharacterName>("GM_TransferPlayerWeaponTo( Guard )",
                                                                   "Character named 'Guard' does not exist");

    RecordingLog::instance().setEnabled(false);
    loadDocks();
    M_Matrix4x3Template<float> at;
    // Fills in the position of the first jump point and returns its room. The guard is then placed
    // 3 units further along x.
    X_LevelRuntimeRoom* room = m_game->getLevel().getJumppoint(0, at);
    at.t = at.t + M_Vector3Template<float>(3.0f, 0.0f, 0.0f);
    X_Character* guard = m_game->addCharacterToScene(1, room, at, nullptr, "Guard", nullptr)->character;
    X_WeaponArsenal& guardArsenal = *guard->getWeaponArsenal();
    holdInfinite(*guard, kPistol);
    ASSERT_EQ(guard->getCurrentWeaponID(), kPistol);
    // A name that another kind of object holds, or a character outside the level, names no character of it.
    expectRefused<Duskfall_GameModeException_InvalidCharacterName>(
        "GM_TransferPlayerWeaponTo( Duskfall_GameMode )", "Character named 'Duskfall_GameMode' does not exist");
    // Cook is a live character in the pool under that name but was never added to the level, so
    // finding the name in the pool is not enough for the check.
    NamedCharacter outsider("Cook");
    expectRefused<Duskfall_GameModeException_InvalidCharacterName>("GM_TransferPlayerWeaponTo( Cook )",
                                                                   "Character named 'Cook' does not exist");
    EXPECT_NO_THROW(send("GM_TransferPlayerWeaponTo( guard )")) << "without a player nothing is handed over";
    // The guard keeps its pistol after both lines that are accepted but have nothing to hand over.
    // They must not empty its hands.
    EXPECT_EQ(guard->getCurrentWeaponID(), kPistol);
    m_game->createPlayer(0, m_game->getLevel().findJumppointIndex("Entry"), true);
    X_Character* player = m_game->getPlayer();
    EXPECT_NO_THROW(send("GM_TransferPlayerWeaponTo( Guard )")) << "a player holding nothing hands nothing over";
    EXPECT_EQ(guard->getCurrentWeaponID(), kPistol);

    // From here the player holds something different from the guard, so a change in the guard's
    // weapon can come only from the hand-over.
    holdInfinite(*player, kShotgun);
    ASSERT_EQ(player->getWeaponArsenal()->getActiveWeaponID(), kShotgun);
    EXPECT_NO_THROW(send("GM_TransferPlayerWeaponTo( GUARD )"));
    EXPECT_EQ(guardArsenal.getActiveWeaponID(), kShotgun) << "the guard takes up the player's weapon";
    EXPECT_TRUE(guardArsenal.getInventoryEntry(kShotgun)->isInfinite());
    EXPECT_FALSE(guardArsenal.getInventoryEntry(kPistol)->hasWeapon(kPistol)) << "and lets go of its own";
    // The same hand-over in the other direction: the shotgun taken before must go and the pistol,
    // lost before, must return.
    holdInfinite(*player, kPistol);
    send("GM_TransferPlayerWeaponTo( Guard )");
    EXPECT_EQ(guardArsenal.getActiveWeaponID(), kPistol) << "a later handover replaces the earlier one";
    EXPECT_FALSE(guardArsenal.getInventoryEntry(kShotgun)->hasWeapon(kShotgun));

    // The characters are removed before the level, since they stand in its rooms.
    m_game->removePlayer(true);
    m_game->removeCharacter(m_game->findCharacterByName("Guard"), true);
    m_game->getLevel().reset();
}

TEST_F(DuskfallGameModeLevelFlowTest, resettingTheLevelItemsForgetsEveryPickup)
{
    const X_SharedDBLevelItemContainer* items = m_content.sharedDB()->getLevelItems();
    // Guards getItem(0) below, which needs at least one item.
    ASSERT_GT(items->getCount(), 0);
    // The history is static and not part of the game mode. Adding an entry first gives the line
    // something to forget.
    X_LevelItem::addPickedUpDefinition(items->getItem(0));
    send("GM_ResetLevelItems()");
    EXPECT_TRUE(X_LevelItem::getPickedUpDefinitions().empty());
}

TEST_F(DuskfallGameModeLevelFlowTest, theEndOfGameMessagesAreThoseOfTheGameLevelPlayedOnceALevelParsedThem)
{
    send("GM_SendEndOfGameMessages()");
    EXPECT_TRUE(m_probe.marks.empty()) << "no level has parsed the lists yet";

    X_Character player;
    // The character is only a means here: applying the difficulty to it is what gets the lists
    // parsed, as the empty probe before and the marks after show.
    m_game->applyDifficultyToCharacter(&player);
    // Hell is chosen after the parsing, which took place on the starting level, so the list is
    // picked by the level played when the messages are sent.
    send("GM_SetGameLevel( hell )");
    send("GM_SendEndOfGameMessages()");
    // The marks are compared as a whole, so a missing, extra or reordered message fails, as does
    // one from another game level.
    EXPECT_EQ(m_probe.marks, (std::vector<std::string>{"Hell beaten. Nothing left to fear.", "Heartbeat"}))
        << "hell's list, in its order";
}

} // namespace
