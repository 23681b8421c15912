// The HUD's script messages as scripts write them: parsed and addressed to the HUD by its name, checked there,
// and what each asks for kept by the HUD. The texts of identifiers come from the sample database.

#include "audio/X_AudioImplementation.h"
#include "control/Duskfall_ControlBindings.h"
#include "hud/Duskfall_HUDMode.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "modes/Duskfall_GameInfo.h"
#include "modes/Duskfall_HUDTips.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBStringTable.h"

#include "tests/modes/FakeGame.h"

#include "O_Exception.h"
#include "S_Test.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

// 260 characters: more than a message's text argument holds.
#define HUD_LONG_TEXT                                                                                                  \
    "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"             \
    "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"             \
    "012345678901234567890123456789012345678901234567890123456789"

class HudModeMessagesTest : public ::testing::Test
{
protected:
    HudModeMessagesTest()
    {
        S_Test::useManualMixing(2, 8000);
        m_game.player = &m_player;
        m_info.setGameMode(&m_game);
    }
    ~HudModeMessagesTest() override { setTipsEnabled(true); }

    // Parses the line as every script line is parsed and sends it at once; the parser's or the check's error
    // text when it is refused.
    static std::string send(const std::string& line)
    {
        try {
            const X_MessagePointer message(X_Message::parseText(line.c_str()));
            X_MessageQueue::send(message.get(), X_ObjectID());
        } catch (O_Exception* e) {
            return e->getErrorMessage();
        }
        return "";
    }

    FakeCharacter m_player;
    FakeGameMode m_game;
    Duskfall_GameInfo m_info;
    X_AudioImplementation m_audio{nullptr, nullptr};
    const X_SharedDB m_db{DF_CONTENT_DIR "/data/SharedDB"};
    Duskfall_HUDMode m_hud{nullptr, &m_audio, nullptr, nullptr, &m_info, const_cast<X_SharedDB*>(&m_db)};
};

TEST_F(HudModeMessagesTest, eachMessageReachesTheHudByNameAndIsKept)
{
    ASSERT_EQ(send("Duskfall_HUDMode->DFHM_Print( \"pickedupHEALTH\" );"), "");
    ASSERT_EQ(send("Duskfall_HUDMode->DFHM_Print( \"\" );"), "");
    ASSERT_EQ(m_hud.getPrintedLines().size(), 2u);
    EXPECT_EQ(m_hud.getPrintedLines()[0], "Picked up a medical kit") << "identifiers in any letter case";
    EXPECT_EQ(m_hud.getPrintedLines()[1], "") << "no identifier prints an empty line";

    ASSERT_EQ(send("Duskfall_HUDMode->DFHM_PrintInventory( \"Paused\", 3 );"), "");
    ASSERT_EQ(send("Duskfall_HUDMode->DFHM_PrintInventory( \"AmmoFull\", 0 );"), "");
    EXPECT_EQ(m_hud.getInventoryText(Duskfall_HUDModeMessage_PrintInventory::kPauseSlot), "PAUSED");
    EXPECT_EQ(m_hud.getInventoryText(0), "You cannot carry more ammunition");
    ASSERT_EQ(send("Duskfall_HUDMode->DFHM_PrintInventory( \"\", 3 );"), "");
    EXPECT_EQ(m_hud.getInventoryText(3), "") << "an empty identifier takes the slot's text away";
    EXPECT_EQ(m_hud.getInventoryText(0), "You cannot carry more ammunition") << "other slots keep theirs";

    ASSERT_EQ(send("Duskfall_HUDMode->DFHM_ShowObjectives( );"), "");
    EXPECT_EQ(m_hud.getShowObjectivesCount(), 1);

    ASSERT_EQ(send("Duskfall_HUDMode->DFHM_FlashToColor( 0xff0000a0, 0, 0.2, 1.2 );"), "");
    ASSERT_EQ(m_hud.getFlashes().size(), 1u);
    const Duskfall_HUDMode::Flash& flash = m_hud.getFlashes().back();
    EXPECT_EQ(flash.color, 0xff0000a0u);
    EXPECT_FLOAT_EQ(flash.fadeInTime, 0.0f);
    EXPECT_FLOAT_EQ(flash.stayInTime, 0.2f);
    EXPECT_FLOAT_EQ(flash.fadeOutTime, 1.2f);

    EXPECT_TRUE(m_hud.isHUDEnabled());
    ASSERT_EQ(send("Duskfall_HUDMode->DFHM_EnableHUD( 0 );"), "");
    EXPECT_FALSE(m_hud.isHUDEnabled());
    ASSERT_EQ(send("Duskfall_HUDMode->DFHM_EnableHUD( 2 );"), "");
    EXPECT_TRUE(m_hud.isHUDEnabled()) << "any value but 0 switches it on";
}

// Refused lines name what is wrong, and a refused line leaves the HUD as it was; the limits themselves pass.
TEST_F(HudModeMessagesTest, badArgumentsAreRefusedWhenAddressedNamingTheValue)
{
    const struct
    {
        const char* line;
        const char* error; // null: accepted
    } rows[] = {
        {"DFHM_PrintInventory( \"Paused\", 4 )", "DFHM_PrintInventory slot 4 out of range"},
        {"DFHM_PrintInventory( \"Paused\", -1 )", "DFHM_PrintInventory slot -1 out of range"},
        {"DFHM_PrintInventory( \"\", 7 )", "slot 7 out of range"},
        {"DFHM_PrintInventory( \"NoSuchText\", 0 )", "Undefined string identifier \"NoSuchText\""},
        {"DFHM_Print( \"NoSuchText\" )", "Undefined string identifier \"NoSuchText\""},
        {"DFHM_ChangeHUDVisibility( 1.5, 0 )", "DFHM_ChangeHUDVisibility parametes must be 0-1, >0 (1.50, 0.00)"},
        {"DFHM_ChangeHUDVisibility( -0.5, 0 )", "(-0.50, 0.00)"},
        {"DFHM_ChangeHUDVisibility( nan, 0 )", "Unable to parse"}, // the scanner takes no such number
        {"DFHM_PrintObjective( \"Paused\", 3 )", "DFHM_PrintObjective slot 3 out of range [0-2]"},
        {"DFHM_PrintObjective( \"Paused\", -1 )", "DFHM_PrintObjective slot -1 out of range [0-2]"},
        {"DFHM_PrintObjective( \"NoSuchText\", 0 )", "Undefined string identifier \"NoSuchText\""},
        {"DFHM_PrintTip( \"NoSuchText\" )", "Undefined string identifier \"NoSuchText\""},
        {"DFHM_PrintTipNYM( \"NoSuchText\" )", "Undefined string identifier \"NoSuchText\""},
        {"DFHM_PrintDirect( \"" HUD_LONG_TEXT "\" )", "Unable to parse"},
        {"DFHM_ChangeHUDVisibility( 0.5, -1 )", "(0.50, -1.00)"},
        // The argument scanner reads hexadecimal digits in lower case only.
        {"DFHM_FlashToColor( 0xFFFFFF60, 0.05, 0.1, 0.5 )", "Unable to parse"},
        {"DFHM_PrintInventory( \"Paused\", 0 )", nullptr},
        {"DFHM_PrintInventory( \"Paused\", 3 )", nullptr},
        {"DFHM_ChangeHUDVisibility( 0, 0 )", nullptr},
        {"DFHM_ChangeHUDVisibility( 1, 0 )", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        const std::string error = send(std::string("Duskfall_HUDMode->") + row.line + ";");
        if (!row.error) {
            EXPECT_EQ(error, "");
            continue;
        }
        EXPECT_NE(error.find(row.error), std::string::npos) << "[" << error << "]";
    }
    EXPECT_TRUE(m_hud.getPrintedLines().empty());
    EXPECT_TRUE(m_hud.getTipLines().empty());
    EXPECT_TRUE(m_hud.getFlashes().empty());
    EXPECT_EQ(m_hud.getObjectiveText(0), "");
    EXPECT_EQ(m_hud.getInventoryText(0), "PAUSED") << "only the accepted lines arrived";
}

// Whether a tip message prints, and with the tip sound, by the tips setting, the timed mode and what the game
// still wants to teach.
TEST_F(HudModeMessagesTest, tipsPrintByTheirKindTheTipsSettingAndTheGameState)
{
    const struct
    {
        const char* message;
        bool tipsOn;
        bool timed;
        bool teaching; // the bullet-time and shoot-dodge tips still wanted
        bool printed;
        bool sound;
    } rows[] = {
        {"DFHM_PrintTip", true, false, true, true, true},
        {"DFHM_PrintTip", false, false, true, false, false},
        {"DFHM_PrintTipAlways", false, false, true, true, true},
        {"DFHM_PrintTipNYM", false, true, true, true, false},
        {"DFHM_PrintTipNYM", true, false, true, false, false},
        {"DFHM_PrintBulletTimeTip", true, false, true, true, true},
        {"DFHM_PrintBulletTimeTip", true, false, false, false, false},
        {"DFHM_PrintBulletTimeTip", false, false, true, false, false},
        {"DFHM_PrintShootDodgeTip", true, false, true, true, true},
        {"DFHM_PrintShootDodgeTip", true, false, false, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.message) + (row.tipsOn ? " tips on" : " tips off") + (row.timed ? " timed" : "") +
                     (row.teaching ? " teaching" : ""));
        setTipsEnabled(row.tipsOn);
        m_game.difficulty = row.timed ? 4 : 1;
        m_game.bulletTimeTip = m_game.shootDodgeTip = row.teaching;
        const std::size_t linesBefore = m_hud.getTipLines().size();
        const int soundsBefore = m_hud.getTipSoundCount();
        ASSERT_EQ(send(std::string("Duskfall_HUDMode->") + row.message + "( \"TutorialShoot\" );"), "");
        EXPECT_EQ(m_hud.getTipLines().size() - linesBefore, row.printed ? 1u : 0u);
        EXPECT_EQ(m_hud.getTipSoundCount() - soundsBefore, row.sound ? 1 : 0);
        if (row.printed) {
            EXPECT_EQ(m_hud.getTipLines().back(), "Press the left mouse button to shoot");
        }
    }
    EXPECT_TRUE(m_hud.getPrintedLines().empty()) << "tips never reach the print area";
}

TEST_F(HudModeMessagesTest, tipsWriteTheBoundKeysAndTheTimePlayedInEveryPlace)
{
    m_player.playSeconds = 3725.5f;
    ASSERT_EQ(send("Duskfall_HUDMode->DFHM_PrintTip( \"TimePlayed\" );"), "");
    ASSERT_EQ(send("Duskfall_HUDMode->DFHM_PrintTip( \"TipJump\" );"), "");
    ASSERT_EQ(send("Duskfall_HUDMode->DFHM_PrintTip( \"\" );"), "");
    ASSERT_EQ(m_hud.getTipLines().size(), 3u);
    EXPECT_EQ(m_hud.getTipLines()[0], "Time played: 1:02:05 (total 1:02:05)");
    EXPECT_EQ(m_hud.getTipLines()[1], "Press " + Duskfall_ControlBindings::expandControlTokens("#JUMP#") + " to jump");
    EXPECT_EQ(m_hud.getTipLines()[1].find('#'), std::string::npos);
    EXPECT_EQ(m_hud.getTipLines()[2], "") << "no identifier: an empty tip line";
    EXPECT_EQ(m_hud.getTipSoundCount(), 2) << "the empty line is silent";
}

TEST_F(HudModeMessagesTest, objectivesAreKeptPerSlotAndFadesReachTheHud)
{
    ASSERT_EQ(send("Duskfall_HUDMode->DFHM_PrintObjective( \"TutorialMove\", 0 );"), "");
    ASSERT_EQ(send("Duskfall_HUDMode->DFHM_PrintObjective( \"TutorialShoot\", 1 );"), "");
    ASSERT_EQ(send("Duskfall_HUDMode->DFHM_PrintObjective( \"TutorialDodge\", 2 );"), "");
    ASSERT_EQ(send("Duskfall_HUDMode->DFHM_ShowObjectives( );"), "");
    EXPECT_EQ(m_hud.getObjectiveText(0), "Walk with the movement keys and look around with the mouse");
    EXPECT_EQ(m_hud.getObjectiveText(1), "Press the left mouse button to shoot");
    EXPECT_EQ(m_hud.getObjectiveText(2), "Hold the dodge key while moving to dive");
    EXPECT_EQ(m_hud.getShowObjectivesCount(), 1);
    ASSERT_EQ(send("Duskfall_HUDMode->DFHM_PrintObjective( \"\", 1 );"), "");
    EXPECT_EQ(m_hud.getObjectiveText(1), "");

    ASSERT_EQ(send("Duskfall_HUDMode->DFHM_FadeToColor( 0x00000000, 0x000000ff, 1 );"), "");
    EXPECT_EQ(m_hud.getFade().fromColor, 0x00000000u);
    EXPECT_EQ(m_hud.getFade().toColor, 0x000000ffu);
    EXPECT_FLOAT_EQ(m_hud.getFade().time, 1.0f);
}

TEST_F(HudModeMessagesTest, visibilityIsSetAtOnceWithoutTimeAndOtherwiseBlendsLinearly)
{
    EXPECT_FLOAT_EQ(m_hud.getVisibility(), 1.0f);
    ASSERT_EQ(send("Duskfall_HUDMode->DFHM_ChangeHUDVisibility( 0.5, 0 );"), "");
    EXPECT_FLOAT_EQ(m_hud.getVisibility(), 0.5f);
    m_hud.update(0.1f);
    EXPECT_FLOAT_EQ(m_hud.getVisibility(), 0.5f) << "nothing left to blend";

    ASSERT_EQ(send("Duskfall_HUDMode->DFHM_ChangeHUDVisibility( 1, 2 );"), "");
    EXPECT_FLOAT_EQ(m_hud.getVisibility(), 0.5f) << "a blend starts where the HUD stands";
    EXPECT_FLOAT_EQ(m_hud.getTargetVisibility(), 1.0f);
    m_hud.update(1.0f);
    EXPECT_FLOAT_EQ(m_hud.getVisibility(), 0.75f);
    m_hud.update(0.5f);
    EXPECT_FLOAT_EQ(m_hud.getVisibility(), 0.875f);
    m_hud.update(0.75f);
    EXPECT_FLOAT_EQ(m_hud.getVisibility(), 1.0f) << "a step past the end lands on the target";
    m_hud.update(1.0f);
    EXPECT_FLOAT_EQ(m_hud.getVisibility(), 1.0f);
}

// Senders in code build the message with its arguments and address it to the HUD: the same check runs, and no
// text can change the message the way it could change a script line.
TEST_F(HudModeMessagesTest, anInventoryMessageBuiltInCodeIsCheckedWhenAddressed)
{
    Duskfall_HUDModeMessage_PrintInventory message;
    message.set("Paused", Duskfall_HUDModeMessage_PrintInventory::kPauseSlot);
    message.setReceiver(*m_hud.getObjectID());
    X_MessageQueue::send(&message, X_ObjectID());
    EXPECT_EQ(m_hud.getInventoryText(3), "PAUSED");

    message.set("Paused\", 1 ); Duskfall_HUDMode->DFHM_EnableHUD( 0", 3);
    EXPECT_THROW(message.setReceiver(*m_hud.getObjectID()), X_SharedDBException_UndefinedStringIdentifier*);
    message.set("Paused", 4);
    EXPECT_THROW(message.setReceiver(*m_hud.getObjectID()), Duskfall_HUDModeException_InventorySlotOutOfRange*);
    EXPECT_TRUE(m_hud.isHUDEnabled());

    Duskfall_HUDModeMessage_ChangeHUDVisibility visibility;
    visibility.set(std::numeric_limits<float>::quiet_NaN(), 0.0f);
    try {
        visibility.setReceiver(*m_hud.getObjectID());
        ADD_FAILURE() << "a visibility that is no number was taken";
    } catch (Duskfall_HUDModeException_InvalidHUDVisibilityMessage* e) {
        EXPECT_STREQ(e->getErrorMessage(), "DFHM_ChangeHUDVisibility parametes must be 0-1, >0 (nan, 0.00)");
    }
}

TEST(HudModeWithoutDatabaseTest, identifiersAreRefusedAndDirectTextsStillPrint)
{
    S_Test::useManualMixing(2, 8000);
    X_AudioImplementation audio(nullptr, nullptr);
    Duskfall_HUDMode hud(nullptr, &audio, nullptr, nullptr, nullptr, nullptr);
    EXPECT_THROW(X_MessagePointer(X_Message::parseText("Duskfall_HUDMode->DFHM_Print( \"PickedUpHealth\" );")),
                 X_SharedDBException_UndefinedStringIdentifier*);
    const X_MessagePointer print(X_Message::parseText("Duskfall_HUDMode->DFHM_PrintDirect( \"plain\" );"));
    X_MessageQueue::send(print.get(), X_ObjectID());
    ASSERT_EQ(hud.getPrintedLines().size(), 1u);
    EXPECT_EQ(hud.getPrintedLines().front(), "plain");
}
} // namespace

#undef HUD_LONG_TEXT
