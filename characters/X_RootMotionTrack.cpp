#include "characters/X_RootMotionTrack.h"

#include "messages/X_SavedNumbers.h"
#include "shareddb/X_SharedDBAnimationSet.h"

#include "O_ChunkVersions.h"
#include "O_Exception.h"
#include "O_MemoryFile.h"
#include "O_String.h"

namespace {
constexpr unsigned kChunk = 0;
constexpr unsigned kVersion = 1;

// Catmull-Rom weights of the four control points at u, 0 to 1 across a segment.
M_Vector4Template<float> catmullRomWeights(float u)
{
    const float u2 = u * u;
    const float u3 = u2 * u;
    return {-0.5f * u3 + u2 - 0.5f * u, 1.5f * u3 - 2.5f * u2 + 1.0f, -1.5f * u3 + 2.0f * u2 + 0.5f * u,
            0.5f * u3 - 0.5f * u2};
}

float weighted(const M_Vector4Template<float>& w, const M_Vector4Template<float>& points)
{
    return w.x * points.x + w.y * points.y + w.z * points.z + w.w * points.w;
}
} // namespace

void X_RootMotionTrack::init()
{
    clear();
    m_valid = true;
}

void X_RootMotionTrack::clear()
{
    m_valid = false;
    m_active = false;
    m_endPosition = V3();
    m_hasMiddlePositions = false;
    m_middlePosition1 = V3();
    m_middlePosition2 = V3();
    m_rotation = V3();
    m_length = 0.0f;
    m_lastTime = 0.0f;
    m_currentPosition = V3();
    m_previousPosition = V3();
}

void X_RootMotionTrack::build(float startTime, float length, const X_SharedDBAnimationMovement& movement)
{
    release();
    m_valid = true;
    m_length = length;
    m_active = true;
    m_endPosition = movement.getEndPosition();
    m_hasMiddlePositions = movement.hasMiddlePositions();
    m_middlePosition1 = movement.getMiddlePosition1();
    m_middlePosition2 = movement.getMiddlePosition2();
    m_rotation = movement.getRotation();
    // The curve runs through 0, M1, M2 and E; the outer points continue it past both ends.
    const V3& m1 = m_middlePosition1;
    const V3& m2 = m_middlePosition2;
    const V3& e = m_endPosition;
    const V3 points[7] = {m1 * -1.0f, V3(), m1, m2, e, e + (e - m2), e + (e - m2) * 2.0f};
    for (int k = 0; k < kSegments; ++k) {
        m_xSegments[k] = {points[k].x, points[k + 1].x, points[k + 2].x, points[k + 3].x};
        m_ySegments[k] = {points[k].y, points[k + 1].y, points[k + 2].y, points[k + 3].y};
        m_zSegments[k] = {points[k].z, points[k + 1].z, points[k + 2].z, points[k + 3].z};
    }
    evaluate(startTime);
}

X_RootMotionTrack::V3 X_RootMotionTrack::evaluate(float time)
{
    if (!m_valid || !m_active || time < 0.0f) {
        return V3();
    }
    m_previousPosition = m_currentPosition;
    if (m_lastTime > time) {
        m_previousPosition = m_previousPosition - m_endPosition;
    }
    m_lastTime = time;
    if (!(m_length > 0.0f)) {
        // An animation the object lacks has no length; its curve would divide by it.
        m_previousPosition = V3();
        m_currentPosition = V3();
        return V3();
    }
    if (m_hasMiddlePositions) {
        const float s = time / (m_length / 3.0f);
        // Compared rather than converted, so that a time far past the end (or a loaded NaN) picks the last segment
        // or the first without an overflowing conversion.
        const int k = s >= 3.0f ? 3 : s >= 2.0f ? 2 : s >= 1.0f ? 1 : 0;
        const M_Vector4Template<float> w = catmullRomWeights(s - static_cast<float>(k));
        m_currentPosition = V3(weighted(w, m_xSegments[k]), weighted(w, m_ySegments[k]), weighted(w, m_zSegments[k]));
    } else {
        m_currentPosition = m_endPosition * (time / m_length);
    }
    return m_currentPosition - m_previousPosition;
}

void X_RootMotionTrack::save(O_MemoryFile& file) const
{
    file.createChunk(kChunk, kVersion);
    file << m_active << m_endPosition << m_hasMiddlePositions << m_middlePosition1 << m_middlePosition2 << m_rotation
         << m_length << m_lastTime << m_currentPosition << m_previousPosition;
    for (int k = 0; k < kSegments; ++k) {
        file << m_xSegments[k] << m_ySegments[k] << m_zSegments[k];
    }
    file.closeChunk();
}

void X_RootMotionTrack::load(O_MemoryFile& file)
{
    const unsigned at = file.getPosition();
    const unsigned version = O_ChunkVersions::only(kVersion).open<O_MemoryFileException_WrongChunk>(
        file, kChunk, O_STR("root-motion chunk 0x%X", kChunk));
    X_RootMotionTrack loaded = *this;
    try {
        X_SavedValues<O_MemoryFileException_WrongChunk> values(file, "root-motion chunk");
        loaded.m_active = values.readFlag("active flag");
        values.read(loaded.m_endPosition, "end position");
        loaded.m_hasMiddlePositions = values.readFlag("has middle positions flag");
        values.read(loaded.m_middlePosition1, "first middle position");
        values.read(loaded.m_middlePosition2, "second middle position");
        values.read(loaded.m_rotation, "rotation");
        values.read(loaded.m_length, "length");
        values.read(loaded.m_lastTime, "last time");
        values.read(loaded.m_currentPosition, "current position");
        values.read(loaded.m_previousPosition, "previous position");
        for (int k = 0; k < kSegments; ++k) {
            values.read(loaded.m_xSegments[k], "segment");
            values.read(loaded.m_ySegments[k], "segment");
            values.read(loaded.m_zSegments[k], "segment");
        }
    } catch (O_MemoryFileException_ShortRead* e) {
        O_Exception::raiseWrapping<O_MemoryFileException_WrongChunk>(
            *e, "%s: root-motion chunk at byte %u, version %u, cannot be read: %s", file.getFilename(), at, version,
            e->getErrorMessage());
    }
    file.skipChunk();
    // Validity is not stored: only a built track is active, so an active one read back is as good as built. A
    // fresh program loading a walk in mid-stride would otherwise evaluate nothing and never move.
    loaded.m_valid = loaded.m_active;
    *this = loaded;
}
