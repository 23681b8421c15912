#pragma once

// The CPU-side buffer of particle primitives: one 44-byte draw record per particle, and an embedded device
// vertex buffer for the four corners of each particle. Two quad index buffers, one for software and one for
// hardware vertex processing, are shared by every particle buffer: the first live buffer makes them, the last
// one deletes them. 16-bit indices reach 16,384 quads, so no more particles than that are drawn at once.

#include "P_D3DDDIndexBuffer.h"
#include "P_D3DDDVertexBuffer.h"

#include "P_Buffer.h"

#include <vector>

class P_D3DParticleBuffer : public P_ParticleBuffer
{
public:
    struct Particle
    {
        M_Vector3Template<float> position;
        float angle; // radians
        float width;
        float height;
        G_Color color;
        float u0, v0, u1, v1; // the texture rectangle's first and opposite corners
    };

    explicit P_D3DParticleBuffer(P_CPUDriver* driver);
    ~P_D3DParticleBuffer() override;

    bool isDeviceDependentValidated() override;
    // Zeroed records, opaque black.
    void alloc(unsigned count, const P_VertexFormat& format) override;
    void reallocate(unsigned newCount, unsigned keepCount, const P_VertexFormat& format) override;
    void dealloc() override;
    void copy(P_Buffer* source, unsigned count) override;
    void allocDeviceDependent() override;
    void deallocDeviceDependent() override;

    void setParticleData(unsigned index, const ParticleData& data) override;

    const Particle& getParticle(unsigned index) const { return m_particles[index]; }

    static constexpr unsigned kMaxQuads = 16384;
    // The shared quad indices for that processing; null when no particle buffer lives.
    static P_D3DDDIndexBuffer* getSharedIndexBuffer(bool software);
    static int getLiveCount() { return sm_liveCount; }
    // The capacities the device fill asks for.
    static unsigned vertexCapacityFor(unsigned particles) { return 4 * (particles / 16 * 16) + 64; }
    static unsigned indexCapacityFor(unsigned particles) { return (particles / 64 * 192 + 192) * 2; }
    P_D3DDDVertexBuffer& getDeviceBuffer() { return m_deviceBuffer; }

private:
    std::vector<Particle> m_particles;
    P_D3DDDVertexBuffer m_deviceBuffer;
    bool m_filling = false;

    static int sm_liveCount;
    static P_D3DDDIndexBuffer* sm_indices[2]; // software, hardware
};

static_assert(sizeof(P_D3DParticleBuffer::Particle) == 44);
