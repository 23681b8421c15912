/*
 * Formats diagnostic text and passes it to an installed callback or, without one, to standard
 * error. verbose feeds verboseV, which tests the ceased level before it formats and then calls
 * output; a direct call of output skips that test. The level and the callback are atomics shared
 * by the whole process, and the age counts from a start time fixed on first use.
 */
#include "O_System.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

O_System Sys;

namespace {
std::atomic<int> g_ceased{0};
std::atomic<O_System::VerboseCallback> g_callback{nullptr};

std::chrono::steady_clock::time_point startTime()
{
    static const std::chrono::steady_clock::time_point t = std::chrono::steady_clock::now();
    return t;
}

// Taken when the library is loaded, so the age counts from start-up, not from the first question.
const struct StartTimeAnchor
{
    StartTimeAnchor() { startTime(); }
} g_anchor;
} // namespace

void O_System::verbose(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    verboseV(format, args);
    va_end(args);
}

void O_System::verboseV(const char* format, va_list args)
{
    if (g_ceased.load(std::memory_order_relaxed) > 0) {
        return;
    }
    // Text beyond 4095 bytes is cut, since the terminating null needs the last place.
    char text[4096];
    std::vsnprintf(text, sizeof text, format, args);
    output(text);
}

void O_System::output(const char* text)
{
    if (VerboseCallback cb = g_callback.load()) {
        cb(text);
    } else {
        std::fputs(text, stderr);
    }
}

void O_System::ceaseVerbose(int level)
{
    g_ceased = level;
}

bool O_System::isVerboseCeased() const
{
    return g_ceased.load() > 0;
}

void O_System::clearVerbose()
{
    std::fflush(stderr);
}

O_System::VerboseCallback O_System::setVerboseCallback(VerboseCallback callback)
{
    return g_callback.exchange(callback);
}

double O_System::getAppAge() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - startTime()).count();
}

int O_System::getProcessorSpeed() const
{
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    while (std::getline(info, line)) {
        if (line.rfind("cpu MHz", 0) == 0) {
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos) {
                // "cpu MHz : 2399.9" gives 2399: the cast drops the fraction, and the first such
                // line decides.
                return static_cast<int>(std::stod(line.substr(colon + 1)));
            }
        }
    }
    return 0;
}
