/*
 * Checks how the game window places itself and answers keys, close requests and the cursor, with
 * the application running behind it. Input is pushed into the simulated window system and takes
 * effect once messages are pumped, by a frame, by Run() or by a test reading the queue itself. Two
 * things decide most outcomes: whether the window is in full screen, and the stored "Task
 * Switching" setting, which lets the player leave it. place(true) is how the tests move to the
 * windowed state, and they finish through the main loop so that the teardown is covered as well.
 */
#include "tests/app/DuskfallAppFixture.h"

#include "app/CDuskfallGameWindow.h"
#include "app/X_RendererImplementation.h"
#include "control/X_InputSystem.h"

#include <win32test.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// window() and renderer() dereference what the application holds, so a test calls start() before
// it uses them.
class CDuskfallGameWindowTest : public DuskfallAppFixture
{
protected:
    CDuskfallGameWindow& window() { return *app().getGameWindow(); }
    X_RendererImplementation& renderer() { return *app().getRenderer(); }
    RECT windowRect()
    {
        RECT r{};
        window().GetWindowRect(&r);
        return r;
    }
    std::string lastWindowMode() const
    {
        // The window mode is read from the driver's recorded calls, so it shows what the driver
        // was told and not what the window believes. With no such call yet the text is empty,
        // which matches no size.
        const RecordedCall* call = RecordingLog::instance().last("DRV_setWindow");
        return call ? call->text : "";
    }
    // Keys as the player types them, then one frame to hand them on.
    void type(std::vector<std::pair<int, bool>> keys)
    {
        for (const auto& [key, down] : keys) {
            Win32_Test::pushKey(window().m_hWnd, key, down);
        }
        app().frame();
    }
    // Alt is pressed before Return and let go after it, so both Return messages arrive while Alt
    // is held.
    void altEnter() { type({{VK_MENU, true}, {VK_RETURN, true}, {VK_RETURN, false}, {VK_MENU, false}}); }
};

TEST_F(CDuskfallGameWindowTest, theWindowedPlacementIsCentredOrTakesTheWholeWorkArea)
{
    commandLine({"-nodialog", "-window"});
    ASSERT_TRUE(start());
    EXPECT_EQ(window().getFrameWidth(), 0) << "client sizes all through";
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    const RECT centred = windowRect();
    // On a desktop of 1920 x 1080, for example, this gives (1920 - 640) / 2 = 640 and (1080 - 480)
    // / 2 = 300.
    EXPECT_EQ(centred.left, (screenWidth - 640) / 2);
    EXPECT_EQ(centred.top, (screenHeight - 480) / 2);
    EXPECT_EQ(centred.right - centred.left, 640);
    EXPECT_FALSE(renderer().isFullscreen());
    EXPECT_EQ(lastWindowMode(), "640x480");

    // A client 200 wider than the desktop would be centred at -100; the result is held at 0.
    // Placing it then also cuts the size down to the desktop's, and the driver is given the
    // reduced size.
    window().setClientSize(screenWidth + 200, screenHeight + 100);
    EXPECT_EQ(window().getCentredX(), 0) << "never off the screen";
    window().place(true);
    const RECT whole = windowRect();
    EXPECT_EQ(whole.left, 0);
    EXPECT_EQ(whole.right - whole.left, screenWidth) << "the maximum: the desktop's size";
    EXPECT_EQ(lastWindowMode(), std::to_string(screenWidth) + "x" + std::to_string(screenHeight));

    MINMAXINFO limits{};
    window().SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_EQ(limits.ptMinTrackSize.x, 320);
    EXPECT_EQ(limits.ptMaxTrackSize.y, screenHeight);
    EXPECT_EQ(quitAndRun(), 0);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(CDuskfallGameWindowTest, altEnterLeavesFullScreenOnlyWhenTaskSwitchingIsOn)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(renderer().isFullscreen());
    EXPECT_TRUE(Win32_Test::isTopMost(window().m_hWnd));
    altEnter();
    EXPECT_TRUE(renderer().isFullscreen()) << "Task Switching 0: the player stays in the game";

    // Written while the game runs and obeyed by the very next chord, so the setting is read when
    // the keys arrive and not once at the start.
    writeProfileInt("Advanced Settings", "Task Switching", 1);
    altEnter();
    EXPECT_FALSE(renderer().isFullscreen());
    EXPECT_FALSE(Win32_Test::isTopMost(window().m_hWnd));
    altEnter();
    EXPECT_TRUE(renderer().isFullscreen()) << "and back";
    EXPECT_EQ(quitAndRun(), 0);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(CDuskfallGameWindowTest, closingIsIgnoredInFullScreenWithoutTaskSwitchingAndEndsTheGameOtherwise)
{
    ASSERT_TRUE(start());
    Win32_Test::pushClose(window().m_hWnd);
    EXPECT_TRUE(app().frame());
    EXPECT_TRUE(IsWindow(window().m_hWnd));

    window().place(true);
    Win32_Test::pushClose(window().m_hWnd);
    // Run() is called without asking for a quit: closing the window has to supply it, or the loop
    // would not end.
    EXPECT_EQ(app().Run(), 0) << "the closed main window posts the quit";
    EXPECT_TRUE(boxes().empty()) << "no fatal report: the closed window left no display mode to show the teardown";
    EXPECT_EQ(m_modeSwitch.shutdownScreens, 0);
    EXPECT_EQ(m_modeSwitch.deleted, 1);
    EXPECT_FALSE(IsWindow(m_modeSwitch.window));
}

TEST_F(CDuskfallGameWindowTest, keysPressedInTheWindowReachTheInputSystemWithTheCharactersTheyTyped)
{
    ASSERT_TRUE(start());
    X_InputSystem input(app().m_hInstance, window().m_hWnd);
    input.activate();
    type({{'A', true}, {'A', false}});
    // Only the press of B carries a character, so it is read back as 'b', while A, pushed without
    // one, reads as 0. F10 normally arrives as a system key message and has to get through all the
    // same.
    Win32_Test::pushKey(window().m_hWnd, 'B', true, "b");
    Win32_Test::pushKey(window().m_hWnd, VK_F10, true); // a system key, yet the game's
    Win32_Test::pushKey(window().m_hWnd, VK_F10, false);
    Win32_Test::pushKey(window().m_hWnd, 'B', false);
    altEnter(); // the window's own chord
    app().frame();
    X_InputSystem::update(0.02f); // the keyboard hook took them as they were dispatched; the next read shows them

    std::vector<std::pair<int, int>> typed;
    int key = 0;
    int character = 0;
    while (input.readTypedKey(key, character)) {
        typed.emplace_back(key, character);
    }
    EXPECT_EQ(typed, (std::vector<std::pair<int, int>>{{'A', 0}, {'B', 'b'}, {VK_F10, 0}}))
        << "presses only, with no Alt chord";
    EXPECT_EQ(quitAndRun(), 0);
}

TEST_F(CDuskfallGameWindowTest, theCursorIsHiddenInFullScreen)
{
    ASSERT_TRUE(start());
    // Answering TRUE says the message is dealt with, which keeps the default handling from showing
    // the arrow again. The low word names the client area as the part under the mouse.
    EXPECT_EQ(window().SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(window().m_hWnd),
                                   MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
              TRUE);
    EXPECT_FALSE(Win32_Test::isCursorShown());
    window().place(true);
    window().SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(window().m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_TRUE(Win32_Test::isCursorShown());
    EXPECT_EQ(quitAndRun(), 0);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(CDuskfallGameWindowTest, theTaskSwitchKeysAreSwallowedOnlyInFullScreenWithoutTaskSwitching)
{
    ASSERT_TRUE(start());
    MSG m;
    // Empties the queue of what the start left behind, so that the keys read below are the ones
    // pushed there.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    EXPECT_TRUE(Win32_Test::isKeyboardGrabbed(window().m_hWnd)) << "desktop shortcuts come to the game";
    const auto keysSeen = [this](std::vector<std::pair<int, bool>> keys) {
        for (const auto& [key, down] : keys) {
            Win32_Test::pushKey(window().m_hWnd, key, down);
        }
        std::vector<WPARAM> seen;
        MSG message;
        // The messages are taken off the queue and never dispatched, so the window procedure has
        // no part in the result: a key that is missing was swallowed before it was queued.
        while (PeekMessageA(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
            seen.push_back(message.wParam);
        }
        return seen;
    };
    const std::vector<std::pair<int, bool>> altTab = {
        {VK_MENU, true}, {VK_TAB, true}, {VK_TAB, false}, {VK_MENU, false}};
    // Of four key events two remain: both of Tab's are gone, while Alt still comes through. In a
    // window, the same four all arrive.
    EXPECT_EQ(keysSeen(altTab), (std::vector<WPARAM>{VK_MENU, VK_MENU}));
    EXPECT_TRUE(keysSeen({{VK_LWIN, true}, {VK_LWIN, false}}).empty());
    EXPECT_EQ(keysSeen({{VK_ESCAPE, true}, {VK_ESCAPE, false}}), (std::vector<WPARAM>{VK_ESCAPE, VK_ESCAPE}))
        << "Escape alone is the game's";

    window().place(true);
    EXPECT_EQ(keysSeen(altTab), (std::vector<WPARAM>{VK_MENU, VK_TAB, VK_TAB, VK_MENU}));
    EXPECT_FALSE(Win32_Test::isKeyboardGrabbed(window().m_hWnd));
    EXPECT_EQ(quitAndRun(), 0);
    EXPECT_TRUE(boxes().empty());
}
} // namespace
