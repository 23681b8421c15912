#include "P_D3DParticleBuffer.h"

#include <algorithm>
#include <utility>

namespace {
// Position, normal, diffuse colour and one 2D texture set, four corners per particle.
constexpr std::uint32_t kParticleVertexFormat = 113;
} // namespace

P_D3DParticleBuffer::P_D3DParticleBuffer(P_CPUDriver* driver) : P_ParticleBuffer(driver)
{
}

P_D3DParticleBuffer::~P_D3DParticleBuffer()
{
    m_deviceBuffer.destruct();
}

bool P_D3DParticleBuffer::isDeviceDependentValidated()
{
    return m_deviceBuffer.isAllocated() && !m_filling;
}

void P_D3DParticleBuffer::alloc(unsigned count, const P_VertexFormat&)
{
    // The angle is zeroed with the rest: the device fill copies whole capacities.
    const Particle blank{M_Vector3Template<float>(0.0f, 0.0f, 0.0f), 0.0f, 0.0f, 0.0f, G_Color(0, 0, 0, 255),
                         0.0f, 0.0f, 0.0f, 0.0f};
    m_particles.assign(count, blank);
}

void P_D3DParticleBuffer::dealloc()
{
    std::exchange(m_particles, {});
}

void P_D3DParticleBuffer::reallocate(unsigned newCount, unsigned keepCount, const P_VertexFormat& format)
{
    P_D3DParticleBuffer temporary(getCPUDriver());
    temporary.alloc(newCount, format);
    temporary.copy(this, keepCount);
    dealloc();
    m_particles.swap(temporary.m_particles);
}

void P_D3DParticleBuffer::copy(P_Buffer* sourceBuffer, unsigned count)
{
    auto* source = static_cast<P_D3DParticleBuffer*>(sourceBuffer);
    const std::size_t n = std::min({std::size_t(count), m_particles.size(), source->m_particles.size()});
    std::copy_n(source->m_particles.begin(), n, m_particles.begin());
}

// The corners are written with the particle primitive; until then the device buffer is only made to measure.
void P_D3DParticleBuffer::allocDeviceDependent()
{
    m_filling = true;
    const P_VertexFormat format(kParticleVertexFormat, getFormat().getUsage() | P_VertexFormat::VF_DYNAMIC);
    const unsigned vertices = 4 * (getCapacity() / 16 * 16) + 64;
    if (!m_deviceBuffer.isAllocated() || m_deviceBuffer.getCapacity() < vertices ||
        m_deviceBuffer.getFormat() != format) {
        try {
            m_deviceBuffer.construct(vertices, format);
        } catch (...) {
            m_filling = false;
            throw;
        }
    }
    m_deviceBuffer.setUsedCount(4 * getUsedCount());
    m_filling = false;
}

void P_D3DParticleBuffer::deallocDeviceDependent()
{
    m_deviceBuffer.destruct();
}

void P_D3DParticleBuffer::setParticleData(unsigned index, const ParticleData& data)
{
    Particle& p = m_particles[index];
    p.position = data.position;
    p.width = data.width;
    p.height = data.height;
    p.u0 = data.u0;
    p.v0 = data.v0;
    p.u1 = data.u1;
    p.v1 = data.v1;
    p.color = data.color;
    p.angle = data.angle;
}
