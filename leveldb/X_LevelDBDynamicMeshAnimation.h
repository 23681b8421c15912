#pragma once

// A path animation of a dynamic mesh: a straight move between a start and an end transform over a duration,
// shaped by a path curve and a rotation curve, with the message lists sent when it starts, ends, or comes
// back to its start while played backwards.

#include "leveldb/X_LevelDBObjectContainer.h"

class X_LevelDBDynamicMeshAnimation : public X_LevelDBObjectBase
{
public:
    // duration, two transforms, three lists, two curves
    static constexpr unsigned kMinimumFileSize = 4 + 48 + 48 + 3 * 8 + 2 * 16;

    X_LevelDBDynamicMeshAnimation() = default;

    void read(O_MemoryFile& f) override;
    void write(O_MemoryFile& f) override;
};

// Keyed by animation name; owned by one dynamic mesh.
class X_LevelDBDynamicMeshAnimationContainer
    : public X_LevelDBLevelRecordContainer<X_LevelDBNamedObjectContainer<X_LevelDBDynamicMeshAnimation>,
                                           X_LevelDBDynamicMeshAnimation>
{
public:
    X_LevelDBDynamicMeshAnimationContainer()
        : X_LevelDBLevelRecordContainer("X_LevelDBDynamicMeshAnimationContainer", nullptr)
    {}
};
