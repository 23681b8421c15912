/*
 * Moves an animation's time forward, wrapping or stopping it at the end, and stores the clock in a
 * versioned chunk. The valid flag decides only whether clear, and so start, wipes the fields;
 * advance, save and load work without looking at it.
 */
#include "control/X_AnimationClock.h"

#include "messages/X_SavedNumbers.h"
#include "messages/X_TimeUpdate.h"

#include "O_ChunkVersions.h"
#include "O_Exception.h"
#include "O_MemoryFile.h"
#include "O_String.h"

#include <cmath>

namespace {
constexpr unsigned kChunk = 0;
constexpr unsigned kVersion = 1;
} // namespace

void X_AnimationClock::reset()
{
    *this = X_AnimationClock();
    // The fields are already zero and the clock invalid here, so start only sets the valid flag.
    start();
}

void X_AnimationClock::start()
{
    // On a clock that is not valid this does nothing, so values set beforehand survive the start.
    clear();
    m_valid = true;
}

void X_AnimationClock::clear()
{
    if (m_valid) {
        *this = X_AnimationClock();
    }
}

void X_AnimationClock::advance(const X_TimeUpdate& timeUpdate)
{
    const float t = m_time + timeUpdate.getDelta();
    m_time = t;
    if (t < m_endTime) {
        return;
    }
    const float loopLength = m_endTime - m_loopStart;
    // With loop start 1 and end 3, a time of 3.5 becomes fmod(2.5, 2) + 1 = 1.5 and the start
    // offset drops by 2, so time minus offset still counts 3.5. A loop of length 0 must not get
    // here, as fmod by 0 gives NaN.
    if (m_looping && loopLength != 0.0f) {
        // Stored clocks and the message players rely on the float result, so the wrap stays in float.
        const float wrapped = std::fmod(t - m_loopStart, loopLength) + m_loopStart;
        m_startOffset += wrapped - t;
        m_time = wrapped;
    } else {
        m_time = m_endTime;
    }
}

void X_AnimationClock::save(O_MemoryFile& file) const
{
    file.createChunk(kChunk, kVersion);
    // load reads the values in this same order; a change to either needs the other changed and a
    // new version.
    file << m_time << m_endTime << m_loopStart << m_startOffset << m_looping;
    file.closeChunk();
}

void X_AnimationClock::load(O_MemoryFile& file)
{
    const unsigned at = file.getPosition();
    // Another layout read as this one would put the animation at a wrong time without a word.
    const unsigned version = O_ChunkVersions::only(kVersion).open<O_MemoryFileException_WrongChunk>(
        file, kChunk, O_STR("animation-clock chunk 0x%X", kChunk));
    float time = 0.0f;
    float endTime = 0.0f;
    float loopStart = 0.0f;
    float startOffset = 0.0f;
    bool looping = false;
    try {
        // A time before 0 is a delay before the animation starts.
        X_SavedValues<O_MemoryFileException_WrongChunk> values(file, "animation-clock chunk");
        values.read(time, "time");
        values.read(endTime, "end time");
        values.read(loopStart, "loop start");
        values.read(startOffset, "start offset");
        looping = values.readFlag("looping flag");
    } catch (O_MemoryFileException_ShortRead* e) {
        // A short read is turned into the wrong-chunk type, so callers meet one exception type for
        // a bad chunk.
        O_Exception::raiseWrapping<O_MemoryFileException_WrongChunk>(
            *e, "%s: animation-clock chunk at byte %u, version %u, cannot be read: %s", file.getFilename(), at, version,
            e->getErrorMessage());
    }
    file.skipChunk();
    // The valid flag keeps its value, so a clock never started is still not valid after a load.
    m_time = time;
    m_endTime = endTime;
    m_loopStart = loopStart;
    m_startOffset = startOffset;
    m_looping = looping;
}
