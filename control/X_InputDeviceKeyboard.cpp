#include "control/X_InputDeviceKeyboard.h"

#include <array>
#include <cstdio>

namespace {
struct TypedKeyEntry
{
    int virtualKey;
    int character;
    bool repeated; // the key was down already: the keyboard's auto-repeat of a held key
};

// One keyboard, so one ring serves every handle. Entries between read and readable are readable; those typed
// since the last update wait between readable and write.
struct TypedKeyRing
{
    std::array<TypedKeyEntry, X_InputDeviceKeyboard::kTypedKeyRingSize> entries{};
    int write = 0;
    int read = 0;
    int readable = 0;
};

TypedKeyRing& typedKeyRing()
{
    static TypedKeyRing ring;
    return ring;
}

// The hook procedure is a plain function with no context: the one hook of the process and the ring it types
// into are class-wide, installed by the first keyboard and taken away by the last.
HHOOK& keyboardHook()
{
    static HHOOK hook = nullptr;
    return hook;
}

int nextInRing(int index)
{
    return (index + 1) % X_InputDeviceKeyboard::kTypedKeyRingSize;
}

const char* cooperativeLevelErrorName(HRESULT result)
{
    switch (result) {
    case DIERR_INVALIDPARAM:
        return "DIERR_INVALIDPARAM";
    case DIERR_NOTINITIALIZED:
        return "DIERR_NOTINITIALIZED";
    case E_HANDLE:
        return "E_HANDLE";
    default:
        return "UNKNOWN";
    }
}

[[noreturn]] void raiseKeyboardReadFailure(HRESULT result)
{
    char unknown[32];
    const char* name = nullptr;
    switch (result) {
    case E_PENDING:
        name = "E_PENDING";
        break;
    case DIERR_NOTACQUIRED:
        name = "DIERR_NOTACQUIRED";
        break;
    case DIERR_NOTINITIALIZED:
        name = "DIERR_NOTINITIALIZED";
        break;
    case DIERR_INPUTLOST:
        name = "DIERR_INPUTLOST";
        break;
    case DIERR_INVALIDPARAM:
        name = "DIERR_INVALIDPARAM";
        break;
    default:
        std::snprintf(unknown, sizeof unknown, "UNKNOWN (%d)", static_cast<int>(result));
        name = unknown;
        break;
    }
    O_Exception::raise<X_InputDeviceException_CantRead>(
        "X_InputDeviceException: Can't GetState (Keyboard). ErrorCode: %s", name);
}
} // namespace

X_InputDeviceKeyboard::X_InputDeviceKeyboard(HINSTANCE instance, HWND window)
{
    init(instance, window);
}

X_InputDeviceKeyboard::~X_InputDeviceKeyboard()
{
    try {
        deinit();
    } catch (O_Exception*) {
        // Nothing is left to undo: the device is released whether or not the hook would go.
    }
}

void X_InputDeviceKeyboard::init(HINSTANCE instance, HWND window)
{
    deinit();
    try {
        X_InputDevice::init(instance, window);
        m_initialised = true;
        keyboardHook() = SetWindowsHookExA(WH_KEYBOARD, &hookProc, instance, GetCurrentThreadId());
        typedKeyRing() = {};
        createDevice(GUID_SysKeyboard, c_dfDIKeyboard, "Keyboard");
        const HRESULT level =
            m_device->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_NOWINKEY);
        if (FAILED(level)) {
            O_Exception::raise<X_InputDeviceException_CantSetCooperativeLevel>(
                "X_InputDeviceException: Couldn't SetCooperativeLevel (%s). ErrorCode: %s", "Keyboard",
                cooperativeLevelErrorName(level));
        }
        setBufferSize();
        m_clicks.assign(256, X_InputClickState{});
        m_device->Acquire();
    } catch (O_Exception*) {
        deinit();
        throw;
    }
}

void X_InputDeviceKeyboard::deinit()
{
    if (!m_initialised) {
        X_InputDevice::deinit();
        return;
    }
    m_clicks.clear();
    const HHOOK hook = keyboardHook();
    keyboardHook() = nullptr;
    const bool unhooked = !hook || UnhookWindowsHookEx(hook);
    if (m_device) {
        m_device->Unacquire();
        m_device->Release();
        m_device = nullptr;
    }
    m_keys.fill(0);
    m_initialised = false;
    X_InputDevice::deinit();
    // Reported once everything else is undone, so that a failing unhook leaks nothing.
    if (!unhooked) {
        O_Exception::raise<X_InputDeviceException_UnhookKBFailed>("X_InputDeviceException: Unhooking Keyboard failed");
    }
}

void X_InputDeviceKeyboard::unacquire()
{
    unacquireDevice();
}

void X_InputDeviceKeyboard::acquire()
{
    acquireDevice();
}

void X_InputDeviceKeyboard::update(float frameTime)
{
    TypedKeyRing& ring = typedKeyRing();
    ring.readable = ring.write;
    if (!m_device) {
        return;
    }
    const HRESULT acquired = m_device->Acquire();
    if (acquired != DI_OK && acquired != DI_NOEFFECT) {
        return; // not ours now: the last state stands
    }
    HRESULT result = m_device->GetDeviceState(static_cast<DWORD>(m_keys.size()), m_keys.data());
    if (FAILED(result)) {
        if (result != DIERR_INPUTLOST) {
            raiseKeyboardReadFailure(result);
        }
        if (FAILED(m_device->Acquire())) {
            deinit();
            O_Exception::raise<X_InputDeviceException_CantAcquire>("X_InputDeviceException: Can't acquire (%s)",
                                                                   "Keyboard");
        }
        result = m_device->GetDeviceState(static_cast<DWORD>(m_keys.size()), m_keys.data());
        if (FAILED(result)) {
            deinit();
            raiseKeyboardReadFailure(result);
        }
    }
    EventBuffer events;
    const DWORD count = readEvents(events, m_clicks);
    stepClicks(m_clicks, frameTime, events, count, 0);
}

const X_InputClickState* X_InputDeviceKeyboard::clickOf(int keyCode) const
{
    if (keyCode < 0 || keyCode >= static_cast<int>(m_clicks.size())) {
        return nullptr;
    }
    return &m_clicks[static_cast<std::size_t>(keyCode)];
}

bool X_InputDeviceKeyboard::isKeyDown(int keyCode) const
{
    return keyCode >= 0 && keyCode < 256 && m_keys[static_cast<std::size_t>(keyCode)] != 0;
}

bool X_InputDeviceKeyboard::isKeyDoubleClicked(int keyCode) const
{
    const X_InputClickState* click = clickOf(keyCode);
    return click && click->isDoubleClicked();
}

bool X_InputDeviceKeyboard::wasKeyPressed(int keyCode) const
{
    const X_InputClickState* click = clickOf(keyCode);
    return click && click->wasPressed();
}

bool X_InputDeviceKeyboard::wasKeyReleased(int keyCode) const
{
    const X_InputClickState* click = clickOf(keyCode);
    return click && click->wasReleased();
}

bool X_InputDeviceKeyboard::readTypedKey(int& virtualKey, int& character)
{
    bool repeated = false;
    return readTypedKey(virtualKey, character, repeated);
}

bool X_InputDeviceKeyboard::readTypedKey(int& virtualKey, int& character, bool& repeated)
{
    TypedKeyRing& ring = typedKeyRing();
    if (ring.read == ring.readable) {
        return false;
    }
    const TypedKeyEntry& entry = ring.entries[static_cast<std::size_t>(ring.read)];
    virtualKey = entry.virtualKey;
    character = entry.character;
    repeated = entry.repeated;
    ring.read = nextInRing(ring.read);
    return true;
}

bool X_InputDeviceKeyboard::isTypedBufferEmpty()
{
    return typedKeyRing().read == typedKeyRing().readable;
}

void X_InputDeviceKeyboard::flushTypedKeys()
{
    typedKeyRing() = {};
}

void X_InputDeviceKeyboard::typeKey(int virtualKey, int character, bool repeated)
{
    TypedKeyRing& ring = typedKeyRing();
    ring.entries[static_cast<std::size_t>(ring.write)] = {virtualKey, character & 0xFF, repeated};
    ring.write = nextInRing(ring.write);
    if (ring.write == ring.read) {
        // The oldest goes. When nothing was readable nothing stays readable: the readable end must not be
        // overtaken, or reading would run on through the whole ring.
        if (ring.readable == ring.read) {
            ring.readable = nextInRing(ring.readable);
        }
        ring.read = nextInRing(ring.read);
    }
}

LRESULT X_InputDeviceKeyboard::hookProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code < 0) {
        return CallNextHookEx(keyboardHook(), code, wParam, lParam);
    }
    // Releases type nothing, and with Alt held the key is the desktop's (Alt+Tab, Alt+F4), F10 alone still the
    // game's. A held key's auto-repeats are typed, marked, so that each reader decides what a held key repeats.
    constexpr LPARAM kIgnored = KF_UP_BIT | KF_ALTDOWN_BIT;
    if (code != HC_ACTION || (lParam & kIgnored)) {
        return 0;
    }
    std::array<BYTE, 256> keyboardState{};
    GetKeyboardState(keyboardState.data());
    WORD typed = 0;
    const int count =
        ToAscii(static_cast<UINT>(wParam), static_cast<UINT>((lParam >> 16) & 0xFF), keyboardState.data(), &typed, 0);
    typeKey(static_cast<int>(wParam), count == 1 ? typed & 0xFF : 0, (lParam & KF_REPEAT_BIT) != 0);
    return 0;
}
