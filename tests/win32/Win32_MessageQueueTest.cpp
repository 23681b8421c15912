#include "Win32WindowFixture.h"

#include "Win32_QuitSignals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <utility>
#include <vector>

namespace {
class Win32MessageQueueTest : public Win32WindowFixture
{
protected:
    // A shown window that has the input focus, with the messages of getting it taken away.
    HWND focusedWindow()
    {
        const HWND window = create();
        ShowWindow(window, SW_SHOW);
        drain();
        return window;
    }
};

struct KeyCase
{
    const char* name;
    std::vector<int> held; // pressed before, released after
    int key;
    UINT downMessage;
    LPARAM downData; // scan code, extended and Alt bits with a repeat count of 1
};

const KeyCase kKeyCases[] = {
    {"letter", {}, 'A', WM_KEYDOWN, 1 | (0x1E << 16)},
    {"extended arrow", {}, VK_RIGHT, WM_KEYDOWN, 1 | (0x4D << 16) | KF_EXTENDED_BIT},
    {"with Alt", {VK_MENU}, 'X', WM_SYSKEYDOWN, 1 | (0x2D << 16) | KF_ALTDOWN_BIT},
    {"F10 alone", {}, VK_F10, WM_SYSKEYDOWN, 1 | (0x44 << 16)},
    {"Ctrl and Alt together type", {VK_CONTROL, VK_MENU}, 'X', WM_KEYDOWN, 1 | (0x2D << 16)},
    {"right Ctrl", {}, VK_RCONTROL, WM_KEYDOWN, 1 | (0x1D << 16) | KF_EXTENDED_BIT},
};

TEST_F(Win32MessageQueueTest, keyEventsBecomeKeyMessagesWithWindowsKeyData)
{
    const HWND window = focusedWindow();
    for (const KeyCase& row : kKeyCases) {
        SCOPED_TRACE(row.name);
        for (const int held : row.held) {
            Win32_Test::pushKey(window, held, true);
        }
        drain();
        Win32_Test::pushKey(window, row.key, true);
        Win32_Test::pushKey(window, row.key, false);
        const std::vector<MSG> messages = drain();
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0].hwnd, window);
        EXPECT_EQ(messages[0].message, row.downMessage);
        const WPARAM shared = row.key == VK_RCONTROL ? VK_CONTROL : static_cast<WPARAM>(row.key);
        EXPECT_EQ(messages[0].wParam, shared);
        EXPECT_EQ(messages[0].lParam, row.downData);
        EXPECT_EQ(messages[1].message, row.downMessage + 1) << "the matching key-up";
        EXPECT_EQ(messages[1].lParam, row.downData | KF_REPEAT_BIT | KF_UP_BIT);
        for (const int held : row.held) {
            Win32_Test::pushKey(window, held, false);
        }
        drain();
    }
    EXPECT_GE(GetAsyncKeyState(VK_CONTROL), 0) << "all keys up again";
}

TEST_F(Win32MessageQueueTest, translateMessageTypesTheCharacterOfAKeyDown)
{
    const HWND window = focusedWindow();
    Win32_Test::pushKey(window, 'E', true, "\xC3\xA9"); // what SDL says an e with an accent key typed
    Win32_Test::pushKey(window, VK_RETURN, true);
    Win32_Test::pushKey(window, VK_LEFT, true);
    std::vector<WPARAM> characters;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_CHAR) {
            characters.push_back(m.wParam);
        }
        TranslateMessage(&m);
    }
    EXPECT_EQ(characters, (std::vector<WPARAM>{0xE9, '\r'})) << "Latin-1 text, Enter types a return, arrows nothing";
    for (const int key : {int('E'), VK_RETURN, VK_LEFT}) {
        Win32_Test::pushKey(window, key, false);
    }
}

TEST_F(Win32MessageQueueTest, focusChangesBecomeActivationAndFocusMessages)
{
    const HWND a = create();
    const HWND b = create();
    drain();
    Win32_Test::pushFocus(a, true);
    std::vector<MSG> messages = drain();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].message, WM_ACTIVATEAPP);
    EXPECT_EQ(messages[0].wParam, WPARAM(TRUE));
    EXPECT_EQ(messages[1].message, WM_ACTIVATEAPP) << "every window of the program hears it";
    EXPECT_EQ(messages[2].message, WM_SETFOCUS);
    EXPECT_EQ(messages[2].hwnd, a);

    // From one window of the program to the other: no deactivation in between.
    Win32_Test::pushFocus(a, false);
    Win32_Test::pushFocus(b, true);
    messages = drain();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].message, WM_KILLFOCUS);
    EXPECT_EQ(messages[1].message, WM_SETFOCUS);
    EXPECT_EQ(messages[1].hwnd, b);

    Win32_Test::pushKey(b, VK_SHIFT, true);
    Win32_Test::pushFocus(b, false);
    messages = drain();
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[1].message, WM_KILLFOCUS);
    EXPECT_EQ(messages[2].message, WM_ACTIVATEAPP);
    EXPECT_EQ(messages[2].wParam, WPARAM(FALSE));
    EXPECT_GE(GetAsyncKeyState(VK_SHIFT), 0) << "keys released elsewhere never come back";
}

TEST_F(Win32MessageQueueTest, withoutAWindowManagerShowingAWindowGivesItTheFocus)
{
    const HWND window = create();
    ShowWindow(window, SW_SHOW);
    const std::vector<MSG> focus = drainOf(WM_SETFOCUS);
    ASSERT_EQ(focus.size(), 1u);
    EXPECT_EQ(focus[0].hwnd, window);
    ShowWindow(window, SW_HIDE);
    EXPECT_EQ(drainOf(WM_ACTIVATEAPP).size(), 1u) << "hiding the only window deactivates the program";
}

TEST_F(Win32MessageQueueTest, quitComesInPostingOrderAndFiltersChooseMessages)
{
    const HWND window = create();
    PostMessageA(window, WM_KEYDOWN, 'A', 0);
    PostMessageA(window, WM_COMMAND, 1, 0);
    PostQuitMessage(-1);
    PostMessageA(window, WM_COMMAND, 2, 0);

    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_KEYDOWN);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(m.wParam, 1u);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_KEYDOWN) << "PM_NOREMOVE left it";
    EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), FALSE);
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(static_cast<int>(static_cast<INT_PTR>(m.wParam)), -1);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wParam, 2u) << "what came after the quit is still there";
}

TEST_F(Win32MessageQueueTest, signalsAndSdlQuitPostAQuitMessageWithExitCodeZero)
{
    struct sigaction before = {};
    sigaction(SIGTERM, nullptr, &before);
    {
        const Win32_QuitSignals signals;
        for (const int signal : {SIGTERM, SIGINT}) {
            std::raise(signal);
            const std::vector<MSG> quits = drainOf(WM_QUIT);
            ASSERT_EQ(quits.size(), 1u);
            EXPECT_EQ(quits[0].wParam, 0u);
        }
    }
    struct sigaction after = {};
    sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler) << "the handler found before is back";

    create();
    Win32_Test::pushQuit();
    EXPECT_EQ(drainOf(WM_QUIT).size(), 1u);
}

TEST_F(Win32MessageQueueTest, closeExposureAndMouseMotionReachTheirWindow)
{
    const HWND window = focusedWindow();
    Win32_Test::pushClose(window);
    Win32_Test::pushMouseMotion(window, 3, 4);
    Win32_Test::pushMouseMotion(window, 5, 6);
    InvalidateRect(window, nullptr, FALSE);
    InvalidateRect(window, nullptr, FALSE);
    const std::vector<MSG> messages = drain();
    ASSERT_EQ(messages.size(), 3u) << "one cursor message for any number of moves, one paint";
    EXPECT_EQ(messages[0].message, WM_PAINT);
    EXPECT_EQ(messages[1].message, WM_SYSCOMMAND);
    EXPECT_EQ(messages[1].wParam, SC_CLOSE);
    EXPECT_EQ(messages[2].message, WM_SETCURSOR);
    EXPECT_EQ(LOWORD(messages[2].lParam), HTCLIENT);
    EXPECT_EQ(IsWindow(window), TRUE) << "only a dispatched close closes";
}

// A hook like the game's: swallows the task-switch keys.
LRESULT swallowTaskSwitch(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    if (code == HC_ACTION && ((key->vkCode == VK_TAB && (key->flags & LLKHF_ALTDOWN)) || key->vkCode == VK_LWIN)) {
        return 1;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

std::vector<KBDLLHOOKSTRUCT>& seenByFirstHook()
{
    static std::vector<KBDLLHOOKSTRUCT> seen;
    return seen;
}

LRESULT recordKeys(int code, WPARAM wParam, LPARAM lParam)
{
    seenByFirstHook().push_back(*reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam));
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(Win32MessageQueueTest, lowLevelHooksSeeKeysFirstAndMaySwallowThem)
{
    const HWND window = focusedWindow();
    const HHOOK recorder = SetWindowsHookExA(WH_KEYBOARD_LL, &recordKeys, nullptr, 0);
    const HHOOK swallower = SetWindowsHookExA(WH_KEYBOARD_LL, &swallowTaskSwitch, nullptr, 0);
    ASSERT_NE(swallower, nullptr);
    EXPECT_EQ(SetWindowsHookExA(2, &recordKeys, nullptr, 0), nullptr) << "only the low-level kind";
    drain();
    EXPECT_TRUE(Win32_Test::isKeyboardGrabbed(window)) << "the hook would swallow Alt+Tab: shortcuts come to it";

    seenByFirstHook().clear();
    for (const auto& [key, down] : std::vector<std::pair<int, bool>>{
             {VK_MENU, true}, {VK_TAB, true}, {VK_TAB, false}, {VK_MENU, false}, {VK_LWIN, true}, {'Q', true}}) {
        Win32_Test::pushKey(window, key, down);
    }
    std::vector<WPARAM> delivered;
    for (const MSG& m : drain()) {
        delivered.push_back(m.wParam);
    }
    EXPECT_EQ(delivered, (std::vector<WPARAM>{VK_MENU, VK_MENU, 'Q'})) << "Alt+Tab and the Windows key gone";
    // The most recent hook runs first and does not chain the keys it swallows.
    ASSERT_EQ(seenByFirstHook().size(), 3u);
    EXPECT_EQ(seenByFirstHook()[0].vkCode, DWORD(VK_LMENU)) << "hooks see left and right keys apart";
    EXPECT_EQ(seenByFirstHook()[0].flags, LLKHF_ALTDOWN);
    EXPECT_EQ(seenByFirstHook()[1].flags, LLKHF_ALTDOWN | LLKHF_UP);
    EXPECT_EQ(seenByFirstHook()[2].vkCode, DWORD('Q'));
    EXPECT_EQ(seenByFirstHook()[2].flags, 0u);
    EXPECT_LT(GetAsyncKeyState('Q'), 0);
    Win32_Test::pushKey(window, 'Q', false);

    EXPECT_TRUE(UnhookWindowsHookEx(swallower));
    EXPECT_FALSE(UnhookWindowsHookEx(swallower));
    drain();
    EXPECT_FALSE(Win32_Test::isKeyboardGrabbed(window));
    UnhookWindowsHookEx(recorder);
}
} // namespace
