#pragma once

// The particle library's runtime system: an engine particle object loaded from a particle file, which every step
// ages, moves, kills and draws its particles and lets its emitters start new ones. Systems made from one file
// share its description (PS_Configuration) by reference count; each owns its particle store, its emitters and
// their lights. Particles live in particle space; the reference matrix carries them into the engine object's
// frame. Main thread only.

#include "effects/PS_RTEmitterList.h"
#include "effects/PS_RTParticle.h"

#include "M_Matrix4x3Template.h"
#include "P_ParticleSystem.h"

#include <memory>

class O_MemoryFile;
class PS_Configuration;

class PS_ParticleSystem : public P_ParticleSystemTemplate<PS_RTParticle>
{
public:
    static constexpr float kGravity = 9.81f;

    PS_ParticleSystem();
    // Loads the file; throws as loadFromFile, with nothing left behind.
    PS_ParticleSystem(const char* fileName, float gravity);
    ~PS_ParticleSystem() override;
    PS_ParticleSystem(const PS_ParticleSystem&) = delete;
    PS_ParticleSystem& operator=(const PS_ParticleSystem&) = delete;

    // Throws O_FileException_* for a file that cannot be read, PS_FileFormatException and
    // PS_FileVersionException naming the block and the file, T_Graph's exceptions, the engine's when the driver
    // draws no particles, O_MemoryException_Allocation. The system is unloaded after a failure.
    void loadFromFile(const char* fileName, float gravity);
    // Reads from the file's position on.
    void load(O_MemoryFile& f, float gravity);
    // Another instance of the other's description (which it shares), restarted. A system without a description
    // leaves this one unloaded.
    void copyFrom(const PS_ParticleSystem& other);
    void release();

    // Every particle dead, every emitter from its start, the emitter matrix back to identity.
    void restart();
    // One step of dt seconds (a negative step counts as 0).
    void update(float dt);
    // The engine's hook, every frame: the step of the driver's frame timer unless the owner updates the system.
    bool executeAlways() override;

    // Stopping freezes every emitter and puts their lights out; the particles alive age on.
    void stopEmission(bool stop);
    bool isEmissionStopped() const;
    void restartEmitters();

    // Some particle was drawn or started in the last update, or some emitter still runs.
    bool isActive() const { return m_active || m_emitting; }
    bool isEmitting() const { return m_emitting; }
    bool isLightOn() const { return m_lightOn; }
    // The longest span of the last step any emitter covered, seconds.
    float getEmissionTime() const { return m_emissionTime; }
    bool isLoaded() const { return m_configuration != nullptr; }
    // The longest emitter life that is sure (lifetime base less its spread), seconds; 0 without emitters.
    float getLength() const;

    // Places the emitters inside the engine object; takes effect at once.
    void setEmitterMatrix(const M_Matrix4x3Template<float>& matrix);
    const M_Matrix4x3Template<float>& getEmitterMatrix() const { return m_emitterMatrix; }
    void setLightGroup(int group);
    void setLightFalloffCurve(float a0, float a1, float a2);
    void setExternallyUpdated(bool on) { m_externallyUpdated = on; }
    bool isExternallyUpdated() const { return m_externallyUpdated; }

    const PS_Configuration* getConfiguration() const { return m_configuration; }
    const PS_RTEmitterList* getEmitters() const { return m_emitters.get(); }
    float getGravity() const { return m_gravity; }

    // What the emitters and particles of one update use: particle space to the engine object's frame (identity
    // in local space, else the emitter matrix followed by the object's world-to-object matrix).
    const M_Matrix4x3Template<float>& getReferenceMatrix() const { return m_referenceMatrix; }
    void updateReferenceMatrix();
    // The bounding value of the update in progress becomes at least the squared extent.
    void growBounds(float squaredExtent);
    // Bounds at the origin with that radius, marked changed for the engine.
    void setBoundingRadius(float radius);

private:
    void resetFields();
    void setUp();

    PS_Configuration* m_configuration = nullptr; // shared; the last system using it deletes it
    std::unique_ptr<PS_RTEmitterList> m_emitters;
    float m_gravity = kGravity;
    bool m_active = false;
    bool m_emitting = false;
    bool m_lightOn = false;
    float m_emissionTime = 0.0f;
    bool m_externallyUpdated = false;
    M_Matrix4x3Template<float> m_emitterMatrix;
    M_Matrix4x3Template<float> m_referenceMatrix;
};
