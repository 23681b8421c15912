/*
 * Moves a point light's record between the level file and memory, and builds engine point lights,
 * either with defaults or set up from a record.
 */
#include "leveldb/X_LevelDBStaticPointLight.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"
#include "P_Light.h"

#include <memory>
#include <new>

std::unique_ptr<P_PointLight> newPointLight()
{
    // The nothrow form returns null instead of throwing std::bad_alloc, so the failure can be
    // raised as an O_MemoryException_Allocation.
    std::unique_ptr<P_PointLight> light(new (std::nothrow) P_PointLight);
    if (!light) {
        O_Exception::raise<O_MemoryException_Allocation>("Out of system memory resources");
    }
    return light;
}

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

P_BaseObject* X_LevelDBStaticPointLight::createEngineLight()
{
    std::unique_ptr<P_PointLight> light = newPointLight();
    light->setFalloffRange(getFalloffRange());
    light->setPosition(getPosition());
    light->setRotation(getTransform().R);
    light->invalidateMatrices();
    // The fourth component is scaled too, and nothing is clamped here: 255 at intensity 2 is
    // passed as 510.
    light->setColor(m_colour.x * m_intensity, m_colour.y * m_intensity, m_colour.z * m_intensity,
                    m_colour.w * m_intensity);
    light->setFalloffCurve(0.01f, 0.0f, 20.0f);
    return light.release();
}
