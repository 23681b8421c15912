#pragma once

// Named profile sections. An O_Profile object times its scope when profiling is on; the sections of one frame
// (between startFrame and endFrame) are reported through request, one record per section name. Main thread
// only. Times include nested sections.

#include <cstdint>

struct O_ProfileRecord
{
    const char* name;             // as the section was labelled
    int callCount;                // entries into the section during the frame
    float percentage;             // section time as a share of the frame time, 0 to 100 (more when nested)
    std::int64_t allocationCount; // allocations made inside the section
    std::int64_t releaseCount;    // releases made inside the section
    std::int64_t allocatedBytes;  // bytes requested inside the section
    int nestedCallCount;          // sections entered while this one was open
    float nestedTime;             // seconds spent in those nested sections
    int textureChanges;           // left for the engine to fill; 0 here
    int materialChanges;          // left for the engine to fill; 0 here
    float seconds;                // section time in seconds
};

class O_Clock;

class O_Profile
{
public:
    explicit O_Profile(const char* name); // name: a label that outlives the profiler (a literal)
    ~O_Profile();
    O_Profile(const O_Profile&) = delete;
    O_Profile& operator=(const O_Profile&) = delete;

    static void enableProfiling(bool enable);
    static void disableProfiling();
    static bool isProfilingEnabled();

    static void startFrame();
    // Closes the frame: its records become what request reports, and the frame time is taken.
    static void endFrame();
    // The next record of the last closed frame in first-entry order; null after the last, after which the
    // walk starts again.
    static const O_ProfileRecord* request();
    static float getLastFrameTime(); // seconds
    // Forgets every record and the frame in progress.
    static void reset();

    // Tests hand the profiler their own clock (observed, not owned); null restores the monotonic clock.
    static void setClock(const O_Clock* clock);

private:
    int m_section; // index of the section's record, or -1 when profiling was off at entry
    double m_start;
    std::int64_t m_news;
    std::int64_t m_deletes;
    std::int64_t m_bytes;
    int m_nestedAtStart;
    double m_nestedTimeAtStart;
};
