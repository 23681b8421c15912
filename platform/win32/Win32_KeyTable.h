#pragma once

// One physical key as Windows names it: its set-1 scan code (the DirectInput key code is that code plus 0x80 for
// extended keys) and its virtual key. The key-event translation of the message queue and the DirectInput
// stand-in share this table.

#include "windows.h"

struct Win32_KeyInfo
{
    int sdlScancode;
    BYTE scanCode;
    bool extended;
    BYTE virtualKey; // left and right modifiers apart (VK_LSHIFT ...); letters and digits as on a US keyboard
};

class Win32_KeyTable
{
public:
    // Null for a key Windows has no code for.
    static const Win32_KeyInfo* ofSdlScancode(int sdlScancode);
    // The key that gives this virtual key (the left one of a modifier pair; VK_SHIFT, VK_CONTROL and VK_MENU name
    // the left keys); null when none does.
    static const Win32_KeyInfo* ofVirtualKey(int virtualKey);
    // The key of a set-1 scan code (0 to 127), extended or not; null when none has it.
    static const Win32_KeyInfo* ofScanCode(int scanCode, bool extended);
    // VK_SHIFT, VK_CONTROL or VK_MENU for either key of a pair, the key itself otherwise.
    static int sharedVirtualKey(int virtualKey);
};
