#pragma once

// The input handle of one mode. Every mode creates one for the program instance and the game window; the first
// handle creates the keyboard and the mouse, the last one gone deletes them. The mode that holds the input focus
// activates its handle, and only an active handle, while input is enabled (the program has the focus), answers
// keys and typed keys. Main thread only.

#include <windows.h>

#include "O_String.h"

class X_InputDeviceKeyboard;
class X_InputDeviceMouse;

class X_InputSystem
{
public:
    // The bits of getModifierKeys.
    static constexpr int kCtrlKey = 1;
    static constexpr int kShiftKey = 2;
    static constexpr int kAltKey = 4;

    // Throws X_InputDeviceException_* when the first handle cannot set up a device.
    X_InputSystem(HINSTANCE instance, HWND window);
    ~X_InputSystem();
    X_InputSystem(const X_InputSystem&) = delete;
    X_InputSystem& operator=(const X_InputSystem&) = delete;

    void init(HINSTANCE instance, HWND window);
    void deinit();

    // The handle answers from now on; keys typed before are dropped.
    void activate();
    void deactivate();
    bool isActive() const { return m_active; }

    // Gated: false, empty, nothing while input is disabled or the handle inactive.
    bool isKeyDown(int keyCode) const;
    bool isTypedBufferEmpty() const;
    // The next (Windows virtual key, character) pair typed before the last update, auto-repeats of a held key
    // included. repeated: the key is such a repeat, not a press of its own; a reader acts on it only where a held
    // key is meant to go on acting (stepping, editing), and takes every other key once per press.
    bool readTypedKey(int& virtualKey, int& character);
    bool readTypedKey(int& virtualKey, int& character, bool& repeated);
    // Empties the typed keys, only while enabled and active.
    void flushTypedKeys();
    // The modifier keys held (kCtrlKey, kShiftKey, kAltKey), left or right.
    int getModifierKeys() const;

    // Once per frame with the raw, unsmoothed frame time in seconds, while enabled: the devices read their state.
    static void update(float rawFrameTime);
    // The keyboard's ring takes a typed key (tests type through it in place of the window).
    static void typeKey(int virtualKey, int character, bool repeated = false);

    // The program gains or loses the focus: the devices are acquired or released and input is enabled or not.
    static void enableAll();
    static void disableAll();
    static bool isEnabled();
    // The keyboard afresh, and an update with no frame time, so that nothing held before counts as pressed now.
    static void reacquireKeyboard();
    // Null while no handle exists.
    static X_InputDeviceKeyboard* getKeyboard();
    static X_InputDeviceMouse* getMouse();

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

private:
    bool m_active = false;
    HINSTANCE m_instance = nullptr;
    HWND m_window = nullptr;
    bool m_initialised = false;
};
