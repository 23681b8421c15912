/*
 * Streams an exit's record and later resolves its references to other records. read leaves the
 * destination as a room index and the paired exit as a name; link turns both into pointers through
 * the level's containers, so the rooms and exits must be loaded before it runs.
 */
#include "leveldb/X_LevelDBExit.h"

#include "leveldb/X_LevelDBLevel.h"
#include "leveldb/X_LevelDBRoom.h"

#include "O_MemoryFile.h"

void X_LevelDBExit::read(O_MemoryFile& f)
{
    unsigned pointCount = 0;
    f >> pointCount;
    // A point takes 12 bytes, so 100 points need 1200. Checking first keeps a count the file
    // cannot hold from reaching reserve.
    X_LevelDBFileCheck::checkCount(f, pointCount, 12, "exit", "outline point");
    m_outline.clear();
    m_outline.reserve(pointCount);
    for (unsigned i = 0; i < pointCount; ++i) {
        M_Vector3Template<float> point;
        f >> point;
        m_outline.push_back(point);
    }
    f >> m_normal >> m_transform >> m_roomIndex >> m_destinationRoomIndex >> m_pairedExitName;

    f.readTag(O_MemoryFile::kTagList);
    // Even an empty inner list takes 8 bytes, its tag and its count, which bounds the resize
    // below.
    const int listCount = X_LevelDBFileCheck::readCount(f, 8, "exit", "index list");
    m_indexLists.resize(static_cast<std::size_t>(listCount));
    for (std::vector<int>& list : m_indexLists) {
        f.readTag(O_MemoryFile::kTagList);
        const int count = X_LevelDBFileCheck::readCount(f, 4, "exit", "index");
        list.resize(static_cast<std::size_t>(count));
        for (int& index : list) {
            f >> index;
        }
    }
}

void X_LevelDBExit::write(O_MemoryFile& f)
{
    f << static_cast<unsigned>(m_outline.size());
    for (const M_Vector3Template<float>& point : m_outline) {
        f << point;
    }
    f << m_normal << m_transform << m_roomIndex << m_destinationRoomIndex << m_pairedExitName;
    f.writeTag(O_MemoryFile::kTagList);
    f << static_cast<int>(m_indexLists.size());
    for (const std::vector<int>& list : m_indexLists) {
        f.writeTag(O_MemoryFile::kTagList);
        f << static_cast<int>(list.size());
        for (const int index : list) {
            f << index;
        }
    }
}

void X_LevelDBExit::link()
{
    X_LevelDBLevel* level = getLevel();
    // Without a level both pointers keep their earlier values, which are null at first.
    if (!level) {
        return;
    }
    m_destinationRoom = level->getRoomContainer()->find(m_destinationRoomIndex);
    m_pairedExit = level->getExitContainer()->find(m_pairedExitName);
}
