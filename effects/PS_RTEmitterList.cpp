/*
 * Drives one step of a particle system: update moves the particles already alive, then emit steps
 * the emitters, so a particle started in this step is not aged twice. build fills the list and
 * restartAll sets it running with the stored light settings. Stopping only rests the emitters;
 * live particles go on until they die.
 */
#include "effects/PS_RTEmitterList.h"

#include "effects/PS_ParticleSystem.h"
#include "effects/PS_System.h"

#include "P_Light.h"

#include <algorithm>
#include <cmath>

namespace {
// A looping emitter restarts while at least this much of the step is left.
constexpr float kLeastRemainder = 0.0001f;
} // namespace

void PS_RTEmitterList::build(const PS_System& system)
{
    m_emitters.clear();
    m_system = &system;
    for (int i = 0; i < system.getEmissionCount(); ++i) {
        const PS_Emission& emission = system.getEmission(i);
        // PS_RTParticle::init takes a random number modulo variantCount, so an emission with none
        // must not start a particle. A place in this list therefore need not equal the emission's
        // index.
        if (emission.particle->variantCount > 0) {
            m_emitters.addTail()->element().start(&emission);
        }
    }
}

void PS_RTEmitterList::restartAll()
{
    for (PS_RTParticleEmitter& emitter : m_emitters) {
        emitter.restart();
    }
    m_stopped = false;
    // Comes after the restarts, because applyLightSettings skips an emitter that has no light and
    // setStopped(true) takes the lights away.
    applyLightSettings();
}

void PS_RTEmitterList::setStopped(bool stopped)
{
    if (stopped) {
        for (PS_RTParticleEmitter& emitter : m_emitters) {
            emitter.removeLight();
        }
    }
    m_stopped = stopped;
}

void PS_RTEmitterList::setLightGroup(int group)
{
    m_lightGroup = group;
    applyLightSettings();
}

void PS_RTEmitterList::setLightFalloffCurve(const M_Vector3Template<float>& curve)
{
    m_lightFalloffCurve = curve;
    applyLightSettings();
}

void PS_RTEmitterList::applyLightSettings()
{
    for (PS_RTParticleEmitter& emitter : m_emitters) {
        if (P_PointLight* light = emitter.getLight()) {
            light->setCollisionGroup(m_lightGroup);
            light->setFalloffCurve(m_lightFalloffCurve);
        }
    }
}

bool PS_RTEmitterList::update(PS_ParticleSystem& system, float dt, float gravity, bool& lightOn, bool& emitting,
                              float& emissionTime)
{
    system.updateReferenceMatrix();
    dt = std::max(dt, 0.0f);
    system.beginParticleDump();
    system.setBoundingRadius(0.0f);
    for (int index = system.getFirstAliveParticle(); index != -1;) {
        // Read before the update, which may kill this particle and so take it out of the live
        // list.
        const int next = system.getNextAliveParticle(index);
        system.getParticle(index).update(system, index, dt, gravity);
        index = next;
    }
    // During the update the radius holds the largest squared extent drawn.
    const bool drawn = system.getBoundingRadius() != 0.0f;
    bool emitted = false;
    emitting = false;
    // A stopped list has put its lights out and covers no time.
    lightOn = false;
    emissionTime = 0.0f;
    if (!m_stopped) {
        emitting = emit(system, dt, gravity, emitted, lightOn, emissionTime);
    }
    system.endParticleDump();
    // Taken after emit, so that the extents of new particles count too.
    system.setBoundingRadius(std::sqrt(system.getBoundingRadius()));
    return drawn || emitted;
}

bool PS_RTEmitterList::emit(PS_ParticleSystem& system, float dt, float gravity, bool& emitted, bool& lightOn,
                            float& emissionTime)
{
    emitted = false;
    lightOn = false;
    emissionTime = 0.0f;
    bool running = false;
    // One allowance for all emitters, used up in list order: with a store of 100, a first emitter
    // that starts 70 leaves 30 for the rest.
    int startsLeft = system.getParticleCapacity();
    for (PS_RTParticleEmitter& emitter : m_emitters) {
        if (emitter.isStopped()) {
            continue;
        }
        bool stepEmitted = false;
        bool stepLight = false;
        float covered = emitter.step(system, dt, gravity, stepEmitted, stepLight, startsLeft);
        if (emitter.getEmission()->emitter->looping) {
            float remaining = dt;
            float total = covered;
            int passes = 1;
            // With dt 0.05 and passes of 0.02 s, the first step covers 0.02, the second pass gets
            // 0.03 and the third 0.01, and total ends at 0.05.
            while (remaining - covered >= kLeastRemainder) {
                // A pass too short to change a long remainder in floats would never end the loop; past the most
                // passes of an update, the emitter ends its pass in the next one.
                const float left = remaining - covered;
                if (left == remaining || passes == kMostPassesPerUpdate) {
                    break;
                }
                ++passes;
                remaining = left;
                emitter.restart();
                bool passEmitted = false;
                covered = emitter.step(system, remaining, gravity, passEmitted, stepLight, startsLeft);
                total += covered;
                stepEmitted = stepEmitted || passEmitted;
            }
            covered = total;
        }
        emitted = emitted || stepEmitted;
        lightOn = lightOn || stepLight;
        emissionTime = std::max(emissionTime, covered);
        // isFinished looks at where the last step started, so an emitter whose life ends inside
        // this step still counts as running until the next update.
        if (emitter.isFinished()) {
            emitter.setStopped(true);
        } else {
            running = true;
        }
    }
    return running;
}
