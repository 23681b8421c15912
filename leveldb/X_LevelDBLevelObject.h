#pragma once

// The base of every record that places something in a room: start points, lights, state machines,
// characters, triggers, level items and dynamic meshes. The room and the dynamic mesh it rides on are read as
// keys and turned into pointers by the level's link pass.

#include "leveldb/X_LevelDBObjectBase.h"

#include "M_Matrix4x3Template.h"
#include "M_Vector3Template.h"
#include "O_String.h"

class X_LevelDBDynamicMesh;
class X_LevelDBRoom;

class X_LevelDBLevelObject : public X_LevelDBObjectBase, public X_LevelDBLevelPointerImplementation
{
public:
    // name, two transforms, room index, parent name
    static constexpr unsigned kMinimumFileSize = 4 + 48 + 48 + 4 + 4;

    explicit X_LevelDBLevelObject(X_LevelDBLevel* level = nullptr);
    ~X_LevelDBLevelObject() override;

    void read(O_MemoryFile& f) override;
    void write(O_MemoryFile& f) override;

    // Resolves the room index and the parent name; each pointer is null when nothing has that key.
    void link();

    const std::os& getName() const { return m_name; }
    const M_Matrix4x3Template<float>& getTransform() const { return m_transform; }
    const M_Vector3Template<float>& getPosition() const { return m_transform.t; }
    // Read and written with the record, but nothing at run time uses it: a running state machine starts from
    // getTransform, where its object was placed, so that its first update does not move it.
    const M_Matrix4x3Template<float>& getSecondTransform() const { return m_secondTransform; }
    X_LevelDBRoom* getRoom() const { return m_room; }
    int getRoomIndex() const { return m_roomIndex; }
    const std::os& getParentName() const { return m_parentName; }
    X_LevelDBDynamicMesh* getParentDynamicMesh() const { return m_parent; }
    void setRoom(X_LevelDBRoom* room) { m_room = room; }

private:
    std::os m_name;
    M_Matrix4x3Template<float> m_transform;
    M_Matrix4x3Template<float> m_secondTransform;
    X_LevelDBRoom* m_room = nullptr;
    int m_roomIndex = -1;
    std::os m_parentName;
    X_LevelDBDynamicMesh* m_parent = nullptr;
};
