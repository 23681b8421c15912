// The HUD's frame as the mode switch runs it, over a fake game and player and the recording driver: what the
// game state shows, the weight of the displays, and the letterbox bands drawn over the game.

#include "audio/X_AudioImplementation.h"
#include "hud/Duskfall_HUDMode.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "modes/Duskfall_GameInfo.h"
#include "modes/X_AdvSprite.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBStringTable.h"

#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/hud/HudShownText.h"
#include "tests/modes/FakeGame.h"
#include "tests/modes/RecordingRenderer.h"

#include "O_File.h"
#include "O_MemoryFile.h"
#include "P_Sprite.h"
#include "P_Text.h"
#include "S_Test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Fixture that wires a real HUD to a fake game, a fake player and the sample database. Tests
// change the fakes' fields or send script lines, run update or render, then read the displays or
// the driver's log.
class HudModeFrameTest : public ::testing::Test
{
protected:
    // The members are built before this body runs, so the HUD already holds the address of m_info
    // when the game mode is put into it. Nothing may update the HUD before that.
    HudModeFrameTest()
    {
        S_Test::useManualMixing(2, 8000);
        m_game.player = &m_player;
        m_info.setGameMode(&m_game);
    }
    // Runs before the members are destroyed. It drops any material rule a test has set, whose
    // captured references to the test's locals are dead by now.
    ~HudModeFrameTest() override { RecordingConfig::reset(); }

    // Parses and sends the line at once, so its effect can be checked without an update. A refused
    // line throws, and nothing here catches it, so the test fails instead of carrying on without
    // the message.
    static void sendLine(const char* line)
    {
        const X_MessagePointer message(X_Message::parseText(line));
        X_MessageQueue::send(message.get(), X_ObjectID());
    }

    // The driver's colour clears since the log was last emptied.
    static std::vector<std::string> colourClears()
    {
        std::vector<std::string> clears;
        for (const RecordedCall& call : RecordingLog::instance().calls()) {
            // The size is tested first so that a call with fewer numbers is not read past its end.
            // The fifth number is the mode, the "mode 2" in the texts expected below.
            if (call.name == "DRV_clearBuffer" && call.numbers.size() > 4 && call.numbers[4] == 2.0) {
                clears.push_back(call.text);
            }
        }
        return clears;
    }

    FakeCharacter m_player;
    FakeGameMode m_game;
    Duskfall_GameInfo m_info;
    // Stands before the database, which is opened by a relative name, and is destroyed after it.
    O_FileDirectoryChange m_inData{DF_CONTENT_DIR "/data"};
    std::unique_ptr<X_RendererImplementation> m_renderer = makeRecordingRenderer();
    X_SharedDB m_db{"SharedDB"};
    X_AudioImplementation m_audio{m_db.getSoundCategories(), m_db.getMusic()};
    // Declared last because it takes pointers to the members above; being destroyed first, it does
    // not outlive them.
    Duskfall_HUDMode m_hud{m_renderer.get(), &m_audio, nullptr, nullptr, &m_info, &m_db};
};

TEST_F(HudModeFrameTest, aFrameShowsWhatTheGameAndThePlayerHold)
{
    m_game.difficulty = 4; // timed mode
    m_hud.update(0.1f);
    const Duskfall_HUDDisplays& hud = *m_hud.getDisplays();
    EXPECT_TRUE(hud.lookAt->getTimer().isActive()) << "the player touches a look-at trigger";
    EXPECT_TRUE(hud.overlay[0]->getTimer().isActive()) << "the scope is up";
    EXPECT_EQ(std::string(hud.painkillerAmount->getText().c_str()), "2");
    // 61.5 seconds: one minute, then seconds in two digits and hundredths.
    EXPECT_EQ(std::string(hud.timeLeft->getText().c_str()), "1:01.50");
    EXPECT_TRUE(hud.slowMotion->getTimer().isActive());
    EXPECT_TRUE(hud.frames[0]->getTimer().isFadingOut()) << "the fake's choice is confirmed in this frame";
    // The fake's game fade is 0.75 and its widescreen 0.9 over a multiplier of 0.8: the displays the game state
    // drives weigh 0.75 x 0.5, the lines the game fade alone.
    const float weight = 0.75f * (0.9f - 0.8f) / (1.0f - 0.8f);
    // A tenth of a second in, the display may still be fading in, so its own alpha is read and
    // multiplied in. With a weight of 0.375, a full alpha would give 95.625.
    const float shown = hud.slowMotion->getTimer().getAlpha();
    EXPECT_NEAR(hud.slowMotion->getSprite().getColor().a, 255.0f * shown * weight, 1e-2f);
}

TEST_F(HudModeFrameTest, theDisplaysWeighTheGameFadeTheVisibilityAndTheWidescreenBands)
{
    m_game.difficulty = 4; // timed mode: the clock is shown
    sendLine("Duskfall_HUDMode->DFHM_PrintInventory( \"Paused\", 3 );");
    const struct
    {
        const char* what;
        float wideScreen;
        float visibility;
        bool enabled;
        // Expected share of 255 for a display driven by the game state, the product of game fade,
        // visibility and band factor. The fifth row gives 0.75 x 0.25 x 0.5 = 0.09375, an alpha of
        // about 23.9.
        float weight;
    } rows[] = {
        {"half way into the bands", 0.9f, 1.0f, true, 0.75f * 0.5f},
        {"bands fully in: only the lines, the pause text and the clock stay", 0.8f, 1.0f, true, 0.0f},
        {"no bands", 1.0f, 1.0f, true, 0.75f},
        {"the HUD faded to a quarter", 1.0f, 0.25f, true, 0.75f * 0.25f},
        {"faded to a quarter half way into the bands", 0.9f, 0.25f, true, 0.75f * 0.25f * 0.5f},
        {"the HUD faded out", 1.0f, 0.0f, true, 0.0f},
        {"the HUD switched off", 1.0f, 1.0f, false, 0.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        m_game.wideScreen = row.wideScreen;
        sendLine(row.enabled ? "Duskfall_HUDMode->DFHM_EnableHUD( 1 );" : "Duskfall_HUDMode->DFHM_EnableHUD( 0 );");
        // The time of 0 sets the visibility at once; with a longer one the update below would
        // catch it part way through a blend.
        sendLine(("Duskfall_HUDMode->DFHM_ChangeHUDVisibility( " + std::to_string(row.visibility) + ", 0 );").c_str());
        // Printed anew for each row, so the bottom line is a fresh one and has not run out its
        // time.
        sendLine("Duskfall_HUDMode->DFHM_PrintDirect( \"a line\" );");
        m_hud.update(0.5f);
        const Duskfall_HUDDisplays& hud = *m_hud.getDisplays();
        // No timer alpha here, unlike the test above: after an update of half a second the display
        // has to be fully faded in.
        EXPECT_NEAR(hud.slowMotion->getSprite().getColor().a, 255.0f * row.weight, 1e-2f);
        // The lines, the pause text and the clock weigh the game fade only.
        for (const Duskfall_HUDText* text : {hud.print.lines.back().get(), hud.inventory[3].get(), hud.timeLeft.get()}) {
            // An inactive text could have an alpha of 0 on both sides of the next check and pass
            // it without being shown.
            ASSERT_TRUE(text->getTimer().isActive()) << text->getText().c_str();
            EXPECT_NEAR(text->getEngineText().getColor().a, 255.0f * 0.75f * text->getTimer().getAlpha(), 1e-2f)
                << text->getText().c_str();
        }
    }
}

TEST_F(HudModeFrameTest, theLetterboxBandsAreClearedOverTheHudAndTheClockMovesBelowTheUpperBand)
{
    m_game.difficulty = 4;
    // Gives the clock its text and starts its display. The rows below call render alone, so the
    // widescreen value and the world flag have to take effect there.
    m_hud.update(0.1f);
    const Duskfall_HUDText& clock = *m_hud.getDisplays()->timeLeft;
    // The driver validates the HUD's materials while the first frame's scene is drawn: the clock's place then is
    // where it is drawn.
    std::vector<float> drawnAt;
    RecordingConfig::current().materialRule = [&clock, &drawnAt](const P_LayerArray&) {
        drawnAt.push_back(clock.getCurrentY());
        return 1;
    };
    const struct
    {
        // The bands share the missing part of the 480 lines: at 0.875 that is 60, so 30 at the top
        // and 30 from 450 down.
        float wideScreen;
        bool worldRendered;
        std::vector<std::string> clears;
        float clockLower;
    } rows[] = {
        {0.875f, true, {"0,0,640,30 mode 2 colour 0,0,0,255", "0,450,640,480 mode 2 colour 0,0,0,255"}, 30.0f},
        {1.0f, true, {}, 0.0f},
        {0.875f, false, {}, 0.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.wideScreen) + (row.worldRendered ? "" : " without the world drawn"));
        m_game.wideScreen = row.wideScreen;
        m_game.worldRendered = row.worldRendered;
        RecordingLog::instance().clear();
        drawnAt.clear();
        m_hud.render();
        EXPECT_EQ(colourClears(), row.clears);
        // Counts clears of every mode. The row without bands still expects one, though its list of
        // colour clears is empty.
        EXPECT_EQ(RecordingLog::instance().count("DRV_clearBuffer") > 0, row.worldRendered)
            << "the HUD draws only over a drawn world";
        // Materials are validated in the first drawn frame, so later rows may record no position
        // and the loop below then checks nothing. The first row must record one, or the clock's
        // shift would go untested.
        if (&row == &rows[0]) {
            ASSERT_FALSE(drawnAt.empty());
        }
        for (const float y : drawnAt) {
            EXPECT_FLOAT_EQ(y, clock.getY() + row.clockLower) << "the clock below the upper band while drawn";
        }
        // The shift lasts for the drawing alone; left in place, it would add up from frame to
        // frame.
        EXPECT_EQ(clock.getCurrentY(), clock.getY()) << "the clock is back where hud.txt puts it";
    }
}

// The print area shows a line for its 4 s; while the player is dying or dead its lines stay, and once it is not,
// those lines go at once, unless a line shows something printed since (a loaded game's first line).
TEST_F(HudModeFrameTest, printLinesStayWhileThePlayerIsDeadAndGoOnceItIsNot)
{
    const Duskfall_HUDText& line = *m_hud.getDisplays()->print.lines.back();
    for (const bool dead : {false, true}) {
        SCOPED_TRACE(dead ? "dead" : "alive");
        m_player.dying = dead;
        sendLine("Duskfall_HUDMode->DFHM_Print( \"PlayerDied\" );");
        // Ten seconds in all, well past the 4 s a line is shown.
        for (int i = 0; i < 100; ++i) {
            m_hud.update(0.1f);
        }
        EXPECT_EQ(line.getTimer().isActive(), dead);
        // Held at full alpha while dead, not caught somewhere in a fade.
        EXPECT_EQ(line.getTimer().getAlpha() == 1.0f, dead);
    }
    m_player.dying = false;
    m_hud.update(0.1f);
    EXPECT_FALSE(line.getTimer().isActive()) << "alive again, the line goes";

    // Dead again; a load clears the lines and prints its own while the player lies dead, then finds it alive.
    m_player.dying = true;
    sendLine("Duskfall_HUDMode->DFHM_Print( \"PlayerDied\" );");
    // Lets the HUD see the player dying before the save, so the load happens with lines being
    // held.
    m_hud.update(0.1f);
    O_MemoryFile file;
    m_hud.save(file);
    // Saving leaves the position at the end of the file; loading has to read from the start.
    file.seek(0, O_MemoryFile::kSeekBegin);
    m_hud.load(file);
    sendLine("Duskfall_HUDMode->DFHM_PrintDirect( \"Game loaded\" );");
    m_player.dying = false;
    // The first update that finds the player alive again. It clears lines held over from the
    // death, and must spare the one printed after the load.
    m_hud.update(0.1f);
    const std::vector<std::string> shown = hudShownLines(m_hud.getDisplays()->print);
    EXPECT_EQ(shown, std::vector<std::string>{"Game loaded"});
}

TEST_F(HudModeFrameTest, theMessagesShowOnTheDisplaysAndALoadedGameShowsNoLines)
{
    sendLine("Duskfall_HUDMode->DFHM_PrintTipAlways( \"TipJump\" );");
    sendLine("Duskfall_HUDMode->DFHM_Print( \"PickedUpHealth\" );");
    sendLine("Duskfall_HUDMode->DFHM_PrintInventory( \"Paused\", 3 );");
    for (int slot = 0; slot < 3; ++slot) {
        sendLine(("Duskfall_HUDMode->DFHM_PrintObjective( \"TutorialMove\", " + std::to_string(slot) + " );").c_str());
    }
    const Duskfall_HUDDisplays& hud = *m_hud.getDisplays();
    const Duskfall_HUDText& tip = *hud.tip.lines.back();
    EXPECT_TRUE(tip.getTimer().isActive());
    // Compares the beginning only, since the key named after it depends on the control bindings.
    EXPECT_EQ(std::string(tip.getText().c_str()).rfind("Press ", 0), 0u) << tip.getText().c_str();
    EXPECT_EQ(std::string(hud.print.lines.back()->getText().c_str()), "Picked up a medical kit");
    const Duskfall_HUDText& pause = *hud.inventory[3];
    EXPECT_EQ(std::string(pause.getText().c_str()), "PAUSED");
    EXPECT_TRUE(pause.getTimer().isActive());
    for (const auto& objective : hud.objectives) {
        EXPECT_FALSE(objective->getTimer().isActive()) << "kept out of sight until shown";
    }

    sendLine("Duskfall_HUDMode->DFHM_ShowObjectives( );");
    sendLine("Duskfall_HUDMode->DFHM_PrintInventory( \"\", 3 );");
    for (const auto& objective : hud.objectives) {
        EXPECT_TRUE(objective->getTimer().isActive());
        EXPECT_FALSE(objective->getTimer().isFadingOut());
    }
    EXPECT_TRUE(pause.getTimer().isFadingOut()) << "an empty identifier fades the pause text";

    O_MemoryFile file;
    // Saved with the tip, the print line and the objectives all showing, so the checks below prove
    // that loading hides them.
    m_hud.save(file);
    file.seek(0, O_MemoryFile::kSeekBegin);
    m_hud.load(file);
    // The references were taken before the load, so loading must reset the display objects in
    // place and not replace them.
    EXPECT_FALSE(tip.getTimer().isActive());
    EXPECT_FALSE(hud.print.lines.back()->getTimer().isActive());
    EXPECT_FALSE(pause.getTimer().isActive()) << "a loaded game is not paused";
    for (const auto& objective : hud.objectives) {
        // An objective's text survives the save although its display does not, so it can be shown
        // again later.
        EXPECT_EQ(std::string(objective->getText().c_str()),
                  std::string(m_db.getStringTable()->getString("TutorialMove")));
        EXPECT_FALSE(objective->getTimer().isActive());
    }
}

} // namespace
