/*
 * Keeps a game clock and a real clock side by side and moves both one step at a time. The totals
 * lag by one step: advance first adds the step that is ending to them, then stores the new one.
 * set derives the real values from the game values, while advance goes the other way and scales
 * real time into game time. save and load must agree on the order of the six values.
 */
#include "messages/X_TimeUpdate.h"

#include "messages/X_SavedNumbers.h"

#include "O_ChunkVersions.h"
#include "O_MemoryFile.h"

#include <limits>

X_TimeUpdate::X_TimeUpdate(float delta, float time, float scale)
{
    set(delta, time, scale);
}

// The in-class initialisers have already run here, so the assignment finds a valid object to
// clear.
X_TimeUpdate::X_TimeUpdate(const X_TimeUpdate& other)
{
    *this = other;
}

X_TimeUpdate& X_TimeUpdate::operator=(const X_TimeUpdate& other)
{
    if (&other != this) {
        clear();
        m_initialised = other.m_initialised;
        m_delta = other.m_delta;
        m_time = other.m_time;
        m_scale = other.m_scale;
        m_realDelta = other.m_realDelta;
        m_realTime = other.m_realTime;
        m_stepCount = other.m_stepCount;
    }
    return *this;
}

void X_TimeUpdate::setDefaults()
{
    m_delta = 0.0f;
    m_time = 0.0f;
    m_scale = 1.0f;
    m_realDelta = 0.0f;
    m_realTime = 0.0f;
    m_stepCount = 0;
}

void X_TimeUpdate::set(float delta, float time, float scale)
{
    clear();
    m_delta = delta;
    m_time = time;
    m_scale = scale;
    // With scale 0.5, a game delta of 0.02 gives a real delta of 0.04. The test also keeps a scale
    // of 0 from dividing.
    m_realDelta = scale > 0.0f ? delta / scale : delta;
    m_realTime = scale > 0.0f ? time / scale : time;
    m_stepCount = 0;
    m_initialised = true;
}

void X_TimeUpdate::reset()
{
    setDefaults();
}

void X_TimeUpdate::clear()
{
    if (m_initialised) {
        setDefaults();
        m_initialised = false;
    }
}

void X_TimeUpdate::advance(float realDelta)
{
    // Must come before m_delta is overwritten, or the old step would be lost and the new one
    // counted early. After set(0.02, 1.0, 0.5), advance(0.04) gives time 1.02, delta 0.02, real
    // time 2.04 and step count 1.
    m_time += m_delta;
    m_delta = realDelta * m_scale;
    m_realTime += m_realDelta;
    m_realDelta = realDelta;
    ++m_stepCount;
}

void X_TimeUpdate::advanceByGameDelta(float gameDelta)
{
    // Even at scale 0 the call goes through, so the previous step still joins the totals and the
    // count rises.
    advance(m_scale != 0.0f ? gameDelta * (1.0f / m_scale) : 0.0f);
}

void X_TimeUpdate::save(O_MemoryFile& file) const
{
    file.createChunk(0, 1);
    file << m_delta << m_time << m_scale << m_realDelta << m_realTime << static_cast<int>(m_stepCount);
    file.closeChunk();
}

void X_TimeUpdate::load(O_MemoryFile& file)
{
    O_ChunkVersions::only(1).open<O_MemoryFileException_WrongChunk>(file, 0, "clock chunk");
    // Read whole before anything changes, so a short or refused chunk leaves this time update as it was. A step only
    // ever moves forward, and the scale is a game speed: nothing a running game keeps lies below 0.
    X_SavedValues<X_TimeUpdateException_BadValue> values(file, "clock chunk");
    float delta = 0.0f;
    float time = 0.0f;
    float scale = 0.0f;
    float realDelta = 0.0f;
    float realTime = 0.0f;
    int stepCount = 0;
    values.read(delta, "delta", X_SavedNumbers::kNotNegative);
    values.read(time, "time", X_SavedNumbers::kNotNegative);
    values.read(scale, "scale", X_SavedNumbers::kNotNegative);
    values.read(realDelta, "real delta", X_SavedNumbers::kNotNegative);
    values.read(realTime, "real time", X_SavedNumbers::kNotNegative);
    values.read(stepCount, "step count", 0, std::numeric_limits<int>::max());
    // Comes before the first member is assigned, so an exception from here also changes nothing.
    file.skipChunk();
    m_delta = delta;
    m_time = time;
    m_scale = scale;
    m_realDelta = realDelta;
    m_realTime = realTime;
    m_stepCount = stepCount;
}
