#pragma once

// Click and double-click recognition of one key or mouse button, fed by the device's buffered events and stepped
// once per frame: a second press within the double-click window holds a double click until its release or until
// it has been held longer than the window. Main thread only.

class X_InputClickState
{
public:
    enum State : int
    {
        kIdle = 0,
        kPressed = 1,             // first press held
        kReleased = 2,            // released after a first press
        kDoubleClicked = 3,       // second press held
        kDoubleClickReleased = 4, // released after a double click
    };

    // Once per frame before the frame's events: a double click held past the window ends, and the edge flags
    // are cleared so that they show only the events of the next update.
    void update(float frameTime);
    // A down event stamped in milliseconds, as the device stamps its events; the stamps may wrap round.
    void press(unsigned timeStamp);
    void release();
    // The device lost events (its buffer overflowed): nothing half-seen may count as a click.
    void reset() { m_state = kIdle; }

    State getState() const { return m_state; }
    bool isDoubleClicked() const { return m_state == kDoubleClicked; }
    bool wasPressed() const { return m_pressed; }
    bool wasReleased() const { return m_released; }

    // The shared double-click speed, 0..1 (0.5 at first); the window runs from 0.15 s at 0 to 0.7 s at 1.
    static void setDoubleClickSpeed(float speed);
    static float getDoubleClickSpeed();
    static float getDoubleClickWindow();

private:
    State m_state = kIdle;
    unsigned m_lastPress = 0;
    bool m_pressed = false;
    bool m_released = false;
    float m_holdTime = 0.0f;
};
