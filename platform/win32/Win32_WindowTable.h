#pragma once

// The windows of this process and the classes they were made from. A window's HWND is its SDL_Window*; the
// desktop window and the stand-ins for another instance's windows are handles of their own that name no record
// here.

#include "winuser.h"

#include "O_String.h"

#include <cstdint>
#include <memory>
#include <vector>

struct SDL_Window;
class Win32_InstanceLink;

struct Win32_Window
{
    HWND handle;
    SDL_Window* sdl;
    std::os className;
    WNDPROC procedure;
    DWORD style;
    bool topMost = false;
    bool destroying = false;
    // Minimised where no window manager does it (offscreen, dummy): SDL then keeps no such state.
    bool minimisedWithoutManager = false;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
};

class Win32_WindowTable
{
public:
    // Null when the handle names no live window of this process.
    static Win32_Window* find(HWND window);
    static HWND fromSdlId(std::uint32_t windowId);
    // Live windows in creation order.
    static std::vector<HWND> windows();

    // Another running instance's requests for its windows of a class (raise, restore) come in here.
    static void pollInstanceLinks();
};

inline SDL_Window* win32_sdlWindow(HWND window)
{
    return reinterpret_cast<SDL_Window*>(window);
}
