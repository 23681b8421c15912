// Message boxes: always on standard error, on screen in a desktop session, answered by a hook in tests.

#include "winuser.h"

#include "Win32_Hooks.h"
#include "Win32_Video.h"
#include "Win32_WindowTable.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <utility>

namespace {
// Built on the first call, so a hook can be set even while other statics are still being
// constructed. The reference is to the one stored hook, which win32_setMessageBoxHook swaps and
// MessageBoxA reads.
Win32_MessageBoxHook& messageBoxHook()
{
    static Win32_MessageBoxHook hook;
    return hook;
}

bool hasCancel(UINT type)
{
    // The mask drops the icon and other bits: MB_OKCANCEL | MB_ICONSTOP still compares equal to
    // MB_OKCANCEL.
    const UINT buttons = type & MB_TYPEMASK;
    return buttons == MB_OKCANCEL || buttons == MB_RETRYCANCEL;
}

int showOnScreen(HWND owner, const char* text, const char* caption, UINT type)
{
    SDL_MessageBoxButtonData buttons[2]{};
    int count = 0;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDOK, "OK"};
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "Cancel"};
        break;
    case MB_RETRYCANCEL:
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDRETRY, "Retry"};
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "Cancel"};
        break;
    default:
        // The only button takes both keys, so Escape answers IDOK here as Return does.
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDOK,
                            "OK"};
        break;
    }
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    switch (type & MB_ICONMASK) {
    case MB_ICONSTOP:
        flags = SDL_MESSAGEBOX_ERROR;
        break;
    case MB_ICONEXCLAMATION:
        flags = SDL_MESSAGEBOX_WARNING;
        break;
    default:
        break;
    }
    // The owner becomes the parent only while the window table knows it; for a null or forgotten
    // handle the box has no parent.
    const SDL_MessageBoxData data{
        flags,  Win32_WindowTable::find(owner) ? win32_sdlWindow(owner) : nullptr, caption, text, count, buttons,
        nullptr};
    int answer = 0;
    // The button ids are all positive, so zero or less means that no button was chosen. That case
    // and a failed call both get the answer a cancelled box would give.
    if (SDL_ShowMessageBox(&data, &answer) != 0 || answer <= 0) {
        return hasCancel(type) ? IDCANCEL : IDOK;
    }
    return answer;
}
} // namespace

// Hands back the hook it replaces, so that a caller can put it back afterwards.
Win32_MessageBoxHook win32_setMessageBoxHook(Win32_MessageBoxHook hook)
{
    return std::exchange(messageBoxHook(), std::move(hook));
}

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type)
{
    text = text ? text : "";
    caption = caption ? caption : "Error";
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
    if (const Win32_MessageBoxHook& hook = messageBoxHook()) {
        return hook(text, caption, type);
    }
    if (Win32_Video::isDesktopSession()) {
        return showOnScreen(owner, text, caption, type);
    }
    // Nobody to ask: the answer that gives up rather than waits.
    return hasCancel(type) ? IDCANCEL : IDOK;
}
