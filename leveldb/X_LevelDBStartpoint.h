#pragma once

// A start point: a named place in a room with a kind. Kind 1 is a waypoint (a target of the AI characters'
// movement orders), kind 2 a jump point (where the game may put the player); any other kind is neither.

#include "leveldb/X_LevelDBLevelObject.h"
#include "leveldb/X_LevelDBObjectContainer.h"

class X_LevelDBStartpoint : public X_LevelDBLevelObject
{
public:
    static constexpr int kWaypoint = 1;
    static constexpr int kJumpPoint = 2;
    static constexpr unsigned kMinimumFileSize = X_LevelDBLevelObject::kMinimumFileSize + 4;

    X_LevelDBStartpoint() = default;

    void read(O_MemoryFile& f) override;
    void write(O_MemoryFile& f) override;

    int getKind() const { return m_kind; }
    bool isWaypoint() const { return m_kind == kWaypoint; }
    bool isJumpPoint() const { return m_kind == kJumpPoint; }

private:
    int m_kind = -1;
};

class X_LevelDBStartpointContainer
    : public X_LevelDBLevelRecordContainer<X_LevelDBNamedObjectContainer<X_LevelDBStartpoint>, X_LevelDBStartpoint>
{
public:
    explicit X_LevelDBStartpointContainer(X_LevelDBLevel* level)
        : X_LevelDBLevelRecordContainer("X_LevelDBStartpointContainer", level)
    {}
};
