/*
 * Measures frame deltas and ages on one time line, the active time that activeNow derives from the
 * clock, so a pause stops both at once. sample moves m_lastSample forward, while restart and
 * setAge move m_ageStart.
 */
#include "O_Timer.h"

#include <chrono>
#include <thread>

namespace {
class SteadyClock final : public O_Clock
{
public:
    double now() const override
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
};

const SteadyClock& steadyClock()
{
    static const SteadyClock clock;
    return clock;
}
} // namespace

void O_Clock::wait(double seconds) const
{
    if (seconds > 0.0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
}

O_Timer::O_Timer(const O_Clock* clock) : m_clock(clock ? clock : &steadyClock())
{
    reset();
    restart();
}

double O_Timer::now() const
{
    return m_clock->now();
}

double O_Timer::activeNow() const
{
    // With a pause from 10 to 14, active time stays at 10 during it, and at 15 it is 15 - 4 = 11.
    return (m_paused ? m_pauseStart : now()) - m_pausedTotal;
}

float O_Timer::sample()
{
    const double t = activeNow();
    m_delta = static_cast<float>(t - m_lastSample);
    m_lastSample = t;
    return m_delta;
}

void O_Timer::reset()
{
    m_lastSample = activeNow();
    m_delta = 0.0f;
    m_ageStart = m_lastSample;
}

void O_Timer::pause()
{
    if (!m_paused) {
        m_pauseStart = now();
        m_paused = true;
    }
}

void O_Timer::resume()
{
    if (m_paused) {
        m_pausedTotal += now() - m_pauseStart;
        m_paused = false;
    }
}

void O_Timer::restart()
{
    m_ageStart = activeNow();
}

float O_Timer::getAge() const
{
    return static_cast<float>(activeNow() - m_ageStart);
}

void O_Timer::setAge(float age)
{
    // At active time 20, an age of 5 puts the start at 15.
    m_ageStart = activeNow() - age;
}
