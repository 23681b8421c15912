#pragma once

// What the resource handles point at, for the window functions that use them.

#include "winuser.h"

#include <cstdint>
#include <vector>

struct HICON__
{
    int size = 0;
    std::vector<std::uint32_t> pixels; // 0xAARRGGBB; empty for the system's cursors
};

struct HACCEL__
{
    std::vector<ACCEL> entries;
};

class Win32_ResourceTable
{
public:
    static HICON__* arrowCursor();
};
