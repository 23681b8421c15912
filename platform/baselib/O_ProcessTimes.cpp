/*
 * Reads the user and system processor time of the process through getrusage and converts it to
 * seconds, which report prints in milliseconds while verbose output is on.
 */
#include "O_ProcessTimes.h"

#include "O_System.h"

#include <sys/resource.h>

O_ProcessTimes O_ProcessTimes::now()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // tv_usec holds microseconds: 2 s and 500000 us give 2.5.
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

void O_ProcessTimes::report(const char* what)
{
    if (Sys.isVerboseCeased()) {
        return;
    }
    const O_ProcessTimes t = now();
    Sys.verbose("CPU: %s at %.1f ms (%.1f user, %.1f system)\n", what, (t.user + t.system) * 1000.0, t.user * 1000.0,
                t.system * 1000.0);
}
