/*
 * Builds rooms that own a collision tree and loads each tree from the same file stream as its
 * room. The container makes the rooms in one block, gives them their level, and reports the
 * loading phase after the base load.
 */
#include "levelimport/X_LevelDBImportRoom.h"

#include "messages/X_LoadingScreenInterface.h"

X_LevelDBImportRoom::X_LevelDBImportRoom() : m_collisionTree(std::make_unique<X_LevelDBImportBSP>())
{
    // Virtual calls in the base constructor cannot reach this createProperties, so the swap
    // happens here.
    replaceProperties();
}

X_LevelDBImportRoom::~X_LevelDBImportRoom() = default;

X_LevelDBRoomProperties* X_LevelDBImportRoom::createProperties()
{
    return new X_LevelDBImportRoomProperties();
}

void X_LevelDBImportRoom::load(O_MemoryFile& f)
{
    X_LevelDBRoom::load(f);
    // The container gives the room its level after construction; the tree finds the geometry through it.
    m_collisionTree->setLevel(getLevel());
    // Continues where the room record ended, so it must follow the base load.
    m_collisionTree->load(f);
}

void X_LevelDBImportRoom::save(O_MemoryFile& f)
{
    X_LevelDBRoom::save(f);
}

X_LevelDBImportRoomContainer::~X_LevelDBImportRoomContainer()
{
    clear();
}

void X_LevelDBImportRoomContainer::load(O_MemoryFile& f)
{
    X_LevelDBRoomContainer::load(f);
    stepLoadingScreen("X_LEVELDB_RC_LOAD", 1.0f);
}

void* X_LevelDBImportRoomContainer::createArray(int count, std::size_t& stride, unsigned char*& base)
{
    X_LevelDBImportRoom* rooms = newArray<X_LevelDBImportRoom>(count, stride, base);
    for (int i = 0; i < count; ++i) {
        rooms[i].setLevel(getLevel());
    }
    return rooms;
}

void X_LevelDBImportRoomContainer::deleteArray(void* array)
{
    deleteArrayOf<X_LevelDBImportRoom>(array);
}
