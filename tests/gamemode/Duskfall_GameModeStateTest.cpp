// The game mode's chunk of a save game: written field by field as the format lists them, and refused whole,
// before anything of the running game changes, when it is of a newer game, names an unknown level, is cut short
// or promises more than it holds.

#include "gamemode/Duskfall_GameMode.h"

#include "app/Duskfall_GlobalConfig.h"
#include "audio/X_AudioImplementation.h"
#include "gamemode/X_DifficultyLevelContainer.h"
#include "messages/X_MessageQueue.h"
#include "tests/gamemode/GameModeContent.h"
#include "tests/gamemode/GameModeStateWriter.h"

#include "O_MemoryFile.h"
#include "O_Script.h"
#include "S_Test.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> bytesOf(const O_MemoryFile& file)
{
    return {file.getData(), file.getData() + file.getSize()};
}

class DuskfallGameModeStateTest : public ::testing::Test
{
protected:
    DuskfallGameModeStateTest()
    {
        S_Test::useManualMixing(2, 8000);
        O_Script settings(DF_SOURCE_DIR "/content/data/globalconfig.txt");
        m_config = std::make_unique<Duskfall_GlobalConfig>(settings);
        m_game = std::make_unique<Duskfall_GameMode>(nullptr, &m_audio, nullptr, nullptr, m_content.sharedDB(),
                                                     &m_owner, &m_owner, &m_owner, nullptr, *m_config);
    }

    void send(const std::string& line)
    {
        const X_MessagePointer message(X_Message::parseText(("Duskfall_GameMode->" + line + ";").c_str()));
        X_MessageQueue::send(message.get(), m_owner);
    }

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

    const X_ObjectID m_owner;
    const GameModeContent m_content;
    X_AudioImplementation m_audio{nullptr, nullptr};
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
        {"a chunk that ends before its last field", [](GameModeStateFields&) {}, 13, 0, "short read"},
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

} // namespace
