/*
 * Moves a spot light's record between the level file and memory and builds an engine light from
 * it.
 */
#include "leveldb/X_LevelDBStaticLight.h"

#include "O_MemoryFile.h"
#include "P_Light.h"

#include <memory>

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

P_BaseObject* X_LevelDBStaticLight::createEngineLight()
{
    // Held by a unique_ptr so that an exception in one of the setters still frees the light.
    auto light = std::make_unique<P_SpotLight>();
    light->setHotspotAngle(getHotspotAngle());
    light->setFalloffAngle(getFalloffAngle(), -1.0f);
    light->setFalloffRange(getFalloffRange());
    light->setPosition(getPosition());
    light->setRotation(getTransform().R);
    light->invalidateMatrices();
    // Intensity scales all four components: (100, 50, 0, 255) at intensity 0.5 is set as (50, 25,
    // 0, 127.5).
    light->setColor(m_colour.x * m_intensity, m_colour.y * m_intensity, m_colour.z * m_intensity,
                    m_colour.w * m_intensity);
    light->setFalloffCurve(0.01f, 0.0f, 20.0f);
    return light.release();
}
