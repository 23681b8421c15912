// The application object running the program's real modes on the staged sample content, driven through its game
// window as a player drives it: keys pressed in the window reach the mode that has the input, and closing the
// window ends the program cleanly through its own frame loop.

#include "tests/app/DuskfallAppFixture.h"

#include "app/CDuskfallGameWindow.h"
#include "gamemode/Duskfall_GameMode.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "modes/Duskfall_ModeSwitch.h"
#include "modes/X_OverlaidModeBase.h"
#include "program/Duskfall_ProgramModeServices.h"

#include "O_File.h"
#include "win32test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
class ProgramWindowTest : public DuskfallAppFixture
{
protected:
    ProgramWindowTest() { Duskfall_ModeServices::install(&m_programServices); }
    // The application object outlives this fixture's members: from here on it reaches the fixture's services.
    ~ProgramWindowTest() override { Duskfall_ModeServices::install(&m_services); }

    // Starts with the options and runs a first frame, so that the menu has the input.
    void startWith(std::vector<std::string> options)
    {
        options.insert(options.begin(), "-nodialog");
        commandLine(options);
        ASSERT_TRUE(start());
        frame();
    }
    void frame()
    {
        m_clock.advance(0.02);
        ASSERT_TRUE(app().frame());
    }
    // A key pressed and let go in the game window, then the frames that hand it on and let the modes read it.
    void press(int virtualKey, const char* text = nullptr)
    {
        const HWND window = app().getGameWindow()->m_hWnd;
        Win32_Test::pushKey(window, virtualKey, true, text);
        Win32_Test::pushKey(window, virtualKey, false);
        frame();
        frame();
    }
    void fadeOut(const char* overlay)
    {
        for (int i = 0; i < 100 && status(overlay) != X_OverlaidModeBase::kHidden; ++i) {
            frame();
        }
        ASSERT_EQ(status(overlay), X_OverlaidModeBase::kHidden);
    }
    Duskfall_ModeSwitch& modeSwitch() { return *static_cast<Duskfall_ModeSwitch*>(app().getModeSwitch()); }
    // Frames until the mode is current and fully faded in.
    void settleOn(const X_ModeBase* mode)
    {
        for (int i = 0; i < 200 && (modeSwitch().getCurrentMode() != mode ||
                                    modeSwitch().getTransitionState() != X_ModeSwitch::kTransitionDone);
             ++i) {
            frame();
        }
    }
    int status(const char* overlay)
    {
        return dynamic_cast<X_OverlaidModeBase*>(modeSwitch().findMode(overlay))->getStatus();
    }

    Duskfall_ProgramModeServices m_programServices;
    // After the fixture's own folder: the program's modes read the staged content.
    O_FileDirectoryChange m_stagedContent{DF_CONTENT_DIR};
};

TEST_F(ProgramWindowTest, closingTheWindowEndsTheProgramThroughItsFrameLoopWithNoReport)
{
    startWith({"-window"});
    ASSERT_EQ(modeSwitch().getCurrentModeName(), "menu");
    Win32_Test::pushClose(app().getGameWindow()->m_hWnd);
    EXPECT_EQ(app().Run(), 0);
    // The one box is the start's report of the sample level whose movement network was never calculated.
    ASSERT_EQ(boxes().size(), 1u) << "the closed window gave its display mode back; the teardown needs none";
    EXPECT_EQ(boxes()[0], "The following levels are missing AI movement network:\n\ndocks.lvl\n");
    EXPECT_EQ(app().getModeSwitch(), nullptr);
}

TEST_F(ProgramWindowTest, theDeveloperKeysPressedInTheWindowReachTheModeWithTheInput)
{
    startWith({"-developer", "-developerkeys"});
    ASSERT_EQ(status("console"), X_OverlaidModeBase::kShownWithoutFocus) << "a developer's start shows the console";
    press(VK_F12);
    EXPECT_EQ(status("console"), X_OverlaidModeBase::kFadingOut) << "the menu passed the console key on";
    fadeOut("console");
    press(VK_F12);
    EXPECT_EQ(status("console"), X_OverlaidModeBase::kShownWithFocus);
    press(VK_F12);
    EXPECT_EQ(status("console"), X_OverlaidModeBase::kShownWithoutFocus) << "the console itself passed it on";

    ASSERT_EQ(status("statistics"), X_OverlaidModeBase::kHidden);
    press(VK_F11);
    EXPECT_EQ(status("statistics"), X_OverlaidModeBase::kShownWithoutFocus);

    EXPECT_EQ(quitAndRun(), 0);
}

TEST_F(ProgramWindowTest, theDeveloperKeysWithoutTheirOptionsDoNothing)
{
    startWith({});
    press(VK_F12);
    press(VK_F11);
    EXPECT_EQ(status("console"), X_OverlaidModeBase::kHidden);
    EXPECT_EQ(status("statistics"), X_OverlaidModeBase::kHidden);
    EXPECT_EQ(quitAndRun(), 0);
}

TEST_F(ProgramWindowTest, aHeldKeyCountsOnceAndAKeyWithAltHeldIsTheDesktops)
{
    startWith({"-developer"});
    press(VK_F12);
    fadeOut("console");
    const HWND window = app().getGameWindow()->m_hWnd;
    Win32_Test::pushKey(window, VK_F12, true);
    // The repeats of the held key, as the window gets them.
    PostMessageA(window, WM_KEYDOWN, VK_F12, 1 | KF_REPEAT_BIT);
    PostMessageA(window, WM_KEYDOWN, VK_F12, 1 | KF_REPEAT_BIT);
    Win32_Test::pushKey(window, VK_F12, false);
    frame();
    frame();
    EXPECT_EQ(status("console"), X_OverlaidModeBase::kShownWithFocus) << "toggled once";

    Win32_Test::pushKey(window, VK_MENU, true);
    press(VK_F12);
    Win32_Test::pushKey(window, VK_MENU, false);
    frame();
    EXPECT_EQ(status("console"), X_OverlaidModeBase::kShownWithFocus);
    EXPECT_EQ(quitAndRun(), 0);
}

TEST_F(ProgramWindowTest, theGameModeTakesItsQuickLoadAndEscapeKeysFromTheWindow)
{
    startWith({});
    const X_MessagePointer toGame(X_Message::parseText("X_ModeSwitch->S_ModeSwitch( \"game\" );"));
    X_MessageQueue::send(toGame.get(), X_ObjectID());
    auto* game = dynamic_cast<Duskfall_GameMode*>(modeSwitch().findMode("game"));
    ASSERT_NE(game, nullptr);
    settleOn(game);
    ASSERT_EQ(modeSwitch().getCurrentMode(), game);

    press(0x78); // F9
    EXPECT_TRUE(game->isQuickLoadQueryShown());
    EXPECT_TRUE(game->isPaused());
    press(0x1B); // Escape closes the query only
    EXPECT_FALSE(game->isPaused());
    EXPECT_EQ(modeSwitch().getCurrentMode(), game);
    press(0x1B);
    X_BasicModeBase* menu = dynamic_cast<X_BasicModeBase*>(modeSwitch().findMode("menu"));
    settleOn(menu);
    EXPECT_EQ(modeSwitch().getCurrentMode(), menu) << "the second Escape left for the menu";
    EXPECT_EQ(quitAndRun(), 0);
}
} // namespace
