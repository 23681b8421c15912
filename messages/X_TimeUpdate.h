#pragma once

// One time step: how much game time passes in it (delta), how much passed before it (time), the time scale
// (bullet time makes it smaller than 1), the same two in real time, and a count of steps. The frame loop builds
// one per frame, modes keep their clocks as time updates, save games store them, and lagged messages carry one
// as their lag. time + delta is the game time at the end of the step. Seconds throughout.

#include "O_Exception.h"

#include <cstdint>

class O_MemoryFile;

class X_TimeUpdateException : public O_Exception
{
};
// A saved time step with a value no running game keeps (not a number, negative, beyond any game): every update that
// read it would be poisoned.
class X_TimeUpdateException_BadValue final : public X_TimeUpdateException
{
};

class X_TimeUpdate
{
public:
    X_TimeUpdate() = default;
    X_TimeUpdate(float delta, float time, float scale);
    X_TimeUpdate(const X_TimeUpdate& other);
    X_TimeUpdate& operator=(const X_TimeUpdate& other);
    virtual ~X_TimeUpdate() = default;

    // Real delta and time are the game values divided by the scale when it is above 0, else equal to them; the
    // step count starts again at 0.
    void set(float delta, float time, float scale);
    // The default values (0, 0, scale 1, real 0, 0, step 0); the flag stays set.
    void reset();
    // The default values and the flag cleared, if it was set.
    void clear();
    bool isInitialised() const { return m_initialised; }

    // The previous step is added to the totals; realDelta becomes this step's real delta, scaled for delta.
    void advance(float realDelta);
    // advance by gameDelta / scale; by 0 while the scale is 0.
    void advanceByGameDelta(float gameDelta);

    // From the next step on, game time passes scale times as fast as real time.
    void setScale(float scale) { m_scale = scale; }

    float getDelta() const { return m_delta; }
    float getTime() const { return m_time; }
    float getScale() const { return m_scale; }
    float getRealDelta() const { return m_realDelta; }
    float getRealTime() const { return m_realTime; }
    std::int32_t getStepCount() const { return m_stepCount; }

    // Chunk 0, version 1: delta, time, scale, real delta, real time (floats), step count (int). load skips the rest
    // of the chunk and leaves the flag alone; it throws the memory file's exceptions (O_MemoryFileException_WrongChunk
    // for another version) and X_TimeUpdateException_BadValue for a float outside 0 to X_SavedNumbers::kLargest or a
    // negative step count, each naming the file and the byte, and then leaves this time update as it was.
    void save(O_MemoryFile& file) const;
    void load(O_MemoryFile& file);

private:
    void setDefaults();

    float m_delta = 0.0f;
    float m_time = 0.0f;
    float m_scale = 1.0f;
    float m_realDelta = 0.0f;
    float m_realTime = 0.0f;
    std::int32_t m_stepCount = 0;
    bool m_initialised = true;
};
