#pragma once

// A path animation of a dynamic mesh: a straight move between a start and an end transform over a duration,
// shaped by a path curve (distance along the path over normalised time) and a rotation curve (fraction of
// the turn), with the message lists sent when it starts, ends, or comes back to its start while played
// backwards. The running dynamic object evaluates it every frame while it plays.

#include "curves/T_Graph.h"
#include "leveldb/X_LevelDBFSM.h"
#include "leveldb/X_LevelDBObjectContainer.h"

#include "M_Matrix4x3Template.h"

struct X_LevelDBQuaternion
{
    float w = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

class X_LevelDBDynamicMeshAnimation : public X_LevelDBObjectBase
{
public:
    // duration, two transforms, three lists, two curves
    static constexpr unsigned kMinimumFileSize = 4 + 48 + 48 + 3 * 8 + 2 * T_Graph::kMinimumFileSize;

    X_LevelDBDynamicMeshAnimation() = default;

    // Both curves must hold one channel (X_LevelDBException_BadRecord otherwise); the curves' own exceptions
    // pass.
    void read(O_MemoryFile& f) override;
    void write(O_MemoryFile& f) override;

    // The transform at time t (seconds): the start at t <= 0 (or NaN), the end at t >= duration. The result
    // lives in one transform that every animation shares: the next evaluation of any animation overwrites it,
    // so copy it at once. Main thread only; allocates nothing.
    const M_Matrix4x3Template<float>& evaluate(float t) const;

    float getDuration() const { return m_duration; }
    const M_Matrix4x3Template<float>& getStart() const { return m_start; }
    const M_Matrix4x3Template<float>& getEnd() const { return m_end; }
    const X_LevelDBQuaternion& getStartRotation() const { return m_startRotation; }
    const X_LevelDBQuaternion& getEndRotation() const { return m_endRotation; }
    float getInverseDistance() const { return m_inverseDistance; }
    const X_LevelDBMessageList& getStartMessages() const { return m_startMessages; }
    const X_LevelDBMessageList& getBackAtStartMessages() const { return m_backAtStartMessages; }
    const X_LevelDBMessageList& getEndMessages() const { return m_endMessages; }

    // The rotation of a transform's three rotation rows as a quaternion.
    static X_LevelDBQuaternion toQuaternion(const M_Matrix3Template<float>& m);

private:
    void derive();

    M_Matrix4x3Template<float> m_start;
    M_Matrix4x3Template<float> m_end;
    X_LevelDBQuaternion m_startRotation;
    X_LevelDBQuaternion m_endRotation;
    float m_duration = 0.0f;
    float m_inverseDistance = 0.0f;
    X_LevelDBMessageList m_startMessages;
    X_LevelDBMessageList m_backAtStartMessages;
    X_LevelDBMessageList m_endMessages;
    T_Graph m_pathCurve;
    T_Graph m_rotationCurve;
    // What evaluate answers: class-wide, one transform for every animation, identity until the first evaluation.
    static inline M_Matrix4x3Template<float> sm_evaluated;
};

// Keyed by animation name; owned by one dynamic mesh. The running object takes each key as the animation's
// name.
class X_LevelDBDynamicMeshAnimationContainer : public X_LevelDBNamedObjectContainer<X_LevelDBDynamicMeshAnimation>
{
public:
    X_LevelDBDynamicMeshAnimationContainer();
    ~X_LevelDBDynamicMeshAnimationContainer() override;

protected:
    void* createArray(int count, std::size_t& stride, unsigned char*& base) override;
    void deleteArray(void* array) override;
};
