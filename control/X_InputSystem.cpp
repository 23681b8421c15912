/*
 * Shares one keyboard and one mouse among all handles by counting them, and lets a handle's key
 * queries through only when two switches are on. The enabled flag is common to all handles and
 * follows enableAll and disableAll; the active flag belongs to each handle. update is static and
 * reads the shared devices once for everyone, so calling it per handle would step the wheel and
 * the clicks several times a frame. getKeyboard and getMouse bypass both switches.
 */
#include "control/X_InputSystem.h"

#include "control/X_InputDeviceKeyboard.h"
#include "control/X_InputDeviceMouse.h"

#include <memory>

namespace {
// The devices every handle shares: class-wide, made by the first handle, deleted with the last.
struct SharedInputDevices
{
    bool enabled = true;
    // Counts initialised handles; init and deinit must change it in pairs.
    int handles = 0;
    std::unique_ptr<X_InputDeviceKeyboard> keyboard;
    std::unique_ptr<X_InputDeviceMouse> mouse;
};

SharedInputDevices& sharedInputDevices()
{
    static SharedInputDevices shared;
    return shared;
}

// Key codes of the modifier keys, left then right.
constexpr int kCtrlCodes[] = {29, 157};
// The right Shift has a scan code of its own, while the right Ctrl and Alt are the left code plus
// 128, as in 56 + 128 = 184.
constexpr int kShiftCodes[] = {42, 54};
constexpr int kAltCodes[] = {56, 184};
} // namespace

X_InputSystem::X_InputSystem(HINSTANCE instance, HWND window)
{
    init(instance, window);
}

X_InputSystem::~X_InputSystem()
{
    deinit();
}

void X_InputSystem::init(HINSTANCE instance, HWND window)
{
    // Gives back the count this handle may already hold, so that a second init does not count it
    // twice.
    deinit();
    m_instance = instance;
    m_window = window;
    m_initialised = true;
    SharedInputDevices& shared = sharedInputDevices();
    if (shared.handles++ == 0) {
        try {
            shared.keyboard = std::make_unique<X_InputDeviceKeyboard>(instance, window);
            shared.mouse = std::make_unique<X_InputDeviceMouse>(instance, window);
        } catch (...) {
            // The count was already raised, so deinit brings it back to 0 and deletes a keyboard
            // whose mouse failed. The next handle then tries again from the start.
            deinit();
            throw;
        }
    }
}

void X_InputSystem::deinit()
{
    if (m_initialised) {
        SharedInputDevices& shared = sharedInputDevices();
        if (--shared.handles == 0) {
            shared.keyboard.reset();
            shared.mouse.reset();
        }
    }
    m_active = false;
    m_instance = nullptr;
    m_window = nullptr;
    m_initialised = false;
}

void X_InputSystem::activate()
{
    // Has to come before the flush, which does nothing for an inactive handle.
    m_active = true;
    flushTypedKeys();
}

void X_InputSystem::deactivate()
{
    m_active = false;
}

bool X_InputSystem::isKeyDown(int keyCode) const
{
    const SharedInputDevices& shared = sharedInputDevices();
    return shared.enabled && m_active && shared.keyboard && shared.keyboard->isKeyDown(keyCode);
}

bool X_InputSystem::isTypedBufferEmpty() const
{
    return !sharedInputDevices().enabled || !m_active || X_InputDeviceKeyboard::isTypedBufferEmpty();
}

bool X_InputSystem::readTypedKey(int& virtualKey, int& character)
{
    bool repeated = false;
    return readTypedKey(virtualKey, character, repeated);
}

bool X_InputSystem::readTypedKey(int& virtualKey, int& character, bool& repeated)
{
    return sharedInputDevices().enabled && m_active &&
           X_InputDeviceKeyboard::readTypedKey(virtualKey, character, repeated);
}

void X_InputSystem::flushTypedKeys()
{
    if (sharedInputDevices().enabled && m_active) {
        X_InputDeviceKeyboard::flushTypedKeys();
    }
}

int X_InputSystem::getModifierKeys() const
{
    // Goes through the gated isKeyDown, so an inactive handle reports 0. Left Ctrl with right
    // Shift gives 1 | 2 = 3.
    const auto held = [this](const int(&codes)[2]) { return isKeyDown(codes[0]) || isKeyDown(codes[1]); };
    return (held(kCtrlCodes) ? kCtrlKey : 0) | (held(kShiftCodes) ? kShiftKey : 0) | (held(kAltCodes) ? kAltKey : 0);
}

void X_InputSystem::update(float rawFrameTime)
{
    SharedInputDevices& shared = sharedInputDevices();
    if (!shared.enabled) {
        return;
    }
    if (shared.keyboard) {
        shared.keyboard->update(rawFrameTime);
    }
    if (shared.mouse) {
        shared.mouse->update(rawFrameTime);
    }
}

void X_InputSystem::typeKey(int virtualKey, int character, bool repeated)
{
    // Not gated: the ring takes keys even while input is disabled, and only reading them is held
    // back.
    X_InputDeviceKeyboard::typeKey(virtualKey, character, repeated);
}

void X_InputSystem::enableAll()
{
    SharedInputDevices& shared = sharedInputDevices();
    if (shared.keyboard) {
        shared.keyboard->acquire();
    }
    if (shared.mouse) {
        shared.mouse->acquire();
    }
    shared.enabled = true;
}

void X_InputSystem::disableAll()
{
    SharedInputDevices& shared = sharedInputDevices();
    if (shared.keyboard) {
        shared.keyboard->unacquire();
    }
    if (shared.mouse) {
        shared.mouse->unacquire();
    }
    // The handles keep their own active flags, so the same one answers again after enableAll.
    shared.enabled = false;
}

bool X_InputSystem::isEnabled()
{
    return sharedInputDevices().enabled;
}

void X_InputSystem::reacquireKeyboard()
{
    if (X_InputDeviceKeyboard* keyboard = sharedInputDevices().keyboard.get()) {
        keyboard->unacquire();
        keyboard->acquire();
    }
    // Updates the mouse as well, whose movement rates are then 0 until the next timed update.
    // While input is disabled this does nothing.
    update(0.0f);
}

X_InputDeviceKeyboard* X_InputSystem::getKeyboard()
{
    // The pointer stays owned here and dangles once the last handle is gone, so callers should not
    // keep it.
    return sharedInputDevices().keyboard.get();
}

X_InputDeviceMouse* X_InputSystem::getMouse()
{
    return sharedInputDevices().mouse.get();
}
