#include "Win32_KeyTable.h"

#include "winuser.h"

#include <SDL2/SDL_scancode.h>

#include <array>

namespace {
// SDL scan code (USB usage), set-1 scan code, extended, virtual key. Keys a standard 105-key keyboard and the
// common media keys have; SDL scan codes of anything else find no entry.
constexpr Win32_KeyInfo kKeys[] = {
    {4, 0x1E, false, 'A'},           // A
    {5, 0x30, false, 'B'},           // B
    {6, 0x2E, false, 'C'},           // C
    {7, 0x20, false, 'D'},           // D
    {8, 0x12, false, 'E'},           // E
    {9, 0x21, false, 'F'},           // F
    {10, 0x22, false, 'G'},          // G
    {11, 0x23, false, 'H'},          // H
    {12, 0x17, false, 'I'},          // I
    {13, 0x24, false, 'J'},          // J
    {14, 0x25, false, 'K'},          // K
    {15, 0x26, false, 'L'},          // L
    {16, 0x32, false, 'M'},          // M
    {17, 0x31, false, 'N'},          // N
    {18, 0x18, false, 'O'},          // O
    {19, 0x19, false, 'P'},          // P
    {20, 0x10, false, 'Q'},          // Q
    {21, 0x13, false, 'R'},          // R
    {22, 0x1F, false, 'S'},          // S
    {23, 0x14, false, 'T'},          // T
    {24, 0x16, false, 'U'},          // U
    {25, 0x2F, false, 'V'},          // V
    {26, 0x11, false, 'W'},          // W
    {27, 0x2D, false, 'X'},          // X
    {28, 0x15, false, 'Y'},          // Y
    {29, 0x2C, false, 'Z'},          // Z
    {30, 0x02, false, '1'},          // 1
    {31, 0x03, false, '2'},          // 2
    {32, 0x04, false, '3'},          // 3
    {33, 0x05, false, '4'},          // 4
    {34, 0x06, false, '5'},          // 5
    {35, 0x07, false, '6'},          // 6
    {36, 0x08, false, '7'},          // 7
    {37, 0x09, false, '8'},          // 8
    {38, 0x0A, false, '9'},          // 9
    {39, 0x0B, false, '0'},          // 0
    {40, 0x1C, false, VK_RETURN},    // Return
    {41, 0x01, false, VK_ESCAPE},    // Escape
    {42, 0x0E, false, VK_BACK},      // Backspace
    {43, 0x0F, false, VK_TAB},       // Tab
    {44, 0x39, false, VK_SPACE},     // Space
    {45, 0x0C, false, 0xBD},         // -
    {46, 0x0D, false, 0xBB},         // =
    {47, 0x1A, false, 0xDB},         // [
    {48, 0x1B, false, 0xDD},         // ]
    {49, 0x2B, false, 0xDC},         // backslash
    {50, 0x2B, false, 0xDC},         // non-US #
    {51, 0x27, false, 0xBA},         // ;
    {52, 0x28, false, 0xDE},         // '
    {53, 0x29, false, 0xC0},         // `
    {54, 0x33, false, 0xBC},         // ,
    {55, 0x34, false, 0xBE},         // .
    {56, 0x35, false, 0xBF},         // /
    {57, 0x3A, false, VK_CAPITAL},   // Caps Lock
    {58, 0x3B, false, VK_F1},        // F1
    {59, 0x3C, false, VK_F1 + 1},    // F2
    {60, 0x3D, false, VK_F1 + 2},    // F3
    {61, 0x3E, false, VK_F1 + 3},    // F4
    {62, 0x3F, false, VK_F1 + 4},    // F5
    {63, 0x40, false, VK_F1 + 5},    // F6
    {64, 0x41, false, VK_F1 + 6},    // F7
    {65, 0x42, false, VK_F1 + 7},    // F8
    {66, 0x43, false, VK_F1 + 8},    // F9
    {67, 0x44, false, VK_F1 + 9},    // F10
    {68, 0x57, false, VK_F11},       // F11
    {69, 0x58, false, VK_F12},       // F12
    {70, 0x37, true, 0x2C},          // Print Screen
    {71, 0x46, false, 0x91},         // Scroll Lock
    {72, 0x45, true, VK_PAUSE},      // Pause
    {73, 0x52, true, VK_INSERT},     // Insert
    {74, 0x47, true, VK_HOME},       // Home
    {75, 0x49, true, VK_PRIOR},      // Page Up
    {76, 0x53, true, VK_DELETE},     // Delete
    {77, 0x4F, true, VK_END},        // End
    {78, 0x51, true, VK_NEXT},       // Page Down
    {79, 0x4D, true, VK_RIGHT},      // Right
    {80, 0x4B, true, VK_LEFT},       // Left
    {81, 0x50, true, VK_DOWN},       // Down
    {82, 0x48, true, VK_UP},         // Up
    {83, 0x45, false, 0x90},         // Num Lock
    {84, 0x35, true, 0x6F},          // keypad /
    {85, 0x37, false, 0x6A},         // keypad *
    {86, 0x4A, false, 0x6D},         // keypad -
    {87, 0x4E, false, 0x6B},         // keypad +
    {88, 0x1C, true, VK_RETURN},     // keypad Enter
    {89, 0x4F, false, 0x61},         // keypad 1
    {90, 0x50, false, 0x62},         // keypad 2
    {91, 0x51, false, 0x63},         // keypad 3
    {92, 0x4B, false, 0x64},         // keypad 4
    {93, 0x4C, false, 0x65},         // keypad 5
    {94, 0x4D, false, 0x66},         // keypad 6
    {95, 0x47, false, 0x67},         // keypad 7
    {96, 0x48, false, 0x68},         // keypad 8
    {97, 0x49, false, 0x69},         // keypad 9
    {98, 0x52, false, 0x60},         // keypad 0
    {99, 0x53, false, 0x6E},         // keypad .
    {100, 0x56, false, 0xE2},        // non-US backslash
    {101, 0x5D, true, 0x5D},         // Application
    {102, 0x5E, true, 0x00},         // Power
    {103, 0x0D, true, 0x00},         // keypad =
    {104, 0x64, false, 0x7C},        // F13
    {105, 0x65, false, 0x7D},        // F14
    {106, 0x66, false, 0x7E},        // F15
    {107, 0x67, false, 0x7F},        // F16
    {108, 0x68, false, 0x80},        // F17
    {109, 0x69, false, 0x81},        // F18
    {110, 0x6A, false, 0x82},        // F19
    {111, 0x6E, false, 0x83},        // F20
    {112, 0x6F, false, 0x84},        // F21
    {113, 0x70, false, 0x85},        // F22
    {114, 0x71, false, 0x86},        // F23
    {115, 0x72, false, 0x87},        // F24
    {127, 0x20, true, 0xAD},         // Mute
    {128, 0x30, true, 0xAF},         // Volume Up
    {129, 0x2E, true, 0xAE},         // Volume Down
    {133, 0x33, true, 0x00},         // keypad ,
    {135, 0x73, false, 0xC1},        // Ro
    {136, 0x70, false, 0x15},        // Kana
    {137, 0x7D, false, 0x00},        // Yen
    {138, 0x79, false, 0x1C},        // Convert
    {139, 0x7B, false, 0x1D},        // No Convert
    {224, 0x1D, false, VK_LCONTROL}, // left Ctrl
    {225, 0x2A, false, VK_LSHIFT},   // left Shift
    {226, 0x38, false, VK_LMENU},    // left Alt
    {227, 0x5B, true, VK_LWIN},      // left Windows
    {228, 0x1D, true, VK_RCONTROL},  // right Ctrl
    {229, 0x36, false, VK_RSHIFT},   // right Shift
    {230, 0x38, true, VK_RMENU},     // right Alt
    {231, 0x5C, true, VK_RWIN},      // right Windows
    {258, 0x19, true, 0xB0},         // Next Track
    {259, 0x10, true, 0xB1},         // Previous Track
    {260, 0x24, true, 0xB2},         // Stop
    {261, 0x22, true, 0xB3},         // Play/Pause
    {262, 0x20, true, 0xAD},         // Mute
    {263, 0x6D, true, 0xB5},         // Media Select
    {264, 0x32, true, 0xAC},         // Web Home
    {265, 0x6C, true, 0xB4},         // Mail
    {266, 0x21, true, 0xB7},         // Calculator
    {267, 0x6B, true, 0xB6},         // My Computer
    {268, 0x65, true, 0xAA},         // Web Search
    {269, 0x32, true, 0xAC},         // Web Home
    {270, 0x6A, true, 0xA6},         // Web Back
    {271, 0x69, true, 0xA7},         // Web Forward
    {272, 0x68, true, 0xA9},         // Web Stop
    {273, 0x67, true, 0xA8},         // Web Refresh
    {274, 0x66, true, 0xAB},         // Web Favorites
    {282, 0x5F, true, 0x5F},         // Sleep
};

struct Index
{
    std::array<const Win32_KeyInfo*, SDL_NUM_SCANCODES> bySdl{};
    std::array<const Win32_KeyInfo*, 256> byVirtualKey{};
    std::array<const Win32_KeyInfo*, 256> byScanCode{}; // plain codes, then the extended ones from 128
};

const Index& index()
{
    static const Index built = [] {
        Index i;
        for (const Win32_KeyInfo& key : kKeys) {
            i.bySdl[static_cast<std::size_t>(key.sdlScancode)] = &key;
            if (key.virtualKey != 0 && !i.byVirtualKey[key.virtualKey]) {
                i.byVirtualKey[key.virtualKey] = &key;
            }
            const std::size_t scan = key.scanCode + (key.extended ? 128u : 0u);
            if (key.scanCode < 128 && !i.byScanCode[scan]) {
                i.byScanCode[scan] = &key;
            }
        }
        i.byVirtualKey[VK_SHIFT] = i.byVirtualKey[VK_LSHIFT];
        i.byVirtualKey[VK_CONTROL] = i.byVirtualKey[VK_LCONTROL];
        i.byVirtualKey[VK_MENU] = i.byVirtualKey[VK_LMENU];
        return i;
    }();
    return built;
}
} // namespace

const Win32_KeyInfo* Win32_KeyTable::ofSdlScancode(int sdlScancode)
{
    if (sdlScancode < 0 || sdlScancode >= SDL_NUM_SCANCODES) {
        return nullptr;
    }
    return index().bySdl[static_cast<std::size_t>(sdlScancode)];
}

const Win32_KeyInfo* Win32_KeyTable::ofVirtualKey(int virtualKey)
{
    if (virtualKey <= 0 || virtualKey > 255) {
        return nullptr;
    }
    return index().byVirtualKey[static_cast<std::size_t>(virtualKey)];
}

const Win32_KeyInfo* Win32_KeyTable::ofScanCode(int scanCode, bool extended)
{
    if (scanCode <= 0 || scanCode >= 128) {
        return nullptr;
    }
    return index().byScanCode[static_cast<std::size_t>(scanCode + (extended ? 128 : 0))];
}

UINT MapVirtualKeyA(UINT code, UINT mapType)
{
    if (mapType != MAPVK_VSC_TO_VK && mapType != MAPVK_VSC_TO_VK_EX) {
        return 0;
    }
    // An extended scan code comes with the 0xE0 prefix in its high byte.
    const bool extended = (code & 0xFF00u) == 0xE000u;
    if (!extended && (code & 0xFF00u) != 0) {
        return 0;
    }
    const Win32_KeyInfo* key = Win32_KeyTable::ofScanCode(static_cast<int>(code & 0xFFu), extended);
    if (!key) {
        return 0;
    }
    return static_cast<UINT>(mapType == MAPVK_VSC_TO_VK ? Win32_KeyTable::sharedVirtualKey(key->virtualKey)
                                                        : key->virtualKey);
}

int Win32_KeyTable::sharedVirtualKey(int virtualKey)
{
    switch (virtualKey) {
    case VK_LSHIFT:
    case VK_RSHIFT:
        return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
        return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
        return VK_MENU;
    default:
        return virtualKey;
    }
}
