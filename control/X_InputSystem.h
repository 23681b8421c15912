#pragma once

// The input handle of one mode. Every mode creates one for the program instance and the game window; the mode
// that holds the input focus activates its handle, and only an active handle reads the keys typed since it
// was activated. The typed keys of the whole program arrive in one buffer, fed by the platform's keyboard.
// Main thread only.

#include <windows.h>

#include "O_String.h"

class X_InputDeviceKeyboard;

class X_InputSystem
{
public:
    static constexpr int kTypedKeyCapacity = 64; // keys typed and not yet read; further keys are dropped
    // The bits of getModifierKeys.
    static constexpr int kCtrlKey = 1;
    static constexpr int kShiftKey = 2;
    static constexpr int kAltKey = 4;

    X_InputSystem(HINSTANCE instance, HWND window);
    ~X_InputSystem() = default;
    X_InputSystem(const X_InputSystem&) = delete;
    X_InputSystem& operator=(const X_InputSystem&) = delete;

    // The handle receives typed keys from now on; keys typed before are dropped.
    void activate();
    void deactivate();
    bool isActive() const { return m_active; }

    // Once per frame with the raw, unsmoothed frame time in seconds: the devices read their state.
    static void update(float rawFrameTime);

    // The next (Windows virtual key, character) pair typed since the last read; false when the handle is not
    // active or nothing is left.
    bool readTypedKey(int& virtualKey, int& character);

    // The modifier keys held now, left or right (kCtrlKey, kShiftKey, kAltKey), as the platform keyboard last
    // reported them; 0 when the handle is not active or input is disabled.
    int getModifierKeys() const;

    // The keyboard hands each typed key here: its Windows virtual key and the character it types (0 for none).
    static void typeKey(int virtualKey, int character);
    // Drops every key typed and not yet read.
    static void flushTypedKeys();

    // The program gains or loses the focus: the input devices are acquired or released (each only when it was
    // created) and the global input-active flag follows.
    static void enableAll();
    static void disableAll();
    static bool isInputActive();
    // The program's one keyboard, for a key's state right now.
    static X_InputDeviceKeyboard* getKeyboard();

    // The names of keys and mouse inputs that the control screens and the HUD's tips show, read from the
    // "input.txt" of the current directory: any number of blocks "key" (ScanCode, KeyName) and one block "names"
    // (MouseButtonName, MouseWheelName, MouseLRName, MouseUDName, DoubleClick). Throws the script's and the
    // file's exceptions, naming the file; the names are empty then.
    static void loadKeyNames();
    // False when input.txt names no such scan code.
    static bool findKeyName(int scanCode, std::os& name);
    static const std::os& getMouseButtonName();
    static const std::os& getMouseWheelName();
    static const std::os& getMouseLRName();
    static const std::os& getMouseUDName();
    static const std::os& getDoubleClickSuffix();

    // What the mouse's movement is multiplied by: narrower than 1 while a scope narrows the view, so that aiming
    // keeps its feel. 1 at first.
    void setMouseSensitivityScale(float scale) { m_mouseSensitivityScale = scale; }
    float getMouseSensitivityScale() const { return m_mouseSensitivityScale; }

private:
    bool m_active = false;
    float m_mouseSensitivityScale = 1.0f;
};
