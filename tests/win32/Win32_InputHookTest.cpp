// The input test hook: the listed keys, typed texts and mouse events go in at their frames and reach the window with
// the focus as a user's would; items it cannot read are skipped without disturbing the rest.

#include "Win32WindowFixture.h"

#include "Win32_Hooks.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Win32InputHookTest : public Win32WindowFixture
{
};

TEST_F(Win32InputHookTest, listedEventsGoInAtTheirFramesAndUnreadableItemsAreSkipped)
{
    // The list is read at the hook's first call in the program, which this test makes.
    const ScopedEnvironment events("DUSKFALL_INPUT_EVENTS",
                                   "1:press:W;1:motion:5,-3;2:button:0,1;2:button:0,0;3:release:w;"
                                   "3:press:Rocket;4:jump:1;x:press:A;5:button:7,1;;6:press:0x20;"
                                   "7:type:a\\;B_(;12:type:;12:type:ok\x7f");
    const HWND window = create();
    ShowWindow(window, SW_SHOW);
    drain();

    struct Row
    {
        unsigned long frame;
        int pushed;
        std::vector<UINT> keyMessages; // with their virtual keys below
        std::vector<WPARAM> keys;
        std::string typed; // the window's character messages
    };
    const Row rows[] = {
        {0, 0, {}, {}, ""},
        {1, 2, {WM_KEYDOWN}, {'W'}, ""},
        {2, 2, {}, {}, ""},
        {3, 1, {WM_KEYUP}, {'W'}, ""},
        {4, 0, {}, {}, ""},
        {5, 0, {}, {}, ""},
        {6, 1, {WM_KEYDOWN}, {VK_SPACE}, ""},
        // A text: one character a frame, each on the key a US keyboard types it with, the escaped ';' included.
        {7, 1, {WM_KEYDOWN, WM_KEYUP}, {'A', 'A'}, "a"},
        {8, 1, {WM_KEYDOWN, WM_KEYUP}, {0xBA, 0xBA}, ";"},
        {9, 1, {WM_KEYDOWN, WM_KEYUP}, {'B', 'B'}, "B"},
        {10, 1, {WM_KEYDOWN, WM_KEYUP}, {0xBD, 0xBD}, "_"},
        {11, 1, {WM_KEYDOWN, WM_KEYUP}, {'9', '9'}, "("},
        // An empty text and one with a character no key types go in not at all.
        {12, 0, {}, {}, ""},
        {13, 0, {}, {}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.frame);
        EXPECT_EQ(win32_runInputTestHook(row.frame), row.pushed);
        std::vector<UINT> keyMessages;
        std::vector<WPARAM> keys;
        std::string typed;
        bool moved = false;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            if (message.message == WM_CHAR) {
                EXPECT_EQ(message.hwnd, window);
                typed += static_cast<char>(message.wParam);
            }
            if (message.message == WM_KEYDOWN || message.message == WM_KEYUP) {
                EXPECT_EQ(message.hwnd, window);
                keyMessages.push_back(message.message);
                keys.push_back(message.wParam);
            }
            moved = moved || message.message == WM_SETCURSOR;
        }
        EXPECT_EQ(keyMessages, row.keyMessages);
        EXPECT_EQ(keys, row.keys);
        EXPECT_EQ(typed, row.typed);
        EXPECT_EQ(moved, row.frame == 1) << "the motion reaches the window";
    }
    // The space bar goes up again for the tests after this one.
    Win32_Test::pushKey(window, VK_SPACE, false);
    drain();
}

} // namespace
