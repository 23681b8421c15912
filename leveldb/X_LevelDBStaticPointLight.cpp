#include "leveldb/X_LevelDBStaticPointLight.h"

#include "O_MemoryFile.h"

void X_LevelDBStaticPointLight::read(O_MemoryFile& f)
{
    X_LevelDBLevelObject::read(f);
    f >> m_colour >> m_falloffRange >> m_intensity;
}

void X_LevelDBStaticPointLight::write(O_MemoryFile& f)
{
    X_LevelDBLevelObject::write(f);
    f << m_colour << m_falloffRange << m_intensity;
}
