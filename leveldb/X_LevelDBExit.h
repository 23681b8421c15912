#pragma once

// An exit: the opening through which one room leads into another. It carries the outline of the opening in
// its own room's coordinates, the plane normal, the transform from this room into the room beyond
// (p' = p·R + t), both room indices and the name of the exit on the far side that leads back.
//
// Users that follow an exit into its destination room skip exits whose getDestinationRoom() is null; the
// link pass reports them.

#include "leveldb/X_LevelDBObjectContainer.h"

#include "M_Matrix4x3Template.h"
#include "M_Vector3Template.h"
#include "O_String.h"

#include <vector>

class X_LevelDBRoom;

class X_LevelDBExit : public X_LevelDBObjectBase, public X_LevelDBLevelPointerImplementation
{
public:
    // point count, normal, transform, two room indices, paired name, empty index lists
    static constexpr unsigned kMinimumFileSize = 4 + 12 + 48 + 4 + 4 + 4 + 8;

    X_LevelDBExit() = default;

    void read(O_MemoryFile& f) override;
    void write(O_MemoryFile& f) override;

    // Resolves the destination room and the paired exit; called once by the level's link pass.
    void link();

    const std::vector<M_Vector3Template<float>>& getOutline() const { return m_outline; }
    const M_Vector3Template<float>& getNormal() const { return m_normal; }
    // From this exit's room into the room beyond.
    const M_Matrix4x3Template<float>& getTransform() const { return m_transform; }
    // Kept with the exit; nothing else reads them.
    const std::vector<std::vector<int>>& getIndexLists() const { return m_indexLists; }
    int getRoomIndex() const { return m_roomIndex; }
    int getDestinationRoomIndex() const { return m_destinationRoomIndex; }
    const std::os& getPairedExitName() const { return m_pairedExitName; }
    X_LevelDBRoom* getDestinationRoom() const { return m_destinationRoom; }
    X_LevelDBExit* getPairedExit() const { return m_pairedExit; }

private:
    std::vector<M_Vector3Template<float>> m_outline;
    M_Vector3Template<float> m_normal;
    M_Matrix4x3Template<float> m_transform;
    std::vector<std::vector<int>> m_indexLists;
    int m_roomIndex = -1;
    int m_destinationRoomIndex = -1;
    std::os m_pairedExitName;
    X_LevelDBRoom* m_destinationRoom = nullptr;
    X_LevelDBExit* m_pairedExit = nullptr;
};

class X_LevelDBExitContainer
    : public X_LevelDBLevelRecordContainer<X_LevelDBNamedObjectContainer<X_LevelDBExit>, X_LevelDBExit>
{
public:
    explicit X_LevelDBExitContainer(X_LevelDBLevel* level)
        : X_LevelDBLevelRecordContainer("X_LevelDBExitContainer", level)
    {}
};
