#pragma once

// A clock that only moves when the test says so.

#include "O_Timer.h"

class ManualClock final : public O_Clock
{
public:
    double now() const override { return m_now; }
    void advance(double seconds) { m_now += seconds; }
    void set(double seconds) { m_now = seconds; }

private:
    double m_now = 1000.0;
};
