// The game mode's chunk of a save game: written field by field as the format lists them, and refused whole,
// before anything of the running game changes, when it is of a newer game, names an unknown level, is cut short
// or promises more than it holds.

#include "gamemode/Duskfall_GameMode.h"

#include "ai/input/Duskfall_ArtificialPlayerInput.h"
#include "audio/X_AudioImplementation.h"
#include "characters/X_Character.h"
#include "gamemode/X_DifficultyLevelContainer.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_MessageTemplate.h"
#include "messages/X_ObjectIDImplementation.h"
#include "modes/LoadingScreen.h"
#include "settings/Duskfall_GameModeConfig.h"
#include "settings/Duskfall_GlobalConfig.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/gamemode/GameModeContent.h"
#include "tests/gamemode/GameModeLines.h"
#include "tests/gamemode/GameModeStateWriter.h"
#include "tests/gamemode/MarkProbe.h"
#include "tests/gamemode/SampleGame.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchDir.h"
#include "weapons/X_WeaponArsenal.h"

#include "O_MemoryFile.h"
#include "O_Script.h"
#include "S_Test.h"
#include "Win32_ProfileStore.h"
#include "tests/support/MemoryFileBytes.h"

#include <afxwin.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// The shipped settings with the level-start list and the beep sent to the probe.
std::string stateTestSettings()
{
    std::ifstream in(DF_SOURCE_DIR "/content/data/globalconfig.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string settings = text.str();
    settings = std::regex_replace(settings, std::regex(R"(Duskfall_HUDMode->DFHM_EnableHUD\( 1 \);)"),
                                  "StartProbe->TEST_Mark( hud );");
    settings = std::regex_replace(settings, std::regex(R"(Duskfall_HUDMode->DFHM_ChangeHUDVisibility\( 1, 0 \);)"),
                                  "StartProbe->TEST_Mark( visibility );");
    settings = std::regex_replace(settings, std::regex(R"(Duskfall_GameMode->A_PlayMusic\( Combat \);)"),
                                  "StartProbe->TEST_Mark( music );");
    settings = std::regex_replace(settings, std::regex(R"re(BeepMessage = [^\r\n]+)re"),
                                  "BeepMessage = StartProbe->TEST_Mark( beep );");
    return settings;
}

// Where two files first differ, for the failure's text; -1 when they are equal.
long firstDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return at.first == a.end() && at.second == b.end() ? -1 : static_cast<long>(at.first - a.begin());
}

class DuskfallGameModeStateTest : public ::testing::Test
{
protected:
    DuskfallGameModeStateTest()
    {
        S_Test::useManualMixing(2, 8000);
        O_Script settings("globalconfig.txt", stateTestSettings());
        m_config = std::make_unique<Duskfall_GlobalConfig>(settings);
        m_config->getGameMode().parseMessages();
        m_game = std::make_unique<Duskfall_GameMode>(nullptr, &m_audio, nullptr, nullptr, m_content.sharedDB(),
                                                     &m_owner, &m_owner, &m_owner, nullptr, *m_config);
    }

    void send(const std::string& line) { sendToGameMode(line, m_owner); }

    std::vector<unsigned char> saved()
    {
        O_MemoryFile file;
        m_game->saveGameState(file, true);
        return bytesOf(file);
    }

    // A state the game mode reaches through its own messages and services.
    void setKnownState()
    {
        send("GM_ChangeGameSpeed( 0.5, 2 )");
        send("GM_ChangeControlledGameSpeed( 0.25, 1 )");
        send("GM_ChangeGlobalGameSpeed( 3, 0 )");
        send("GM_EnableBulletTimeBlock( 1 )");
        m_game->getDifficultyLevels()->setCurrentLevelId(2);
        m_game->getDifficultyLevels()->setStep(1);
        for (int i = 0; i < 3; ++i) {
            m_game->refundSave();
        }
    }

    RecordingEngine m_engine; // the level's materials are validated for a driver
    const ScratchDir m_folder;
    const ScopedEnvironment m_profile{Win32_ProfileStore::kFolderVariable, m_folder.path().string().c_str()};
    CWinApp m_app{"Duskfall"};
    const X_ObjectID m_owner;
    MarkProbe m_probe{"StartProbe"};
    const GameModeContent m_content;
    X_AudioImplementation m_audio{m_content.sharedDB()->getSoundCategories(), m_content.sharedDB()->getMusic()};
    std::unique_ptr<Duskfall_GlobalConfig> m_config;
    std::unique_ptr<Duskfall_GameMode> m_game;
};

TEST_F(DuskfallGameModeStateTest, theChunkOfKnownStateHoldsEveryFieldInItsPlace)
{
    setKnownState();

    GameModeStateFields expected;
    expected.clock = m_game->getTimeUpdate();
    expected.gameSpeedRamp = {0.5f, 2.0f, 2.0f, 1.0f};
    expected.globalSpeedRamp = {3.0f, 0.0f, 0.0f, 1.0f};
    expected.controlledSpeedRamp = {0.25f, 1.0f, 1.0f, 1.0f};
    expected.cameraFieldOfView = m_game->getPlayerCamera().getFOV();
    expected.difficultyLevel = 2;
    expected.step = 1;
    expected.savesLeft = 3;
    expected.bulletTimeBlocked = true;
    O_MemoryFile file;
    writeGameModeState(file, expected, Duskfall_GameMode::kStateVersion, *m_game);

    EXPECT_EQ(saved(), bytesOf(file));
}

TEST_F(DuskfallGameModeStateTest, aBrokenChunkIsRefusedBeforeAnythingChanges)
{
    setKnownState();
    const std::vector<unsigned char> before = saved();

    // Each chunk would change the game everywhere if it were read.
    GameModeStateFields other;
    other.levelName = "Docks";
    other.gameSpeedRamp = {2.0f, 4.0f, 1.0f, 1.0f};
    other.difficultyLevel = 3;
    other.step = 2;
    other.savesLeft = 9;
    other.bulletTimeMeter = 0.75f;
    other.bulletTime = true;
    other.records = {{"Tutorial", 1, 1, 2, 0.5f, 60.0f}};

    struct Row
    {
        const char* what;
        std::function<void(GameModeStateFields&)> change;
        unsigned version;
        unsigned cutBytes; // taken off the end of the file
        const char* text;
    };
    const Row rows[] = {
        {"an unknown level", [](GameModeStateFields& f) { f.levelName = "Moonbase"; }, 13, 0,
         "Level \"Moonbase\" not found from the database"},
        {"a newer game", [](GameModeStateFields&) {}, 14, 0,
         "game-mode chunk of version 14, this game reads versions 1 to 13"},
        {"a version 0", [](GameModeStateFields&) {}, 0, 0, "game-mode chunk of version 0"},
        {"a file cut short", [](GameModeStateFields&) {}, 13, 1, "short read"},
        {"more records than the chunk holds", [](GameModeStateFields& f) { f.recordCount = 1000; }, 13, 0,
         "short read"},
        {"a negative record count", [](GameModeStateFields& f) { f.recordCount = -2; }, 13, 0, "short read"},
        {"an unknown difficulty level", [](GameModeStateFields& f) { f.difficultyLevel = 7; }, 13, 0,
         "difficulty level 7 unknown"},
        {"a chunk that ends before its last field", [](GameModeStateFields&) {}, 13, 0,
         "game-mode chunk: bullet-time block flag at byte 770 does not fit in the 0 bytes left"},
        {"a negative game speed", [](GameModeStateFields& f) { f.gameSpeed = -1.0f; }, 13, 0, "game speed -1 at byte"},
        {"a game speed that is no number", [](GameModeStateFields& f) { f.gameSpeed = std::nanf(""); }, 13, 0,
         "game speed nan"},
        {"a game speed no ramp may ask for", [](GameModeStateFields& f) { f.gameSpeed = 1e30f; }, 13, 0,
         "game speed 1e+30 at byte"},
        {"a global ramp to a speed no message may ask for",
         [](GameModeStateFields& f) {
             f.globalSpeedRamp = {1e30f, 0.0f, -1.0f, 1.0f};
         },
         13, 0, "GM_ChangeGlobalGameSpeed ramp at byte"},
        {"a level name with control bytes", [](GameModeStateFields& f) { f.levelName = "Moon\x1b[2J\x7f"; }, 13, 0,
         "Level \"Moon\\x1b[2J\\x7f\" not found"},
        {"a game-speed ramp with a speed that is no number",
         [](GameModeStateFields& f) {
             f.gameSpeedRamp = {std::nanf(""), 4.0f, 1.0f, 1.0f};
         },
         13, 0, "GM_ChangeGameSpeed ramp at byte"},
        {"a global ramp with an infinite time",
         [](GameModeStateFields& f) {
             f.globalSpeedRamp = {1.0f, HUGE_VALF, -1.0f, 0.0f};
         },
         13, 0, "GM_ChangeGlobalGameSpeed ramp at byte"},
        {"a controlled ramp with a negative speed",
         [](GameModeStateFields& f) {
             f.controlledSpeedRamp = {-0.5f, 1.0f, 0.5f, 1.0f};
         },
         13, 0, "GM_ChangeControlledGameSpeed ramp at byte"},
        {"a ramp that starts from a negative speed",
         [](GameModeStateFields& f) {
             f.gameSpeedRamp = {0.5f, 1.0f, 0.5f, -2.0f};
         },
         13, 0, "start -2"},
        {"a ramp with more time left than it lasts",
         [](GameModeStateFields& f) {
             f.gameSpeedRamp = {0.5f, 1.0f, 5.0f, 1.0f};
         },
         13, 0, "has 5 s left of a fade of 1 s"},
        {"a characters chunk of another version", [](GameModeStateFields& f) { f.charactersVersion = 2; }, 13, 0,
         "game-mode characters chunk at byte"},
        {"a bullet-time meter above full", [](GameModeStateFields& f) { f.bulletTimeMeter = 1.5f; }, 13, 0,
         "game-mode chunk: bullet-time meter at byte"},
        {"a zoom state the zoom never takes", [](GameModeStateFields& f) { f.zoomState = 4; }, 13, 0,
         "game-mode chunk: zoom state at byte"},
        {"a negative use count", [](GameModeStateFields& f) { f.bulletTimeUses = -1; }, 13, 0,
         "game-mode chunk: bullet-time uses at byte"},
        {"a difficulty step beyond any step table", [](GameModeStateFields& f) { f.step = 2003; }, 13, 0,
         "game-mode chunk: difficulty step at byte"},
        {"a record that moved the step by two", [](GameModeStateFields& f) { f.records[0].adjustment = 2; }, 13, 0,
         "performance record: adjustment at byte"},
        {"a record of a level the game lacks", [](GameModeStateFields& f) { f.records[0].levelName = "Tutorixl"; }, 13,
         0, "performance record: level at byte"},
        {"a character name chunk of another version",
         [](GameModeStateFields& f) {
             f.characters = {"Nobody"};
             f.characterNameVersion = 0;
         },
         13, 0, "game-mode character name chunk at byte"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        GameModeStateFields fields = other;
        row.change(fields);
        O_MemoryFile written;
        const bool lacksLastField = std::string(row.what).find("last field") != std::string::npos;
        writeGameModeState(written, fields, row.version, *m_game, lacksLastField ? 12 : 0);
        O_MemoryFile file(written.getData(), written.getSize() - row.cutBytes);
        try {
            m_game->loadGameState(file);
            ADD_FAILURE() << "the chunk was taken";
        } catch (O_Exception* error) {
            const std::string text = error->getErrorMessage();
            EXPECT_NE(text.find(row.text), std::string::npos) << text;
            EXPECT_EQ(text.rfind("(memory file)", 0), 0u) << "the file is named first: " << text;
        }
        EXPECT_EQ(saved(), before) << "nothing of the game changed";
    }
}

// Each float of the game mode's own values (its ramps, the fog's, a performance record's) and each of its flags forged
// in turn to a value no running game writes: the chunk is refused naming the file, the value's byte and the value,
// before anything changes.
TEST_F(DuskfallGameModeStateTest,
       aFloatOrFlagOfItsOwnForgedBeyondWhatAGameWritesIsRefusedNamingItsByteAndChangesNothing)
{
    setKnownState();
    const std::vector<unsigned char> before = saved();

    // Everything under way, so that each float holds a value the game would take.
    GameModeStateFields fields;
    fields.levelName = "Docks";
    fields.fadeParameter = 0.5f;
    fields.fieldOfViewRamp = {0.5f, 2.0f, 1.0f, 1.0f};
    fields.wideScreenRamp = {1.0f, 0.5f, 0.75f, 0.9f, 1.0f};
    fields.gameSpeedRamp = {0.5f, 2.0f, 1.5f, 1.0f};
    fields.globalSpeedRamp = {2.0f, 1.0f, 0.5f, 1.0f};
    fields.controlledSpeedRamp = {0.25f, 1.0f, 0.5f, 1.0f};
    fields.zoomState = 2;
    fields.zoomFactor = 0.5f;
    fields.records = {{"Tutorial", 1, 1, 2, 0.5f, 60.0f}};
    fields.bulletTimeMeter = 0.75f;
    fields.lastBeepTime = 30.0f;
    fields.heartbeatTimer = 0.5f;
    Duskfall_FogRamp fog;
    fog.setTargetColour(255.0f, 128.0f, 0.0f, 0.0f);
    fog.setFogStart(10.0f);
    fog.setFogEnd(50.0f);
    fields.fog.apply(fog);
    fields.bulletTime = true;
    std::vector<unsigned> floats;
    std::vector<unsigned> flags;
    O_MemoryFile written;
    writeGameModeState(written, fields, Duskfall_GameMode::kStateVersion, *m_game, 0, &floats, &flags);
    const std::vector<unsigned char> chunk = bytesOf(written);
    ASSERT_FALSE(floats.empty());
    ASSERT_EQ(flags.size(), 3u) << "input unbound, bullet time and its block";

    struct Forgery
    {
        std::vector<unsigned char> bytes;
        const char* printed; // as the refusal prints it
    };
    const auto bytesOfFloat = [](float value) {
        std::vector<unsigned char> bytes(sizeof value);
        std::memcpy(bytes.data(), &value, sizeof value);
        return bytes;
    };
    const std::vector<Forgery> floatForgeries = {
        {bytesOfFloat(std::numeric_limits<float>::quiet_NaN()), "nan"},
        {bytesOfFloat(std::numeric_limits<float>::infinity()), "inf"},
        {bytesOfFloat(1.0e30f), "1e+30"},
    };
    const std::vector<Forgery> flagForgeries = {{{2}, "holds 2,"}, {{255}, "holds 255,"}};
    std::vector<std::pair<unsigned, const Forgery*>> places;
    for (const unsigned at : floats) {
        for (const Forgery& forgery : floatForgeries) {
            places.emplace_back(at, &forgery);
        }
    }
    for (const unsigned at : flags) {
        for (const Forgery& forgery : flagForgeries) {
            places.emplace_back(at, &forgery);
        }
    }
    for (const auto& [at, forgery] : places) {
        SCOPED_TRACE(std::string(forgery->printed) + " at byte " + std::to_string(at));
        std::vector<unsigned char> forged = chunk;
        std::copy(forgery->bytes.begin(), forgery->bytes.end(), forged.begin() + at);
        O_MemoryFile file(forged.data(), static_cast<unsigned>(forged.size()));
        try {
            m_game->loadGameState(file);
            ADD_FAILURE() << "the chunk was taken";
        } catch (O_Exception* error) {
            const std::string text = error->getErrorMessage();
            EXPECT_EQ(text.rfind("(memory file)", 0), 0u) << text;
            EXPECT_NE(text.find("byte " + std::to_string(at)), std::string::npos) << text;
            EXPECT_NE(text.find(forgery->printed), std::string::npos) << text;
        }
        ASSERT_EQ(saved(), before) << "nothing of the game changed";
    }
}

} // namespace

namespace {

// The game mode with a sample level started as the game starts it.
class DuskfallGameModeStateLevelTest : public DuskfallGameModeStateTest
{
protected:
    void SetUp() override
    {
        try {
            m_game->levelInit("Docks", false, false);
        } catch (O_Exception* error) {
            FAIL() << error->getErrorMessage();
        }
    }

    std::vector<unsigned char> saveBytes()
    {
        O_MemoryFile file;
        m_game->saveGameState(file, true);
        return bytesOf(file);
    }
    void load(const std::vector<unsigned char>& bytes)
    {
        O_MemoryFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
        m_game->loadGameState(file);
        endLoadingScreen();
    }
    X_Character* player() const { return m_game->getPlayer(); }
    // The player's entry of the characters chunk of a save of the running level: its name chunk and its three saves.
    std::vector<unsigned char> playerEntry()
    {
        const std::vector<unsigned char> bytes = saveBytes();
        O_MemoryFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
        file.openChunk(0x10);
        std::os level;
        bool unbound = false;
        file >> level >> unbound;
        file.openChunk(0x11);
        for (;;) {
            const unsigned start = file.getPosition();
            file.openChunk(0x12);
            std::os name;
            file >> name;
            file.skipChunk();
            for (int part = 0; part < 3; ++part) {
                file.peekChunk();
                file.skipChunk();
            }
            if (name == "player") {
                return {bytes.begin() + start, bytes.begin() + file.getPosition()};
            }
        }
    }
};

// The game mode of these tests has no renderer, as the game-state fuzzer builds it: a frame of its running level
// draws nothing and leaves the level running.
TEST_F(DuskfallGameModeStateLevelTest, aRunningLevelWithoutARendererDrawsNothing)
{
    ASSERT_TRUE(m_game->isLevelRunning());
    ASSERT_EQ(m_game->getRenderer(), nullptr);
    m_game->update(0.02f);
    m_game->render();
    EXPECT_FALSE(m_game->wasWorldRendered());
    EXPECT_TRUE(m_game->isLevelRunning());
}

TEST_F(DuskfallGameModeStateLevelTest, aGameSavedAndLoadedInItsLevelComesBackAndSavesTheSameBytes)
{
    ASSERT_TRUE(m_game->isLevelRunning());
    ASSERT_NE(player(), nullptr);
    setKnownState();
    send("GM_ChangeFog( 0xff8000, 10, 50, 2 )");
    send("GM_EnableWideScreen( 1, 2 )");
    // The Watchman armed: its input casts its crosshair as far as the player, short of the pistol's reach.
    for (const char* line : {"Watchman->C_RemoveAllWeapons( Pistol );", "Watchman->C_PickupAmmo( Pistol, 48 );"}) {
        const X_MessagePointer arm(X_Message::parseText(line));
        X_MessageQueue::send(arm.get(), X_ObjectID());
    }
    for (int i = 0; i < 30; ++i) {
        m_game->update(1.0f / 60.0f);
    }
    const X_Character* watchman = m_game->findCharacterByName("Watchman")->character;
    ASSERT_NE(watchman->getWeaponArsenal()->getActiveWeapon(), nullptr);
    ASSERT_LT(watchman->getCrosshair().getDistance(), 100.0f);
    player()->getProperties().setHealth(7.0f);
    const std::vector<unsigned char> saved = saveBytes();
    // Every character counts its own seconds: the player and the level's guard.
    std::vector<std::pair<float, float>> secondsAtSave;
    for (const auto& node : m_game->getCharacters()) {
        secondsAtSave.emplace_back(node.character->getPlaySeconds(), node.character->getHealthSecondsTotal());
    }

    // Everything moves on, then the save brings it back.
    send("GM_ChangeGameSpeed( 2, 5 )");
    send("GM_ChangeFog( 0x00ff00, 1, 2, 0 )");
    send("GM_EnableBulletTimeBlock( 0 )");
    m_game->getDifficultyLevels()->setCurrentLevelId(4);
    player()->getProperties().setHealth(1.0f);
    // Past the next whole second of play: the first frame counted one at once, so the save came at a fraction.
    for (int i = 0; i < 45; ++i) {
        m_game->update(1.0f / 60.0f);
    }
    load(saved);
    // A load never takes back play the player has had: the seconds played after the save stay, with their
    // health; put back to the saved ones, everything else saves the same bytes.
    ASSERT_EQ(m_game->getCharacters().size(), secondsAtSave.size());
    auto atSave = secondsAtSave.begin();
    for (const auto& node : m_game->getCharacters()) {
        X_Character& character = *node.character;
        SCOPED_TRACE(character.getName());
        EXPECT_GT(character.getPlaySeconds(), atSave->first);
        EXPECT_GT(character.getHealthSecondsTotal(), atSave->second);
        character.setPlaySeconds(atSave->first);
        character.setHealthSecondsTotal(atSave->second);
        ++atSave;
    }

    EXPECT_EQ(firstDifference(SampleGame::withoutLevelBody(saveBytes()), SampleGame::withoutLevelBody(saved)), -1);
    EXPECT_FLOAT_EQ(player()->getHealth(), 7.0f);
    EXPECT_FLOAT_EQ(m_game->getGameSpeedRamp().getSpeed(), 0.5f);
    EXPECT_TRUE(m_game->isBulletTimeBlocked());
    EXPECT_EQ(m_game->getCurrentDifficultyLevelID(), 2);
    EXPECT_EQ(m_game->getDifficultyLevels()->getStep(), 1);
    EXPECT_EQ(m_game->getView().getFogRamp().getColour(), 0xff8000u);
    EXPECT_TRUE(m_game->isLevelRunning());
}

TEST_F(DuskfallGameModeStateLevelTest, anOlderChunkLeavesWhatItLacksAsTheLevelStartSetIt)
{
    // A newer save first brings records, a difficulty level, a block and a scripted fog.
    GameModeStateFields newer;
    newer.levelName = "Docks";
    newer.clock = m_game->getTimeUpdate();
    newer.difficultyLevel = 3;
    newer.records = {{"Tutorial", 2, 1, 3, 0.5f, 61.0f}, {"Docks", 1, -1, 0, 0.25f, 10.0f}};
    newer.bulletTime = true;
    newer.bulletTimeMeter = 0.5f;
    newer.bulletTimeBlocked = true;
    newer.controlledSpeedRamp = {0.25f, 1.0f, 0.5f, 1.0f};
    newer.characterEntries = playerEntry();
    O_MemoryFile file13;
    writeGameModeState(file13, newer, 13, *m_game);
    load(bytesOf(file13));
    ASSERT_EQ(m_game->getPerformanceRecords().size(), 2u);
    EXPECT_EQ(m_game->getPerformanceRecords()[1].levelName, "Docks");
    EXPECT_EQ(m_game->getPerformanceRecords()[1].adjustment, -1);
    EXPECT_FLOAT_EQ(m_game->getPerformanceRecords()[0].time, 61.0f);
    EXPECT_EQ(m_game->getCurrentDifficultyLevelID(), 3);
    EXPECT_TRUE(m_game->isBulletTimeActive());

    // Version 4 has no records, no difficulty level, no bullet time, no controlled ramp, no fog and no block.
    m_game->levelInit("Docks", false, false);
    const float startMeter = m_game->getBulletTimeEnergy();
    const float startControlledSpeed = m_game->getControlledGameSpeedRamp().getSpeed();
    const float startFogEnd = m_game->getView().getFogRamp().getFogEnd();
    GameModeStateFields older = newer;
    older.clock = m_game->getTimeUpdate();
    O_MemoryFile file4;
    writeGameModeState(file4, older, 4, *m_game);
    load(bytesOf(file4));
    EXPECT_TRUE(m_game->getPerformanceRecords().empty());
    EXPECT_EQ(m_game->getCurrentDifficultyLevelID(), 1);
    EXPECT_FALSE(m_game->isBulletTimeActive());
    EXPECT_FLOAT_EQ(m_game->getBulletTimeEnergy(), startMeter) << "the meter as the level start left it";
    EXPECT_FLOAT_EQ(m_game->getControlledGameSpeedRamp().getSpeed(), startControlledSpeed);
    EXPECT_FLOAT_EQ(m_game->getView().getFogRamp().getFogEnd(), startFogEnd) << "the level's fog";
    EXPECT_FALSE(m_game->isBulletTimeBlocked());
}

TEST_F(DuskfallGameModeStateLevelTest, aSaveOfAnotherLevelStartsThatLevelWithoutItsStartMessages)
{
    const std::vector<unsigned char> docks = saveBytes();
    ASSERT_EQ(m_probe.marks, (std::vector<std::string>{"hud", "visibility", "music"})) << "a level start sends them";
    m_game->levelInit("Tutorial", false, false);
    ASSERT_EQ(m_game->getCurrentLevelName(), "Tutorial");

    m_probe.marks.clear();
    load(docks);
    EXPECT_EQ(m_game->getCurrentLevelName(), "Docks");
    EXPECT_TRUE(m_game->isLevelRunning());
    EXPECT_EQ(firstDifference(SampleGame::withoutLevelBody(saveBytes()), SampleGame::withoutLevelBody(docks)), -1);
    EXPECT_TRUE(m_probe.marks.empty()) << "a loaded level sends no start messages";
}

TEST_F(DuskfallGameModeStateLevelTest, charactersTheLevelLacksAreSkippedAndThoseNotNamedKeepTheirState)
{
    player()->getProperties().setHealth(3.0f);
    GameModeStateFields fields;
    fields.levelName = "Docks";
    fields.clock = m_game->getTimeUpdate();
    fields.characters = {"Nobody", "Nobody either"};
    // The player as a save holds it, at full health; the Guard is not named.
    const float fullHealth = player()->getHealth();
    player()->getProperties().setHealth(5.0f);
    fields.characterEntries = playerEntry();
    player()->getProperties().setHealth(fullHealth);
    X_Character* guard = m_game->findCharacterByName("Guard")->character;
    guard->getProperties().setHealth(3.0f);
    O_MemoryFile file;
    writeGameModeState(file, fields, 13, *m_game);
    load(bytesOf(file));
    EXPECT_FLOAT_EQ(player()->getHealth(), 5.0f);
    EXPECT_FLOAT_EQ(guard->getHealth(), 3.0f);
    EXPECT_TRUE(m_game->isLevelRunning());
}

// A game always saves its player: a save that names none of the level's player (its name forged) is refused, and
// the running level goes on as it was.
TEST_F(DuskfallGameModeStateLevelTest, aSaveThatNamesNoPlayerIsRefusedAndTheLevelGoesOn)
{
    player()->getProperties().setHealth(3.0f);
    GameModeStateFields fields;
    fields.levelName = "Docks";
    fields.clock = m_game->getTimeUpdate();
    fields.characters = {"Xlayer"};
    O_MemoryFile file;
    file.setFilename("saves/forged.dfs");
    writeGameModeState(file, fields, 13, *m_game);
    O_MemoryFile forged(file.getData(), file.getSize());
    forged.setFilename("saves/forged.dfs");
    try {
        m_game->loadGameState(forged);
        ADD_FAILURE() << "loaded";
    } catch (O_Exception* e) {
        EXPECT_NE(std::string(e->getErrorMessage())
                      .find("saves/forged.dfs: characters chunk at byte 22 names no character \"player\", the level's "
                            "player"),
                  std::string::npos)
            << e->getErrorMessage();
    }
    endLoadingScreen();
    EXPECT_FLOAT_EQ(player()->getHealth(), 3.0f);
    EXPECT_TRUE(m_game->isLevelRunning());
}

// The Watchman, ordered from the level's script to walk to the player, leaves the warehouse and comes nearer frame by
// frame; a save made on the way loads, and the walk goes on from where it was.
TEST_F(DuskfallGameModeStateLevelTest, theWatchmanOrderedToThePlayerWalksThereAcrossASave)
{
    Duskfall_GameMode::CharacterInLevel* node = m_game->findCharacterByName("Watchman");
    ASSERT_NE(node, nullptr);
    X_Character* watchman = node->character;
    Duskfall_ArtificialPlayerInput* input = nullptr;
    for (const auto& each : m_game->getAIInputs()) {
        input = each && each->getCharacter() == watchman ? each.get() : input;
    }
    ASSERT_NE(input, nullptr);
    ASSERT_EQ(input->getTarget(), player());
    const auto distance = [&] { return input->getAIMovementTarget().getDistanceToTarget(); };
    X_LevelRuntimeRoom* startRoom = watchman->getRoom();
    const float start = distance();
    ASSERT_LT(start, 1e6f) << "the player is reachable";

    // The walk is what this follows, not the fight: the Watchman idles first, as it did before it was armed.
    const X_MessagePointer idle(X_Message::parseText("Watchman->C_SetStateMachine( Idle );"));
    X_MessageQueue::send(idle.get(), X_ObjectID());
    const X_MessagePointer order(X_Message::parseText("Watchman->C_GoToPlayer( 1 );"));
    X_MessageQueue::send(order.get(), X_ObjectID());
    const auto run = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            m_game->update(1.0f / 60.0f);
        }
    };
    run(240);
    EXPECT_TRUE(input->isGoToPlayerOrder());
    const float midway = distance();
    EXPECT_LT(midway, start - 5.0f) << "it walked toward the player";
    const std::vector<unsigned char> saved = saveBytes();

    run(120);
    load(saved);
    EXPECT_TRUE(input->isGoToPlayerOrder());
    EXPECT_EQ(input->getCharacter(), m_game->findCharacterByName("Watchman")->character);
    EXPECT_NEAR(distance(), midway, 0.01f);
    run(960);
    // It stops a couple of path nodes short of the player, beside it.
    EXPECT_LT(distance(), 3.0f) << "the walk went on";
    EXPECT_NE(input->getCharacter()->getRoom(), startRoom) << "out of the warehouse";
}

TEST_F(DuskfallGameModeStateLevelTest, aGameSavedWhilePausedLoadsUnpaused)
{
    m_game->pause();
    ASSERT_TRUE(m_game->isPaused());
    const std::vector<unsigned char> saved = saveBytes();
    load(saved);
    EXPECT_FALSE(m_game->isPaused());
    EXPECT_TRUE(m_game->isLevelRunning());
}

TEST_F(DuskfallGameModeStateLevelTest, aFailureInsideTheNestedStatesLeavesTheLevelAsItWas)
{
    const std::vector<unsigned char> saved = saveBytes();
    // Where the nested states begin, in file order: the first character, the level, projectiles, decals, audio,
    // the player camera.
    std::vector<unsigned> nested;
    {
        O_MemoryFile walk(saved.data(), static_cast<unsigned>(saved.size()));
        walk.openChunk(Duskfall_GameMode::kStateChunk);
        std::os name;
        bool unbound = false;
        walk >> name >> unbound;
        for (int i = 0; i < 6; ++i) {
            nested.push_back(walk.getPosition());
            walk.peekChunk();
            walk.skipChunk();
        }
        // The first character's own state, behind its name chunk.
        O_MemoryFile characters(saved.data(), static_cast<unsigned>(saved.size()));
        characters.seek(static_cast<int>(nested[0]), O_MemoryFile::kSeekBegin);
        characters.openChunk(0x11);
        characters.openChunk(0x12);
        characters.skipChunk();
        nested[0] = characters.getPosition();
    }
    struct Row
    {
        const char* what;
        int chunk;      // index into nested
        unsigned field; // 0 the identifier, 4 the version
        unsigned char value;
        const char* text;
    };
    const Row rows[] = {
        {"a character's state of a newer version", 0, 4, 14, "version"},
        {"a level state under another identifier", 1, 0, 0x7f, "expected"},
        {"projectiles of a newer version", 2, 4, 2, "projectile chunk"},
        {"decals of a newer version", 3, 4, 2, "decal chunk"},
        {"the audio of a newer version", 4, 4, 2, "audio chunk"},
        {"the player camera of a newer version", 5, 4, 3, "version"},
    };
    // The game changed after the save, so that the save's own values are what a broken load would leave behind.
    for (int i = 0; i < 30; ++i) {
        m_game->update(1.0f / 60.0f);
    }
    const std::vector<unsigned char> running = SampleGame::withoutLevelBody(saveBytes());
    ASSERT_NE(running, SampleGame::withoutLevelBody(saved));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<unsigned char> broken = saved;
        broken[nested[static_cast<std::size_t>(row.chunk)] + row.field] = row.value;
        try {
            load(broken);
            ADD_FAILURE() << "the chunk was taken";
        } catch (O_Exception* error) {
            EXPECT_NE(std::string(error->getErrorMessage()).find(row.text), std::string::npos)
                << error->getErrorMessage();
        }
        endLoadingScreen();
        ASSERT_TRUE(m_game->isLevelRunning()) << "no level half-read, nor none";
        EXPECT_EQ(SampleGame::withoutLevelBody(saveBytes()), running) << "the running game as it was";
    }
}

} // namespace

namespace {

// A save whose player lies dead (earlier builds wrote one when F5 met the death) leaves a game no one can play on:
// refused naming the file and the cause, the running game goes on as it was, whether its own player is alive or lies
// dead itself (the state kept of it is read back over the refused file, its dead player included).
TEST_F(DuskfallGameModeStateLevelTest, aSaveHoldingItsPlayerDeadIsRefusedAndTheGameGoesOnAsItWas)
{
    ASSERT_NE(player(), nullptr);
    player()->die();
    for (int i = 0; i < 10; ++i) {
        m_game->update(0.05f);
    }
    ASSERT_TRUE(player()->isDyingOrDead());
    const std::vector<unsigned char> dead = saveBytes();

    const struct
    {
        const char* name;
        bool playerDead;
    } rows[] = {{"over a player lying dead", true}, {"over a living player", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (!row.playerDead) {
            player()->setHealthInternal(100.0f, X_Character::kHitPlain, false);
        }
        for (int i = 0; i < 5; ++i) {
            m_game->update(0.05f);
        }
        ASSERT_EQ(player()->isDyingOrDead(), row.playerDead);
        const std::vector<unsigned char> running = SampleGame::withoutLevelBody(saveBytes());
        O_MemoryFile file(dead.data(), static_cast<unsigned>(dead.size()));
        file.setFilename("saves/dead.dfs");
        try {
            m_game->loadGameState(file);
            ADD_FAILURE() << "the dead player's game was taken";
        } catch (Duskfall_GameModeException_SaveGame* e) {
            EXPECT_NE(
                std::string(e->getErrorMessage()).find("saves/dead.dfs: the level's player \"player\" is dead in it"),
                std::string::npos)
                << e->getErrorMessage();
        }
        endLoadingScreen();
        ASSERT_TRUE(m_game->isLevelRunning());
        EXPECT_EQ(player()->isDyingOrDead(), row.playerDead);
        EXPECT_EQ(SampleGame::withoutLevelBody(saveBytes()), running) << "the running game as it was";
    }
}

} // namespace
