#pragma once

// Ctrl+C in a terminal and a polite kill end the program the orderly way: while an object of this class lives,
// SIGINT and SIGTERM post WM_QUIT with exit code 0 to the message queue (taken at its next look), instead of
// ending the process at once. The handlers found before are restored at the end of the scope.

#include <csignal>

class Win32_QuitSignals
{
public:
    Win32_QuitSignals();
    ~Win32_QuitSignals();
    Win32_QuitSignals(const Win32_QuitSignals&) = delete;
    Win32_QuitSignals& operator=(const Win32_QuitSignals&) = delete;

private:
    struct sigaction m_previousInterrupt;
    struct sigaction m_previousTerminate;
};
