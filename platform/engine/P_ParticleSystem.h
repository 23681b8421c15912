#pragma once

// Particle systems: a virtual object with a fixed pool of particle slots (a live list that never allocates
// after baseallocate) and one particle primitive per particle material. Each frame the game walks the live
// particles and hands the ones to draw between beginParticleDump and endParticleDump; the record's material
// index picks the primitive. Games derive P_ParticleSystemTemplate<T> with their own per-particle records.

#include "P_Buffer.h"
#include "P_VirtualObject.h"

#include "M_Matrix4x3Template.h"
#include "O_String.h"

class P_Material;
class P_ParticlePrimitive;

// One combined texture entry: its rectangle on the page, in texture coordinates, and the material that draws it.
struct P_ParticleMaterial
{
    float left = 0.0f, top = 0.0f, width = 1.0f, height = 1.0f;
    P_Material* material = nullptr; // observed
    int blendMode = 0;
};

class P_ParticleSystemBase : public P_VirtualObject
{
public:
    P_ParticleSystemBase();
    ~P_ParticleSystemBase() override;

    // count particle slots, all dead, and one particle primitive (made by the initialised CPU driver) per
    // material, each able to hold count particles. Throws P_DriverException_Failed when the CPU driver draws
    // no particles.
    void baseallocate(int count, const std::ov<P_ParticleMaterial>& materials);
    // Every particle dead.
    void reset();
    // A dead slot made alive (appended to the live list), or -1 when all are alive.
    int createParticle();
    void killParticle(int index);
    // The live particles in the order they were created; -1 at the end. Fetch the next index before killing
    // the current one.
    int getFirstAliveParticle() const { return m_firstAlive; }
    int getNextAliveParticle(int index) const;
    int getAliveParticleCount() const { return m_aliveCount; }
    int getParticleCapacity() const { return static_cast<int>(m_next.size()); }

    // The particles drawn this frame: begin, add each draw record, end.
    void beginParticleDump();
    void addParticle(const P_ParticleBuffer::ParticleData& data);
    void endParticleDump();
    // The basis and placement of every particle primitive.
    void setReferenceMatrix(const M_Matrix4x3Template<float>& matrix);
    const std::ov<P_ParticleMaterial>& getParticleMaterials() const { return m_materials; }

    // Explicit bounds the game keeps (sets FLAG_FIXED_SPHERE and FLAG_FIXED_BOX and the changed flag).
    void setParticleBounds(const M_Vector3Template<float>& center, float radius, const M_Vector3Template<float>& boxMin,
                           const M_Vector3Template<float>& boxMax);

    int m_particleMode = 0;       // 0, 1 or 2; the game's
    bool m_boundsChanged = false; // set when the bounds were written, cleared by the game

    using P_VirtualObject::duplicate;
    // The materials and the pool size; the copy's particles are all dead.
    virtual void duplicate(const P_ParticleSystemBase& source);
    const char* getObjectType() const override;

private:
    std::ov<P_ParticleMaterial> m_materials;
    std::ov<int> m_next;
    std::ov<int> m_previous;
    std::ov<unsigned char> m_alive;
    std::ov<int> m_free; // dead slots, used as a stack
    int m_firstAlive = -1;
    int m_lastAlive = -1;
    int m_aliveCount = 0;
    std::ov<unsigned> m_dumpCounts; // per material, during a dump
    bool m_dumping = false;
};

template <class T> class P_ParticleSystemTemplate : public P_ParticleSystemBase
{
public:
    // The engine's particle index is the index in m_particles.
    void allocate(int count, const std::ov<P_ParticleMaterial>& materials)
    {
        baseallocate(count, materials);
        m_particles.assign(std::size_t(count > 0 ? count : 0), T());
    }
    T& getParticle(int index) { return m_particles[std::size_t(index)]; }
    const char* getObjectType() const override { return "P_ParticleSystemTemplate"; }

    using P_ParticleSystemBase::duplicate;
    // The base's copy, then the other's particle records element by element.
    virtual void duplicate(const P_ParticleSystemTemplate& source)
    {
        if (&source == this) {
            return;
        }
        P_ParticleSystemBase::duplicate(source);
        m_particles = source.m_particles;
    }

    std::ov<T> m_particles;
};
