/*
 * Reads and writes the shared level-object fields first, then the kind, in matching order.
 */
#include "leveldb/X_LevelDBStartpoint.h"

#include "O_MemoryFile.h"

void X_LevelDBStartpoint::read(O_MemoryFile& f)
{
    X_LevelDBLevelObject::read(f);
    f >> m_kind;
}

void X_LevelDBStartpoint::write(O_MemoryFile& f)
{
    X_LevelDBLevelObject::write(f);
    f << m_kind;
}
