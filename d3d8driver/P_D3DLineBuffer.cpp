/*
 * Keeps line records in CPU memory and copies them into an embedded dynamic Direct3D vertex buffer
 * on demand. Setters write a record and mark the buffer changed; allocDeviceDependent later makes
 * the device buffer fit and copies the records across in one block. That block copy relies on each
 * record half being exactly one device vertex. Line indices go straight into the vector without a
 * range check, so callers must stay below the allocated count.
 */
#include "P_D3DLineBuffer.h"

#include "P_Device.h"
#include "P_Statistics.h"

#include <cstring>

#include "P_D3DCPUBufferBytes.h"

#include <algorithm>
#include <utility>

namespace {
// Every bit is set in both words, so a change to one field of one line marks the buffer's whole
// contents as changed.
constexpr P_VertexFormat kEverythingChanged(0xFFFFFFFFu, 0xFFFFFFFFu);
// Position takes 12 bytes and diffuse 4, which gives the 16-byte vertex that the block copy
// expects.
constexpr std::uint32_t kLineFormat = P_VertexFormat::VF_POSITION | P_VertexFormat::VF_DIFFUSE;

G_FColor toFColor(const G_Color& c)
{
    return G_FColor(c);
}

// Channels come back on the stored 0 to 255 scale, without division: a stored 128 is returned as
// 128.0.
M_Vector3Template<float> toRGB(const G_Color& c)
{
    return {float(c.r), float(c.g), float(c.b)};
}
} // namespace

P_D3DLineBuffer::P_D3DLineBuffer(P_CPUDriver* driver) : P_LineBuffer(driver)
{}

P_D3DLineBuffer::~P_D3DLineBuffer()
{
    m_deviceBuffer.destruct();
}

bool P_D3DLineBuffer::isDeviceDependentValidated()
{
    // While a fill is running the buffer reports itself as not validated, although the device
    // buffer may already be allocated.
    return m_deviceBuffer.isAllocated() && !m_filling;
}

// The format is ignored because the record layout is fixed. All existing lines are replaced, not
// just the added ones.
void P_D3DLineBuffer::alloc(unsigned count, const P_VertexFormat&)
{
    const Line blank{M_Vector3Template<float>(0.0f, 0.0f, 0.0f), G_Color(0, 0, 0, 255),
                     M_Vector3Template<float>(0.0f, 0.0f, 0.0f), G_Color(0, 0, 0, 255)};
    m_lines.assign(count, blank);
}

void P_D3DLineBuffer::dealloc()
{
    std::exchange(m_lines, {});
}

// The new array is built in a temporary first, so a failed allocation leaves the old lines in
// place. Growing from 4 to 6 lines with keepCount 4 copies four records and leaves the last two as
// alloc made them.
void P_D3DLineBuffer::reallocate(unsigned newCount, unsigned keepCount, const P_VertexFormat& format)
{
    P_D3DLineBuffer temporary(getCPUDriver());
    temporary.alloc(newCount, format);
    temporary.copy(this, keepCount);
    dealloc();
    m_lines.swap(temporary.m_lines);
}

void P_D3DLineBuffer::copy(P_Buffer* sourceBuffer, unsigned count)
{
    // The source must itself be a P_D3DLineBuffer, since the cast is unchecked. The count is cut
    // to the shorter of the two arrays.
    auto* source = static_cast<P_D3DLineBuffer*>(sourceBuffer);
    const std::size_t n = std::min({std::size_t(count), m_lines.size(), source->m_lines.size()});
    std::copy_n(source->m_lines.begin(), n, m_lines.begin());
}

// The copy into the device buffer comes with the line primitive; until then the device buffer is only made to
// measure: two vertices of position and colour per line.
// The device vertex is position and diffuse colour only, whatever else the buffer's format names: the records are
// copied as they are, 16 bytes a vertex.
void P_D3DLineBuffer::allocDeviceDependent()
{
    m_filling = true;
    const P_VertexFormat format(kLineFormat, getFormat().getUsage() | P_VertexFormat::VF_DYNAMIC);
    try {
        // The device buffer is rebuilt only when capacity or format differs. Ten lines need a
        // capacity of 20 vertices.
        if (!m_deviceBuffer.isAllocated() || m_deviceBuffer.getCapacity() != 2 * getCapacity() ||
            m_deviceBuffer.getFormat() != format) {
            // Only the first allocation raises the database count. Rebuilding an existing buffer
            // leaves it alone, which matches the single decrement in deallocDeviceDependent.
            if (!m_deviceBuffer.isAllocated()) {
                ++P_Statistics::m_databaseVertexBufferCount;
            }
            m_deviceBuffer.destruct();
            m_deviceBuffer.construct(2 * getCapacity(), format);
        }
        ++P_Statistics::m_databaseVertexBufferUpdates;
        if (P_Device* device = P_Device::getDevice()) {
            device->runtimeVerbose("P_D3DLineBuffer - vertex buffer fill\n");
        }
        m_deviceBuffer.lock();
        const std::size_t lines = std::min<std::size_t>(m_lines.size(), getCapacity());
        // The raw copy runs only if the device vertex is really 16 bytes, so that two vertices
        // match one 32-byte record.
        if (m_deviceBuffer.getVertexSize() == 16 && lines > 0) {
            std::memcpy(m_deviceBuffer.getVertexAddress(), m_lines.data(), lines * sizeof(Line));
        }
        m_deviceBuffer.unlock();
    } catch (...) {
        // The flag must be cleared before rethrowing, or the buffer would report itself as not
        // validated from then on.
        m_filling = false;
        throw;
    }
    m_deviceBuffer.setUsedCount(2 * getUsedCount());
    m_filling = false;
}

void P_D3DLineBuffer::deallocDeviceDependent()
{
    if (m_deviceBuffer.isAllocated()) {
        --P_Statistics::m_databaseVertexBufferCount;
    }
    m_deviceBuffer.destruct();
}

void P_D3DLineBuffer::setStartPosition(unsigned line, const M_Vector3Template<float>& position)
{
    m_lines[line].start = position;
    addChange(kEverythingChanged);
}

void P_D3DLineBuffer::setStartDiffuseRGBA(unsigned line, const G_FColor& color)
{
    m_lines[line].startColor = color;
    addChange(kEverythingChanged);
}

void P_D3DLineBuffer::setStartDiffuseRGB(unsigned line, const M_Vector3Template<float>& rgb)
{
    m_lines[line].startColor = rgb;
    addChange(kEverythingChanged);
}

void P_D3DLineBuffer::setStartAlpha(unsigned line, float alpha)
{
    // Only the alpha byte is replaced; the colour channels keep their values.
    m_lines[line].startColor.a = P_D3DTruncateToByte(alpha);
    addChange(kEverythingChanged);
}

void P_D3DLineBuffer::setEndPosition(unsigned line, const M_Vector3Template<float>& position)
{
    m_lines[line].end = position;
    addChange(kEverythingChanged);
}

void P_D3DLineBuffer::setEndDiffuseRGBA(unsigned line, const G_FColor& color)
{
    m_lines[line].endColor = color;
    addChange(kEverythingChanged);
}

void P_D3DLineBuffer::setEndDiffuseRGB(unsigned line, const M_Vector3Template<float>& rgb)
{
    m_lines[line].endColor = rgb;
    addChange(kEverythingChanged);
}

void P_D3DLineBuffer::setEndAlpha(unsigned line, float alpha)
{
    m_lines[line].endColor.a = P_D3DTruncateToByte(alpha);
    addChange(kEverythingChanged);
}

M_Vector3Template<float> P_D3DLineBuffer::getStartPosition(unsigned line)
{
    return m_lines[line].start;
}

G_FColor P_D3DLineBuffer::getStartDiffuseRGBA(unsigned line)
{
    return toFColor(m_lines[line].startColor);
}

M_Vector3Template<float> P_D3DLineBuffer::getStartDiffuseRGB(unsigned line)
{
    return toRGB(m_lines[line].startColor);
}

float P_D3DLineBuffer::getStartAlpha(unsigned line)
{
    return float(m_lines[line].startColor.a);
}

M_Vector3Template<float> P_D3DLineBuffer::getEndPosition(unsigned line)
{
    return m_lines[line].end;
}

G_FColor P_D3DLineBuffer::getEndDiffuseRGBA(unsigned line)
{
    return toFColor(m_lines[line].endColor);
}

M_Vector3Template<float> P_D3DLineBuffer::getEndDiffuseRGB(unsigned line)
{
    return toRGB(m_lines[line].endColor);
}

float P_D3DLineBuffer::getEndAlpha(unsigned line)
{
    return float(m_lines[line].endColor.a);
}
