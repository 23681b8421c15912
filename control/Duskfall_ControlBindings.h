#pragma once

// The player's 32 controls and the keys, mouse buttons and mouse axes bound to them: one table for the whole
// program, loaded from the application profile ("Input Settings") when its first user comes and saved when its
// last user goes. Users reach it through a handle owned by a mode; a handle answers only while input is enabled
// and its owner's input handle is active, so a mode without the input focus sees every control idle. Main thread
// only.

#include "O_String.h"

class O_Clock;
class X_InputSystem;

// One input bound to one direction of a control. Types: 0 none, 1 key (value: scan code), 2 mouse button (index),
// 3 joystick button, 4 to 6 the double clicks of the three. No joystick exists here, so 3 and 6 are never down.
struct X_InputButtonBinding
{
    int type = 0;
    int value = 0;
    bool initialised = false;

    bool isDown() const;
    // The edges of the last input update, for types 1 to 3 only.
    bool wasPressed() const;
    bool wasReleased() const;
};

// An axis bound to a control. Types: 0 none, 1 mouse left-right, 2 mouse up-down, 3 mouse wheel (-1, 0, +1),
// 4 to 9 the joystick's axes (0 without one).
struct X_InputAxisBinding
{
    int type = 0;
    bool initialised = false;

    float getValue() const;
};

class Duskfall_ControlBinding
{
public:
    static constexpr int kButtonCount = 4;

    // Buttons 0 and 2 serve direction 0 (the positive or only one), 1 and 3 direction 1.
    X_InputButtonBinding buttons[kButtonCount];
    X_InputAxisBinding axis;

    // +1 while a direction-0 button is down, else -1 while a direction-1 button is, else the axis: keys win over
    // the mouse.
    float getAxis() const;
    // The same from the presses of this frame.
    float getAxisPressed() const;
    // Direction 0's first or second button.
    bool isDown() const;
    bool wasPressed() const;
    bool wasReleased() const;

    void setButton(int slot, int type, int value);
    void setSlider(int type);
    // No other control keeps this axis.
    void setSliderExclusive(int type);
    // Binds an input to a direction: it leaves every other control first; a direction holding two inputs drops
    // the older. A binding of value 0 (mouse button 0, scan code 0) counts as free and is replaced first.
    void assignButton(int direction, int type, int value);
    // Polled once per frame while the options menu waits for an input: true once the capture has ended, bound or
    // cancelled with Escape. A single press is bound only when no second press followed within the double-click
    // time, a double press at once as its double-click type; the wheel binds the wheel axis. The key or click
    // that opened the capture, the function keys and mouse movement are never taken. One capture runs at a time.
    bool capture(int direction);
    void clear(int direction);
    // The names of the direction's inputs and of the axis, joined by the separator; the unbound text when none.
    std::os getDisplayName(int direction) const;

private:
    const X_InputButtonBinding& first(int direction) const { return buttons[direction & 1]; }
    const X_InputButtonBinding& second(int direction) const { return buttons[(direction & 1) + 2]; }
};

class Duskfall_ControlBindings
{
public:
    static constexpr int kControlCount = 32;
    static constexpr int kWeaponSlotCount = 11;
    static constexpr int kSettingsVersion = 9;

    // The controls by index.
    enum Control
    {
        kMove = 0, // forward +1, back -1
        kStrafe,   // left +1, right -1
        kShoot,
        kReload,
        kJump,
        kCrouch,
        kDodgeLeft,
        kDodgeRight,
        kDodgeForward,
        kDodgeBackward,
        kDodgeModifier,
        kAimUpDown,
        kAimLeftRight,
        kUse,
        kWeaponSlot0, // to kWeaponSlot0 + 10
        kBestWeapon = kWeaponSlot0 + kWeaponSlotCount,
        kCycleWeapon, // direction 0 the previous weapon, 1 the next
        kPause,
        kPainkiller,
        kSniperZoom,
        kSlowMotion,
        kBulletTime,
    };

    // Acquires for owner (observed, the owning mode's input handle).
    explicit Duskfall_ControlBindings(X_InputSystem* owner);
    ~Duskfall_ControlBindings();
    Duskfall_ControlBindings(const Duskfall_ControlBindings&) = delete;
    Duskfall_ControlBindings& operator=(const Duskfall_ControlBindings&) = delete;

    // The first user loads the table from the profile (the defaults before it), the last one saves it.
    void controlBindingsAcquire(X_InputSystem* owner);
    void controlBindingsRelease();
    bool isAcquired() const { return m_acquired; }

    // Idle (0, false) unless input is enabled and the owner active.
    float getAxis(int control) const;
    float getAxisPressed(int control) const;
    bool isDown(int control) const;
    bool wasPressed(int control) const;
    bool wasReleased(int control) const;
    bool isWeaponSlotPressed(int slot) const;
    bool isEscapePressed() const;
    // The dodge modifier is the dodge-modifier or the bullet-time control held; with it held the movement
    // directions dodge too.
    bool isDodgeModifierDown() const;
    bool isDodgeLeft() const;
    bool isDodgeRight() const;
    bool isDodgeForward() const;
    bool isDodgeBackward() const;

    // For the options menu; capture answers false and clear does nothing unless input is enabled and the owner
    // active. The aim up-down control offers no capture (answers true at once). Weapon slots are their control
    // with direction 0.
    bool capture(int control, int direction);
    void clear(int control, int direction);
    static std::os getDisplayName(int control, int direction);

    // The device settings, 0..1 where a float: applied to the mouse and the double-click recognition at once.
    // The joystick's are only kept, as no joystick exists here.
    static void setMouseSensitivityX(float sensitivity);
    static float getMouseSensitivityX();
    static void setMouseSensitivityY(float sensitivity);
    static float getMouseSensitivityY();
    static void setInvertMouse(bool invert);
    static bool getInvertMouse();
    static void setInvertMouseWheel(bool invert);
    static bool getInvertMouseWheel();
    static void setJoystickSensitivity(float sensitivity);
    static float getJoystickSensitivity();
    static void setInvertJoystick(bool invert);
    static bool getInvertJoystick();
    static void setDoubleClickSpeed(float speed);
    static float getDoubleClickSpeed();

    // The menu's texts; both empty at first.
    static void setBindingNameSeparator(const std::os& separator);
    static void setUnboundName(const std::os& name);

    // The HUD's tips: every control token ("#RUN#", "#JUMP#", ...) replaced by the names bound to it.
    static std::os expandControlTokens(const std::os& text);

    static void setDefaultControlBindings();
    // From the application profile; an older or missing version gives the defaults. Without an application the
    // defaults stand and nothing is saved.
    static void loadControlBindings();
    static void saveControlBindings();

    static Duskfall_ControlBinding& getBinding(int control);
    static int getReferenceCount();
    // The capture's timer reads this clock (null: the monotonic clock); tests step their own.
    static void setCaptureClock(const O_Clock* clock);

private:
    bool isListening() const;

    X_InputSystem* m_owner = nullptr;
    bool m_acquired = false;
};
