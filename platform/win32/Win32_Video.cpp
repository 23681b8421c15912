/*
 * Starts SDL's video and event subsystems on demand and answers questions about the display. The
 * queries call start() themselves, so callers need no set-up order, and a failed start turns into
 * a fallback value. The shared started flag is set on success alone, so a later call tries again
 * after a failure.
 */
#include "Win32_Video.h"

#include "O_System.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>

namespace {
constexpr int kHeadlessWidth = 1024;
constexpr int kHeadlessHeight = 768;

// Set before SDL starts: the quit message comes from our own signal handlers, and closing the last window is a
// close request the game filters, never a quit of its own.
void setHints()
{
    // SDL reads these hints while it initialises, so both start functions set them before
    // SDL_InitSubSystem.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
}

bool& videoStarted()
{
    static bool started = false;
    return started;
}
} // namespace

bool Win32_Video::start()
{
    if (videoStarted()) {
        return true;
    }
    setHints();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        Sys.verbose("SDL video could not start: %s\n", SDL_GetError());
        return false;
    }
    videoStarted() = true;
    return true;
}

bool Win32_Video::startEvents()
{
    // SDL is asked instead of the flag, because start() or other code may already have brought the
    // events up.
    if (SDL_WasInit(SDL_INIT_EVENTS)) {
        return true;
    }
    setHints();
    return SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
}

bool Win32_Video::eventsRunning()
{
    return SDL_WasInit(SDL_INIT_EVENTS) != 0;
}

bool Win32_Video::hasWindowManager()
{
    if (!start()) {
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

bool Win32_Video::isDesktopSession()
{
    // The environment is checked before hasWindowManager(), which would start video. A variable
    // that is set but empty counts as not set.
    const char* ci = std::getenv("CI");
    if (ci && *ci) {
        return false;
    }
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!(x11 && *x11) && !(wayland && *wayland)) {
        return false;
    }
    return hasWindowManager();
}

void Win32_Video::desktopSize(int& width, int& height)
{
    SDL_DisplayMode mode{};
    // A mode with a zero side is treated like a failed query, so callers get a usable size.
    if (start() && SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
        width = mode.w;
        height = mode.h;
        return;
    }
    width = kHeadlessWidth;
    height = kHeadlessHeight;
}

int Win32_Video::refreshRate()
{
    SDL_DisplayMode mode{};
    if (start() && SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0) {
        return mode.refresh_rate;
    }
    return 0;
}

void Win32_Video::workArea(int& width, int& height)
{
    SDL_Rect bounds{};
    if (start() && SDL_GetDisplayUsableBounds(0, &bounds) == 0 && bounds.w > 0 && bounds.h > 0) {
        width = bounds.w;
        height = bounds.h;
        return;
    }
    // Without usable bounds the whole desktop counts as free, which may in turn be the headless
    // size.
    desktopSize(width, height);
}
