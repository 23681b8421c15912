#pragma once

// A trigger: a sphere in a room that sets off its state machine when the player presses the action button
// inside it (kind 0), runs into it (1) or hits it with a projectile (2). Its state machine is the FSM named
// like the trigger up to ".TRIGGER", set by the level's link pass.

#include "leveldb/X_LevelDBLevelObject.h"
#include "leveldb/X_LevelDBObjectContainer.h"

class X_LevelDBFSM;

class X_LevelDBTrigger : public X_LevelDBLevelObject
{
public:
    static constexpr unsigned kMinimumFileSize = X_LevelDBLevelObject::kMinimumFileSize + 8;

    X_LevelDBTrigger() = default;

    void read(O_MemoryFile& f) override;
    void write(O_MemoryFile& f) override;

    float getRadius() const { return m_radius; }
    int getActivationKind() const { return m_activationKind; }
    X_LevelDBFSM* getFSM() const { return m_fsm; }
    void setFSM(X_LevelDBFSM* fsm) { m_fsm = fsm; }

private:
    float m_radius = 0.0f;
    X_LevelDBFSM* m_fsm = nullptr; // not in the file
    int m_activationKind = -1;
};

class X_LevelDBTriggerContainer
    : public X_LevelDBLevelRecordContainer<X_LevelDBNamedObjectContainer<X_LevelDBTrigger>, X_LevelDBTrigger>
{
public:
    explicit X_LevelDBTriggerContainer(X_LevelDBLevel* level)
        : X_LevelDBLevelRecordContainer("X_LevelDBTriggerContainer", level)
    {}
};
