#include "messages/X_TimeUpdate.h"

#include "O_ChunkVersions.h"
#include "O_MemoryFile.h"

#include <cmath>

X_TimeUpdate::X_TimeUpdate(float delta, float time, float scale)
{
    set(delta, time, scale);
}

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
    m_time += m_delta;
    m_delta = realDelta * m_scale;
    m_realTime += m_realDelta;
    m_realDelta = realDelta;
    ++m_stepCount;
}

void X_TimeUpdate::advanceByGameDelta(float gameDelta)
{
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
    const unsigned at = file.getPosition();
    O_ChunkVersions::only(1).open<O_MemoryFileException_WrongChunk>(file, 0, "clock chunk");
    // Read whole before anything changes, so a short or refused chunk leaves this time update as it was.
    float values[5];
    int stepCount;
    for (float& value : values) {
        file >> value;
    }
    file >> stepCount;
    for (const float value : values) {
        if (!std::isfinite(value)) {
            O_Exception::raise<X_TimeUpdateException_BadValue>(
                "%s: clock chunk at byte %u holds %g, expected finite times and scale", file.getFilename(), at,
                static_cast<double>(value));
        }
    }
    file.skipChunk();
    m_delta = values[0];
    m_time = values[1];
    m_scale = values[2];
    m_realDelta = values[3];
    m_realTime = values[4];
    m_stepCount = stepCount;
}
