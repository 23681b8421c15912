/*
 * Counts the devices that use the one DirectInput interface and gives derived devices the steps
 * they build on. A derived class calls init, then createDevice, then setBufferSize before it
 * acquires; each frame it passes what readEvents returns to stepClicks. The base never releases
 * m_device, so the derived class must do that before the base deinit may drop the shared
 * interface.
 */
#include "control/X_InputDevice.h"

namespace {
struct SharedDirectInput
{
    IDirectInputA* input = nullptr;
    int devices = 0;
};

// The DirectInput interface every device shares: class-wide, made by the first device and released by the last.
SharedDirectInput& sharedDirectInput()
{
    static SharedDirectInput shared;
    return shared;
}

constexpr int kEventRereads = 4; // a device that keeps failing must not stall the frame
} // namespace

X_InputDevice::~X_InputDevice()
{
    deinit();
}

void X_InputDevice::init(HINSTANCE instance, HWND)
{
    deinit();
    m_baseInitialised = true;
    SharedDirectInput& shared = sharedDirectInput();
    // The count rises before the creation is tried, so the deinit on failure takes back exactly
    // this device's share.
    if (shared.devices++ == 0 && FAILED(DirectInputCreateA(instance, DIRECTINPUT_VERSION, &shared.input, nullptr))) {
        deinit();
        O_Exception::raise<X_InputDeviceException_CantCreateDIObject>(
            "X_InputDeviceException: Couldn't create DirectInput object");
    }
}

void X_InputDevice::deinit()
{
    // Makes a repeated deinit harmless: a second decrement would release the interface while other
    // devices still use it.
    if (!m_baseInitialised) {
        return;
    }
    SharedDirectInput& shared = sharedDirectInput();
    if (--shared.devices == 0 && shared.input) {
        shared.input->Release();
        shared.input = nullptr;
    }
    m_baseInitialised = false;
}

IDirectInputA* X_InputDevice::directInput()
{
    return sharedDirectInput().input;
}

void X_InputDevice::createDevice(const GUID& kind, const DIDATAFORMAT& format, const char* name)
{
    if (FAILED(directInput()->CreateDevice(kind, &m_device, nullptr))) {
        // Cleared so that a later cleanup, which tests m_device, does not release a device that
        // was never made.
        m_device = nullptr;
        O_Exception::raise<X_InputDeviceException_CantCreateDIDObject>(
            "X_InputDeviceException: Couldn't Create DirectInputDevice (%s)", name);
    }
    if (FAILED(m_device->SetDataFormat(&format))) {
        O_Exception::raise<X_InputDeviceException_CantSetDataFormat>(
            "X_InputDeviceException: Couldn't SetDataFormat (%s)", name);
    }
}

void X_InputDevice::setBufferSize()
{
    DIPROPDWORD size{};
    size.diph = {sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE};
    size.dwData = kEventBufferSize;
    m_device->SetProperty(DIPROP_BUFFERSIZE, &size.diph);
}

DWORD X_InputDevice::readEvents(EventBuffer& events, std::span<X_InputClickState> clicks)
{
    // The call takes the buffer's capacity in count and returns the number of events there, so it
    // is set anew before each read.
    DWORD count = kEventBufferSize;
    HRESULT result = m_device->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), events.data(), &count, 0);
    // Compared with DI_OK because a buffer overflow is reported as a success code, which FAILED
    // would let through.
    for (int reread = 0; result != DI_OK && reread < kEventRereads; ++reread) {
        for (X_InputClickState& click : clicks) {
            click.reset();
        }
        count = kEventBufferSize;
        result = m_device->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), events.data(), &count, 0);
    }
    return SUCCEEDED(result) ? count : 0;
}

void X_InputDevice::stepClicks(std::span<X_InputClickState> clicks, float frameTime, const EventBuffer& events,
                               DWORD count, DWORD firstOffset)
{
    // Every state is stepped before the events, as update would otherwise wipe the edges they set.
    for (X_InputClickState& click : clicks) {
        click.update(frameTime);
    }
    for (DWORD i = 0; i < count; ++i) {
        const DIDEVICEOBJECTDATA& event = events[i];
        // The lower bound is tested first because the unsigned subtraction would wrap. With
        // firstOffset 12, offset 13 reaches click 1 and offset 4 is skipped.
        if (event.dwOfs < firstOffset || event.dwOfs - firstOffset >= clicks.size()) {
            continue;
        }
        X_InputClickState& click = clicks[event.dwOfs - firstOffset];
        if (event.dwData & 0x80) {
            click.press(event.dwTimeStamp);
        } else {
            click.release();
        }
    }
}

void X_InputDevice::acquireDevice()
{
    if (m_device) {
        m_device->Acquire();
    }
}

void X_InputDevice::unacquireDevice()
{
    if (m_device) {
        m_device->Unacquire();
    }
}
