/*
 * Keeps particle records in main memory and prepares the device buffers that draw them as quads.
 * alloc, copy and setParticleData touch the records alone; allocDeviceDependent sizes the vertex
 * buffer and, when needed, writes the shared quad indices, while the corners themselves come later
 * from the particle primitive. The live count ties the two shared index buffers to the lifetime of
 * the particle buffers, and heldByOutputPrimitive keeps their device data from being freed while a
 * drawing record refers to it.
 */
#include "P_D3DParticleBuffer.h"

#include "P_Device.h"
#include "P_OutputPrimitive.h"
#include "P_Statistics.h"

#include "O_Exception.h"
#include "O_Memory.h"

#include <algorithm>
#include <new>
#include <utility>

namespace {
// Position, normal, diffuse colour and one 2D texture set, four corners per particle.
constexpr std::uint32_t kParticleVertexFormat = 113;
} // namespace

int P_D3DParticleBuffer::sm_liveCount = 0;
P_D3DDDIndexBuffer* P_D3DParticleBuffer::sm_indices[2] = {nullptr, nullptr};

namespace {
// Whether an output primitive is drawing with the buffer this frame.
bool heldByOutputPrimitive(const P_D3DDDIndexBuffer* buffer)
{
    // Compares addresses along the whole list of output primitives, so the answer holds for this
    // moment; ask again before each release.
    for (P_OutputPrimitive* p = P_OutputPrimitive::getFirstOutputPrimitive(); p;
         p = P_OutputPrimitive::getNextOutputPrimitive(p)) {
        if (p->getIndexBuffer() == buffer) {
            return true;
        }
    }
    return false;
}
} // namespace

P_D3DParticleBuffer::P_D3DParticleBuffer(P_CPUDriver* driver) : P_ParticleBuffer(driver)
{
    // Creates the index buffer objects without device storage; allocDeviceDependent constructs
    // that on first need, for the processing kind in use.
    if (sm_liveCount == 0) {
        O_MemoryScope scope("Kiln Library");
        for (auto*& shared : sm_indices) {
            shared = new (std::nothrow) P_D3DDDIndexBuffer();
            if (!shared) {
                O_Exception::raise<O_MemoryException_Allocation>("P_D3DParticleBuffer - out of memory");
            }
        }
    }
    ++sm_liveCount;
}

P_D3DParticleBuffer::~P_D3DParticleBuffer()
{
    m_deviceBuffer.destruct();
    // The statistic is lowered just for a shared buffer that still has storage, since
    // deallocDeviceDependent already counted down those it released.
    if (--sm_liveCount == 0) {
        O_MemoryScope scope("Kiln Library");
        for (auto*& shared : sm_indices) {
            if (shared) {
                if (shared->isAllocated()) {
                    --P_Statistics::m_databaseTriangleBufferCount;
                }
                shared->destruct();
                delete shared;
                shared = nullptr;
            }
        }
    }
}

// The object returned may have no device storage yet, so a caller that wants to draw must have run
// allocDeviceDependent for the same processing first.
P_D3DDDIndexBuffer* P_D3DParticleBuffer::getSharedIndexBuffer(bool software)
{
    return sm_indices[software ? 0 : 1];
}

// Reports invalid while allocDeviceDependent is running, even once the vertex buffer exists,
// because the used counts and quad indices may not be ready yet.
bool P_D3DParticleBuffer::isDeviceDependentValidated()
{
    return m_deviceBuffer.isAllocated() && !m_filling;
}

void P_D3DParticleBuffer::alloc(unsigned count, const P_VertexFormat&)
{
    // The angle is zeroed with the rest: the device fill copies whole capacities.
    const Particle blank{
        M_Vector3Template<float>(0.0f, 0.0f, 0.0f), 0.0f, 0.0f, 0.0f, G_Color(0, 0, 0, 255), 0.0f, 0.0f, 0.0f, 0.0f};
    // Replaces whatever records were there; reallocate is the way to grow and keep them.
    m_particles.assign(count, blank);
}

void P_D3DParticleBuffer::dealloc()
{
    // The old vector is moved out and destroyed at the end of the statement, which frees its
    // memory; clear() would keep the capacity.
    std::exchange(m_particles, {});
}

// Builds the new array in a temporary buffer and swaps it in, so the old records stay readable
// during the copy. Growing 8 records to 16 with keepCount 10 copies 8 and leaves 8 blank. The
// temporary raises the live count while this buffer is still counted, so its destruction never
// deletes the shared indices.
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
    // Clamping to both arrays lets a caller pass a count larger than either; the source must be a
    // P_D3DParticleBuffer, as the cast is unchecked.
    const std::size_t n = std::min({std::size_t(count), m_particles.size(), source->m_particles.size()});
    std::copy_n(source->m_particles.begin(), n, m_particles.begin());
}

// The corners are written by the particle primitive every frame; here the device buffers are made to measure,
// and the quad indices written once per size and format.
void P_D3DParticleBuffer::allocDeviceDependent()
{
    m_filling = true;
    P_Device* device = P_Device::getDevice();
    try {
        const P_VertexFormat format(kParticleVertexFormat, getFormat().getUsage() | P_VertexFormat::VF_DYNAMIC);
        const unsigned vertices = vertexCapacityFor(getCapacity());
        // An existing buffer is kept while it is large enough and of the same format; it is not
        // shrunk. Capacity moves in steps of 16 particles: 20 particles ask for 4 * 16 + 64 = 128
        // vertices where 80 are needed, so small changes in number cause no new allocation.
        if (!m_deviceBuffer.isAllocated() || m_deviceBuffer.getCapacity() < vertices ||
            m_deviceBuffer.getFormat() != format) {
            // Tested before destruct, so that replacing a buffer already counted leaves the
            // statistic unchanged.
            if (!m_deviceBuffer.isAllocated()) {
                ++P_Statistics::m_databaseVertexBufferCount;
            }
            m_deviceBuffer.destruct();
            m_deviceBuffer.construct(vertices, format);
            if (device) {
                device->runtimeVerbose("P_D3DParticleBuffer - vertex buffer allocation (%d)\n", int(vertices));
            }
        }
        const unsigned drawn = std::min(getUsedCount(), kMaxQuads);
        m_deviceBuffer.setUsedCount(4 * drawn);

        const P_VertexFormat indexFormat(1, getFormat().getUsage());
        P_D3DDDIndexBuffer* indices = getSharedIndexBuffer((getFormat().getUsage() & P_VertexFormat::VF_SOFTWARE) != 0);
        const unsigned capacity = indexCapacityFor(getCapacity());
        // Other particle buffers may have sized this one already; if it suffices, its indices are
        // right as they stand, since the pattern depends on the quad number alone. 100 particles
        // ask for (192 + 192) * 2 = 768 indices, enough for 128 quads.
        if (!indices->isAllocated() || indices->getCapacity() < capacity || indices->getFormat() != indexFormat) {
            if (!indices->isAllocated()) {
                ++P_Statistics::m_databaseTriangleBufferCount;
            }
            indices->destruct();
            indices->construct(capacity, indexFormat);
            if (device) {
                device->runtimeVerbose("P_D3DParticleBuffer - index buffer allocation (%d)\n", int(capacity));
            }
            ++P_Statistics::m_databaseTriangleBufferUpdates;
            if (device) {
                device->runtimeVerbose("P_D3DParticleBuffer - index buffer fill\n");
            }
            indices->lock();
            std::uint16_t* out = indices->getIndexAddress();
            // Beyond 16,384 quads the 16-bit corner numbers would wrap onto other particles' vertices.
            const unsigned quads = std::min(capacity / 6, kMaxQuads);
            for (unsigned q = 0; q < quads; ++q) {
                // Quad 2 gives 8, 9, 10 and 8, 10, 11: two triangles sharing the diagonal from
                // corner 0 to corner 2. The last permitted quad, 16383, starts at 65532 and ends
                // at 65535, the largest 16-bit value.
                const auto base = std::uint16_t(4 * q);
                *out++ = base;
                *out++ = std::uint16_t(base + 1);
                *out++ = std::uint16_t(base + 2);
                *out++ = base;
                *out++ = std::uint16_t(base + 2);
                *out++ = std::uint16_t(base + 3);
            }
            indices->unlock();
        }
        indices->setUsedCount(6 * drawn);
    } catch (...) {
        // Cleared on failure too, otherwise the buffer would report itself invalid for good.
        m_filling = false;
        throw;
    }
    m_filling = false;
}

// The shared quad indices go only when no output primitive is drawing with them: the out-of-memory loop may free
// this buffer's device data in the middle of a frame, after other particles were attached to them.
void P_D3DParticleBuffer::deallocDeviceDependent()
{
    if (P_Device* device = P_Device::getDevice()) {
        device->runtimeVerbose("P_D3DParticleBuffer - vertex and index buffer deallocation\n");
    }
    // The vertex buffer belongs to this object alone, so it goes without the check that the shared
    // indices need below.
    if (m_deviceBuffer.isAllocated()) {
        --P_Statistics::m_databaseVertexBufferCount;
    }
    m_deviceBuffer.destruct();
    for (P_D3DDDIndexBuffer* shared : sm_indices) {
        if (shared && shared->isAllocated() && !heldByOutputPrimitive(shared)) {
            --P_Statistics::m_databaseTriangleBufferCount;
            shared->destruct();
        }
    }
}

// Changes the main-memory record; the device corners follow when the particle primitive next fills
// them. The index is not checked and must lie below the count given to alloc.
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
