// The message queue: posted messages and the messages made from SDL's events, the focus and activation they
// carry, the low-level keyboard hooks, and the functions that take messages out and hand them to windows.

#include "Win32_MessageQueue.h"

#include "Win32_KeyTable.h"
#include "Win32_Keyboard.h"
#include "Win32_Video.h"
#include "Win32_WindowTable.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <ctime>

// Atomic because requestQuit may set it from a signal handler at any moment; pump turns it into a
// message later.
std::atomic<bool> Win32_MessageQueue::sm_quitRequested{false};

namespace {
bool isKeyDown(UINT message)
{
    return message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
}

// A null window lets messages for every window and for none through. The range includes both ends,
// and 0 with 0 means no range at all.
bool passes(const MSG& m, HWND window, UINT filterMin, UINT filterMax)
{
    if (window && m.hwnd != window) {
        return false;
    }
    return (filterMin == 0 && filterMax == 0) || (m.message >= filterMin && m.message <= filterMax);
}

// The one character of a UTF-8 text, when it has exactly one and Latin-1 can hold it.
int latin1Of(const char* text)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    // Each byte is tested before the next is read, so a short text is never read past its
    // terminator. "é" is C3 A9: (0x03 << 6) | 0x29 = 0xE9, which fits. C4 80 gives 0x100 and is
    // refused.
    if (s[0] < 0x80) {
        return s[0] != 0 && s[1] == 0 ? s[0] : -1;
    }
    if ((s[0] & 0xE0) == 0xC0 && (s[1] & 0xC0) == 0x80 && s[2] == 0) {
        const int c = ((s[0] & 0x1F) << 6) | (s[1] & 0x3F);
        return c <= 0xFF ? c : -1;
    }
    return -1;
}

// Keys whose character SDL reports as no text, but which Windows types.
int controlCharacterOf(int virtualKey)
{
    // For these four keys the virtual-key code and the ASCII code are the same number, so the key
    // can be returned as its character.
    switch (virtualKey) {
    case VK_BACK:
    case VK_TAB:
    case VK_RETURN:
    case VK_ESCAPE:
        return virtualKey;
    default:
        return -1;
    }
}
} // namespace

Win32_MessageQueue& Win32_MessageQueue::instance()
{
    static Win32_MessageQueue queue;
    return queue;
}

void Win32_MessageQueue::requestQuit()
{
    sm_quitRequested.store(true);
}

void Win32_MessageQueue::post(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG m{};
    m.hwnd = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    // SDL's clock is asked only while its events run; a message posted outside that time carries
    // 0.
    m.time = Win32_Video::eventsRunning() ? SDL_GetTicks() : 0;
    m_messages.push_back(m);
}

void Win32_MessageQueue::postPaint(HWND window)
{
    const bool waiting = std::any_of(m_messages.begin(), m_messages.end(),
                                     [window](const MSG& m) { return m.hwnd == window && m.message == WM_PAINT; });
    if (!waiting) {
        post(window, WM_PAINT, 0, 0);
    }
}

void Win32_MessageQueue::postFirst(const MSG& message)
{
    m_messages.push_front(message);
}

void Win32_MessageQueue::forgetWindow(HWND window)
{
    std::erase_if(m_messages, [window](const MSG& m) { return m.hwnd == window; });
    if (m_focus == window) {
        m_focus = nullptr;
        // The window is gone, so no WM_KILLFOCUS is posted. The next pump decides whether the
        // whole application lost the focus.
        m_deactivationPending = true;
    }
    if (m_grabbed == window) {
        // Cleared without a call to SDL, so that updateKeyboardGrab does not later try to release
        // the grab of a window that no longer exists.
        m_grabbed = nullptr;
    }
}

bool Win32_MessageQueue::take(MSG* message, HWND window, UINT filterMin, UINT filterMax, bool remove)
{
    // Runs on every call, even when a message is already waiting, so key state and focus may
    // change during a mere peek.
    pump();
    const auto it = std::find_if(m_messages.begin(), m_messages.end(),
                                 [&](const MSG& m) { return passes(m, window, filterMin, filterMax); });
    if (it == m_messages.end()) {
        return false;
    }
    if (message) {
        *message = *it;
    }
    if (remove) {
        m_messages.erase(it);
    }
    return true;
}

void Win32_MessageQueue::waitBriefly()
{
    if (Win32_Video::eventsRunning()) {
        // The null event leaves what arrived in SDL's queue for the next pump. The limit of 20 ms
        // matters because a quit requested by a signal is no SDL event and would otherwise not end
        // the wait.
        SDL_WaitEventTimeout(nullptr, 20);
        return;
    }
    const timespec pause{0, 20'000'000};
    nanosleep(&pause, nullptr);
}

void Win32_MessageQueue::pump()
{
    // Reading and clearing in one step means a request arriving just afterwards is kept for the
    // next pump. Several requests before one pump make a single WM_QUIT.
    if (sm_quitRequested.exchange(false)) {
        post(nullptr, WM_QUIT, 0, 0);
    }
    // Comes before the check for SDL's events, so it is polled even when those are not running.
    Win32_WindowTable::pollInstanceLinks();
    if (!Win32_Video::eventsRunning()) {
        return;
    }
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        translate(event);
    }
    // Focus that left one of our windows and reached none of the others leaves the application.
    if (m_deactivationPending && !m_focus && m_active) {
        postActivation(false);
    }
    m_deactivationPending = false;
    updateKeyboardGrab();
}

void Win32_MessageQueue::translate(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        post(nullptr, WM_QUIT, 0, 0);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        translateKey(event);
        break;
    case SDL_TEXTINPUT:
        translateText(event);
        break;
    case SDL_WINDOWEVENT:
        translateWindowEvent(event);
        break;
    case SDL_MOUSEMOTION:
        if (const HWND window = Win32_WindowTable::fromSdlId(event.motion.windowID)) {
            const bool waiting = std::any_of(m_messages.begin(), m_messages.end(), [window](const MSG& m) {
                return m.hwnd == window && m.message == WM_SETCURSOR;
            });
            // A burst of motion events leaves one WM_SETCURSOR per window in the queue; the next
            // is posted only after that one was taken.
            if (!waiting) {
                post(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
            }
        }
        break;
    default:
        break;
    }
}

// Works in a fixed order: find the virtual key, choose the message, ask the low-level hooks,
// record the key state, then post. A key missing from the table, or without a virtual key, is
// dropped before any of this.
void Win32_MessageQueue::translateKey(const SDL_Event& event)
{
    const Win32_KeyInfo* key = Win32_KeyTable::ofSdlScancode(event.key.keysym.scancode);
    if (!key || key->virtualKey == 0) {
        return;
    }
    const bool down = event.type == SDL_KEYDOWN;
    int virtualKey = key->virtualKey;
    // Letters follow the layout, as Windows' virtual keys do.
    const SDL_Keycode symbol = event.key.keysym.sym;
    // Replaces only a letter by a letter: when the table gives 'Q' for a key whose symbol is 'a',
    // the result is 'a' - 'a' + 'A' = 'A'. Other keys keep the table's code.
    if (symbol >= 'a' && symbol <= 'z' && virtualKey >= 'A' && virtualKey <= 'Z') {
        virtualKey = static_cast<int>(symbol - 'a' + 'A');
    }
    // A key going down counts as held for its own message, one going up as held until after it (Alt itself
    // comes as WM_SYSKEYDOWN and WM_SYSKEYUP).
    const bool altHeld = (event.key.keysym.mod & KMOD_ALT) != 0 || Win32_Keyboard::isDown(VK_MENU) ||
                         (down && Win32_KeyTable::sharedVirtualKey(virtualKey) == VK_MENU);
    const bool controlHeld = (event.key.keysym.mod & KMOD_CTRL) != 0 || Win32_Keyboard::isDown(VK_CONTROL);
    // Control together with Alt makes an ordinary key message, while F10 is a system key even
    // without Alt.
    const bool system = (altHeld && !controlHeld) || virtualKey == VK_F10;
    const UINT message = system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);

    KBDLLHOOKSTRUCT hook{};
    hook.vkCode = static_cast<DWORD>(virtualKey);
    hook.scanCode = key->scanCode;
    hook.flags = (key->extended ? LLKHF_EXTENDED : 0) | (altHeld ? LLKHF_ALTDOWN : 0) | (down ? 0 : LLKHF_UP);
    hook.time = event.key.timestamp;
    // A hook that answers true swallows the key: neither the key state nor the queue learns of it.
    if (Win32_Keyboard::runLowLevelHooks(message, hook)) {
        return;
    }
    // Recorded before a window is looked for, so the state stays current even when no window gets
    // the message. It must follow the altHeld test, which needs the state from before this event.
    Win32_Keyboard::setKey(virtualKey, down);

    HWND window = Win32_WindowTable::fromSdlId(event.key.windowID);
    if (!window) {
        window = m_focus;
    }
    if (!window) {
        return;
    }
    // The low word is the repeat count, fixed at 1, and the scan code starts at bit 16: scan code
    // 0x0F gives 0x000F0001. A key going up also gets KF_REPEAT_BIT, since it was down before.
    LPARAM data = 1 | (static_cast<LPARAM>(key->scanCode) << 16);
    data |= key->extended ? KF_EXTENDED_BIT : 0;
    data |= system && altHeld ? KF_ALTDOWN_BIT : 0;
    data |= (!down || event.key.repeat) ? KF_REPEAT_BIT : 0;
    data |= down ? 0 : KF_UP_BIT;
    // The message carries the shared code, while the hooks and the key state above received the
    // key's own.
    post(window, message, static_cast<WPARAM>(Win32_KeyTable::sharedVirtualKey(virtualKey)), data);
    if (down) {
        const int character = controlCharacterOf(virtualKey);
        if (character >= 0) {
            // Bit 0x100 says that a character is present and the low byte holds it, so Return is
            // stored as 0x10D. TranslateMessage takes it apart again.
            m_messages.back().lPrivate = 0x100 | static_cast<DWORD>(character);
        }
    }
}

void Win32_MessageQueue::translateText(const SDL_Event& event)
{
    // SDL reports the text a key typed right after the key; it belongs to that key-down.
    const int character = latin1Of(event.text.text);
    if (character < 0 || m_messages.empty()) {
        return;
    }
    MSG& last = m_messages.back();
    // Only a key-down without a character takes the text, so the control characters set by
    // translateKey are not overwritten. Text that finds no such message at the end of the queue is
    // dropped.
    if (isKeyDown(last.message) && last.lPrivate == 0) {
        last.lPrivate = 0x100 | static_cast<DWORD>(character);
    }
}

void Win32_MessageQueue::translateWindowEvent(const SDL_Event& event)
{
    const HWND window = Win32_WindowTable::fromSdlId(event.window.windowID);
    if (!window) {
        return;
    }
    switch (event.window.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        focusGained(window);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        focusLost(window);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        // Through the system-command filter, as the close box and Alt+F4 go on Windows.
        post(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        postPaint(window);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESTORED: {
        int width = 0, height = 0;
        // Asked from SDL because a restore event carries no size. For 800 by 600 the low word
        // becomes 800 and the high word 600.
        SDL_GetWindowSize(win32_sdlWindow(window), &width, &height);
        post(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height)));
        break;
    }
    case SDL_WINDOWEVENT_MINIMIZED:
        post(window, WM_SIZE, SIZE_MINIMIZED, 0);
        break;
    default:
        break;
    }
}

void Win32_MessageQueue::focusGained(HWND window)
{
    if (m_focus == window) {
        return;
    }
    const HWND previous = m_focus;
    if (previous) {
        post(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    }
    // Activation is posted between the old window's WM_KILLFOCUS and the new one's WM_SETFOCUS, so
    // windows hear that the application is active before one of them receives the focus.
    if (!m_active) {
        postActivation(true);
    }
    m_focus = window;
    post(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
}

void Win32_MessageQueue::focusLost(HWND window)
{
    // A loss reported after another window's gain is ignored, because focusGained has already sent
    // this window its WM_KILLFOCUS.
    if (m_focus != window) {
        return;
    }
    m_focus = nullptr;
    post(window, WM_KILLFOCUS, 0, 0);
    // Keys let go while the focus is elsewhere are not reported here, so without this they would
    // seem held on return.
    Win32_Keyboard::releaseAll();
    // Only noted, because a move between two of our windows is a loss followed by a gain. If both
    // arrive in one pump, m_focus is set again by its end and no WM_ACTIVATEAPP is posted.
    m_deactivationPending = true;
}

void Win32_MessageQueue::postActivation(bool active)
{
    m_active = active;
    for (const HWND window : Win32_WindowTable::windows()) {
        post(window, WM_ACTIVATEAPP, active ? TRUE : FALSE, 0);
    }
}

void Win32_MessageQueue::moveFocus(HWND window)
{
    if (m_focus == window || !Win32_Video::eventsRunning()) {
        return;
    }
    // As events, so that everything watching SDL's events sees the focus move too.
    SDL_Event event{};
    // The events act only when a later pump polls them; until then focus() still answers the old
    // window. A null window pushes the loss alone, which then deactivates the application.
    event.type = SDL_WINDOWEVENT;
    if (m_focus) {
        event.window.windowID = SDL_GetWindowID(win32_sdlWindow(m_focus));
        event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
        SDL_PushEvent(&event);
    }
    if (window) {
        event.window.windowID = SDL_GetWindowID(win32_sdlWindow(window));
        event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        SDL_PushEvent(&event);
    }
}

// Asks the low-level hooks what they would do with Alt+Tab, by a probe marked as injected. If they
// swallow it, the focused window grabs the keyboard, so that such keys reach the program instead
// of the desktop.
void Win32_MessageQueue::updateKeyboardGrab()
{
    bool wanted = false;
    if (m_focus && Win32_Keyboard::hasLowLevelHooks()) {
        KBDLLHOOKSTRUCT probe{};
        probe.vkCode = VK_TAB;
        probe.scanCode = 0x0F;
        probe.flags = LLKHF_ALTDOWN | LLKHF_INJECTED;
        wanted = Win32_Keyboard::runLowLevelHooks(WM_SYSKEYDOWN, probe);
    }
    const HWND target = wanted ? m_focus : nullptr;
    // SDL is called only when the target changes, although this runs at the end of each pump with
    // events running.
    if (target == m_grabbed) {
        return;
    }
    if (m_grabbed) {
        SDL_SetWindowKeyboardGrab(win32_sdlWindow(m_grabbed), SDL_FALSE);
    }
    if (target) {
        SDL_SetWindowKeyboardGrab(win32_sdlWindow(target), SDL_TRUE);
    }
    m_grabbed = target;
}

BOOL PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT remove)
{
    return Win32_MessageQueue::instance().take(message, window, filterMin, filterMax, (remove & PM_REMOVE) != 0);
}

BOOL GetMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax)
{
    Win32_MessageQueue& queue = Win32_MessageQueue::instance();
    // Blocks until a message passes the filters, pumping again after each short wait. The message
    // pointer must not be null, as it is read below.
    while (!queue.take(message, window, filterMin, filterMax, true)) {
        queue.waitBriefly();
    }
    return message->message == WM_QUIT ? FALSE : TRUE;
}

BOOL TranslateMessage(const MSG* message)
{
    if (!message || !isKeyDown(message->message) || !(message->lPrivate & 0x100)) {
        return FALSE;
    }
    MSG character = *message;
    character.message = message->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    character.wParam = message->lPrivate & 0xFF;
    character.lPrivate = 0;
    // Goes to the front so that the character is handled before any key already waiting. A
    // key-down holding 0x161 yields WM_CHAR with 0x61, and its cleared lPrivate keeps it from
    // carrying the mark further.
    Win32_MessageQueue::instance().postFirst(character);
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* message)
{
    if (message && (message->message == WM_KEYDOWN || message->message == WM_KEYUP ||
                    message->message == WM_SYSKEYDOWN || message->message == WM_SYSKEYUP)) {
        // The thread hooks run before the window sees the key, and their result does not stop it.
        // They run even for a message without a window, which is then sent nowhere.
        Win32_Keyboard::runThreadHooks(message->wParam, message->lParam,
                                       isKeyDown(message->message) ? message->lPrivate : 0);
    }
    return message && message->hwnd ? SendMessageA(message->hwnd, message->message, message->wParam, message->lParam)
                                    : 0;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A null window is accepted and posts a message belonging to no window; only an unknown handle
    // is refused.
    if (window && !Win32_WindowTable::find(window)) {
        return FALSE;
    }
    Win32_MessageQueue::instance().post(window, message, wParam, lParam);
    return TRUE;
}

void PostQuitMessage(int exitCode)
{
    // Widening through INT_PTR keeps the sign, so an exit code of -1 can be read back as -1 from
    // wParam.
    Win32_MessageQueue::instance().post(nullptr, WM_QUIT, static_cast<WPARAM>(static_cast<INT_PTR>(exitCode)), 0);
}

HWND GetFocus()
{
    return Win32_MessageQueue::instance().focus();
}
