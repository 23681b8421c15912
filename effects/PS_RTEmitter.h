#pragma once

// The runtime emitters of a PS_ParticleSystem, one per emission of its file: each times its own life, decides
// how many particles a step starts (carrying the fraction of a particle over to the next step), where and how
// fast they start, and drives the emitter's point light. Random values come from O_Random in a fixed order, so a
// seeded generator gives the same particles every run.

#include "M_Matrix4x3Template.h"
#include "M_Vector3Template.h"

#include <memory>

class P_PointLight;
struct PS_Emission;
class PS_ParticleSystem;

class PS_RTEmitter
{
public:
    // The life's shortest length, so that ages are always divided by a positive lifetime.
    static constexpr float kShortestLife = 0.0001f;
    // The most particles one step starts, sixteen times the largest store.
    static constexpr int kMostPerStep = 16 * 65536;

    PS_RTEmitter() = default;
    virtual ~PS_RTEmitter();
    PS_RTEmitter(const PS_RTEmitter&) = delete;
    PS_RTEmitter& operator=(const PS_RTEmitter&) = delete;

    // The emission is observed; it belongs to the system's shared description.
    void start(const PS_Emission* emission);
    // Age 0, a fresh random lifetime, half a particle carried.
    void restart();
    // Ages by dt and answers the part of dt inside the life; the step's normalised start and end times (the end
    // clamped to 1 in the step where the life ends).
    float advance(float dt);
    bool isFinished() const { return m_startTime >= 1.0f; }
    // The particles this step starts: the rate curve's random integral over the step, carrying the fraction.
    int countToEmit();
    // f: the fraction of the step at which the particle starts. In the emitter's frame.
    M_Vector3Template<float> spawnPosition(float f) const;
    // Turned into particle space by the inverse reference matrix's rotation.
    M_Vector3Template<float> spawnVelocity(float f, const M_Matrix4x3Template<float>& inverseReference) const;
    float particleLifetime(float f) const;

    const PS_Emission* getEmission() const { return m_emission; }
    float getAge() const { return m_age; }
    float getLifetime() const { return m_lifetime; }
    float getStartTime() const { return m_startTime; }
    float getEndTime() const { return m_endTime; }
    float getStepSpan() const { return m_stepSpan; }
    float getEmissionCarry() const { return m_emissionCarry; }
    bool isStopped() const { return m_stopped; }
    void setStopped(bool stopped) { m_stopped = stopped; }

protected:
    // The normalised time of the fraction f of the last step.
    float timeAt(float f) const { return m_startTime + f * m_stepSpan; }

    const PS_Emission* m_emission = nullptr;
    float m_age = 0.0f;
    float m_lifetime = kShortestLife;
    float m_inverseLifetime = 1.0f / kShortestLife;
    bool m_stopped = false;
    float m_startTime = 0.0f;
    float m_endTime = 0.0f;
    float m_stepSpan = 0.0f;
    float m_emissionCarry = 0.5f;
};

class PS_RTParticleEmitter final : public PS_RTEmitter
{
public:
    PS_RTParticleEmitter();
    ~PS_RTParticleEmitter() override; // takes its light out of the scene

    // As PS_RTEmitter::start and restart; an emitter whose description asks for a light makes it dark and puts
    // it at the emitter offset plus the light offset. Throws O_MemoryException_Allocation.
    void start(const PS_Emission* emission);
    void restart();

    float initialSize(float f) const;
    float initialRotationFactor(float f) const;

    // One step of dt seconds: particles started and updated for their part of the step, the light lit or put
    // out. Answers the part of dt inside the life; emitted: some particle was started; lightOn: the light shines.
    // startsLeft: how many more particles the system's update may start, counted down; once it is 0 or the store
    // is full, the step starts no more (their fractions of the step stay as the count gave them).
    float step(PS_ParticleSystem& system, float dt, float gravity, bool& emitted, bool& lightOn, int& startsLeft);

    P_PointLight* getLight() const { return m_light.get(); }
    void removeLight();

private:
    void resetLight();

    std::unique_ptr<P_PointLight> m_light;
};
