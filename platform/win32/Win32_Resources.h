#pragma once

// The program's resources: the strings, icons and accelerator tables that a Windows program keeps in its resource
// script are compiled-in tables here, registered by static objects in the program's own code and found by number
// through LoadStringA, LoadIconA and LoadAcceleratorsA (for any module handle).
//
//     static const Win32_StringResource s_title(57344, "Duskfall");
//     static const Win32_AcceleratorResource s_keys(132, {{FVIRTKEY | FALT, VK_RETURN, 32771}});

#include "winuser.h"

#include <cstdint>
#include <initializer_list>

class Win32_StringResource
{
public:
    Win32_StringResource(UINT id, const char* text); // text: a literal, kept by address
};

class Win32_IconResource
{
public:
    // size x size pixels, 0xAARRGGBB, row by row from the top; the pixels are copied.
    Win32_IconResource(UINT id, int size, const std::uint32_t* pixels);
};

class Win32_AcceleratorResource
{
public:
    Win32_AcceleratorResource(UINT id, std::initializer_list<ACCEL> entries);
};
