#include "control/X_InputSystem.h"

#include "control/X_InputDeviceKeyboard.h"

#include <array>

namespace {
struct TypedKey
{
    int virtualKey;
    int character;
};

// The program has one keyboard, so one buffer of typed keys serves every handle.
struct TypedKeyBuffer
{
    std::array<TypedKey, X_InputSystem::kTypedKeyCapacity> keys{};
    int first = 0;
    int count = 0;
};

TypedKeyBuffer& buffer()
{
    static TypedKeyBuffer typed;
    return typed;
}

bool& inputActive()
{
    static bool active = false;
    return active;
}
} // namespace

X_InputSystem::X_InputSystem(HINSTANCE, HWND)
{}

void X_InputSystem::activate()
{
    flushTypedKeys();
    m_active = true;
}

void X_InputSystem::deactivate()
{
    m_active = false;
}

void X_InputSystem::update(float)
{
    // The keyboard feeds typed keys as they arrive; nothing is polled per frame.
}

bool X_InputSystem::readTypedKey(int& virtualKey, int& character)
{
    TypedKeyBuffer& typed = buffer();
    if (!m_active || typed.count == 0) {
        return false;
    }
    const TypedKey& key = typed.keys[static_cast<std::size_t>(typed.first)];
    virtualKey = key.virtualKey;
    character = key.character;
    typed.first = (typed.first + 1) % kTypedKeyCapacity;
    --typed.count;
    return true;
}

int X_InputSystem::getModifierKeys() const
{
    if (!m_active || !inputActive()) {
        return 0;
    }
    // The shared virtual keys are down while either the left or the right key is.
    const auto held = [](int virtualKey) { return (GetAsyncKeyState(virtualKey) & 0x8000) != 0; };
    return (held(VK_CONTROL) ? kCtrlKey : 0) | (held(VK_SHIFT) ? kShiftKey : 0) | (held(VK_MENU) ? kAltKey : 0);
}

void X_InputSystem::typeKey(int virtualKey, int character)
{
    TypedKeyBuffer& typed = buffer();
    if (typed.count == kTypedKeyCapacity) {
        return;
    }
    typed.keys[static_cast<std::size_t>((typed.first + typed.count) % kTypedKeyCapacity)] = {virtualKey, character};
    ++typed.count;
}

void X_InputSystem::flushTypedKeys()
{
    buffer().first = 0;
    buffer().count = 0;
}

void X_InputSystem::enableAll()
{
    // No input device exists yet to acquire; the flag is what the modes read.
    inputActive() = true;
}

void X_InputSystem::disableAll()
{
    inputActive() = false;
}

bool X_InputSystem::isInputActive()
{
    return inputActive();
}

X_InputDeviceKeyboard* X_InputSystem::getKeyboard()
{
    static X_InputDeviceKeyboard keyboard;
    return &keyboard;
}
