#pragma once

// The base of the keyboard and the mouse: the one DirectInput interface every device shares (made by the first,
// released by the last), the reading of a device's buffered events, and the failures of setting a device up or
// reading it. Main thread only.

#include "control/X_InputClickState.h"

#include "O_Exception.h"

#include <dinput.h>

#include <array>
#include <span>

class X_InputDeviceException : public O_Exception
{
};
class X_InputDeviceException_CantCreateDIObject final : public X_InputDeviceException
{
};
class X_InputDeviceException_CantCreateDIDObject final : public X_InputDeviceException
{
};
class X_InputDeviceException_CantSetDataFormat final : public X_InputDeviceException
{
};
class X_InputDeviceException_CantSetCooperativeLevel final : public X_InputDeviceException
{
};
class X_InputDeviceException_CantGetCapabilities final : public X_InputDeviceException
{
};
class X_InputDeviceException_CantAcquire final : public X_InputDeviceException
{
};
class X_InputDeviceException_CantRead final : public X_InputDeviceException
{
};
class X_InputDeviceException_DeviceNotAttached final : public X_InputDeviceException
{
};
class X_InputDeviceException_UnhookKBFailed final : public X_InputDeviceException
{
};

class X_InputDevice
{
public:
    static constexpr DWORD kEventBufferSize = 16;

    virtual ~X_InputDevice();
    X_InputDevice(const X_InputDevice&) = delete;
    X_InputDevice& operator=(const X_InputDevice&) = delete;

    virtual void unacquire() = 0;
    virtual void acquire() = 0;
    // Once per frame with the raw frame time in seconds: the state, the events since the last update, the clicks.
    virtual void update(float frameTime) = 0;

    // The shared double-click speed, 0..1.
    static void setDoubleClickSpeed(float speed) { X_InputClickState::setDoubleClickSpeed(speed); }
    static float getDoubleClickSpeed() { return X_InputClickState::getDoubleClickSpeed(); }

protected:
    using EventBuffer = std::array<DIDEVICEOBJECTDATA, kEventBufferSize>;

    X_InputDevice() = default;

    // Makes the shared interface when this is the first device. Throws X_InputDeviceException_CantCreateDIObject.
    void init(HINSTANCE instance, HWND window);
    void deinit();

    static IDirectInputA* directInput();

    // Creates the device of that kind with its data format; what fails throws with name ("Keyboard", "Mouse") in
    // its text.
    void createDevice(const GUID& kind, const DIDATAFORMAT& format, const char* name);
    void setBufferSize();
    // The events since the last read, in order. When events were lost (or the read fails) every click state goes
    // back to idle, as a half-seen click must not count, and the buffer is read again, at most four more times.
    DWORD readEvents(EventBuffer& events, std::span<X_InputClickState> clicks);
    // Steps every click state by the frame, then gives each the events of its input: the click of an event is
    // that of its offset less firstOffset; events outside the clicks are passed over.
    static void stepClicks(std::span<X_InputClickState> clicks, float frameTime, const EventBuffer& events, DWORD count,
                           DWORD firstOffset);
    void acquireDevice();
    void unacquireDevice();

    IDirectInputDeviceA* m_device = nullptr;

private:
    bool m_baseInitialised = false;
};
