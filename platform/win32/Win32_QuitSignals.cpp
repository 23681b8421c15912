/*
 * Turns SIGINT and SIGTERM into a quit request on the message queue between construction and
 * destruction.
 */
#include "Win32_QuitSignals.h"

#include "Win32_MessageQueue.h"

namespace {
void onSignal(int)
{
    Win32_MessageQueue::requestQuit();
}
} // namespace

Win32_QuitSignals::Win32_QuitSignals()
{
    struct sigaction action = {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    // System calls that can be restarted resume after the signal instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &m_previousInterrupt);
    sigaction(SIGTERM, &action, &m_previousTerminate);
}

Win32_QuitSignals::~Win32_QuitSignals()
{
    sigaction(SIGINT, &m_previousInterrupt, nullptr);
    sigaction(SIGTERM, &m_previousTerminate, nullptr);
}
