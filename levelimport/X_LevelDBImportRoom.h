#pragma once

// The import form of a room: the room record followed in the level file by the description of the room's
// collision tree, which the room owns, and the room's number: its place among the rooms in key order, which
// is also the place of its runtime room among the runtime rooms. The room container reports the
// "X_LEVELDB_RC_LOAD" phase once all rooms are read.

#include "levelimport/X_LevelDBImportBSP.h"

#include "leveldb/X_LevelDBRoom.h"

#include <memory>

class X_LevelDBImportRoomProperties final : public X_LevelDBRoomProperties
{
};

class X_LevelDBImportRoom final : public X_LevelDBRoom
{
public:
    // Replaces the plain properties the base constructor made with import ones.
    X_LevelDBImportRoom();
    ~X_LevelDBImportRoom() override;

    // The room record, then the collision tree's description and bounds.
    void load(O_MemoryFile& f) override;
    // The room record only: nothing saves an imported level, and its trees live in the level's geometry.
    void save(O_MemoryFile& f) override;

    X_LevelDBImportBSP* getCollisionTree() const { return m_collisionTree.get(); }
    // -1 until the importer's link pass.
    int getRoomNumber() const { return m_roomNumber; }
    void setRoomNumber(int roomNumber) { m_roomNumber = roomNumber; }

protected:
    X_LevelDBRoomProperties* createProperties() override;

private:
    int m_roomNumber = -1;
    std::unique_ptr<X_LevelDBImportBSP> m_collisionTree;
};

class X_LevelDBImportRoomContainer final : public X_LevelDBRoomContainer
{
public:
    using X_LevelDBRoomContainer::X_LevelDBRoomContainer;
    ~X_LevelDBImportRoomContainer() override;

    // The container's load, then "X_LEVELDB_RC_LOAD" complete, also for a level without rooms.
    void load(O_MemoryFile& f) override;

protected:
    void* createArray(int count, std::size_t& stride, unsigned char*& base) override;
    void deleteArray(void* array) override;
};
