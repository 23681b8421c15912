/*
 * Ties a shared, reference-counted description to one system's own particles, emitters and lights.
 * load reads a new description and copyFrom joins an existing one; both release the old state
 * first, go through setUp, and release again on failure, so the system ends up either loaded or
 * unloaded. After that, executeAlways or the owner calls update, which hands the step to the
 * emitter list and keeps the state that later queries return. An unloaded system ignores update
 * and the emitter calls.
 */
#include "effects/PS_ParticleSystem.h"

#include "effects/PS_System.h"

#include "O_Memory.h"
#include "O_MemoryFile.h"
#include "P_Statistics.h"

#include <algorithm>

namespace {
constexpr const char* kScope = "Particles Realtime System";
} // namespace

PS_ParticleSystem::PS_ParticleSystem()
{
    resetFields();
}

PS_ParticleSystem::PS_ParticleSystem(const char* fileName, float gravity)
{
    resetFields();
    loadFromFile(fileName, gravity);
}

PS_ParticleSystem::~PS_ParticleSystem()
{
    release();
}

void PS_ParticleSystem::resetFields()
{
    m_configuration = nullptr;
    m_emitters.reset();
    m_gravity = kGravity;
    m_active = false;
    m_emitting = false;
    m_lightOn = false;
    m_emissionTime = 0.0f;
    m_externallyUpdated = false;
    m_emitterMatrix = M_Matrix4x3Template<float>::identity();
    m_referenceMatrix = M_Matrix4x3Template<float>::identity();
}

void PS_ParticleSystem::loadFromFile(const char* fileName, float gravity)
{
    O_MemoryFile file(fileName);
    load(file, gravity);
}

void PS_ParticleSystem::load(O_MemoryFile& f, float gravity)
{
    const O_MemoryScope scope(kScope);
    release();
    try {
        m_emitters = std::make_unique<PS_RTEmitterList>();
        m_configuration = new PS_Configuration;
        // Counted before reading, so that when read throws, release brings the count from 1 to 0
        // and deletes the half-read description.
        ++m_configuration->referenceCount;
        m_configuration->read(f);
        setUp();
        // Set last because the release above has put gravity back to its default.
        m_gravity = gravity;
    } catch (...) {
        release();
        throw;
    }
}

void PS_ParticleSystem::copyFrom(const PS_ParticleSystem& other)
{
    const O_MemoryScope scope(kScope);
    release();
    if (!other.m_configuration) {
        return;
    }
    try {
        m_configuration = other.m_configuration;
        // Taken together with the pointer, so a failure in setUp gives back exactly this
        // reference: a count of 1 goes to 2 and returns to 1, and the other system keeps its
        // description.
        ++m_configuration->referenceCount;
        m_gravity = other.m_gravity;
        m_emissionTime = other.m_emissionTime;
        m_externallyUpdated = other.m_externallyUpdated;
        m_emitters = std::make_unique<PS_RTEmitterList>();
        setUp();
    } catch (...) {
        release();
        throw;
    }
}

void PS_ParticleSystem::release()
{
    // The primitives draw with the description's page materials, and the lights hang below this object.
    setPrimitiveCount(0);
    m_emitters.reset();
    if (m_configuration && --m_configuration->referenceCount <= 0) {
        delete m_configuration;
    }
    // Clears the pointer as well, so a second release, such as the destructor's after a failed
    // load, finds nothing to give back.
    resetFields();
}

void PS_ParticleSystem::setUp()
{
    // Both callers must have set the description and created the emitter list by now, since
    // neither is checked here.
    m_particleMode = m_configuration->particleMode;
    allocate(static_cast<int>(m_configuration->maxParticles), m_configuration->materials);
    m_emitters->build(m_configuration->system);
    restart();
}

void PS_ParticleSystem::restart()
{
    reset();
    if (m_emitters) {
        m_emitters->restartAll();
    }
    m_active = false;
    // Set although nothing has started yet, so isActive is already true between a restart and the
    // first update.
    m_emitting = true;
    m_lightOn = false;
    setBoundingRadius(0.0f);
    m_emitterMatrix = M_Matrix4x3Template<float>::identity();
}

void PS_ParticleSystem::update(float dt)
{
    if (!m_configuration) {
        return;
    }
    m_active = m_emitters->update(*this, dt, m_gravity, m_lightOn, m_emitting, m_emissionTime);
}

bool PS_ParticleSystem::executeAlways()
{
    if (!m_configuration) {
        return false;
    }
    // An owner that updates the system itself would otherwise have each frame's time applied
    // twice.
    if (!m_externallyUpdated) {
        update(P_Statistics::m_frameTimer.getDelta());
    }
    return true;
}

void PS_ParticleSystem::stopEmission(bool stop)
{
    if (m_emitters) {
        m_emitters->setStopped(stop);
    }
}

bool PS_ParticleSystem::isEmissionStopped() const
{
    return m_emitters && m_emitters->isStopped();
}

void PS_ParticleSystem::restartEmitters()
{
    // Unlike restart, this leaves out the particle reset, the bounds and the emitter matrix, so
    // living particles carry on while the emitters begin again.
    if (m_emitters) {
        m_emitters->restartAll();
    }
    m_emitting = true;
}

float PS_ParticleSystem::getLength() const
{
    float length = 0.0f;
    if (!m_configuration) {
        return length;
    }
    const PS_System& system = m_configuration->system;
    bool any = false;
    for (int i = 0; i < system.getEmissionCount(); ++i) {
        const PS_Emission& emission = system.getEmission(i);
        if (emission.particle->variantCount > 0) {
            const float sure = emission.emitter->lifetimeBase - emission.emitter->lifetimeSpread;
            // The first emission with variants sets the length outright, so a negative value is
            // not hidden by the initial 0. Base 4 with spread 1 gives 3, and a second emission of
            // 6 with 0.5 raises it to 5.5.
            length = any ? std::max(length, sure) : sure;
            any = true;
        }
    }
    return length;
}

void PS_ParticleSystem::setEmitterMatrix(const M_Matrix4x3Template<float>& matrix)
{
    m_emitterMatrix = matrix;
    updateReferenceMatrix();
}

void PS_ParticleSystem::setLightGroup(int group)
{
    if (m_emitters) {
        m_emitters->setLightGroup(group);
    }
}

void PS_ParticleSystem::setLightFalloffCurve(float a0, float a1, float a2)
{
    if (m_emitters) {
        m_emitters->setLightFalloffCurve({a0, a1, a2});
    }
}

void PS_ParticleSystem::updateReferenceMatrix()
{
    // In local space the emitter matrix has no influence on the reference matrix, so particles are
    // already in the engine object's frame.
    if (m_configuration && m_configuration->localSpace != 0) {
        m_referenceMatrix = M_Matrix4x3Template<float>::identity();
    } else {
        // Particles stay where they started in the world: particle space is the emitter matrix's world, and the
        // engine object draws them in its own frame.
        m_referenceMatrix.multiply(m_emitterMatrix, worldToObject());
    }
    setReferenceMatrix(m_referenceMatrix);
}

void PS_ParticleSystem::growBounds(float squaredExtent)
{
    // The comparison is between squared lengths, so a caller must square its extent before passing
    // it.
    m_boundingRadius = std::max(m_boundingRadius, squaredExtent);
    setBoundingRadius(m_boundingRadius);
}

void PS_ParticleSystem::setBoundingRadius(float radius)
{
    const M_Vector3Template<float> origin;
    setParticleBounds(origin, radius, origin, origin);
}
