#pragma once

// The root motion of one animation: the curve its movement block describes (an end position, optionally two
// middle positions it passes at a third and two thirds of the playback, and a rotation), evaluated step by step
// into the displacement since the previous step. The blend controllers keep three, for the current, the second
// direction's and the previous animation. A plain value: copies are independent.

#include "M_Vector3Template.h"
#include "M_Vector4Template.h"

class O_MemoryFile;
class X_SharedDBAnimationMovement;

class X_RootMotionTrack
{
public:
    using V3 = M_Vector3Template<float>;

    // clear, then valid.
    void init();
    void release() { clear(); }
    // Not valid, not active, every value zero; the curve's segments stay.
    void clear();
    // A valid, active track of the movement block spanning length seconds, evaluated once at startTime.
    void build(float startTime, float length, const X_SharedDBAnimationMovement& movement);
    // The displacement from the previous evaluation to the curve's position at time (seconds, 0 to length). An
    // earlier time than the last means the animation wrapped: the whole end position is added. Zero, changing
    // nothing, for an invalid or inactive track or a negative time; a track of no length stays at the origin.
    V3 evaluate(float time);
    void copyFrom(const X_RootMotionTrack& other) { *this = other; }

    bool isValid() const { return m_valid; }
    bool isActive() const { return m_active; }
    float getLength() const { return m_length; }
    const V3& getCurrentPosition() const { return m_currentPosition; }
    const V3& getRotation() const { return m_rotation; }

    // Chunk 0, version 1; valid is not stored: a loaded track is valid when it is active. load refuses another
    // version, a short chunk or a number no running game writes with O_MemoryFileException_WrongChunk naming the
    // file and the byte, and changes the track only once the whole chunk was read.
    void save(O_MemoryFile& file) const;
    void load(O_MemoryFile& file);

private:
    static constexpr int kSegments = 4;

    bool m_active = false;
    V3 m_endPosition;
    bool m_hasMiddlePositions = false;
    V3 m_middlePosition1;
    V3 m_middlePosition2;
    V3 m_rotation;
    float m_length = 0.0f;
    float m_lastTime = 0.0f;
    // The four control points of each segment, one table per axis.
    M_Vector4Template<float> m_xSegments[kSegments];
    M_Vector4Template<float> m_ySegments[kSegments];
    M_Vector4Template<float> m_zSegments[kSegments];
    V3 m_currentPosition;
    V3 m_previousPosition;
    bool m_valid = false;
};
