#pragma once

// The system mouse, held by the game while it has the focus. Movement is read once per frame: for aiming scaled by
// the sensitivity and smoothed over two frames, for pointers raw; the wheel gives at most one notch a frame, so
// that a fast turn steps through a list rather than jumping. Main thread only.

#include "control/X_InputDevice.h"

#include <vector>

class X_InputDeviceMouse final : public X_InputDevice
{
public:
    static constexpr int kStateButtons = 8;

    // Creates and acquires the device. Throws X_InputDeviceException_*.
    X_InputDeviceMouse(HINSTANCE instance, HWND window);
    ~X_InputDeviceMouse() override;

    void unacquire() override;
    void acquire() override;
    // Throws X_InputDeviceException_CantRead when the state cannot be read.
    void update(float frameTime) override;

    int getButtonCount() const { return static_cast<int>(m_caps.dwButtons); }
    // By index from 0 (left, right, middle, the side buttons); false outside the device's buttons.
    bool isButtonDown(int button) const;
    bool isButtonDoubleClicked(int button) const;
    bool wasButtonPressed(int button) const;
    bool wasButtonReleased(int button) const;

    // The aiming movement of the last update as a rate per second; (0, 0) after an update with no frame time.
    void getAxisDelta(float& x, float& y) const;
    // The raw movement of the last update as a rate per second, for pointers: no sensitivity, smoothing or
    // inversion.
    void getCursorDelta(float& x, float& y) const;
    // +1 or -1 while the wheel has notches left to step, one a frame; 0 otherwise and without a wheel.
    float getWheelStep() const;
    bool hasWheel() const { return m_caps.dwAxes >= 3 && m_wheelGranularity > 0.0f; }

    // 0..1, 0.5 at first.
    void setSensitivityX(float sensitivity);
    float getSensitivityX() const { return m_sensitivityX; }
    void setSensitivityY(float sensitivity);
    float getSensitivityY() const { return m_sensitivityY; }
    void setInvertMouse(bool invert) { m_invertMouse = invert; }
    void setInvertMouseWheel(bool invert) { m_invertMouseWheel = invert; }
    // What the aiming movement is multiplied by, 0..1: narrower while a scope narrows the view, so that aiming
    // keeps its feel. 1 at first.
    void setAxisScale(float scale);
    float getAxisScale() const { return m_axisScale; }

private:
    void init(HINSTANCE instance, HWND window);
    void deinit();
    const X_InputClickState* clickOf(int button) const;

    DIMOUSESTATE2 m_state{};
    DIDEVCAPS m_caps{};
    std::vector<X_InputClickState> m_clicks;
    float m_lastFrameTime = 0.0f;
    bool m_invertMouse = false;
    bool m_invertMouseWheel = false;
    float m_sensitivityX = 0.5f;
    float m_sensitivityY = 0.5f;
    float m_smoothedX = 0.0f;
    float m_smoothedY = 0.0f;
    float m_previousSmoothedX = 0.0f;
    float m_previousSmoothedY = 0.0f;
    float m_rawX = 0.0f;
    float m_rawY = 0.0f;
    float m_previousRawX = 0.0f;
    float m_previousRawY = 0.0f;
    float m_wheelPosition = 0.0f;
    float m_wheelFollower = 0.0f;
    float m_wheelGranularity = 0.0f;
    float m_axisScale = 1.0f;
    // What smoothing has still to hand out, per axis.
    float m_carryX = 0.0f;
    float m_carryY = 0.0f;
    bool m_initialised = false;
};
