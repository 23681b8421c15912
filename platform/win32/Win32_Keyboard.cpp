/*
 * Answers the Win32 keyboard calls from state kept in this process: two hook lists, a table of
 * keys held down and the key now being dispatched. setKey() and releaseAll() write the table, and
 * the state queries read it through isDown(). Low-level hooks form a chain in which each hook
 * decides whether the next one runs, while thread hooks are simply run one after another. ToAscii
 * has an answer only while runThreadHooks() is at work.
 */
#include "Win32_Keyboard.h"

#include "Win32_KeyTable.h"

#include <SDL2/SDL_keyboard.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

// The object behind a hook handle. The lists own it through unique_ptr, so the handle keeps its
// address when a list grows and stays valid until the hook is removed.
struct HHOOK__
{
    int type;
    HOOKPROC procedure;
};

namespace {
// Most recently installed last; hooks run from the back.
std::vector<std::unique_ptr<HHOOK__>>& lowLevelHooks()
{
    static std::vector<std::unique_ptr<HHOOK__>> hooks;
    return hooks;
}

std::vector<std::unique_ptr<HHOOK__>>& threadHooks()
{
    static std::vector<std::unique_ptr<HHOOK__>> hooks;
    return hooks;
}

// The key being dispatched to the thread hooks and what it types (0x100 | character), for ToAscii.
struct DispatchedKey
{
    UINT virtualKey = 0;
    DWORD character = 0;
};

DispatchedKey& dispatchedKey()
{
    static DispatchedKey key;
    return key;
}

// Indexed by virtual key. The shared modifiers have entries of their own beside the left and right
// ones, and setKey() keeps them in step.
std::array<bool, 256>& keyState()
{
    static std::array<bool, 256> down{};
    return down;
}

// Which hook is running, so that CallNextHookEx knows where the chain goes on; -1 outside a hook.
int& runningHook()
{
    static int index = -1;
    return index;
}

// Runs one low-level hook; older ones follow only if it calls CallNextHookEx. With three hooks the
// walk starts at 2, and a call from there runs 1. An index outside the list answers 0, which means
// not swallowed.
LRESULT runFrom(int index, int code, WPARAM wParam, LPARAM lParam)
{
    const std::vector<std::unique_ptr<HHOOK__>>& hooks = lowLevelHooks();
    if (index < 0 || index >= static_cast<int>(hooks.size())) {
        return 0;
    }
    // Restored after the call, so that a hook that continues after CallNextHookEx, or a nested
    // run, finds its own position again.
    const int outer = runningHook();
    runningHook() = index;
    const LRESULT result = hooks[static_cast<std::size_t>(index)]->procedure(code, wParam, lParam);
    runningHook() = outer;
    return result;
}
} // namespace

HHOOK SetWindowsHookExA(int type, HOOKPROC procedure, HINSTANCE, DWORD threadId)
{
    if (!procedure) {
        return nullptr;
    }
    if (type == WH_KEYBOARD_LL && threadId == 0) {
        lowLevelHooks().push_back(std::make_unique<HHOOK__>(HHOOK__{type, procedure}));
        return lowLevelHooks().back().get();
    }
    // Only the main thread dispatches messages, so only its thread hook can ever run.
    if (type == WH_KEYBOARD && threadId == GetCurrentThreadId()) {
        threadHooks().push_back(std::make_unique<HHOOK__>(HHOOK__{type, procedure}));
        return threadHooks().back().get();
    }
    return nullptr;
}

BOOL UnhookWindowsHookEx(HHOOK hook)
{
    // The handle is only compared, so null or an unknown one yields FALSE. Erasing destroys the
    // object behind it.
    for (auto* hooks : {&lowLevelHooks(), &threadHooks()}) {
        const auto it = std::find_if(hooks->begin(), hooks->end(), [hook](const auto& h) { return h.get() == hook; });
        if (it != hooks->end()) {
            hooks->erase(it);
            return TRUE;
        }
    }
    return FALSE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam)
{
    // A thread hook is the last of its chain as far as any caller of ours needs.
    if (hook && hook->type == WH_KEYBOARD) {
        return 0;
    }
    // The chain runs from the most recent hook towards the oldest.
    const int current = runningHook();
    // The position comes from the running hook, not from the handle. The oldest hook (0) and a
    // call outside any hook (-1) both get 0.
    return current > 0 ? runFrom(current - 1, code, wParam, lParam) : 0;
}

void Win32_Keyboard::runThreadHooks(WPARAM virtualKey, LPARAM data, DWORD character)
{
    if (threadHooks().empty()) {
        return;
    }
    dispatchedKey() = {static_cast<UINT>(virtualKey), character};
    // A hook may unhook itself while it runs; the copy keeps the walk valid.
    std::vector<HOOKPROC> procedures;
    for (auto it = threadHooks().rbegin(); it != threadHooks().rend(); ++it) {
        procedures.push_back((*it)->procedure);
    }
    // Every hook runs whether or not it calls CallNextHookEx, and the results are dropped, so a
    // thread hook cannot swallow the key here.
    for (HOOKPROC procedure : procedures) {
        procedure(HC_ACTION, virtualKey, data);
    }
    dispatchedKey() = {};
}

BOOL GetKeyboardState(BYTE* state)
{
    if (!state) {
        return FALSE;
    }
    for (int key = 0; key < 256; ++key) {
        state[key] = Win32_Keyboard::isDown(key) ? 0x80 : 0;
    }
    return TRUE;
}

int ToAscii(UINT virtualKey, UINT, const BYTE*, WORD* out, UINT)
{
    const DispatchedKey& key = dispatchedKey();
    // The 0x100 flag tells a typed character from none: 0x141 gives 0x41 and returns 1, while 0
    // returns 0. The state and scan code passed in play no part.
    if (!out || virtualKey != key.virtualKey || !(key.character & 0x100)) {
        return 0;
    }
    *out = static_cast<WORD>(key.character & 0xFF);
    return 1;
}

bool Win32_Keyboard::runLowLevelHooks(UINT message, KBDLLHOOKSTRUCT& key)
{
    // With no hooks this is -1, which runFrom answers with 0, so the key goes through. Otherwise
    // the newest hook's result alone decides.
    const int last = static_cast<int>(lowLevelHooks().size()) - 1;
    return runFrom(last, HC_ACTION, message, reinterpret_cast<LPARAM>(&key)) != 0;
}

bool Win32_Keyboard::hasLowLevelHooks()
{
    return !lowLevelHooks().empty();
}

void Win32_Keyboard::setKey(int virtualKey, bool down)
{
    if (virtualKey <= 0 || virtualKey > 255) {
        return;
    }
    std::array<bool, 256>& state = keyState();
    state[static_cast<std::size_t>(virtualKey)] = down;
    const int shared = Win32_KeyTable::sharedVirtualKey(virtualKey);
    if (shared != virtualKey) {
        const auto pairDown = [&state](int left, int right) {
            return state[static_cast<std::size_t>(left)] || state[static_cast<std::size_t>(right)];
        };
        // The shared key is worked out from both sides, not copied from down: with both Shift keys
        // held, releasing the left one leaves VK_SHIFT down through VK_RSHIFT.
        bool either = false;
        switch (shared) {
        case VK_SHIFT:
            either = pairDown(VK_LSHIFT, VK_RSHIFT);
            break;
        case VK_CONTROL:
            either = pairDown(VK_LCONTROL, VK_RCONTROL);
            break;
        default:
            either = pairDown(VK_LMENU, VK_RMENU);
            break;
        }
        state[static_cast<std::size_t>(shared)] = either;
    }
}

bool Win32_Keyboard::isDown(int virtualKey)
{
    return virtualKey > 0 && virtualKey <= 255 && keyState()[static_cast<std::size_t>(virtualKey)];
}

void Win32_Keyboard::releaseAll()
{
    keyState().fill(false);
}

SHORT GetAsyncKeyState(int virtualKey)
{
    // The top bit makes the SHORT negative, so callers may test either the sign or the bit.
    return Win32_Keyboard::isDown(virtualKey) ? static_cast<SHORT>(0x8000) : 0;
}

SHORT GetKeyState(int virtualKey)
{
    return GetAsyncKeyState(virtualKey);
}

int GetKeyNameTextA(LONG keyData, char* buffer, int size)
{
    if (buffer == nullptr || size <= 0) {
        return 0;
    }
    buffer[0] = '\0';
    // Bits 16 to 23 hold the scan code and bit 24 the extended flag: 0x01480000 finds the Up key,
    // 0x00480000 keypad 8.
    const Win32_KeyInfo* key = Win32_KeyTable::ofScanCode((keyData >> 16) & 0xFF, ((keyData >> 24) & 1) != 0);
    if (key == nullptr) {
        return 0;
    }
    const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(key->sdlScancode));
    // One byte is kept for the terminator, so a longer name is cut: "Return" in a buffer of 4
    // becomes "Ret" and the result is 3.
    const int length = static_cast<int>(std::min<std::size_t>(std::strlen(name), static_cast<std::size_t>(size) - 1));
    std::memcpy(buffer, name, static_cast<std::size_t>(length));
    buffer[length] = '\0';
    return length;
}
