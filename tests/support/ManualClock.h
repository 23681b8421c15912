#pragma once

// Clocks that move only as the test says.

#include "O_Timer.h"

#include <vector>

// Waiting on it moves it on by the time waited, at once; the waits are kept.
class ManualClock final : public O_Clock
{
public:
    double now() const override { return m_now; }
    void wait(double seconds) const override
    {
        m_now += seconds;
        m_waits.push_back(seconds);
    }
    void advance(double seconds) { m_now += seconds; }
    void set(double seconds) { m_now = seconds; }
    const std::vector<double>& waits() const { return m_waits; }

private:
    mutable double m_now = 1000.0;
    mutable std::vector<double> m_waits;
};

// A clock that moves on by a fixed step every time it is read: code that rations its work by time (one frame
// per display refresh) finds enough time passed at every call.
class SteppingClock final : public O_Clock
{
public:
    explicit SteppingClock(double step) : m_step(step) {}
    double now() const override { return m_now += m_step; }

private:
    double m_step;
    mutable double m_now = 1000.0;
};
