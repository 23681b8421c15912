/*
 * Turns the down and up events of one button into click states, with update clearing the per-frame
 * edges before press and release set them again. The double-click speed is shared by all buttons,
 * so changing it affects double clicks already held.
 */
#include "control/X_InputClickState.h"

#include <algorithm>

namespace {
float g_doubleClickSpeed = 0.5f;
}

void X_InputClickState::setDoubleClickSpeed(float speed)
{
    g_doubleClickSpeed = std::clamp(speed, 0.0f, 1.0f);
}

float X_InputClickState::getDoubleClickSpeed()
{
    return g_doubleClickSpeed;
}

float X_InputClickState::getDoubleClickWindow()
{
    // At the initial speed of 0.5 this gives 0.5 * 0.55 + 0.15 = 0.425 s.
    return g_doubleClickSpeed * 0.55f + 0.15f;
}

void X_InputClickState::update(float frameTime)
{
    if (m_state == kDoubleClicked) {
        m_holdTime += frameTime;
        if (getDoubleClickWindow() < m_holdTime) {
            m_state = kIdle;
        }
    }
    m_pressed = false;
    m_released = false;
}

void X_InputClickState::press(unsigned timeStamp)
{
    m_pressed = true;
    switch (m_state) {
    case kIdle:
    case kDoubleClickReleased:
        m_lastPress = timeStamp;
        m_state = kPressed;
        break;
    case kReleased:
        // Unsigned, so a stamp that wrapped round since the first press still gives the true gap.
        if (static_cast<float>(timeStamp - m_lastPress) * 0.001f < getDoubleClickWindow()) {
            m_state = kDoubleClicked;
            m_holdTime = 0.0f;
        } else {
            // Too late for a double click, this press becomes the first of a new pair.
            m_lastPress = timeStamp;
            m_state = kPressed;
        }
        break;
    case kPressed:
    case kDoubleClicked:
        // A down while down: an up was lost, so neither press is trusted.
        m_state = kIdle;
        break;
    }
}

void X_InputClickState::release()
{
    m_released = true;
    switch (m_state) {
    // An up can arrive in idle when a double click timed out or reset ran while the button was
    // held.
    case kIdle:
    case kPressed:
        m_state = kReleased;
        break;
    case kDoubleClicked:
        m_state = kDoubleClickReleased;
        break;
    case kReleased:
    case kDoubleClickReleased:
        m_state = kIdle;
        break;
    }
}
