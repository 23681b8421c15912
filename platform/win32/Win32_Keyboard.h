#pragma once

// The keyboard as the message queue keeps it: the installed low-level hooks and the state of every virtual key
// from the key events taken so far.

#include "winuser.h"

class Win32_Keyboard
{
public:
    // Runs the low-level hooks, most recently installed first, until one answers non-zero; true when the key is
    // swallowed. message: WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN or WM_SYSKEYUP.
    static bool runLowLevelHooks(UINT message, KBDLLHOOKSTRUCT& key);
    static bool hasLowLevelHooks();
    // Runs the thread hooks, most recently installed first, for a key message being dispatched; character is what
    // the key types (0x100 | character) or 0, for ToAscii while the hooks run.
    static void runThreadHooks(WPARAM virtualKey, LPARAM data, DWORD character);

    // Records a key going down or up; a left or right modifier also sets its shared key (VK_SHIFT ...), which is
    // down while either is.
    static void setKey(int virtualKey, bool down);
    static bool isDown(int virtualKey);
    // Every key up: the keys released while another program had the focus never come to us.
    static void releaseAll();
};
