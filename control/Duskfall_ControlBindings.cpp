/*
 * Maps the player's keys, mouse buttons and mouse axes to numbered game controls. One table,
 * shared by all Duskfall_ControlBindings objects and counted by them, holds the bindings and
 * settings: the first object to acquire it fills it with defaults and then from the application's
 * profile, the last to release it writes it back. Queries go from a control number through
 * isListening to its Duskfall_ControlBinding, which asks its button and axis bindings, and these
 * ask the live devices. Rebinding is polled: capture is called again and again until it returns
 * true. Mouse settings live both in the table and in the device, and the setters keep the two in
 * step.
 */
#include "control/Duskfall_ControlBindings.h"

#include "control/X_InputDevice.h"
#include "control/X_InputDeviceKeyboard.h"
#include "control/X_InputDeviceMouse.h"
#include "control/X_InputDisplayNames.h"
#include "control/X_InputSystem.h"

#include "O_Timer.h"

#include <afxwin.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

constexpr int kScanEscape = 1;
constexpr int kScanEnter = 28;
constexpr int kScanPadEnter = 156;
constexpr const char* kBindingsSection = "Input Settings";

// The numbers are written to the profile as they are, so reordering the entries would change the
// meaning of saved bindings. None must stay 0, the value a missing entry is read as.
enum ButtonType
{
    kButtonNone = 0,
    kButtonKey,
    kButtonMouse,
    kButtonJoystick,
    kButtonKeyDouble,
    kButtonMouseDouble,
    kButtonJoystickDouble,
};

// Saved as numbers like ButtonType, with 0 again standing for both none and a missing entry.
enum AxisType
{
    kAxisNone = 0,
    kAxisMouseX,
    kAxisMouseY,
    kAxisWheel,
};

// Bindings are found by control number. The mouse sensitivities and the double-click speed are
// copies of what the devices hold, needed when there is no mouse and when settings are pushed to
// the devices again.
struct BindingsTable
{
    Duskfall_ControlBinding controls[Duskfall_ControlBindings::kControlCount];
    int references = 0;
    bool invertMouse = false;
    bool invertMouseWheel = false;
    float mouseSensitivityX = 0.5f;
    float mouseSensitivityY = 0.5f;
    bool invertJoystick = false;
    float joystickSensitivity = 0.5f;
    float doubleClickSpeed = 0.5f;
    std::os separator;
    std::os unboundName;
};

// The one binding table of the process, counted: the first user loads it, the last saves it. Made on first use.
BindingsTable& bindingsTable()
{
    static BindingsTable table;
    return table;
}

// One capture runs at a time, whichever control it binds.
struct CaptureState
{
    // The press waiting to be bound, type and value together; they mean something only while
    // pending is true.
    int type = kButtonNone;
    int value = 0;
    bool pending = false;
    bool latched = false; // the Enter or click that opened the capture has been let go
    std::unique_ptr<O_Timer> timer = std::make_unique<O_Timer>();
};

CaptureState& captureState()
{
    static CaptureState state;
    return state;
}

// The tokens of the tips, in the order they are replaced, with their control and direction.
struct ControlToken
{
    const char* token;
    int control;
    int direction;
};

// Direction 0 is the side getAxis reports as 1 and direction 1 the side it reports as -1. The
// closing mark is part of the token, so slot 1's token does not match inside slot 10's and their
// order does not matter.
constexpr ControlToken kControlTokens[] = {
    {"#RUN#", Duskfall_ControlBindings::kMove, 0},
    {"#WALKBACK#", Duskfall_ControlBindings::kMove, 1},
    {"#STRAFELEFT#", Duskfall_ControlBindings::kStrafe, 0},
    {"#STAFERIGHT#", Duskfall_ControlBindings::kStrafe, 1},
    {"#SHOOT#", Duskfall_ControlBindings::kShoot, 0},
    {"#RELOAD#", Duskfall_ControlBindings::kReload, 0},
    {"#JUMP#", Duskfall_ControlBindings::kJump, 0},
    {"#CROUCH#", Duskfall_ControlBindings::kCrouch, 0},
    {"#DODGELEFT#", Duskfall_ControlBindings::kDodgeLeft, 0},
    {"#DODGERIGHT#", Duskfall_ControlBindings::kDodgeRight, 0},
    {"#DODGEFORWARD#", Duskfall_ControlBindings::kDodgeForward, 0},
    {"#DODGEBACKWARD#", Duskfall_ControlBindings::kDodgeBackward, 0},
    {"#DODGEMODIFIER#", Duskfall_ControlBindings::kDodgeModifier, 0},
    {"#AIMUP#", Duskfall_ControlBindings::kAimUpDown, 0},
    {"#AIMDOWN#", Duskfall_ControlBindings::kAimUpDown, 1},
    {"#AIMLEFT#", Duskfall_ControlBindings::kAimLeftRight, 0},
    {"#AIMRIGHT#", Duskfall_ControlBindings::kAimLeftRight, 1},
    {"#USE#", Duskfall_ControlBindings::kUse, 0},
    {"#BESTWEAPON#", Duskfall_ControlBindings::kBestWeapon, 0},
    {"#NEXTWEAPON#", Duskfall_ControlBindings::kCycleWeapon, 0},
    {"#PREVIOUSWEAPON#", Duskfall_ControlBindings::kCycleWeapon, 1},
    {"#SELECTWEAPONSLOT0#", Duskfall_ControlBindings::kWeaponSlot0, 0},
    {"#SELECTWEAPONSLOT1#", Duskfall_ControlBindings::kWeaponSlot0 + 1, 0},
    {"#SELECTWEAPONSLOT2#", Duskfall_ControlBindings::kWeaponSlot0 + 2, 0},
    {"#SELECTWEAPONSLOT3#", Duskfall_ControlBindings::kWeaponSlot0 + 3, 0},
    {"#SELECTWEAPONSLOT4#", Duskfall_ControlBindings::kWeaponSlot0 + 4, 0},
    {"#SELECTWEAPONSLOT5#", Duskfall_ControlBindings::kWeaponSlot0 + 5, 0},
    {"#SELECTWEAPONSLOT6#", Duskfall_ControlBindings::kWeaponSlot0 + 6, 0},
    {"#SELECTWEAPONSLOT7#", Duskfall_ControlBindings::kWeaponSlot0 + 7, 0},
    {"#SELECTWEAPONSLOT8#", Duskfall_ControlBindings::kWeaponSlot0 + 8, 0},
    {"#SELECTWEAPONSLOT9#", Duskfall_ControlBindings::kWeaponSlot0 + 9, 0},
    {"#SELECTWEAPONSLOT10#", Duskfall_ControlBindings::kWeaponSlot0 + 10, 0},
    {"#PAUSE#", Duskfall_ControlBindings::kPause, 0},
    {"#PAINKILLER#", Duskfall_ControlBindings::kPainkiller, 0},
    {"#SNIPERZOOM#", Duskfall_ControlBindings::kSniperZoom, 0},
    {"#SLOWMOTION#", Duskfall_ControlBindings::kSlowMotion, 0},
    {"#BULLETTIME#", Duskfall_ControlBindings::kBulletTime, 0},
};

bool isValidControl(int control)
{
    return control >= 0 && control < Duskfall_ControlBindings::kControlCount;
}

// Function keys stay the program's (console, screenshots, quick save) and Escape cancels, so none is bound.
bool isCapturableKey(int scanCode)
{
    return scanCode != kScanEscape && !(scanCode >= 59 && scanCode <= 68) && scanCode != 87 && scanCode != 88;
}

// The profile's floats are stored as ten-thousandths; anything outside 0..1 is taken for a broken entry.
float readProfileFraction(CWinApp& app, const char* entry, int fallback)
{
    // The cast to int comes before the scaling because GetProfileInt returns an unsigned number: a
    // stored negative becomes negative again and is caught by the range test. 5000 gives 0.5;
    // 12000 gives 1.2, which is replaced by 0.5.
    const float value =
        static_cast<float>(static_cast<int>(app.GetProfileInt(kBindingsSection, entry, fallback))) * 0.0001f;
    return value < 0.0f || value > 1.0f ? 0.5f : value;
}

void writeProfileFraction(CWinApp& app, const char* entry, float value)
{
    // Rounded, not cut off, so that a product a hair under a whole number does not lose a step
    // with each save and load. 0.25 is stored as 2500 and read back as 0.25.
    app.WriteProfileInt(kBindingsSection, entry, static_cast<int>(std::lround(value * 10000.0f)));
}

std::os controlEntryName(int control, const char* word)
{
    // The number is padded to two places, so control 3 has an entry starting with a space, " 3
    // Slider type", and control 12 has "12 Slider type". Loading and saving share this function;
    // changing the format would lose the players' saved bindings.
    char name[64];
    std::snprintf(name, sizeof(name), "%2d %s", control, word);
    return name;
}

// Indexed by button slot, then 0 for the type entry and 1 for the value entry.
constexpr const char* kButtonEntryWords[Duskfall_ControlBinding::kButtonCount][2] = {
    {"Button0 type", "Button0 value"},
    {"Button1 type", "Button1 value"},
    {"Button2 type", "Button2 value"},
    {"Button3 type", "Button3 value"},
};

// Pushes the table to the live devices, all settings at once. A setter that changes a device
// directly must therefore update the table too, or the next call here would bring the old value
// back.
void applyDeviceSettings()
{
    const BindingsTable& table = bindingsTable();
    if (X_InputDeviceMouse* mouse = X_InputSystem::getMouse()) {
        mouse->setInvertMouse(table.invertMouse);
        mouse->setInvertMouseWheel(table.invertMouseWheel);
        mouse->setSensitivityX(table.mouseSensitivityX);
        mouse->setSensitivityY(table.mouseSensitivityY);
    }
    X_InputDevice::setDoubleClickSpeed(table.doubleClickSpeed);
}

} // namespace

// The type selects the device and the question, the value the key or button. A missing device
// counts as nothing held, and so does a type with no case here, such as an odd number from the
// profile.
bool X_InputButtonBinding::isDown() const
{
    const X_InputDeviceKeyboard* keyboard = X_InputSystem::getKeyboard();
    const X_InputDeviceMouse* mouse = X_InputSystem::getMouse();
    switch (type) {
    case kButtonKey:
        return keyboard && keyboard->isKeyDown(value);
    case kButtonMouse:
        return mouse && mouse->isButtonDown(value);
    case kButtonKeyDouble:
        return keyboard && keyboard->isKeyDoubleClicked(value);
    case kButtonMouseDouble:
        return mouse && mouse->isButtonDoubleClicked(value);
    default:
        return false;
    }
}

// Only plain bindings have a press edge: a double-click binding answers through isDown and gives
// false here and in wasReleased.
bool X_InputButtonBinding::wasPressed() const
{
    const X_InputDeviceKeyboard* keyboard = X_InputSystem::getKeyboard();
    const X_InputDeviceMouse* mouse = X_InputSystem::getMouse();
    switch (type) {
    case kButtonKey:
        return keyboard && keyboard->wasKeyPressed(value);
    case kButtonMouse:
        return mouse && mouse->wasButtonPressed(value);
    default:
        return false;
    }
}

bool X_InputButtonBinding::wasReleased() const
{
    const X_InputDeviceKeyboard* keyboard = X_InputSystem::getKeyboard();
    const X_InputDeviceMouse* mouse = X_InputSystem::getMouse();
    switch (type) {
    case kButtonKey:
        return keyboard && keyboard->wasKeyReleased(value);
    case kButtonMouse:
        return mouse && mouse->wasButtonReleased(value);
    default:
        return false;
    }
}

// The device reports both movements in one call, so one of the two is dropped. Unlike buttons, the
// result is not limited to 1 and -1 here.
float X_InputAxisBinding::getValue() const
{
    const X_InputDeviceMouse* mouse = X_InputSystem::getMouse();
    if (!mouse) {
        return 0.0f;
    }
    float x = 0.0f;
    float y = 0.0f;
    switch (type) {
    case kAxisMouseX:
        mouse->getAxisDelta(x, y);
        return x;
    case kAxisMouseY:
        mouse->getAxisDelta(x, y);
        return y;
    case kAxisWheel:
        return mouse->getWheelStep();
    default:
        return 0.0f;
    }
}

// Buttons go before the axis, and direction 0 before direction 1: with both directions held the
// result is 1, not 0. The axis counts only when no button of the control is down.
float Duskfall_ControlBinding::getAxis() const
{
    if (first(0).isDown() || second(0).isDown()) {
        return 1.0f;
    }
    if (first(1).isDown() || second(1).isDown()) {
        return -1.0f;
    }
    return axis.getValue();
}

// Same precedence as getAxis but with press edges, so a held key counts once. The axis has no edge
// and is passed on as it is, which lets a wheel step act like a press.
float Duskfall_ControlBinding::getAxisPressed() const
{
    if (first(0).wasPressed() || second(0).wasPressed()) {
        return 1.0f;
    }
    if (first(1).wasPressed() || second(1).wasPressed()) {
        return -1.0f;
    }
    return axis.getValue();
}

// Looks at direction 0 alone, as do wasPressed and wasReleased. The second direction of a two-way
// control shows only in getAxis and getAxisPressed.
bool Duskfall_ControlBinding::isDown() const
{
    return first(0).isDown() || second(0).isDown();
}

bool Duskfall_ControlBinding::wasPressed() const
{
    return first(0).wasPressed() || second(0).wasPressed();
}

bool Duskfall_ControlBinding::wasReleased() const
{
    return first(0).wasReleased() || second(0).wasReleased();
}

// Writes the slot without looking for the same input elsewhere; assignButton does that. A slot
// outside the range is ignored.
void Duskfall_ControlBinding::setButton(int slot, int type, int value)
{
    if (slot < 0 || slot >= kButtonCount) {
        return;
    }
    buttons[slot].type = type;
    buttons[slot].value = value;
    buttons[slot].initialised = true;
}

void Duskfall_ControlBinding::setSlider(int type)
{
    axis.type = type;
    axis.initialised = true;
}

// An axis drives one control at a time: giving the wheel to another control takes it away from
// kCycleWeapon. The loop also visits this control, so its own axis must be set after it.
void Duskfall_ControlBinding::setSliderExclusive(int type)
{
    for (Duskfall_ControlBinding& control : bindingsTable().controls) {
        if (control.axis.type == type) {
            control.axis.type = kAxisNone;
        }
    }
    setSlider(type);
}

// Binds an input to one direction and takes it from whatever control had it. Each direction has
// two slots, direction and direction + 2. When both are filled the older one drops out: with keys
// 17 and 200 in slots 0 and 2, binding key 44 moves 200 to slot 0, puts 44 in slot 2 and forgets
// 17.
void Duskfall_ControlBinding::assignButton(int direction, int type, int value)
{
    // Runs before the slots are examined, so an input this control already has frees its own slot
    // first. With keys 17 and 200 bound, binding 200 again puts it back into slot 2 and keeps 17.
    for (Duskfall_ControlBinding& control : bindingsTable().controls) {
        for (X_InputButtonBinding& button : control.buttons) {
            if (button.type == type && button.value == value) {
                button.type = kButtonNone;
                button.value = 0;
            }
        }
    }
    const int firstSlot = direction & 1;
    const int secondSlot = firstSlot + 2;
    const bool firstTaken = buttons[firstSlot].value != 0;
    const bool secondTaken = buttons[secondSlot].value != 0;
    if (firstTaken && secondTaken) {
        setButton(firstSlot, buttons[secondSlot].type, buttons[secondSlot].value);
        setButton(secondSlot, type, value);
    } else if (firstTaken) {
        setButton(secondSlot, type, value);
    } else {
        setButton(firstSlot, type, value);
    }
}

// One step of listening for a new input, to be called every frame until it returns true. True
// means finished, whether something was bound or Escape cancelled. A plain press is not bound at
// once but remembered, since it may be the first half of a double press; wheel steps and double
// presses are bound immediately.
bool Duskfall_ControlBinding::capture(int direction)
{
    CaptureState& state = captureState();
    const X_InputDeviceKeyboard* keyboard = X_InputSystem::getKeyboard();
    const X_InputDeviceMouse* mouse = X_InputSystem::getMouse();
    // Leaves the state ready for the next capture. A remembered press is dropped by clearing
    // pending, so its type and value need no reset.
    const auto end = [&state] {
        state.pending = false;
        state.latched = false;
        return true;
    };
    const auto bindPending = [&state](int type, int value) {
        state.type = type;
        state.value = value;
        state.pending = true;
        state.timer->restart();
    };

    // Tested before the latch, so cancelling works even while Enter or the mouse button is still
    // held.
    if (keyboard && keyboard->isKeyDown(kScanEscape)) {
        return end();
    }
    // Without this wait the Enter or click that chose the menu entry would itself be taken as the
    // new binding.
    if (!state.latched) {
        const bool held = (keyboard && (keyboard->isKeyDown(kScanEnter) || keyboard->isKeyDown(kScanPadEnter))) ||
                          (mouse && mouse->isButtonDown(0));
        if (held) {
            return false;
        }
        state.latched = true;
    }
    if (mouse) {
        // The wheel is bound as an axis, which has no direction of its own: it serves both sides
        // of the control, whichever one was being captured.
        if (std::fabs(mouse->getWheelStep()) > 0.5f) {
            setSliderExclusive(kAxisWheel);
            return end();
        }
        for (int button = 0; button < mouse->getButtonCount(); ++button) {
            // Asked before the plain press and regardless of pending, so the second click turns a
            // remembered single click into a double-click binding.
            if (mouse->isButtonDoubleClicked(button)) {
                assignButton(direction, kButtonMouseDouble, button);
                return end();
            }
            // The first press wins; others are ignored until it has been bound or dropped.
            if (mouse->isButtonDown(button) && !state.pending) {
                bindPending(kButtonMouse, button);
                // Brings the latch test back for the next call: while the left button stays down,
                // capture returns before the timer check, so the click is bound only after it is
                // let go.
                state.latched = false;
            }
        }
    }
    if (keyboard) {
        // Double press before plain press, in the same order and for the same reason as with the
        // mouse buttons.
        for (int scanCode = 0; scanCode < 256; ++scanCode) {
            if (!isCapturableKey(scanCode)) {
                continue;
            }
            if (keyboard->isKeyDoubleClicked(scanCode)) {
                assignButton(direction, kButtonKeyDouble, scanCode);
                return end();
            }
            if (keyboard->isKeyDown(scanCode) && !state.pending) {
                bindPending(kButtonKey, scanCode);
            }
        }
    }
    // The double-click window, and a little more, must pass before a single press is known not to start a
    // double press.
    if (state.pending && state.timer->getAge() > X_InputClickState::getDoubleClickWindow() * 1.1f) {
        // Waiting 1.1 times the window means that a window of 0.4 binds the single press once its
        // age is over 0.44.
        assignButton(direction, state.type, state.value);
        return end();
    }
    return false;
}

// Empties both slots of the direction. The axis belongs to the whole control, so clearing either
// direction removes it for both.
void Duskfall_ControlBinding::clear(int direction)
{
    setButton(direction & 1, kButtonNone, 0);
    setButton((direction & 1) + 2, kButtonNone, 0);
    setSlider(kAxisNone);
}

// Lists the direction's first input, its second and the control's axis: names A, B and C with the
// separator "/" read "A/B/C". The axis name is the same for both directions.
std::os Duskfall_ControlBinding::getDisplayName(int direction) const
{
    const BindingsTable& table = bindingsTable();
    std::os name = getInputDisplayName(first(direction).type, first(direction).value);
    const std::os secondName = getInputDisplayName(second(direction).type, second(direction).value);
    if (!name.empty() && !secondName.empty()) {
        name += table.separator;
        name += secondName;
    }
    const std::os axisName = getAxisDisplayName(axis.type);
    if (!name.empty() && !axisName.empty()) {
        name += table.separator;
        name += axisName;
    }
    return name.empty() ? table.unboundName : name;
}

Duskfall_ControlBindings::Duskfall_ControlBindings(X_InputSystem* owner)
{
    controlBindingsAcquire(owner);
}

Duskfall_ControlBindings::~Duskfall_ControlBindings()
{
    controlBindingsRelease();
}

// Releasing first keeps one object from being counted twice. If it is the only user, a second
// acquire drops the count to 0, which saves the table, and then loads it again.
void Duskfall_ControlBindings::controlBindingsAcquire(X_InputSystem* owner)
{
    controlBindingsRelease();
    m_owner = owner;
    m_acquired = true;
    // The increment gives the old count, so only the step from 0 to 1 loads. Defaults come first
    // because loading leaves the table as it is when there is no application object to read a
    // profile from.
    if (bindingsTable().references++ == 0) {
        setDefaultControlBindings();
        loadControlBindings();
    }
}

void Duskfall_ControlBindings::controlBindingsRelease()
{
    // The flag is tested before the count goes down, so an object that holds no reference, such as
    // one released before its destructor runs, does not take away another's.
    if (m_acquired && --bindingsTable().references == 0) {
        saveControlBindings();
    }
    m_owner = nullptr;
    m_acquired = false;
}

// The common gate of the queries: without an owner, with input disabled or with the owner
// inactive, they report nothing pressed and no movement, and capture and clear change nothing.
bool Duskfall_ControlBindings::isListening() const
{
    return m_owner && X_InputSystem::isEnabled() && m_owner->isActive();
}

// The range check matters although getBinding accepts any number: getBinding falls back to control
// 0, whose input would otherwise be reported for a wrong number. The queries below follow the same
// pattern.
float Duskfall_ControlBindings::getAxis(int control) const
{
    return isListening() && isValidControl(control) ? getBinding(control).getAxis() : 0.0f;
}

float Duskfall_ControlBindings::getAxisPressed(int control) const
{
    return isListening() && isValidControl(control) ? getBinding(control).getAxisPressed() : 0.0f;
}

bool Duskfall_ControlBindings::isDown(int control) const
{
    return isListening() && isValidControl(control) && getBinding(control).isDown();
}

bool Duskfall_ControlBindings::wasPressed(int control) const
{
    return isListening() && isValidControl(control) && getBinding(control).wasPressed();
}

bool Duskfall_ControlBindings::wasReleased(int control) const
{
    return isListening() && isValidControl(control) && getBinding(control).wasReleased();
}

// The slot is checked here because a number past the last slot could still be a valid control and
// would then answer for that one.
bool Duskfall_ControlBindings::isWeaponSlotPressed(int slot) const
{
    return slot >= 0 && slot < kWeaponSlotCount && wasPressed(kWeaponSlot0 + slot);
}

// Read straight from the keyboard, as capture never binds Escape and so no control can stand for
// it.
bool Duskfall_ControlBindings::isEscapePressed() const
{
    const X_InputDeviceKeyboard* keyboard = X_InputSystem::getKeyboard();
    return isListening() && keyboard && keyboard->wasKeyPressed(kScanEscape);
}

// The bullet-time control doubles as the modifier: held together with a movement direction it also
// asks for a dodge.
bool Duskfall_ControlBindings::isDodgeModifierDown() const
{
    return isDown(kDodgeModifier) || isDown(kBulletTime);
}

// Positive strafe is left, because left is direction 0 of kStrafe. Either the dodge control of its
// own or modifier plus movement will do.
bool Duskfall_ControlBindings::isDodgeLeft() const
{
    return isDown(kDodgeLeft) || (isDodgeModifierDown() && getAxis(kStrafe) > 0.0f);
}

bool Duskfall_ControlBindings::isDodgeRight() const
{
    return isDown(kDodgeRight) || (isDodgeModifierDown() && getAxis(kStrafe) < 0.0f);
}

// Positive movement is forward, direction 0 of kMove.
bool Duskfall_ControlBindings::isDodgeForward() const
{
    return isDown(kDodgeForward) || (isDodgeModifierDown() && getAxis(kMove) > 0.0f);
}

bool Duskfall_ControlBindings::isDodgeBackward() const
{
    return isDown(kDodgeBackward) || (isDodgeModifierDown() && getAxis(kMove) < 0.0f);
}

bool Duskfall_ControlBindings::capture(int control, int direction)
{
    if (!isListening() || !isValidControl(control)) {
        return false;
    }
    // Reported as finished at once with nothing bound, so this control keeps the binding it has.
    if (control == kAimUpDown) {
        return true;
    }
    return getBinding(control).capture(direction);
}

void Duskfall_ControlBindings::clear(int control, int direction)
{
    if (isListening() && isValidControl(control)) {
        getBinding(control).clear(direction);
    }
}

// Works without listening, as it reads only the table; a number outside the range is named like an
// unbound control.
std::os Duskfall_ControlBindings::getDisplayName(int control, int direction)
{
    return isValidControl(control) ? getBinding(control).getDisplayName(direction) : bindingsTable().unboundName;
}

// Reads the value back after setting it, so the table stores what the device really kept, not what
// was asked for. Without a mouse the table keeps the request until the settings are next applied.
void Duskfall_ControlBindings::setMouseSensitivityX(float sensitivity)
{
    if (X_InputDeviceMouse* mouse = X_InputSystem::getMouse()) {
        mouse->setSensitivityX(sensitivity);
        sensitivity = mouse->getSensitivityX();
    }
    bindingsTable().mouseSensitivityX = sensitivity;
}

// The device's value counts while there is a mouse; the table stands in when there is none.
float Duskfall_ControlBindings::getMouseSensitivityX()
{
    const X_InputDeviceMouse* mouse = X_InputSystem::getMouse();
    return mouse ? mouse->getSensitivityX() : bindingsTable().mouseSensitivityX;
}

void Duskfall_ControlBindings::setMouseSensitivityY(float sensitivity)
{
    if (X_InputDeviceMouse* mouse = X_InputSystem::getMouse()) {
        mouse->setSensitivityY(sensitivity);
        sensitivity = mouse->getSensitivityY();
    }
    bindingsTable().mouseSensitivityY = sensitivity;
}

float Duskfall_ControlBindings::getMouseSensitivityY()
{
    const X_InputDeviceMouse* mouse = X_InputSystem::getMouse();
    return mouse ? mouse->getSensitivityY() : bindingsTable().mouseSensitivityY;
}

// The table is changed first, because applyDeviceSettings copies from it.
void Duskfall_ControlBindings::setInvertMouse(bool invert)
{
    bindingsTable().invertMouse = invert;
    applyDeviceSettings();
}

bool Duskfall_ControlBindings::getInvertMouse()
{
    return bindingsTable().invertMouse;
}

void Duskfall_ControlBindings::setInvertMouseWheel(bool invert)
{
    bindingsTable().invertMouseWheel = invert;
    applyDeviceSettings();
}

bool Duskfall_ControlBindings::getInvertMouseWheel()
{
    return bindingsTable().invertMouseWheel;
}

// Kept in the table and the profile only; applyDeviceSettings passes no joystick setting on.
void Duskfall_ControlBindings::setJoystickSensitivity(float sensitivity)
{
    bindingsTable().joystickSensitivity = sensitivity;
}

float Duskfall_ControlBindings::getJoystickSensitivity()
{
    return bindingsTable().joystickSensitivity;
}

void Duskfall_ControlBindings::setInvertJoystick(bool invert)
{
    bindingsTable().invertJoystick = invert;
}

bool Duskfall_ControlBindings::getInvertJoystick()
{
    return bindingsTable().invertJoystick;
}

// Stored as read back, like the mouse sensitivities, so that a later applyDeviceSettings repeats
// the value in force.
void Duskfall_ControlBindings::setDoubleClickSpeed(float speed)
{
    X_InputDevice::setDoubleClickSpeed(speed);
    bindingsTable().doubleClickSpeed = X_InputDevice::getDoubleClickSpeed();
}

float Duskfall_ControlBindings::getDoubleClickSpeed()
{
    return X_InputDevice::getDoubleClickSpeed();
}

void Duskfall_ControlBindings::setBindingNameSeparator(const std::os& separator)
{
    bindingsTable().separator = separator;
}

void Duskfall_ControlBindings::setUnboundName(const std::os& name)
{
    bindingsTable().unboundName = name;
}

// Replaces every control token in the text with the name of the input bound now; text between
// tokens stays. Call it again after a rebinding, as the result is plain text.
std::os Duskfall_ControlBindings::expandControlTokens(const std::os& text)
{
    std::os expanded = text;
    for (const ControlToken& entry : kControlTokens) {
        const std::os token = entry.token;
        // Searching on after the inserted name, never again from the start: a name holding its own token would
        // otherwise be replaced forever.
        std::os::size_type at = expanded.find(token);
        while (at != std::os::npos) {
            const std::os name = getDisplayName(entry.control, entry.direction);
            expanded.replace(at, token.size(), name);
            // In "Press #USE# now" the token is at 6; with the name "E" the search goes on at 7,
            // just behind it.
            at = expanded.find(token, at + name.size());
        }
    }
    return expanded;
}

void Duskfall_ControlBindings::setDefaultControlBindings()
{
    BindingsTable& table = bindingsTable();
    // Clearing both directions empties all four slots and the axis, so nothing of an earlier
    // binding survives beside the defaults.
    for (Duskfall_ControlBinding& control : table.controls) {
        control.clear(0);
        control.clear(1);
    }
    // (control, button slot, type, value): slots 0 and 1 are each direction's first input, 2 and 3 its second.
    const struct
    {
        int control;
        int slot;
        int type;
        int value;
    } defaults[] = {
        {kMove, 0, kButtonKey, 17},        {kMove, 1, kButtonKey, 31},        {kMove, 2, kButtonKey, 200},
        {kMove, 3, kButtonKey, 208},       {kStrafe, 0, kButtonKey, 30},      {kStrafe, 1, kButtonKey, 32},
        {kStrafe, 2, kButtonKey, 203},     {kStrafe, 3, kButtonKey, 205},     {kShoot, 0, kButtonMouse, 0},
        {kReload, 0, kButtonKey, 19},      {kReload, 2, kButtonKey, 82},      {kJump, 0, kButtonKey, 57},
        {kJump, 2, kButtonKey, 54},        {kCrouch, 0, kButtonKey, 46},      {kCrouch, 2, kButtonKey, 157},
        {kUse, 0, kButtonKey, 18},         {kUse, 2, kButtonKey, 28},         {kBestWeapon, 0, kButtonKey, 34},
        {kCycleWeapon, 0, kButtonKey, 26}, {kCycleWeapon, 1, kButtonKey, 27}, {kPause, 0, kButtonKey, 25},
        {kPause, 2, kButtonKey, 197},      {kPainkiller, 0, kButtonKey, 15},  {kPainkiller, 2, kButtonKey, 14},
        {kSniperZoom, 0, kButtonKey, 16},  {kSniperZoom, 2, kButtonKey, 79},  {kBulletTime, 0, kButtonMouse, 1},
        {kBulletTime, 2, kButtonKey, 42},
    };
    // Uses setButton, which does not remove duplicates, so an input must appear only once among
    // the defaults, counting the weapon keys set below.
    for (const auto& entry : defaults) {
        table.controls[entry.control].setButton(entry.slot, entry.type, entry.value);
    }
    // Slot 0 gets scan code 2 and slot 5 gets 7. Weapon slots after these start unbound.
    for (int slot = 0; slot < 6; ++slot) {
        table.controls[kWeaponSlot0 + slot].setButton(0, kButtonKey, 2 + slot);
    }
    // These go beside the buttons: kCycleWeapon has two keys as well as the wheel, and its keys
    // take precedence in getAxis.
    table.controls[kAimUpDown].setSlider(kAxisMouseY);
    table.controls[kAimLeftRight].setSlider(kAxisMouseX);
    table.controls[kCycleWeapon].setSlider(kAxisWheel);

    table.invertMouse = false;
    table.invertMouseWheel = false;
    table.mouseSensitivityX = 0.5f;
    table.mouseSensitivityY = 0.5f;
    table.invertJoystick = false;
    table.joystickSensitivity = 0.5f;
    table.doubleClickSpeed = 0.5f;
    applyDeviceSettings();
}

void Duskfall_ControlBindings::loadControlBindings()
{
    CWinApp* app = AfxGetApp();
    if (!app) {
        return;
    }
    // A missing version entry reads as 0. For a version that is too old the stored bindings are
    // not looked at, and the player starts from the defaults.
    if (static_cast<int>(app->GetProfileInt(kBindingsSection, "Input Settings Version", 0)) < kSettingsVersion) {
        setDefaultControlBindings();
        return;
    }
    BindingsTable& table = bindingsTable();
    for (int i = 0; i < kControlCount; ++i) {
        Duskfall_ControlBinding& control = table.controls[i];
        // Overwrites each default, even when an entry is missing: that reads as 0 and leaves the
        // slot or axis unbound rather than at its default.
        control.setSlider(
            static_cast<int>(app->GetProfileInt(kBindingsSection, controlEntryName(i, "Slider type").c_str(), 0)));
        for (int slot = 0; slot < Duskfall_ControlBinding::kButtonCount; ++slot) {
            const int type = static_cast<int>(
                app->GetProfileInt(kBindingsSection, controlEntryName(i, kButtonEntryWords[slot][0]).c_str(), 0));
            const int value = static_cast<int>(
                app->GetProfileInt(kBindingsSection, controlEntryName(i, kButtonEntryWords[slot][1]).c_str(), 0));
            // Taken as stored, without a range check on the type; the button queries answer false
            // for a type they do not know.
            control.setButton(slot, type, value);
        }
    }
    table.invertMouse = app->GetProfileInt(kBindingsSection, "Invert Mouse", 0) != 0;
    table.invertMouseWheel = app->GetProfileInt(kBindingsSection, "Invert Mouse Wheel", 0) != 0;
    table.mouseSensitivityX = readProfileFraction(*app, "Mouse Sensitivity X", 5000);
    table.mouseSensitivityY = readProfileFraction(*app, "Mouse Sensitivity Y", 5000);
    table.invertJoystick = app->GetProfileInt(kBindingsSection, "Invert Joystick", 0) != 0;
    table.joystickSensitivity = readProfileFraction(*app, "Joystick Sensitivity", 5000);
    // A missing entry gives 0.05, not the 0.5 of the defaults: profiles written before the entry existed keep
    // the speed their players had.
    table.doubleClickSpeed = readProfileFraction(*app, "Double-Click Speed", 500);
    // Until this call the mouse and the double-click speed still have the settings applied with
    // the defaults.
    applyDeviceSettings();
}

void Duskfall_ControlBindings::saveControlBindings()
{
    CWinApp* app = AfxGetApp();
    if (!app) {
        return;
    }
    BindingsTable& table = bindingsTable();
    // Marks the entries as current, so that the next load accepts them instead of going back to
    // the defaults.
    app->WriteProfileInt(kBindingsSection, "Input Settings Version", kSettingsVersion);
    for (int i = 0; i < kControlCount; ++i) {
        const Duskfall_ControlBinding& control = table.controls[i];
        app->WriteProfileInt(kBindingsSection, controlEntryName(i, "Slider type").c_str(), control.axis.type);
        for (int slot = 0; slot < Duskfall_ControlBinding::kButtonCount; ++slot) {
            app->WriteProfileInt(kBindingsSection, controlEntryName(i, kButtonEntryWords[slot][0]).c_str(),
                                 control.buttons[slot].type);
            app->WriteProfileInt(kBindingsSection, controlEntryName(i, kButtonEntryWords[slot][1]).c_str(),
                                 control.buttons[slot].value);
        }
    }
    // The devices have the last word on these settings, so their values are fetched before
    // writing. Without a mouse the table's own copies are saved.
    if (const X_InputDeviceMouse* mouse = X_InputSystem::getMouse()) {
        table.mouseSensitivityX = mouse->getSensitivityX();
        table.mouseSensitivityY = mouse->getSensitivityY();
    }
    table.doubleClickSpeed = X_InputDevice::getDoubleClickSpeed();
    app->WriteProfileInt(kBindingsSection, "Invert Mouse", table.invertMouse ? 1 : 0);
    app->WriteProfileInt(kBindingsSection, "Invert Mouse Wheel", table.invertMouseWheel ? 1 : 0);
    writeProfileFraction(*app, "Mouse Sensitivity X", table.mouseSensitivityX);
    writeProfileFraction(*app, "Mouse Sensitivity Y", table.mouseSensitivityY);
    app->WriteProfileInt(kBindingsSection, "Invert Joystick", table.invertJoystick ? 1 : 0);
    writeProfileFraction(*app, "Joystick Sensitivity", table.joystickSensitivity);
    writeProfileFraction(*app, "Double-Click Speed", table.doubleClickSpeed);
}

// Yields a usable reference for any number by falling back to control 0. Callers that must tell a
// wrong number apart check it with isValidControl first.
Duskfall_ControlBinding& Duskfall_ControlBindings::getBinding(int control)
{
    return bindingsTable().controls[isValidControl(control) ? control : 0];
}

int Duskfall_ControlBindings::getReferenceCount()
{
    return bindingsTable().references;
}

// Replaces the capture timer with one that runs on the given clock. The old timer goes together
// with the age of a waiting press, so change clocks between captures.
void Duskfall_ControlBindings::setCaptureClock(const O_Clock* clock)
{
    captureState().timer = std::make_unique<O_Timer>(clock);
}
