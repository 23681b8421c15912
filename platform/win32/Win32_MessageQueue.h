#pragma once

// The thread's message queue: posted messages and the messages made from SDL's events, in arrival order, plus
// the input-focus and activation state those events carry. Main thread only, except requestQuit.

#include "winuser.h"

#include <atomic>
#include <deque>

union SDL_Event;

class Win32_MessageQueue
{
public:
    static Win32_MessageQueue& instance();

    void post(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // At most one waiting WM_PAINT per window.
    void postPaint(HWND window);
    // Taken before anything else still waiting (TranslateMessage's characters).
    void postFirst(const MSG& message);
    // Forgets a destroyed window: its waiting messages, its focus.
    void forgetWindow(HWND window);

    // Brings in what happened since the last call (a signal's quit, another instance's requests, SDL's events),
    // then finds the first message that passes the filters.
    bool take(MSG* message, HWND window, UINT filterMin, UINT filterMax, bool remove);
    // Sleeps until SDL has an event or a while has passed; for GetMessageA.
    void waitBriefly();

    HWND focus() const { return m_focus; }
    bool isActive() const { return m_active; }
    // Without a window manager: moves the input focus as a desktop would when a window is shown or activated.
    // Null takes the focus from every window.
    void moveFocus(HWND window);

    // Safe inside a signal handler: the next take posts WM_QUIT with exit code 0.
    static void requestQuit();

private:
    Win32_MessageQueue() = default;

    void pump();
    void translate(const SDL_Event& event);
    void translateKey(const SDL_Event& event);
    void translateText(const SDL_Event& event);
    void translateWindowEvent(const SDL_Event& event);
    void focusGained(HWND window);
    void focusLost(HWND window);
    void postActivation(bool active);
    void updateKeyboardGrab();

    std::deque<MSG> m_messages;
    HWND m_focus = nullptr;
    bool m_active = false;
    bool m_deactivationPending = false;
    HWND m_grabbed = nullptr;
    static std::atomic<bool> sm_quitRequested;
};
