#include "leveldb/X_LevelDBCharacter.h"

#include "O_MemoryFile.h"

void X_LevelDBCharacter::read(O_MemoryFile& f)
{
    X_LevelDBLevelObject::read(f);
    f >> m_skinName >> m_onInitMessages >> m_onDeathMessages >> m_onActivateMessages >> m_specialMessages;
}

void X_LevelDBCharacter::write(O_MemoryFile& f)
{
    X_LevelDBLevelObject::write(f);
    f << m_skinName << m_onInitMessages << m_onDeathMessages << m_onActivateMessages << m_specialMessages;
}
