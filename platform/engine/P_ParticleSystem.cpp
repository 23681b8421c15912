/*
 * Runs a fixed pool of particle slots and sends the particles to be drawn to one primitive per
 * material. baseallocate sizes the pool and must come first; after it, slots move between a stack
 * of dead ones and a doubly linked live list, both made of indices. Drawing is separate from the
 * pool: a dump locks all the particle buffers, sorts the caller's records into them by material
 * index, then sets the used counts and unlocks. Living particles are not drawn unless the caller
 * adds them.
 */
#include "P_ParticleSystem.h"

#include "P_CPUDriver.h"
#include "P_DriverException.h"
#include "P_Primitive.h"

#include "O_String.h"

#include <algorithm>

namespace {
// Position, normal (lighting), colour and one set: the layout the draw records become.
const P_VertexFormat kParticleFormat(P_VertexFormat::VF_POSITION | P_VertexFormat::VF_NORMAL |
                                         P_VertexFormat::VF_DIFFUSE | 1,
                                     P_VertexFormat::VF_DYNAMIC);
} // namespace

P_ParticleSystemBase::P_ParticleSystemBase() = default;
P_ParticleSystemBase::~P_ParticleSystemBase() = default;

void P_ParticleSystemBase::baseallocate(int count, const std::ov<P_ParticleMaterial>& materials)
{
    count = std::max(count, 0);
    // Checked before anything is changed, so a throw here leaves the earlier primitives and pool
    // as they were.
    P_CPUDriver* driver = P_CPUDriver::getInitializedCPUDriver();
    if (!driver || !driver->supportsParticleSystems()) {
        O_Exception::raise<P_DriverException_Failed>(
            "P_ParticleSystemBase::baseallocate - %s: the CPU driver draws no particle systems",
            o_printable(getName()).c_str());
    }
    setPrimitiveCount(0);
    setPrimitiveCount(static_cast<int>(materials.size()));
    for (std::size_t i = 0; i < materials.size(); ++i) {
        P_ParticlePrimitive* primitive = driver->createParticlePrimitive();
        setPrimitive(static_cast<int>(i), primitive, materials[i].material);
        // Every buffer has room for the whole pool, since all particles may use the same material:
        // 100 slots and 3 materials give three buffers of 100.
        primitive->getParticleBuffer()->construct(unsigned(count), kParticleFormat);
    }
    m_materials = materials;
    m_next.assign(std::size_t(count), -1);
    m_previous.assign(std::size_t(count), -1);
    m_alive.assign(std::size_t(count), 0);
    m_dumpCounts.assign(materials.size(), 0);
    // Must follow the assignments above, because reset takes the capacity from the size of m_next.
    reset();
}

void P_ParticleSystemBase::reset()
{
    const int count = getParticleCapacity();
    m_free.clear();
    // Counts down because createParticle pops from the back: 3 slots are pushed as 2, 1, 0. The
    // old links may stay, as createParticle rewrites both for a slot it hands out.
    for (int i = count - 1; i >= 0; --i) {
        m_free.push_back(i); // slot 0 is handed out first
        m_alive[std::size_t(i)] = 0;
    }
    m_firstAlive = m_lastAlive = -1;
    m_aliveCount = 0;
}

int P_ParticleSystemBase::createParticle()
{
    if (m_free.empty()) {
        return -1;
    }
    const int index = m_free.back();
    m_free.pop_back();
    m_alive[std::size_t(index)] = 1;
    // The new particle goes to the tail, so the live list follows creation order even when slot
    // numbers are reused out of order.
    m_previous[std::size_t(index)] = m_lastAlive;
    m_next[std::size_t(index)] = -1;
    (m_lastAlive >= 0 ? m_next[std::size_t(m_lastAlive)] : m_firstAlive) = index;
    m_lastAlive = index;
    ++m_aliveCount;
    return index;
}

void P_ParticleSystemBase::killParticle(int index)
{
    // A slot already dead must be refused: pushed on the free stack twice, it would later be
    // handed out for two particles at once.
    if (index < 0 || index >= getParticleCapacity() || !m_alive[std::size_t(index)]) {
        return;
    }
    // Joins the neighbours around the slot, or moves the list's ends when there is none. With 0,
    // 1, 2 alive, killing 1 sets m_next[0] to 2 and m_previous[2] to 0.
    const int previous = m_previous[std::size_t(index)], next = m_next[std::size_t(index)];
    (previous >= 0 ? m_next[std::size_t(previous)] : m_firstAlive) = next;
    (next >= 0 ? m_previous[std::size_t(next)] : m_lastAlive) = previous;
    m_alive[std::size_t(index)] = 0;
    m_free.push_back(index);
    --m_aliveCount;
}

int P_ParticleSystemBase::getNextAliveParticle(int index) const
{
    // The link of a dead slot is not followed, so a walk that kills the current particle first
    // ends there.
    return (index >= 0 && index < getParticleCapacity() && m_alive[std::size_t(index)]) ? m_next[std::size_t(index)]
                                                                                        : -1;
}

void P_ParticleSystemBase::beginParticleDump()
{
    std::fill(m_dumpCounts.begin(), m_dumpCounts.end(), 0u);
    for (int i = 0; i < getPrimitiveCount(); ++i) {
        if (auto* primitive = dynamic_cast<P_ParticlePrimitive*>(getPrimitive(i))) {
            primitive->getParticleBuffer()->lock();
        }
    }
    m_dumping = true;
}

void P_ParticleSystemBase::addParticle(const P_ParticleBuffer::ParticleData& data)
{
    // Records given outside a dump or with an unknown material index are dropped silently.
    if (!m_dumping || data.materialIndex < 0 || data.materialIndex >= getPrimitiveCount()) {
        return;
    }
    auto* primitive = dynamic_cast<P_ParticlePrimitive*>(getPrimitive(data.materialIndex));
    // A reference, so the increment below advances the stored count, which is both the next write
    // position and the number of records written.
    unsigned& count = m_dumpCounts[std::size_t(data.materialIndex)];
    if (primitive && count < primitive->getParticleBuffer()->getCapacity()) {
        primitive->getParticleBuffer()->setParticleData(count++, data);
    }
}

void P_ParticleSystemBase::endParticleDump()
{
    // Without a begin there are no locked buffers to finish.
    if (!m_dumping) {
        return;
    }
    for (int i = 0; i < getPrimitiveCount(); ++i) {
        if (auto* primitive = dynamic_cast<P_ParticlePrimitive*>(getPrimitive(i))) {
            P_ParticleBuffer* buffer = primitive->getParticleBuffer();
            // A material that got no records this time is set to 0, so records left from an
            // earlier dump are not counted.
            buffer->setUsedCount(m_dumpCounts[std::size_t(i)]);
            buffer->unlock();
        }
    }
    m_dumping = false;
}

void P_ParticleSystemBase::setReferenceMatrix(const M_Matrix4x3Template<float>& matrix)
{
    for (int i = 0; i < getPrimitiveCount(); ++i) {
        if (auto* primitive = dynamic_cast<P_ParticlePrimitive*>(getPrimitive(i))) {
            primitive->m_transform = matrix;
        }
    }
}

void P_ParticleSystemBase::setParticleBounds(const M_Vector3Template<float>& center, float radius,
                                             const M_Vector3Template<float>& boxMin,
                                             const M_Vector3Template<float>& boxMax)
{
    setBoundingSphere(center, radius);
    setBoundingBox(boxMin, boxMax);
    m_boundsChanged = true;
}

void P_ParticleSystemBase::duplicate(const P_ParticleSystemBase& source)
{
    if (&source == this) {
        return;
    }
    // The base part is copied first; baseallocate then gives this system primitives and buffers of
    // its own.
    P_BaseObject::duplicate(source);
    m_particleMode = source.m_particleMode;
    baseallocate(source.getParticleCapacity(), source.m_materials);
}

const char* P_ParticleSystemBase::getObjectType() const
{
    return "P_ParticleSystemBase";
}
