// The HUD's script messages as scripts write them: parsed and addressed to the HUD by its name, checked there,
// and shown on the sample HUD's displays, drawn through the recording driver. The texts of identifiers come from
// the sample database.

#include "audio/X_AudioImplementation.h"
#include "control/Duskfall_ControlBindings.h"
#include "hud/Duskfall_HUDMode.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "modes/Duskfall_GameInfo.h"
#include "modes/Duskfall_HUDTips.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBStringTable.h"

#include "tests/hud/HudShownText.h"
#include "tests/modes/FakeGame.h"
#include "tests/modes/RecordingRenderer.h"

#include "O_Exception.h"
#include "O_File.h"
#include "O_MemoryFile.h"
#include "O_System.h"
#include "P_BitmapInterface.h"
#include "P_Text.h"
#include "S_Test.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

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
        m_game.paused = false; // a paused game holds the HUD's fades and flashes
        m_info.setGameMode(&m_game);
    }
    ~HudModeMessagesTest() override
    {
        X_MessageQueue::clearSentTraceSink();
        setTipsEnabled(true);
        RecordingConfig::reset();
    }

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

    // The sounds the HUD sent itself since the fixture was built.
    class SoundTrace final : public X_MessageQueueVerbose
    {
    public:
        SoundTrace() { X_MessageQueue::setSentTraceSink(this); }
        void print(const char* text) override
        {
            count += std::string(text).find("->A_PlaySound(") != std::string::npos ? 1 : 0;
        }
        int count = 0;
    };

    const Duskfall_HUDDisplays& displays() const { return *m_hud.getDisplays(); }
    const Duskfall_HUDText& inventory(int slot) const { return *displays().inventory[static_cast<std::size_t>(slot)]; }
    const Duskfall_HUDText& objective(int slot) const { return *displays().objectives[static_cast<std::size_t>(slot)]; }
    std::vector<std::string> printed() const { return hudShownLines(displays().print); }
    std::vector<std::string> tips() const { return hudShownLines(displays().tip); }

    FakeCharacter m_player;
    FakeGameMode m_game;
    Duskfall_GameInfo m_info;
    O_FileDirectoryChange m_inData{DF_CONTENT_DIR "/data"};
    std::unique_ptr<X_RendererImplementation> m_renderer = makeRecordingRenderer();
    X_SharedDB m_db{"SharedDB"};
    X_AudioImplementation m_audio{m_db.getSoundCategories(), m_db.getMusic()};
    Duskfall_HUDMode m_hud{m_renderer.get(), &m_audio, nullptr, nullptr, &m_info, &m_db};
    SoundTrace m_sounds;
};

TEST_F(HudModeMessagesTest, eachMessageReachesTheHudByNameAndIsShown)
{
    ASSERT_EQ(send("Duskfall_HUDMode->DFHM_Print( \"pickedupHEALTH\" );"), "");
    ASSERT_EQ(send("Duskfall_HUDMode->DFHM_Print( \"\" );"), "");
    EXPECT_EQ(printed(), (std::vector<std::string>{"Picked up a medical kit", ""}))
        << "identifiers in any letter case; no identifier prints an empty line";

    ASSERT_EQ(send("Duskfall_HUDMode->DFHM_PrintInventory( \"Paused\", 3 );"), "");
    ASSERT_EQ(send("Duskfall_HUDMode->DFHM_PrintInventory( \"AmmoFull\", 0 );"), "");
    EXPECT_EQ(hudShownText(inventory(Duskfall_HUDModeMessage_PrintInventory::kPauseSlot)), "PAUSED");
    EXPECT_EQ(hudShownText(inventory(0)), "You cannot carry more ammunition");
    ASSERT_EQ(send("Duskfall_HUDMode->DFHM_PrintInventory( \"\", 3 );"), "");
    EXPECT_EQ(hudShownText(inventory(3)), "") << "an empty identifier takes the slot's text away";
    EXPECT_TRUE(inventory(3).getTimer().isFadingOut());
    EXPECT_EQ(hudShownText(inventory(0)), "You cannot carry more ammunition") << "other slots keep theirs";

    ASSERT_EQ(send("Duskfall_HUDMode->DFHM_ShowObjectives( );"), "");
    for (int slot = 0; slot < 3; ++slot) {
        EXPECT_TRUE(objective(slot).getTimer().isActive()) << "slot " << slot;
    }

    // Without fade-in the flash stands at its colour at once, holds it, and is gone 0.2 + 1.2 s on.
    ASSERT_EQ(send("Duskfall_HUDMode->DFHM_FlashToColor( 0xff0000a0, 0, 0.2, 1.2 );"), "");
    const Duskfall_HUDFadeLayer& layer = *m_hud.getFadeLayer();
    ASSERT_EQ(layer.getActiveFlashCount(), 1);
    m_hud.update(0.1f);
    ASSERT_EQ(layer.getState().flashes.size(), 1u);
    EXPECT_EQ(layer.getState().flashes.back().getCurrent(), G_FColor(255.0f, 0.0f, 0.0f, 160.0f));
    m_hud.update(1.2f);
    EXPECT_EQ(layer.getActiveFlashCount(), 1) << "1.3 s in: still fading out";
    m_hud.update(0.2f);
    EXPECT_EQ(layer.getActiveFlashCount(), 0);

    EXPECT_TRUE(m_hud.isHUDEnabled());
    ASSERT_EQ(send("Duskfall_HUDMode->DFHM_EnableHUD( 0 );"), "");
    EXPECT_FALSE(m_hud.isHUDEnabled());
    ASSERT_EQ(send("Duskfall_HUDMode->DFHM_EnableHUD( 2 );"), "");
    EXPECT_TRUE(m_hud.isHUDEnabled()) << "any value but 0 switches it on";
}

// The lines a dead player reads offer F9 only while a saved game is there for it to load: with one, the first
// identifier's text, without, the second's; an empty identifier prints no line at all.
TEST_F(HudModeMessagesTest, printIfSavedPrintsTheLineForWhetherAGameIsSavedToLoad)
{
    const struct
    {
        const char* name;
        bool saved;
        std::vector<std::string> printed;
    } rows[] = {
        {"a saved game", true, {"Press F9 to load the last saved game", "Press Esc to open the menu"}},
        {"none", false, {"Press Esc, then New game or Load game"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_game.savedGame = row.saved;
        for (auto& line : m_hud.getDisplays()->print.lines) {
            line->setShown(false);
        }
        ASSERT_EQ(send("Duskfall_HUDMode->DFHM_PrintIfSaved( \"PlayerDiedLoad\", \"\" );"), "");
        ASSERT_EQ(send("Duskfall_HUDMode->DFHM_PrintIfSaved( \"PlayerDiedMenu\", \"PlayerDiedNoSave\" );"), "");
        EXPECT_EQ(printed(), row.printed);
    }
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
        {"DFHM_PrintInventory( \"NoSuchText\", 0 )", "Undefined string identifier \"NoSuchText\" in file \""},
        {"DFHM_Print( \"NoSuchText\" )", "Undefined string identifier \"NoSuchText\" in file \""},
        {"DFHM_PrintIfSaved( \"NoSuchText\", \"\" )", "Undefined string identifier \"NoSuchText\" in file \""},
        {"DFHM_PrintIfSaved( \"\", \"NoSuchText\" )", "Undefined string identifier \"NoSuchText\" in file \""},
        {"DFHM_PrintIfSaved( \"\", \"\" )", nullptr},
        {"DFHM_ChangeHUDVisibility( 1.5, 0 )", "DFHM_ChangeHUDVisibility parametes must be 0-1, >0 (1.50, 0.00)"},
        {"DFHM_ChangeHUDVisibility( -0.5, 0 )", "(-0.50, 0.00)"},
        {"DFHM_ChangeHUDVisibility( nan, 0 )", "Unable to parse"}, // the scanner takes no such number
        {"DFHM_PrintObjective( \"Paused\", 3 )", "DFHM_PrintObjective slot 3 out of range [0-2]"},
        {"DFHM_PrintObjective( \"Paused\", -1 )", "DFHM_PrintObjective slot -1 out of range [0-2]"},
        {"DFHM_PrintObjective( \"NoSuchText\", 0 )", "Undefined string identifier \"NoSuchText\" in file \""},
        {"DFHM_PrintTip( \"NoSuchText\" )", "Undefined string identifier \"NoSuchText\" in file \""},
        {"DFHM_PrintTipNYM( \"NoSuchText\" )", "Undefined string identifier \"NoSuchText\" in file \""},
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
        if (std::string(row.error).find(" in file ") != std::string::npos) {
            EXPECT_NE(error.find("StringTable.txt\""), std::string::npos) << "[" << error << "]";
        }
    }
    EXPECT_TRUE(printed().empty());
    EXPECT_TRUE(tips().empty());
    EXPECT_EQ(m_hud.getFadeLayer()->getActiveFlashCount(), 0);
    EXPECT_EQ(std::string(objective(0).getText().c_str()), "");
    EXPECT_EQ(hudShownText(inventory(0)), "PAUSED") << "only the accepted lines arrived";
    EXPECT_EQ(m_sounds.count, 0);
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
        // A loaded game shows no tip line: each row starts with an empty tip area, which never fills up.
        O_MemoryFile file;
        m_hud.save(file);
        file.seek(0, O_MemoryFile::kSeekBegin);
        m_hud.load(file);
        const int soundsBefore = m_sounds.count;
        ASSERT_EQ(send(std::string("Duskfall_HUDMode->") + row.message + "( \"TutorialShoot\" );"), "");
        EXPECT_EQ(tips(), row.printed ? std::vector<std::string>{"Press the left mouse button to shoot"}
                                      : std::vector<std::string>{});
        EXPECT_EQ(m_sounds.count - soundsBefore, row.sound ? 1 : 0);
    }
    EXPECT_TRUE(printed().empty()) << "tips never reach the print area";
}

TEST_F(HudModeMessagesTest, tipsWriteTheBoundKeysAndTheTimePlayedInEveryPlace)
{
    m_player.playSeconds = 3725.5f;
    ASSERT_EQ(send("Duskfall_HUDMode->DFHM_PrintTip( \"TimePlayed\" );"), "");
    ASSERT_EQ(send("Duskfall_HUDMode->DFHM_PrintTip( \"TipJump\" );"), "");
    const std::string jump = "Press " + Duskfall_ControlBindings::expandControlTokens("#JUMP#") + " to jump";
    EXPECT_EQ(tips(), (std::vector<std::string>{"Time played: 1:02:05 (total 1:02:05)", jump}));
    EXPECT_EQ(jump.find('#'), std::string::npos);
    // The sample tip area holds two lines: the third tip takes the place of the oldest.
    ASSERT_EQ(send("Duskfall_HUDMode->DFHM_PrintTip( \"\" );"), "");
    EXPECT_EQ(tips(), (std::vector<std::string>{jump, ""})) << "no identifier: an empty tip line";
    EXPECT_EQ(m_sounds.count, 2) << "the empty line is silent";
}

TEST_F(HudModeMessagesTest, objectivesAreKeptPerSlotAndFadesReachTheHud)
{
    ASSERT_EQ(send("Duskfall_HUDMode->DFHM_PrintObjective( \"TutorialMove\", 0 );"), "");
    ASSERT_EQ(send("Duskfall_HUDMode->DFHM_PrintObjective( \"TutorialShoot\", 1 );"), "");
    ASSERT_EQ(send("Duskfall_HUDMode->DFHM_PrintObjective( \"TutorialDodge\", 2 );"), "");
    ASSERT_EQ(send("Duskfall_HUDMode->DFHM_ShowObjectives( );"), "");
    EXPECT_EQ(hudShownText(objective(0)), "Walk with the movement keys and look around with the mouse");
    EXPECT_EQ(hudShownText(objective(1)), "Press the left mouse button to shoot");
    EXPECT_EQ(hudShownText(objective(2)), "Hold the dodge key while moving to dive");
    ASSERT_EQ(send("Duskfall_HUDMode->DFHM_PrintObjective( \"\", 1 );"), "");
    EXPECT_EQ(std::string(objective(1).getText().c_str()), "");
    EXPECT_FALSE(objective(1).getTimer().isActive());

    // From clear to opaque black over a second: half-way at half a second, then it stays.
    ASSERT_EQ(send("Duskfall_HUDMode->DFHM_FadeToColor( 0x00000000, 0x000000ff, 1 );"), "");
    const Duskfall_HUDFadeUpdate& fade = m_hud.getFadeLayer()->getFade();
    m_game.paused = true;
    m_hud.update(0.5f);
    EXPECT_EQ(fade.getCurrent(), G_FColor(0.0f, 0.0f, 0.0f, 0.0f)) << "held while the game is paused";
    m_game.paused = false;
    m_hud.update(0.5f);
    EXPECT_EQ(fade.getCurrent(), G_FColor(0.0f, 0.0f, 0.0f, 127.5f));
    m_hud.update(0.75f);
    EXPECT_EQ(fade.getCurrent(), G_FColor(0.0f, 0.0f, 0.0f, 255.0f));
    EXPECT_TRUE(fade.isActive());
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
    EXPECT_EQ(hudShownText(inventory(3)), "PAUSED");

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

// A HUD without a renderer has no displays: what it prints goes to the verbose output only.
std::vector<std::string> g_hudVerboseTexts;

class HudModeWithoutDatabaseTest : public ::testing::Test
{
protected:
    HudModeWithoutDatabaseTest() { S_Test::useManualMixing(2, 8000); }

    // What the verbose output receives while a script line prints text directly.
    static std::vector<std::string> verboseOfDirectPrint(const std::string& text)
    {
        const std::string line = "Duskfall_HUDMode->DFHM_PrintDirect( \"" + text + "\" );";
        const X_MessagePointer print(X_Message::parseText(line.c_str()));
        g_hudVerboseTexts.clear();
        const O_System::VerboseCallback previous =
            Sys.setVerboseCallback([](const char* verbose) { g_hudVerboseTexts.emplace_back(verbose); });
        X_MessageQueue::send(print.get(), X_ObjectID());
        Sys.setVerboseCallback(previous);
        return g_hudVerboseTexts;
    }

    X_AudioImplementation m_audio{nullptr, nullptr};
    Duskfall_HUDMode m_hud{nullptr, &m_audio, nullptr, nullptr, nullptr, nullptr};
};

TEST_F(HudModeWithoutDatabaseTest, identifiersAreRefusedAndDirectTextsStillPrint)
{
    EXPECT_THROW(X_MessagePointer(X_Message::parseText("Duskfall_HUDMode->DFHM_Print( \"PickedUpHealth\" );")),
                 X_SharedDBException_UndefinedStringIdentifier*);
    EXPECT_EQ(verboseOfDirectPrint("plain"), std::vector<std::string>{"HUD: plain\n"});
}

TEST_F(HudModeWithoutDatabaseTest, aScriptsIdentifierAndTextReachTheRefusalAndTheLogEscaped)
{
    try {
        X_MessagePointer(X_Message::parseText("Duskfall_HUDMode->DFHM_Print( \"Bad\x1b[2J\" );"));
        ADD_FAILURE() << "an identifier without a string table was taken";
    } catch (X_SharedDBException_UndefinedStringIdentifier* e) {
        EXPECT_STREQ(e->getErrorMessage(), "Undefined string identifier \"Bad\\x1b[2J\": the HUD has no string table");
    }
    EXPECT_EQ(verboseOfDirectPrint("Bad\x1b[2J"), std::vector<std::string>{"HUD: Bad\\x1b[2J\n"});
}

// A text wider than the screen (a refused save's reason, say) goes on over the lines of its area, broken at spaces
// and each within the screen, the text's first part on top; what the area's lines cannot hold ends in an ellipsis.
TEST_F(HudModeMessagesTest, aTextWiderThanTheScreenGoesOnOverTheAreasLinesEachWithinTheScreen)
{
    const std::string words = "savegame003.dfs cannot be loaded: characters chunk at byte 49247 names no character "
                              "'player', the level's player";
    struct Row
    {
        const char* name;
        std::string text;
        bool toTipArea;
        std::size_t lines;
        const char* joint; // what stood between two lines: a space, or nothing where a word was broken
    };
    const Row rows[] = {
        {"a line that fits", "Picked up a medical kit", false, 1, " "},
        {"a refusal a little wider than the screen", words, false, 2, " "},
        {"a word wider than the screen", std::string(120, 'x'), false, 2, ""},
        {"more than the tip area's two lines hold", words + " " + words + " " + words, true, 2, " "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<std::os> lines = displays().breakIntoLines(row.text.c_str(), row.toTipArea);
        ASSERT_EQ(lines.size(), row.lines);
        std::string joined;
        for (const std::os& line : lines) {
            joined += (joined.empty() ? "" : row.joint) + std::string(line.c_str());
        }
        const bool cut = joined != row.text;
        if (cut) {
            EXPECT_EQ(joined.substr(joined.size() - 3), "...") << joined;
            EXPECT_EQ(row.text.rfind(joined.substr(0, joined.size() - 3), 0), 0u) << joined;
        }
        EXPECT_EQ(cut, row.toTipArea) << "only the tip area runs out of lines";
        if (row.toTipArea) {
            continue;
        }
        ASSERT_EQ(send("Duskfall_HUDMode->DFHM_PrintDirect( \"" + row.text + "\" );"), "");
        const std::vector<std::string> shown = printed();
        ASSERT_GE(shown.size(), lines.size());
        EXPECT_EQ(std::vector<std::string>(shown.end() - static_cast<std::ptrdiff_t>(lines.size()), shown.end()),
                  std::vector<std::string>(lines.begin(), lines.end()))
            << "the latest lines of the print area, the text's first part on top";
        for (const auto& line : displays().print.lines) {
            const P_Text& text = line->getEngineText();
            EXPECT_LE(text.getLeft() + text.getWidth(), P_BitmapInterface::kScreenWidth) << text.getText().c_str();
        }
    }
}

// Twenty prints into the sample HUD's four lines: the latest four show, the newest at the bottom.
TEST_F(HudModeMessagesTest, aFullPrintAreaShowsTheLatestLinesOldestOnTop)
{
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(send("Duskfall_HUDMode->DFHM_PrintDirect( \"line " + std::to_string(i) + "\" );"), "");
    }
    EXPECT_EQ(printed(), (std::vector<std::string>{"line 16", "line 17", "line 18", "line 19"}));
}
} // namespace

#undef HUD_LONG_TEXT
