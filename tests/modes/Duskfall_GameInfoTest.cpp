/*
 * Exercises three small classes: the game information that answers queries on behalf of the game
 * mode, the OptionalHandle flag, and the handler for global keys. The game information holds a
 * pointer to the game mode it was last given and asks it anew, so the tests change the fake in
 * place and expect the next answer to follow. The key handler turns a key into a message to its
 * target, provided that key's command-line option is set at that moment.
 */
#include "modes/Duskfall_GameInfo.h"

#include "messages/X_ObjectID.h"
#include "modes/Duskfall_GlobalInputHandler.h"
#include "settings/DuskfallCommandLine.h"
#include "tests/modes/FakeGame.h"
#include "tests/modes/TestReceivers.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(DuskfallGameInfoTest, everyQueryAnswersZeroOrFalseWithoutAGameMode)
{
    Duskfall_GameInfo info;
    EXPECT_TRUE(info.isInitialised());
    EXPECT_EQ(info.getGameMode(), nullptr);
    // Each getter is wrapped in a lambda so that one loop can cover them; a new query belongs in
    // this table or in the one for flags below.
    const std::function<float()> numbers[] = {
        [&] { return info.getGameTimeScale(); },    [&] { return info.getGameFade(); },
        [&] { return info.getBulletTimeEnergy(); }, [&] { return info.getBulletTimeThreshold(); },
        [&] { return info.getCameraFrontPlane(); }, [&] { return info.getCameraBackPlane(); },
        [&] { return info.getCameraFOV(); },        [&] { return info.getPlayTime(); },
        [&] { return info.getWideScreenValue(); },  [&] { return info.getWideScreenMultiplier(); },
    };
    for (const auto& query : numbers) {
        EXPECT_EQ(query(), 0.0f);
    }
    const std::function<bool()> flags[] = {
        [&] { return info.wasWorldRendered(); },
        [&] { return info.isLevelRunning(); },
        [&] { return info.isPlayerAlive(); },
        [&] { return info.isBulletTimeActive(); },
        [&] { return info.isGameLevelEnabled("hell"); },
        [&] { return info.isPaused(); },
        [&] { return info.isSniperViewOn(); },
        [&] { return info.isWeaponSelectionStep(); },
        [&] { return info.isWeaponSelectionAccepted(); },
        [&] { return info.isWeaponSelectionClosed(); },
        [&] { return info.isNewWeaponChosen(); },
        [&] { return info.shouldShowShootDodgeTip(); },
        [&] { return info.shouldShowBulletTimeTip(); },
        [&] { return info.isTimedMode(); },
    };
    for (const auto& query : flags) {
        EXPECT_FALSE(query());
    }
    EXPECT_EQ(info.getPlayerInfo(), nullptr);
}

TEST(DuskfallGameInfoTest, gameQueriesForwardToTheGameModeAndCamerasAnswerZeroWithoutOne)
{
    FakeGameMode game;
    Duskfall_GameInfo info;
    info.setGameMode(&game);
    EXPECT_EQ(info.getGameTimeScale(), 0.5f);
    EXPECT_EQ(info.getGameFade(), 0.75f);
    EXPECT_EQ(info.getBulletTimeThreshold(), 0.4f);
    EXPECT_TRUE(info.isGameLevelEnabled("hell"));
    // The name is passed on as it stands, so the spelling with a capital letter is not matched.
    EXPECT_FALSE(info.isGameLevelEnabled("Hell"));
    EXPECT_EQ(info.getCameraBackPlane(), 500.0f);
    EXPECT_EQ(info.getCameraFOV(), 1.2f);
    // The fake now has no camera view to give, so the getters must answer 0 and not repeat the 500
    // and 1.2 read just before.
    game.hasCamera = false;
    EXPECT_EQ(info.getCameraFrontPlane(), 0.0f);
    EXPECT_EQ(info.getCameraBackPlane(), 0.0f);
    EXPECT_EQ(info.getCameraFOV(), 0.0f);
    // Difficulty 4 alone counts as timed; 1 to 3 and 5 do not.
    for (int level = 1; level <= 5; ++level) {
        game.difficulty = level;
        EXPECT_EQ(info.isTimedMode(), level == 4) << "difficulty " << level;
    }
    // Has to happen before a game mode is deleted, since a later query would otherwise go through
    // the old pointer.
    info.setGameMode(nullptr);
    EXPECT_FALSE(info.isPaused()) << "asked after the mode switch let go of the game mode";
}

TEST(DuskfallGameInfoTest, thePlayerRecordIsOneRecordHoldingTheCurrentCharacter)
{
    FakeGameMode game;
    Duskfall_GameInfo info;
    info.setGameMode(&game);
    EXPECT_EQ(info.getPlayerInfo(), nullptr) << "before a level";
    EXPECT_EQ(info.getPlayTime(), 0.0f);

    FakeCharacter first;
    FakeCharacter second;
    second.name = "Mona";
    game.player = &first;
    // The record belongs to the game information, so the caller does not delete it. The pointer is
    // kept here to compare with the next call.
    Duskfall_GameInfo::PlayerInfo* record = info.getPlayerInfo();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getName(), "Max");
    EXPECT_EQ(record->getAmmoInPocket(), 40);
    EXPECT_EQ(record->getAmmoInClips(), 12);
    EXPECT_EQ(record->getSelectedWeaponAmmo(), 500) << "the total ammunition of the selected weapon";
    EXPECT_EQ(record->getTimeLeft(), 61.5f);
    EXPECT_TRUE(record->isTouchingActivationTrigger());
    EXPECT_TRUE(record->ownsWeapon(3));
    EXPECT_FALSE(record->hasAmmo(9));
    EXPECT_EQ(record->getGravityVelocity().y, -9.0f);
    EXPECT_EQ(info.getPlayTime(), 1234.0f);

    game.player = &second;
    // Same address, new contents: asking again switches the one record to the current character,
    // so whoever kept the pointer now reads the second one.
    EXPECT_EQ(info.getPlayerInfo(), record);
    EXPECT_EQ(record->getName(), "Mona");
}

TEST(DuskfallGameInfoTest, aPlayerIsAliveWithHealthAboveZeroWhileNotDying)
{
    FakeGameMode game;
    FakeCharacter player;
    game.player = &player;
    Duskfall_GameInfo info;
    info.setGameMode(&game);
    EXPECT_TRUE(info.isPlayerAlive());
    // Dying is enough on its own while health is still above zero. It is cleared again below so
    // that the zero health decides the last check.
    player.dying = true;
    EXPECT_FALSE(info.isPlayerAlive());
    player.dying = false;
    player.health = 0.0f;
    EXPECT_FALSE(info.isPlayerAlive());
}

TEST(OptionalHandleTest, setClearsTheValueAndClearAnswersTheFormerFlag)
{
    OptionalHandle handle;
    // A new handle counts as set although it was given no value.
    EXPECT_TRUE(handle.isSet());
    handle.setValue(42);
    // Calling set turns the 42 back into 0, so a value has to be stored after set and not before
    // it.
    handle.set();
    EXPECT_EQ(handle.getValue(), 0u);
    handle.setValue(7);
    EXPECT_TRUE(handle.clear());
    EXPECT_EQ(handle.getValue(), 0u);
    // The second clear finds the flag already down and says so.
    EXPECT_FALSE(handle.clear());
}

class DuskfallGlobalInputHandlerTest : public ::testing::Test
{
protected:
    // The options are static, so they would carry over into later tests.
    ~DuskfallGlobalInputHandlerTest() override { DuskfallCommandLine::resetOptions(); }

    static void giveOption(const char* option)
    {
        // The parsed option lands in static state, so it stays in force when this local object is
        // gone.
        DuskfallCommandLine line;
        line.ParseParam(option, TRUE, FALSE);
    }

    // Must stay before m_modeSwitch, which is constructed from it and writes into it.
    std::vector<std::string> m_journal;
    DfsTestReceiver m_modeSwitch{m_journal};
};

TEST_F(DuskfallGlobalInputHandlerTest, eachDeveloperKeyNeedsItsOwnOption)
{
    struct Row
    {
        const char* name;
        const char* option;
        int key;
        const char* sent;
    };
    // 0x7B, 0x7A and 0x79 are the virtual keys F12, F11 and F10. The options "developer" and
    // "developerkeys" are independent: each opens its own key and not the other's. The last two
    // rows are letter keys that send nothing even with an option set.
    const Row rows[] = {
        {"F12 without developer", nullptr, 0x7B, nullptr},
        {"F12 with developer", "developer", 0x7B, "console toggle"},
        {"F11 with developerkeys alone", "developerkeys", 0x7A, "statistics toggle"},
        {"F11 with developer only", "developer", 0x7A, nullptr},
        {"F10 with screenshot", "screenshot", 0x79, "screenshot"},
        {"the key Z", "developerkeys", 0x5A, nullptr},
        {"the key Y", "screenshot", 0x59, nullptr},
    };
    // One handler serves all rows while the options change in between, so they have to be looked
    // up at the key press and not stored at construction.
    Duskfall_GlobalInputHandler handler(m_modeSwitch.getID());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DuskfallCommandLine::resetOptions();
        if (row.option) {
            giveOption(row.option);
        }
        m_journal.clear();
        EXPECT_EQ(handler.handleKey(row.key, 0), row.sent != nullptr);
        EXPECT_EQ(m_journal, row.sent ? std::vector<std::string>{row.sent} : std::vector<std::string>{});
    }
}

TEST_F(DuskfallGlobalInputHandlerTest, aHandlerWithoutTargetSendsNothing)
{
    giveOption("developer");
    Duskfall_GlobalInputHandler handler;
    EXPECT_FALSE(handler.hasTarget());
    // The option is set, so the missing target is the only reason for the refusal.
    EXPECT_FALSE(handler.handleKey(0x7B, 0));
    handler.setTarget(m_modeSwitch.getID());
    EXPECT_TRUE(handler.handleKey(0x7B, 0));
    handler.clearTarget();
    EXPECT_FALSE(handler.hasTarget());
    // Just the press between setTarget and clearTarget was sent.
    EXPECT_EQ(m_journal.size(), 1u);
}

} // namespace
