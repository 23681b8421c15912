#pragma once

// Holds the frames of a screen that waits on the player (a menu, a pause, the graphic novel) to the display's
// refresh rate: where the swap does not wait for the display, such a screen would otherwise redraw as fast as the
// processors allow and keep them busy drawing the same picture. The frame loop asks it at the end of each drawn
// frame of such a screen. Main thread only.

class O_Clock;

class Duskfall_FramePacer
{
public:
    static constexpr int kDefaultRefreshRate = 60; // Hz, where the display names none

    // clock: observed, never owned; its time paces the frames and it does the waiting.
    explicit Duskfall_FramePacer(const O_Clock& clock);

    // The display's refresh rate in Hz; 0 and 1 (the display's own default, as Windows answers it) take
    // kDefaultRefreshRate.
    void setRefreshRate(int hertz);
    int getRefreshRate() const { return m_refreshRate; }

    // A paced frame ends: waits until a refresh period has passed since the last paced frame ended. No wait when it
    // has already (a swap that waits for the display paces the frames by itself) and no catching up after a slow
    // frame. Answers whether it waited.
    bool frameDone();
    // A frame that is not paced ended: the next paced frame starts the count afresh and does not wait.
    void restart() { m_started = false; }

private:
    const O_Clock& m_clock;
    int m_refreshRate = kDefaultRefreshRate;
    double m_period = 1.0 / kDefaultRefreshRate; // seconds
    double m_lastEnd = 0.0;                      // when the last paced frame ended, in the clock's seconds
    bool m_started = false;                      // a paced frame has ended since the last restart
};
