#pragma once

// The playback clock of one animation: where it stands, where it ends and where a looping animation starts
// again. The characters' blend controllers keep two per body half; the animation message players of the level
// scripting objects keep one each. Seconds throughout. A plain record: copies are cheap and independent.

class O_MemoryFile;
class X_TimeUpdate;

class X_AnimationClock
{
public:
    // Every field zero, then start.
    void reset();
    // clear, then valid.
    void start();
    // Only while valid: every field zero and no longer valid.
    void clear();
    void release() { clear(); }
    void assign(const X_AnimationClock& other) { *this = other; }

    // Moves the time on by the update's delta. At or past the end a looping clock with a loop of some length
    // wraps into [loop start, end), lowering the start offset by what the wrap took off; any other clock stops
    // at the end.
    void advance(const X_TimeUpdate& timeUpdate);

    bool isValid() const { return m_valid; }
    float getTime() const { return m_time; }
    void setTime(float time) { m_time = time; }
    float getEndTime() const { return m_endTime; }
    void setEndTime(float endTime) { m_endTime = endTime; }
    float getLoopStart() const { return m_loopStart; }
    void setLoopStart(float loopStart) { m_loopStart = loopStart; }
    // time - startOffset is the time played since the start, across wraps.
    float getStartOffset() const { return m_startOffset; }
    void setStartOffset(float startOffset) { m_startOffset = startOffset; }
    bool isLooping() const { return m_looping; }
    void setLooping(bool looping) { m_looping = looping; }

    // Chunk 0, version 1: time, end time, loop start, start offset, looping; valid is not stored. load refuses
    // another version, a short chunk or a time no running game writes with O_MemoryFileException_WrongChunk naming
    // the file and the byte, and changes the clock only once the whole chunk was read.
    void save(O_MemoryFile& file) const;
    void load(O_MemoryFile& file);

private:
    bool m_valid = false;
    float m_time = 0.0f;
    float m_endTime = 0.0f;
    float m_loopStart = 0.0f;
    float m_startOffset = 0.0f;
    bool m_looping = false;
};
