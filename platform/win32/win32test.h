#pragma once

// For tests: what a user and a desktop would do to the program's windows, delivered the way SDL delivers it, so
// that the message queue translates it as it would a real event. Nothing here is for the program itself.

#include "winuser.h"

class Win32_Test
{
public:
    // A key going down or up in the window (null: the window with the focus), by virtual key; VK_SHIFT,
    // VK_CONTROL and VK_MENU press the left keys. text: what SDL reports the key typed (UTF-8), or null.
    static void pushKey(HWND window, int virtualKey, bool down, const char* text = nullptr);
    // The auto-repeat of a key held down in the window, as SDL delivers it: a key-down marked as a repeat.
    static void pushKeyRepeat(HWND window, int virtualKey, const char* text = nullptr);
    // The window manager moved the input focus to or away from the window.
    static void pushFocus(HWND window, bool gained);
    // The user asked the window manager to close the window.
    static void pushClose(HWND window);
    static void pushMouseMotion(HWND window, int x, int y);
    static void pushQuit();

    // What the window was made: keyboard grab, kept above other windows (which not every SDL driver shows).
    static bool isKeyboardGrabbed(HWND window);
    static bool isTopMost(HWND window);
    static bool isCursorShown();
    static const char* title(HWND window);

private:
    static void pushKeyEvent(HWND window, int virtualKey, bool down, bool repeat, const char* text);
};
