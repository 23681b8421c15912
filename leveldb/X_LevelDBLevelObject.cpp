#include "leveldb/X_LevelDBLevelObject.h"

#include "leveldb/X_LevelDBDynamicMesh.h"
#include "leveldb/X_LevelDBLevel.h"
#include "leveldb/X_LevelDBRoom.h"

#include "O_MemoryFile.h"

X_LevelDBLevelObject::X_LevelDBLevelObject(X_LevelDBLevel* level) : X_LevelDBLevelPointerImplementation(level)
{}

X_LevelDBLevelObject::~X_LevelDBLevelObject()
{
    m_room = nullptr;
    m_roomIndex = -1;
    m_parent = nullptr;
}

void X_LevelDBLevelObject::read(O_MemoryFile& f)
{
    f >> m_name >> m_transform >> m_secondTransform >> m_roomIndex >> m_parentName;
    // Rooms come last in the level file, so during a level read this finds nothing; a record read on its
    // own, without a level, has nothing to look in.
    if (X_LevelDBLevel* level = getLevel()) {
        setRoom(level->getRoomContainer()->find(m_roomIndex));
    }
}

void X_LevelDBLevelObject::write(O_MemoryFile& f)
{
    f << m_name << m_transform << m_secondTransform << m_roomIndex << m_parentName;
}

void X_LevelDBLevelObject::link()
{
    X_LevelDBLevel* level = getLevel();
    if (!level) {
        return;
    }
    m_room = level->getRoomContainer()->find(m_roomIndex);
    m_parent = level->getDynamicMeshContainer()->find(m_parentName);
}
