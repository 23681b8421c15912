/*
 * Edits go to a CPU array of 16-bit indices, and allocDeviceDependent copies that array into the
 * embedded device index buffer. Triangle counts are multiplied by three wherever they meet the
 * array or the device buffer, as both count single indices. alloc has to size the array before the
 * setters or the getter index it, because they do no bounds check.
 */
#include "P_D3DTriangleBuffer.h"

#include "P_Device.h"
#include "P_Statistics.h"

#include <algorithm>
#include <utility>

namespace {
constexpr P_VertexFormat kIndexChange(0x3);
}

P_D3DTriangleBuffer::P_D3DTriangleBuffer(P_CPUDriver* driver) : P_TriangleBuffer(driver)
{}

P_D3DTriangleBuffer::~P_D3DTriangleBuffer()
{
    m_deviceBuffer.destruct();
}

bool P_D3DTriangleBuffer::isDeviceDependentValidated()
{
    // False while a fill runs, so a half-written buffer is not reported as ready.
    return m_deviceBuffer.isAllocated() && !m_filling;
}

void P_D3DTriangleBuffer::alloc(unsigned count, const P_VertexFormat&)
{
    // Zeroed: the device fill copies the whole capacity.
    m_indices.assign(std::size_t(count) * 3, 0);
}

void P_D3DTriangleBuffer::dealloc()
{
    // Replacing the vector with an empty one gives up its storage, where clear() would keep the
    // capacity.
    std::exchange(m_indices, {});
}

void P_D3DTriangleBuffer::reallocate(unsigned newCount, unsigned keepCount, const P_VertexFormat& format)
{
    P_D3DTriangleBuffer temporary(getCPUDriver());
    temporary.alloc(newCount, format);
    // The kept triangles must be copied before dealloc empties the old array.
    temporary.copy(this, keepCount);
    dealloc();
    m_indices.swap(temporary.m_indices);
}

void P_D3DTriangleBuffer::copy(P_Buffer* sourceBuffer, unsigned count)
{
    auto* source = static_cast<P_D3DTriangleBuffer*>(sourceBuffer);
    const std::size_t n = std::min({std::size_t(count) * 3, m_indices.size(), source->m_indices.size()});
    std::copy_n(source->m_indices.begin(), n, m_indices.begin());
}

void P_D3DTriangleBuffer::allocDeviceDependent()
{
    m_filling = true;
    try {
        // A buffer of the right size and format is reused; 100 triangles need a capacity of 300
        // indices. The statistic grows only if none was allocated, so a rebuild is not counted
        // twice.
        if (!m_deviceBuffer.isAllocated() || m_deviceBuffer.getCapacity() != 3 * getCapacity() ||
            m_deviceBuffer.getFormat() != getFormat()) {
            if (!m_deviceBuffer.isAllocated()) {
                ++P_Statistics::m_databaseTriangleBufferCount;
            }
            m_deviceBuffer.destruct();
            m_deviceBuffer.construct(3 * getCapacity(), getFormat());
        }
        m_deviceBuffer.lock();
        ++P_Statistics::m_databaseTriangleBufferUpdates;
        if (P_Device* device = P_Device::getDevice()) {
            device->runtimeVerbose("P_D3DMeshImplementation - triangle buffer fill (%d)\n", int(getCapacity()));
        }
        std::copy_n(m_indices.begin(), std::min<std::size_t>(m_indices.size(), 3 * std::size_t(getCapacity())),
                    m_deviceBuffer.getIndexAddress());
        m_deviceBuffer.unlock();
    } catch (...) {
        m_filling = false;
        throw;
    }
    m_deviceBuffer.setUsedCount(3 * getUsedCount());
    m_filling = false;
}

void P_D3DTriangleBuffer::deallocDeviceDependent()
{
    if (m_deviceBuffer.isAllocated()) {
        --P_Statistics::m_databaseTriangleBufferCount;
    }
    m_deviceBuffer.destruct();
}

void P_D3DTriangleBuffer::setVertexIndices(unsigned triangle, int a, int b, int c)
{
    std::uint16_t* p = m_indices.data() + std::size_t(triangle) * 3;
    // Only the low 16 bits are kept, so 65537 would be stored as 1.
    p[0] = std::uint16_t(a);
    p[1] = std::uint16_t(b);
    p[2] = std::uint16_t(c);
    addChange(kIndexChange);
}

void P_D3DTriangleBuffer::setVertexIndex(unsigned triangle, int corner, int index)
{
    m_indices[std::size_t(triangle) * 3 + unsigned(corner)] = std::uint16_t(index);
    addChange(kIndexChange);
}

int P_D3DTriangleBuffer::getVertexIndex(unsigned triangle, int corner)
{
    return m_indices[std::size_t(triangle) * 3 + unsigned(corner)];
}
