#pragma once

// The import form of an exit: at load it computes the convex hull of the outline within the opening's plane
// (the portal that every later test of a shape passing from room to room uses) and the inverse of the exit's
// transform (from the room beyond back into the exit's own room). The level runtime later hands it the
// runtime exit it built for it. Main thread only.

#include "leveldb/X_LevelDBExit.h"

#include "M_Matrix4x3Template.h"
#include "M_Vector3Template.h"

#include <vector>

class X_LevelRuntimeExit;

class X_LevelDBImportExit final : public X_LevelDBExit
{
public:
    X_LevelDBImportExit() = default;

    // The exit, then the hull and the inverse. A rotation without a finite inverse would carry inf or NaN into
    // every move through the exit: X_LevelDBException_BadRecord.
    void load(O_MemoryFile& f) override;

    // Outline points going around the hull clockwise in the plane axes u = x × n (or y × n, z × n when that is
    // zero) and v = u × n; inner, repeated and collinear points are left out. Empty for an empty outline:
    // such an exit has no portal.
    const std::vector<M_Vector3Template<float>>& getHull() const { return m_hull; }
    // From the room beyond back into this exit's room.
    const M_Matrix4x3Template<float>& getInverseTransform() const { return m_inverseTransform; }
    // Not owned; null until the level runtime sets it.
    void setRuntimeExit(X_LevelRuntimeExit* runtimeExit) { m_runtimeExit = runtimeExit; }
    X_LevelRuntimeExit* getRuntimeExit() const { return m_runtimeExit; }

    // The hull of points within the plane of normal; exposed for the exits' own checks.
    static std::vector<M_Vector3Template<float>> computeHull(const std::vector<M_Vector3Template<float>>& points,
                                                             const M_Vector3Template<float>& normal);

private:
    std::vector<M_Vector3Template<float>> m_hull;
    M_Matrix4x3Template<float> m_inverseTransform;
    X_LevelRuntimeExit* m_runtimeExit = nullptr;
};

class X_LevelDBImportExitContainer final : public X_LevelDBExitContainer
{
public:
    using X_LevelDBExitContainer::X_LevelDBExitContainer;
    ~X_LevelDBImportExitContainer() override;

protected:
    void* createArray(int count, std::size_t& stride, unsigned char*& base) override;
    void deleteArray(void* array) override;
};
