/*
 * Gathers times, allocations and call counts of named scopes in one static Profiler. While
 * profiling is on, the constructor of O_Profile finds the slot for its label and remembers the
 * running totals, and the destructor adds the differences to that slot. startFrame clears the
 * counts of the slots, endFrame copies the slots that were entered into last, and request walks
 * that copy, so reading the records does not disturb the frame being measured.
 */
#include "O_Profile.h"

#include "O_Memory.h"
#include "O_Timer.h"

#include <chrono>
#include <cstring>
#include <vector>

namespace {
struct Section
{
    O_ProfileRecord record{};
    double seconds = 0.0;
    double nestedSeconds = 0.0;
    int depth = 0; // open entries of this section (recursion counts once in time)
};

struct Profiler
{
    bool enabled = false;
    const O_Clock* clock = nullptr;
    std::vector<Section> current;
    std::vector<O_ProfileRecord> last;
    std::size_t cursor = 0;
    double frameStart = 0.0;
    float lastFrameTime = 0.0f;
    int openSections = 0;
    // Running totals of nested entries and their time, read at a section's entry and exit.
    int nestedEntries = 0;
    double nestedSeconds = 0.0;
    std::vector<double> openStarts;

    double now() const
    {
        if (clock) {
            return clock->now();
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    int sectionFor(const char* name)
    {
        for (std::size_t i = 0; i < current.size(); ++i) {
            const char* n = current[i].record.name;
            // Equal pointers save the text comparison; strcmp joins equal labels from different
            // places into one slot.
            if (n == name || std::strcmp(n, name) == 0) {
                return static_cast<int>(i);
            }
        }
        Section s;
        s.record.name = name;
        current.push_back(s);
        return static_cast<int>(current.size()) - 1;
    }
};

Profiler& profiler()
{
    static Profiler p;
    return p;
}
} // namespace

O_Profile::O_Profile(const char* name) : m_section(-1)
{
    Profiler& p = profiler();
    if (!p.enabled) {
        return;
    }
    // Counted before m_nestedAtStart is taken, so a section does not count itself: with B inside
    // A, A gets 1 nested entry and B gets 0.
    if (p.openSections > 0) {
        ++p.nestedEntries;
    }
    ++p.openSections;
    m_section = p.sectionFor(name ? name : "");
    Section& s = p.current[static_cast<std::size_t>(m_section)];
    ++s.record.callCount;
    ++s.depth;
    m_nestedAtStart = p.nestedEntries;
    m_nestedTimeAtStart = p.nestedSeconds;
    // Taken after sectionFor, so an allocation made there for a new slot is not charged to the
    // section.
    m_news = O_Memory::getNewCount();
    m_deletes = O_Memory::getDeleteCount();
    m_bytes = O_Memory::getNewBytes();
    m_start = p.now();
}

O_Profile::~O_Profile()
{
    // Goes by the index and not by the enabled flag, so a section entered while profiling was on
    // is still closed after it is switched off.
    if (m_section < 0) {
        return;
    }
    Profiler& p = profiler();
    if (static_cast<std::size_t>(m_section) >= p.current.size()) {
        return; // reset while the section was open
    }
    const double elapsed = p.now() - m_start;
    Section& s = p.current[static_cast<std::size_t>(m_section)];
    --s.depth;
    // Only the outermost exit adds time: a 5 ms call that spends 2 ms of it calling itself adds 5,
    // not 7.
    if (s.depth == 0) {
        s.seconds += elapsed;
    }
    s.record.allocationCount += O_Memory::getNewCount() - m_news;
    s.record.releaseCount += O_Memory::getDeleteCount() - m_deletes;
    s.record.allocatedBytes += O_Memory::getNewBytes() - m_bytes;
    s.record.nestedCallCount += p.nestedEntries - m_nestedAtStart;
    s.nestedSeconds += p.nestedSeconds - m_nestedTimeAtStart;
    if (p.openSections > 0) {
        --p.openSections;
    }
    if (p.openSections > 0) {
        p.nestedSeconds += elapsed;
    }
}

void O_Profile::enableProfiling(bool enable)
{
    profiler().enabled = enable;
}

void O_Profile::disableProfiling()
{
    profiler().enabled = false;
}

bool O_Profile::isProfilingEnabled()
{
    return profiler().enabled;
}

void O_Profile::startFrame()
{
    Profiler& p = profiler();
    // Sections keep their slots (an open one may close in this frame); only their counts start afresh.
    for (Section& s : p.current) {
        Section fresh;
        fresh.record.name = s.record.name;
        // Without the depth, an open section would fall to -1 on closing and its time would not be
        // added.
        fresh.depth = s.depth;
        s = fresh;
    }
    p.nestedEntries = 0;
    p.nestedSeconds = 0.0;
    p.frameStart = p.now();
}

void O_Profile::endFrame()
{
    Profiler& p = profiler();
    const double frame = p.now() - p.frameStart;
    p.lastFrameTime = static_cast<float>(frame);
    p.last.clear();
    for (const Section& s : p.current) {
        if (s.record.callCount == 0) {
            continue;
        }
        O_ProfileRecord r = s.record;
        r.seconds = static_cast<float>(s.seconds);
        r.nestedTime = static_cast<float>(s.nestedSeconds);
        // 4 ms in a 16 ms frame give 25; a clock that has not moved gives 0 instead of a division
        // by zero.
        r.percentage = frame > 0.0 ? static_cast<float>(s.seconds / frame * 100.0) : 0.0f;
        p.last.push_back(r);
    }
    p.cursor = 0;
}

const O_ProfileRecord* O_Profile::request()
{
    Profiler& p = profiler();
    if (p.cursor >= p.last.size()) {
        p.cursor = 0;
        return nullptr;
    }
    // Points into last, so it holds only until the next endFrame or reset.
    return &p.last[p.cursor++];
}

float O_Profile::getLastFrameTime()
{
    return profiler().lastFrameTime;
}

void O_Profile::reset()
{
    Profiler& p = profiler();
    p.current.clear();
    p.last.clear();
    p.cursor = 0;
    p.openSections = 0;
    p.nestedEntries = 0;
    p.nestedSeconds = 0.0;
    p.lastFrameTime = 0.0f;
    p.frameStart = p.now();
}

void O_Profile::setClock(const O_Clock* clock)
{
    profiler().clock = clock;
}
