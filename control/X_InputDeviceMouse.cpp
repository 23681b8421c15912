/*
 * Turns DirectInput's relative mouse counts into running sums once per frame and answers movement
 * queries from the difference between the last two. update has to come before the frame's queries:
 * it sets the old sums aside, adds the new movement, moves the wheel follower and passes the
 * button events to the click states. The getters only read what update left, so asking twice in a
 * frame gives the same answer. init and deinit frame the device's life, and deinit also clears up
 * after an init that failed halfway.
 */
#include "control/X_InputDeviceMouse.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kAxisRateFactor = 0.0025f;

// Hands out half of what has gathered while the mouse moves, and the whole rest once it is still.
float smoothMovement(float& carry, float movement)
{
    // A movement of 8 followed by stillness gives 4, then 4. Movements of 8, 8 and 0 give 4, 6 and
    // 6, so nothing of the 16 is lost.
    carry += movement;
    const float output = movement != 0.0f ? carry * 0.5f : carry;
    carry -= output;
    return output;
}

float sensitivityFactor(float sensitivity)
{
    // Runs from 0.1 at sensitivity 0 through 0.8 at 0.5 to 1.5 at 1, so the lowest setting still
    // moves the aim.
    return sensitivity * 1.4f + 0.1f;
}
} // namespace

X_InputDeviceMouse::X_InputDeviceMouse(HINSTANCE instance, HWND window)
{
    init(instance, window);
}

X_InputDeviceMouse::~X_InputDeviceMouse()
{
    deinit();
}

void X_InputDeviceMouse::init(HINSTANCE instance, HWND window)
{
    deinit();
    try {
        X_InputDevice::init(instance, window);
        // Set before the device is made, so that deinit in the handler below releases whatever a
        // failing step leaves behind.
        m_initialised = true;
        createDevice(GUID_SysMouse, c_dfDIMouse2, "Mouse");
        if (FAILED(m_device->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_FOREGROUND))) {
            O_Exception::raise<X_InputDeviceException_CantSetCooperativeLevel>(
                "X_InputDeviceException: Couldn't SetCooperativeLevel (%s).", "Mouse");
        }
        m_caps = {};
        m_caps.dwSize = sizeof m_caps;
        if (FAILED(m_device->GetCapabilities(&m_caps))) {
            O_Exception::raise<X_InputDeviceException_CantGetCapabilities>(
                "X_InputDeviceException: Couldn't GetCapabilities (%s)", "Mouse");
        }
        if (!(m_caps.dwFlags & DIDC_ATTACHED)) {
            O_Exception::raise<X_InputDeviceException_DeviceNotAttached>(
                "X_InputDeviceException: Device not attached (%s)", "Mouse");
        }
        setBufferSize();
        m_clicks.assign(m_caps.dwButtons, X_InputClickState{});
        DIPROPDWORD granularity{};
        granularity.diph = {sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), DIMOFS_Z, DIPH_BYOFFSET};
        // A failed query leaves 0, which keeps update from dividing by it and makes hasWheel
        // false.
        m_wheelGranularity = SUCCEEDED(m_device->GetProperty(DIPROP_GRANULARITY, &granularity.diph))
                                 ? static_cast<float>(granularity.dwData)
                                 : 0.0f;
        // The result is not checked here because update acquires again every frame.
        m_device->Acquire();
    } catch (O_Exception*) {
        // A constructor that throws never gets its destructor run, so the cleanup has to happen
        // here.
        deinit();
        throw;
    }
}

void X_InputDeviceMouse::deinit()
{
    if (m_initialised) {
        m_clicks.clear();
        if (m_device) {
            m_device->Unacquire();
            m_device->Release();
            m_device = nullptr;
        }
        // With the state and capabilities zeroed, the button queries answer false and the button
        // count is 0.
        m_state = {};
        m_caps = {};
        m_initialised = false;
    }
    X_InputDevice::deinit();
}

void X_InputDeviceMouse::unacquire()
{
    unacquireDevice();
}

void X_InputDeviceMouse::acquire()
{
    acquireDevice();
}

void X_InputDeviceMouse::update(float frameTime)
{
    m_lastFrameTime = frameTime;
    if (!m_device) {
        return;
    }
    // Acquiring a device that is already held is not a failure, so this can run every frame and
    // regains a lost device.
    if (FAILED(m_device->Acquire())) {
        OutputDebugStringA("mouse acquire failed\n");
        return;
    }
    if (FAILED(m_device->GetDeviceState(sizeof m_state, &m_state))) {
        O_Exception::raise<X_InputDeviceException_CantRead>("X_InputDeviceException: Can't GetState (%s)", "Mouse");
    }
    m_previousSmoothedX = m_smoothedX;
    m_previousSmoothedY = m_smoothedY;
    const float moveX = sensitivityFactor(m_sensitivityX) * static_cast<float>(m_state.lX) * m_axisScale;
    const float moveY = sensitivityFactor(m_sensitivityY) * static_cast<float>(m_state.lY) * m_axisScale;
    m_smoothedX += smoothMovement(m_carryX, moveX);
    m_smoothedY += smoothMovement(m_carryY, moveY);
    m_previousRawX = m_rawX;
    m_previousRawY = m_rawY;
    m_rawX += static_cast<float>(m_state.lX);
    m_rawY += static_cast<float>(m_state.lY);

    // The follower steps before new notches are added. A turn of 3 leaves it 3 behind, then 2,
    // then 1, which gives three frames of steps; stepping afterwards would swallow a single notch
    // before getWheelStep saw it.
    if (m_wheelFollower > m_wheelPosition) {
        m_wheelFollower -= 1.0f;
    }
    if (m_wheelFollower < m_wheelPosition) {
        m_wheelFollower += 1.0f;
    }
    if (m_wheelGranularity > 0.0f) {
        // Rounding keeps the position whole, so that the follower meets it exactly. With a
        // granularity of 120, an lZ of 240 adds 2.
        m_wheelPosition = std::round(m_wheelPosition + static_cast<float>(m_state.lZ) / m_wheelGranularity);
    }

    EventBuffer events;
    const DWORD count = readEvents(events, m_clicks);
    // Movement events and buttons the capabilities did not report are passed over.
    stepClicks(m_clicks, frameTime, events, count, DIMOFS_BUTTON0);
}

const X_InputClickState* X_InputDeviceMouse::clickOf(int button) const
{
    if (button < 0 || button >= getButtonCount() || button >= static_cast<int>(m_clicks.size())) {
        return nullptr;
    }
    return &m_clicks[static_cast<std::size_t>(button)];
}

bool X_InputDeviceMouse::isButtonDown(int button) const
{
    // The device may report more buttons than the 8 the state holds, hence both limits. The high
    // bit marks a button held down.
    return button >= 0 && button < getButtonCount() && button < kStateButtons &&
           (m_state.rgbButtons[button] & 0x80) != 0;
}

bool X_InputDeviceMouse::isButtonDoubleClicked(int button) const
{
    const X_InputClickState* click = clickOf(button);
    return click && click->isDoubleClicked();
}

bool X_InputDeviceMouse::wasButtonPressed(int button) const
{
    const X_InputClickState* click = clickOf(button);
    return click && click->wasPressed();
}

bool X_InputDeviceMouse::wasButtonReleased(int button) const
{
    const X_InputClickState* click = clickOf(button);
    return click && click->wasReleased();
}

void X_InputDeviceMouse::getAxisDelta(float& x, float& y) const
{
    x = 0.0f;
    y = 0.0f;
    if (m_lastFrameTime <= 0.0f) {
        return;
    }
    const float dy = m_smoothedY - m_previousSmoothedY;
    // A smoothed movement of 8 in 0.02 seconds gives 8 * 0.0025 / 0.02 = 1.
    x = (m_smoothedX - m_previousSmoothedX) * kAxisRateFactor / m_lastFrameTime;
    y = (m_invertMouse ? -dy : dy) * kAxisRateFactor / m_lastFrameTime;
}

void X_InputDeviceMouse::getCursorDelta(float& x, float& y) const
{
    x = 0.0f;
    y = 0.0f;
    if (m_lastFrameTime <= 0.0f) {
        return;
    }
    x = (m_rawX - m_previousRawX) * kAxisRateFactor / m_lastFrameTime;
    y = (m_rawY - m_previousRawY) * kAxisRateFactor / m_lastFrameTime;
}

float X_InputDeviceMouse::getWheelStep() const
{
    if (m_caps.dwAxes < 3) {
        return 0.0f;
    }
    const float v = m_invertMouseWheel ? m_wheelFollower - m_wheelPosition : m_wheelPosition - m_wheelFollower;
    if (std::fabs(v) < 1.0f) {
        return 0.0f;
    }
    return v > 0.0f ? 1.0f : -1.0f;
}

void X_InputDeviceMouse::setSensitivityX(float sensitivity)
{
    m_sensitivityX = std::clamp(sensitivity, 0.0f, 1.0f);
}

void X_InputDeviceMouse::setSensitivityY(float sensitivity)
{
    m_sensitivityY = std::clamp(sensitivity, 0.0f, 1.0f);
}

void X_InputDeviceMouse::setAxisScale(float scale)
{
    // Applies to movement read from now on; what smoothing still carries keeps the scale it was
    // read with.
    m_axisScale = std::clamp(scale, 0.0f, 1.0f);
}
