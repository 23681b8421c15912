#pragma once

// The two window-system types of the driver interface: the window a display mode opens on and the
// rectangles of viewports and clears. Declared exactly as the Windows stand-in declares them, so the program
// and the plug-in can include both.

#include <cstdint>

struct HWND__;
using HWND = HWND__*;

#ifndef DF_WIN32_RECT_DECLARED
#define DF_WIN32_RECT_DECLARED
struct RECT
{
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};
#endif
