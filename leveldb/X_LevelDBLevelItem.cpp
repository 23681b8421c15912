#include "leveldb/X_LevelDBLevelItem.h"

#include "O_MemoryFile.h"

void X_LevelDBLevelItem::read(O_MemoryFile& f)
{
    X_LevelDBLevelObject::read(f);
    f >> m_itemName;
}

void X_LevelDBLevelItem::write(O_MemoryFile& f)
{
    X_LevelDBLevelObject::write(f);
    f << m_itemName;
}
