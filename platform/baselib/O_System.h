#pragma once

// Process-wide services of the base library, reached through the global object Sys: verbose diagnostics,
// the application's age and the processor speed. Verbose output is a main-thread service.

#include <cstdarg>

class O_System
{
public:
    using VerboseCallback = void (*)(const char* text);

    constexpr O_System() = default;

    // printf-style diagnostic text; outside text (file names, script lines) only as "%s" arguments. Dropped
    // while verbose output is ceased.
    void verbose(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void verboseV(const char* format, std::va_list args) __attribute__((format(printf, 2, 0)));

    // Hands one finished text to the verbose callback, ceased or not (reports that were asked for).
    void output(const char* text);

    // A level above 0 stops verbose output; 0 lets it through again.
    void ceaseVerbose(int level);
    bool isVerboseCeased() const;
    // Drops what the verbose sink has buffered but not yet written.
    void clearVerbose();

    // Installs the receiver of every text, one call per text, on the calling thread; null restores the
    // default (standard error). Returns the previous callback (null for the default).
    VerboseCallback setVerboseCallback(VerboseCallback callback);

    // Seconds since the library started.
    double getAppAge() const;
    // MHz as the operating system reports it; 0 when unknown.
    int getProcessorSpeed() const;
};

// Constant-initialised: usable from any static initialiser.
extern O_System Sys;
