/*
 * Reads and writes the shared level-object fields, then the radius and the activation kind.
 */
#include "leveldb/X_LevelDBTrigger.h"

#include "O_MemoryFile.h"

void X_LevelDBTrigger::read(O_MemoryFile& f)
{
    X_LevelDBLevelObject::read(f);
    f >> m_radius >> m_activationKind;
}

void X_LevelDBTrigger::write(O_MemoryFile& f)
{
    X_LevelDBLevelObject::write(f);
    f << m_radius << m_activationKind;
}
