#pragma once

// A static point light placed in a room; rooms list point lights by index.

#include "leveldb/X_LevelDBLevelObject.h"
#include "leveldb/X_LevelDBObjectContainer.h"

#include "M_Vector4Template.h"

#include <memory>

class P_BaseObject;
class P_PointLight;

// A new engine point light with the engine's defaults, for the lights of the level and of particle emitters.
// Throws O_MemoryException_Allocation.
std::unique_ptr<P_PointLight> newPointLight();

class X_LevelDBStaticPointLight : public X_LevelDBLevelObject
{
public:
    static constexpr unsigned kMinimumFileSize = X_LevelDBLevelObject::kMinimumFileSize + 16 + 8;

    X_LevelDBStaticPointLight() = default;

    void read(O_MemoryFile& f) override;
    void write(O_MemoryFile& f) override;

    // A new engine point light of the record's range, place, orientation and colour × intensity, with the
    // falloff curve (0.01, 0, 20); the caller owns it.
    P_BaseObject* createEngineLight();

    virtual float getFalloffRange() const { return m_falloffRange; }

    const M_Vector4Template<float>& getColour() const { return m_colour; }
    float getIntensity() const { return m_intensity; }

private:
    M_Vector4Template<float> m_colour{0.0f, 0.0f, 0.0f, 255.0f};
    float m_falloffRange = 0.0f;
    float m_intensity = 1.0f;
};

class X_LevelDBStaticPointLightContainer
    : public X_LevelDBLevelRecordContainer<X_LevelDBIndexedObjectContainer<X_LevelDBStaticPointLight>,
                                           X_LevelDBStaticPointLight>
{
public:
    explicit X_LevelDBStaticPointLightContainer(X_LevelDBLevel* level)
        : X_LevelDBLevelRecordContainer("X_LevelDBStaticPointLightContainer", level)
    {}
};
