#pragma once

// The system keyboard. Keys are named by their DirectInput key codes: the key's set-1 scan code, with 0x80 added
// for an extended key. Its state is read once per frame (update); the keys the player types are taken by a
// keyboard hook as the window's key messages are dispatched, into a ring of the 32 latest, which the next update
// makes readable. Main thread only.

#include "control/X_InputDevice.h"

#include <vector>

class X_InputDeviceKeyboard final : public X_InputDevice
{
public:
    static constexpr int kTypedKeyRingSize = 32; // the newest 31 typed keys are kept between two reads

    // Installs the hook, creates and acquires the device. Throws X_InputDeviceException_*.
    X_InputDeviceKeyboard(HINSTANCE instance, HWND window);
    ~X_InputDeviceKeyboard() override;

    void unacquire() override;
    void acquire() override;
    // Throws X_InputDeviceException_CantAcquire or _CantRead when the state cannot be read.
    void update(float frameTime) override;

    // By key code 0..255; false for any other.
    bool isKeyDown(int keyCode) const;
    bool isKeyDoubleClicked(int keyCode) const;
    bool wasKeyPressed(int keyCode) const;
    bool wasKeyReleased(int keyCode) const;

    // The next (Windows virtual key, character) pair typed before the last update; false when none is left.
    // repeated: the key is an auto-repeat of a key held down, not a press of its own.
    static bool readTypedKey(int& virtualKey, int& character);
    static bool readTypedKey(int& virtualKey, int& character, bool& repeated);
    static bool isTypedBufferEmpty();
    static void flushTypedKeys();
    // Writes a typed key into the ring (the hook, and tests in place of the window); character 0 for none.
    static void typeKey(int virtualKey, int character, bool repeated = false);

private:
    static LRESULT hookProc(int code, WPARAM wParam, LPARAM lParam);
    void init(HINSTANCE instance, HWND window);
    void deinit();
    const X_InputClickState* clickOf(int keyCode) const;

    std::array<BYTE, 256> m_keys{};
    std::vector<X_InputClickState> m_clicks;
    bool m_initialised = false;
};
