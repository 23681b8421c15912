#pragma once

// A static spot light placed in a room. The runtime light object asks it once for the engine light that
// shows it.

#include "leveldb/X_LevelDBLevelObject.h"
#include "leveldb/X_LevelDBObjectContainer.h"

#include "M_Matrix3Template.h"
#include "M_Vector4Template.h"

class P_BaseObject;

class X_LevelDBStaticLight : public X_LevelDBLevelObject
{
public:
    // level object, orientation, colour, six floats
    static constexpr unsigned kMinimumFileSize = X_LevelDBLevelObject::kMinimumFileSize + 36 + 16 + 24;

    X_LevelDBStaticLight() = default;

    void read(O_MemoryFile& f) override;
    void write(O_MemoryFile& f) override;

    // A new engine spot light of the record's angles, range, place, orientation and colour × intensity, with
    // the falloff curve (0.01, 0, 20); the caller owns it.
    P_BaseObject* createEngineLight();

    virtual float getHotspotAngle() const { return m_hotspotAngle; }
    virtual float getFalloffAngle() const { return m_falloffAngle; }
    virtual float getFalloffRange() const { return m_falloffRange; }

    // Red, green, blue and a fourth component (255 by default), before the intensity is applied.
    const M_Vector4Template<float>& getColour() const { return m_colour; }
    float getIntensity() const { return m_intensity; }
    // Carried by the file and kept; nothing uses them.
    const M_Matrix3Template<float>& getOrientation() const { return m_orientation; }
    float getExtra0() const { return m_extra0; }
    float getExtra1() const { return m_extra1; }

private:
    M_Matrix3Template<float> m_orientation;
    M_Vector4Template<float> m_colour{0.0f, 0.0f, 0.0f, 255.0f};
    float m_extra0 = 0.0f;
    float m_extra1 = 0.0f;
    float m_hotspotAngle = 0.0f;
    float m_falloffAngle = 0.0f;
    float m_falloffRange = 0.0f;
    float m_intensity = 1.0f;
};

class X_LevelDBStaticLightContainer
    : public X_LevelDBLevelRecordContainer<X_LevelDBNamedObjectContainer<X_LevelDBStaticLight>, X_LevelDBStaticLight>
{
public:
    explicit X_LevelDBStaticLightContainer(X_LevelDBLevel* level)
        : X_LevelDBLevelRecordContainer("X_LevelDBStaticLightContainer", level)
    {}
};
