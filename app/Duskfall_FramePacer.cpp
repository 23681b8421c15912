#include "app/Duskfall_FramePacer.h"

#include "O_Timer.h"

namespace {
// A wait shorter than this is left out: a frame that took its period but for scheduling noise (a swap that waits
// for the display) would otherwise be held back past the display's next refresh now and then.
constexpr double kShortestWait = 0.001;
} // namespace

Duskfall_FramePacer::Duskfall_FramePacer(const O_Clock& clock) : m_clock(clock)
{}

void Duskfall_FramePacer::setRefreshRate(int hertz)
{
    m_refreshRate = hertz > 1 ? hertz : kDefaultRefreshRate;
    m_period = 1.0 / m_refreshRate;
}

bool Duskfall_FramePacer::frameDone()
{
    const double now = m_clock.now();
    const double left = m_lastEnd + m_period - now;
    if (!m_started || left < kShortestWait) {
        m_started = true;
        m_lastEnd = now;
        return false;
    }
    m_clock.wait(left);
    // From the end the period named, not from the wait's return: a wait that overslept shortens the next one, and
    // the frames keep the display's rate.
    m_lastEnd += m_period;
    return true;
}
