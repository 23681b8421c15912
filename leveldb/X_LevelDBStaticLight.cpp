#include "leveldb/X_LevelDBStaticLight.h"

#include "O_MemoryFile.h"

void X_LevelDBStaticLight::read(O_MemoryFile& f)
{
    X_LevelDBLevelObject::read(f);
    f >> m_orientation >> m_colour >> m_extra0 >> m_extra1 >> m_hotspotAngle >> m_falloffAngle >> m_falloffRange >>
        m_intensity;
}

void X_LevelDBStaticLight::write(O_MemoryFile& f)
{
    X_LevelDBLevelObject::write(f);
    f << m_orientation << m_colour << m_extra0 << m_extra1 << m_hotspotAngle << m_falloffAngle << m_falloffRange
      << m_intensity;
}
