#pragma once

// For tests: a scripted keyboard and mouse in place of SDL's, and a switch that makes any call fail. Input fed here
// goes the way captured SDL events go. Nothing here is for the program itself.

#include "dinput.h"

enum class DInput_Device
{
    keyboard,
    mouse,
};

enum class DInput_Call
{
    create, // DirectInputCreateA (either device kind)
    createDevice,
    setDataFormat,
    setCooperativeLevel,
    getCapabilities,
    setProperty,
    getProperty,
    acquire,
    getDeviceState,
    getDeviceData,
};

class DInput_Test
{
public:
    // Back to a plugged-in, unfocused system: no failures, nothing held, empty buffers, 5 mouse buttons.
    static void reset();
    // The call answers result the next times times (every time for -1), once it has gone through after times.
    static void fail(DInput_Device device, DInput_Call call, HRESULT result, int times = -1, int after = 0);
    // Foreground devices acquire while this is set, whichever window has the focus.
    static void setFocus(bool focused);
    static void setMouseAttached(bool attached);
    static void setMouseButtons(DWORD count);

    static void key(int scanCode, bool down, DWORD stamp);
    static void mouseButton(int index, bool down, DWORD stamp);
    static void mouseMove(int dx, int dy);
    static void mouseWheel(int notches, DWORD stamp);

    // Whether the mouse is held in relative mode (an exclusive mouse acquired in a focused window).
    static bool isMouseRelative();
};
