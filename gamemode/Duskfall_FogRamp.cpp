/*
 * Blends the fog from the values it shows now to those last asked for, and saves and loads that
 * blend. begin takes the new target and keeps the current values as the start, advance moves the
 * current values along, and write and read carry all three sets with the fade's times. A loaded
 * ramp therefore goes on in the middle of its fade.
 */
#include "gamemode/Duskfall_FogRamp.h"

#include "gamemode/Duskfall_ViewExceptions.h"
#include "messages/X_SavedNumbers.h"

#include "O_ChunkVersions.h"
#include "O_MemoryFile.h"

namespace {

void writeColour(O_MemoryFile& file, const Duskfall_FogRamp::Colour& colour)
{
    for (const float channel : colour) {
        file << channel;
    }
}

using FogValues = X_SavedValues<Duskfall_GameModeException_BadRamp>;

// The level's colours come from its database entry unchecked: any size a level holds.
void readColour(FogValues& values, Duskfall_FogRamp::Colour& colour, const char* what)
{
    for (float& channel : colour) {
        values.read(channel, what);
    }
}

} // namespace

void Duskfall_FogRamp::begin(unsigned colour, const Colour& target, float fogStart, float fogEnd, float fadeTime)
{
    // The fade starts where the fog stands now, so a message that interrupts a fade goes on from the blend
    // reached, not from the old target.
    m_colour = colour;
    m_targetColour = target;
    m_fogStart = fogStart;
    m_fogEnd = fogEnd;
    m_fadeTime = fadeTime;
    m_startColour = m_currentColour;
    m_startFogStart = m_currentFogStart;
    m_startFogEnd = m_currentFogEnd;
    m_remaining = fadeTime;
}

void Duskfall_FogRamp::advance(float frameTime)
{
    m_remaining -= frameTime;
    // Written as a negated comparison so that a time left that is not a number also ends the fade.
    // Here the targets are copied rather than blended, which gives them exactly and keeps a fade
    // time of 0 away from the division below.
    if (!(m_remaining > 0.0f)) {
        m_currentColour = m_targetColour;
        m_currentFogStart = m_fogStart;
        m_currentFogEnd = m_fogEnd;
        return;
    }
    // The share of the fade still to run, falling from 1 to 0, weighs the start values. With 1 of
    // 2 seconds left it is 0.5, so a fog end going from 100 to 50 stands at 75.
    const float a = m_remaining / m_fadeTime;
    for (std::size_t i = 0; i < m_currentColour.size(); ++i) {
        m_currentColour[i] = (1.0f - a) * m_targetColour[i] + a * m_startColour[i];
    }
    m_currentFogStart = (1.0f - a) * m_fogStart + a * m_startFogStart;
    m_currentFogEnd = (1.0f - a) * m_fogEnd + a * m_startFogEnd;
}

void Duskfall_FogRamp::write(O_MemoryFile& file) const
{
    // The chunk has no field names: read takes the values in this same order, so a change to one
    // needs the other and a new version.
    file.createChunk(kChunk, kChunkVersion);
    file << m_colour;
    writeColour(file, m_targetColour);
    file << m_fogStart << m_fogEnd << m_fadeTime << m_remaining;
    writeColour(file, m_startColour);
    file << m_startFogStart << m_startFogEnd;
    writeColour(file, m_currentColour);
    file << m_currentFogStart << m_currentFogEnd;
    file.closeChunk();
}

void Duskfall_FogRamp::read(O_MemoryFile& file)
{
    O_ChunkVersions::range(1, kChunkVersion).open<Duskfall_GameModeException_Version>(file, kChunk, "fog chunk");
    // Into a copy: a short or refused chunk leaves the fog as it was.
    FogValues values(file, "fog chunk");
    Duskfall_FogRamp loaded;
    values.read(loaded.m_colour, "colour", 0, kLargestColour);
    readColour(values, loaded.m_targetColour, "target colour");
    values.read(loaded.m_fogStart, "fog start");
    values.read(loaded.m_fogEnd, "fog end");
    values.read(loaded.m_fadeTime, "fade time", X_SavedNumbers::kNotNegative);
    // The position is noted before the value is read, so that checkFade can name this value's byte
    // when it compares the two times.
    const unsigned remainingAt = file.getPosition();
    // No lower limit here, unlike the fade time: advance leaves a finished fade with a time left
    // below zero.
    values.read(loaded.m_remaining, "time left");
    readColour(values, loaded.m_startColour, "start colour");
    values.read(loaded.m_startFogStart, "start fog start");
    values.read(loaded.m_startFogEnd, "start fog end");
    readColour(values, loaded.m_currentColour, "current colour");
    values.read(loaded.m_currentFogStart, "current fog start");
    values.read(loaded.m_currentFogEnd, "current fog end");
    Duskfall_GameModeException_BadRamp::checkFade(file, remainingAt, "fog", loaded.m_fadeTime, loaded.m_remaining);
    file.skipChunk();
    *this = loaded;
}
