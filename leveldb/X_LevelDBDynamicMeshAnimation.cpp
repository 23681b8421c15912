#include "leveldb/X_LevelDBDynamicMeshAnimation.h"

#include "O_MemoryFile.h"

void X_LevelDBDynamicMeshAnimation::read(O_MemoryFile& f)
{
    X_LevelDBFileCheck::raise<X_LevelDBException_BadRecord>(f, "dynamic-mesh animations cannot be read yet");
}

void X_LevelDBDynamicMeshAnimation::write(O_MemoryFile&)
{}
