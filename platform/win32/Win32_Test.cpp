/*
 * Puts made-up input into SDL's event queue, so a test can act as the user, and reads back state
 * that SDL or the window table holds. The push functions fill a zeroed SDL_Event, name the target
 * by its SDL window id and queue it; none of them dispatches it. Key and quit events first make
 * sure the events subsystem runs. Focus, close and mouse events rely on it running already, as it
 * does once CreateWindowExA has made a window.
 */
#include "win32test.h"

#include "Win32_KeyTable.h"
#include "Win32_Video.h"
#include "Win32_WindowTable.h"

#include <SDL2/SDL.h>

#include <cstring>

namespace {
// A null window gives 0, SDL's id for no window. Another handle is not checked here, so it must be
// a live SDL window.
Uint32 idOf(HWND window)
{
    return window ? SDL_GetWindowID(win32_sdlWindow(window)) : 0;
}

void pushWindowEvent(HWND window, SDL_WindowEventID kind)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = idOf(window);
    event.window.event = static_cast<Uint8>(kind);
    SDL_PushEvent(&event);
}
} // namespace

void Win32_Test::pushKey(HWND window, int virtualKey, bool down, const char* text)
{
    pushKeyEvent(window, virtualKey, down, false, text);
}

void Win32_Test::pushKeyRepeat(HWND window, int virtualKey, const char* text)
{
    pushKeyEvent(window, virtualKey, true, true, text);
}

// An unknown virtual key pushes nothing. Text follows the key-down as a second event, and a key-up
// carries none.
void Win32_Test::pushKeyEvent(HWND window, int virtualKey, bool down, bool repeat, const char* text)
{
    const Win32_KeyInfo* key = Win32_KeyTable::ofVirtualKey(virtualKey);
    if (!key || !Win32_Video::startEvents()) {
        return;
    }
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = idOf(window);
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = static_cast<SDL_Scancode>(key->sdlScancode);
    event.key.keysym.sym = SDL_GetKeyFromScancode(event.key.keysym.scancode);
    SDL_PushEvent(&event);
    if (down && text) {
        SDL_Event typed{};
        typed.type = SDL_TEXTINPUT;
        typed.text.windowID = idOf(window);
        // The zeroed event supplies the terminator, since the last byte is left untouched.
        std::strncpy(typed.text.text, text, sizeof typed.text.text - 1);
        SDL_PushEvent(&typed);
    }
}

void Win32_Test::pushFocus(HWND window, bool gained)
{
    pushWindowEvent(window, gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST);
}

void Win32_Test::pushClose(HWND window)
{
    pushWindowEvent(window, SDL_WINDOWEVENT_CLOSE);
}

void Win32_Test::pushMouseMotion(HWND window, int x, int y)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = idOf(window);
    event.motion.x = x;
    event.motion.y = y;
    SDL_PushEvent(&event);
}

void Win32_Test::pushQuit()
{
    if (!Win32_Video::startEvents()) {
        return;
    }
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

bool Win32_Test::isKeyboardGrabbed(HWND window)
{
    // The lookup goes first because win32_sdlWindow is a plain cast and would also accept a
    // desktop or proxy handle.
    return Win32_WindowTable::find(window) &&
           (SDL_GetWindowFlags(win32_sdlWindow(window)) & SDL_WINDOW_KEYBOARD_GRABBED);
}

bool Win32_Test::isTopMost(HWND window)
{
    const Win32_Window* w = Win32_WindowTable::find(window);
    return w && w->topMost;
}

bool Win32_Test::isCursorShown()
{
    return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
}

const char* Win32_Test::title(HWND window)
{
    return Win32_WindowTable::find(window) ? SDL_GetWindowTitle(win32_sdlWindow(window)) : "";
}
