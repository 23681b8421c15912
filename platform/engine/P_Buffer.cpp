/*
 * Manages the life of geometry buffers and decides when their device copies need refilling.
 * construct(), resize() and destruct() keep capacity and used count in step with storage that
 * derived classes provide through virtual calls. Each of them also spoils the two validation words
 * when it touches storage, so the next validateDeviceDependent() fills the device copy again. All
 * buffers join one list on construction and leave it on destruction. The element operations at the
 * end are neutral defaults for derived classes to override.
 */
#include "P_Buffer.h"

#include <algorithm>

namespace {
P_Buffer* s_firstBuffer = nullptr;
P_Buffer* s_lastBuffer = nullptr;

// The usage bits a primitive's processing decides; the rest of the usage word is the buffer's own.
constexpr std::uint32_t kProcessingBits = P_VertexFormat::VF_SOFTWARE | P_VertexFormat::VF_NPATCHES;
} // namespace

// Appends to the tail, so walking the list visits buffers in order of construction.
P_Buffer::P_Buffer(P_CPUDriver* driver) : m_cpuDriver(driver)
{
    m_previous = s_lastBuffer;
    (s_lastBuffer ? s_lastBuffer->m_next : s_firstBuffer) = this;
    s_lastBuffer = this;
}

// Only the list link is undone here. The derived part is already gone at this point, so its
// dealloc() can no longer be reached and storage has to be released earlier.
P_Buffer::~P_Buffer()
{
    (m_previous ? m_previous->m_next : s_firstBuffer) = m_next;
    (m_next ? m_next->m_previous : s_lastBuffer) = m_previous;
}

// Calling it on an allocated buffer discards the old storage and contents first; use resize() to
// keep elements.
void P_Buffer::construct(unsigned count, const P_VertexFormat& format)
{
    destruct();
    m_format = format;
    alloc(count, format);
    m_capacity = count;
    m_usedCount = 0;
    m_allocated = true;
    setValidationInvalid();
}

void P_Buffer::destruct()
{
    if (!m_allocated) {
        return;
    }
    // The device copy goes before the CPU storage. The early return above makes a second
    // destruct() harmless.
    invalidateDeviceDependent();
    dealloc();
    m_allocated = false;
    m_capacity = 0;
    m_usedCount = 0;
}

void P_Buffer::resize(unsigned newCount, unsigned keepCount)
{
    if (!m_allocated) {
        construct(newCount, m_format);
        return;
    }
    // The kept count is limited by both the old and the new capacity. Going from 100 elements to
    // 50 with keepCount 80 keeps min(80, 100, 50) = 50, and a used count of 70 drops to 50.
    reallocate(newCount, std::min({keepCount, m_capacity, newCount}), m_format);
    m_capacity = newCount;
    m_usedCount = std::min(m_usedCount, newCount);
    setValidationInvalid();
}

// Locks nest: only the outermost lock() and its matching unlock() reach the driver. An unlock()
// without a lock leaves the count at 0 and does nothing.
void P_Buffer::lock()
{
    if (m_lockCount++ == 0) {
        internalLock();
    }
}

void P_Buffer::unlock()
{
    if (m_lockCount > 0 && --m_lockCount == 0) {
        internalUnlock();
    }
}

void P_Buffer::validateDeviceDependent(const P_VertexFormat& formatMask, std::uint32_t usageBits)
{
    const std::uint32_t word0 = m_format.getFormat() & formatMask.getFormat();
    // The processing bits come from the caller, the remaining usage bits from the buffer's own
    // format. Since the buffer's old processing bits are masked out, storing new ones below does
    // not alter this word.
    const std::uint32_t word1 =
        (m_format.getUsage() & formatMask.getUsage() & ~kProcessingBits) | (usageBits & kProcessingBits);
    // Only bits inside formatMask are compared, so a format difference the caller does not ask
    // about causes no refill by itself.
    const bool stale = !isDeviceDependentValidated() || m_changeMask != P_VertexFormat() || word0 != m_validation[0] ||
                       word1 != m_validation[1];
    if (!stale) {
        return;
    }
    // The usage has to be in place before the fill, which works from the buffer's format.
    m_format.setUsage((m_format.getUsage() & ~kProcessingBits) | (usageBits & kProcessingBits));
    allocDeviceDependent();
    // Recording the words and emptying the change mask lets the next call with the same arguments
    // return early, provided the device copy still reports itself valid and no element has
    // changed.
    m_validation[0] = word0;
    m_validation[1] = word1;
    m_changeMask = P_VertexFormat();
}

void P_Buffer::invalidateDeviceDependent()
{
    setValidationInvalid();
    deallocDeviceDependent();
}

void P_Buffer::setValidationInvalid()
{
    // All ones serves as the "never filled" mark, relying on no real masked format or usage word
    // having every bit set.
    m_validation[0] = m_validation[1] = 0xFFFFFFFF;
}

P_Buffer* P_Buffer::getFirstBuffer()
{
    return s_firstBuffer;
}

// Read the successor before deleting a buffer during a walk, since the link is a member of that
// buffer.
P_Buffer* P_Buffer::getNextBuffer(const P_Buffer* buffer)
{
    return buffer ? buffer->m_next : nullptr;
}

// These defaults do not call addChange(). An override that stores data has to record the change,
// or validateDeviceDependent() may keep an outdated device copy.
void P_VertexBuffer::setPosition(unsigned, const M_Vector3Template<float>&)
{}
void P_VertexBuffer::setTransformedPosition(unsigned, const M_Vector4Template<float>&)
{}
void P_VertexBuffer::setVertexNormal(unsigned, const M_Vector3Template<float>&)
{}
void P_VertexBuffer::setDiffuseRGBA(unsigned, G_Color)
{}
void P_VertexBuffer::setSpecularRGBA(unsigned, G_Color)
{}
void P_VertexBuffer::setDiffuseRGB(unsigned, const M_Vector3Template<float>&)
{}
void P_VertexBuffer::setSpecularRGB(unsigned, const M_Vector3Template<float>&)
{}
void P_VertexBuffer::setAlpha(unsigned, float)
{}
void P_VertexBuffer::setFog(unsigned, float)
{}
void P_VertexBuffer::setTextureCoordinate2D(unsigned, int, const M_Vector2Template<float>&)
{}
void P_VertexBuffer::setTextureCoordinate3D(unsigned, int, const M_Vector3Template<float>&)
{}
void P_VertexBuffer::setTextureCoordinate4D(unsigned, int, const M_Vector4Template<float>&)
{}
void P_VertexBuffer::setWeight(unsigned, int, float)
{}
void P_VertexBuffer::setMatrixIndex(unsigned, int, int)
{}
void P_VertexBuffer::setVSVector1(unsigned, int, const float&)
{}
void P_VertexBuffer::setVSVector2(unsigned, int, const M_Vector2Template<float>&)
{}
void P_VertexBuffer::setVSVector3(unsigned, int, const M_Vector3Template<float>&)
{}
void P_VertexBuffer::setVSVector4(unsigned, int, const M_Vector4Template<float>&)
{}

M_Vector3Template<float> P_VertexBuffer::getPosition(unsigned)
{
    return {};
}
M_Vector4Template<float> P_VertexBuffer::getTransformedPosition(unsigned)
{
    return {};
}
M_Vector3Template<float> P_VertexBuffer::getVertexNormal(unsigned)
{
    return {};
}
// Alpha is zero too, so a missing colour does not read as opaque black.
G_Color P_VertexBuffer::getDiffuseRGBA(unsigned)
{
    return G_Color(0, 0, 0, 0);
}
G_Color P_VertexBuffer::getSpecularRGBA(unsigned)
{
    return G_Color(0, 0, 0, 0);
}
M_Vector3Template<float> P_VertexBuffer::getDiffuseRGB(unsigned)
{
    return {};
}
M_Vector3Template<float> P_VertexBuffer::getSpecularRGB(unsigned)
{
    return {};
}
float P_VertexBuffer::getAlpha(unsigned)
{
    return 0.0f;
}
float P_VertexBuffer::getFog(unsigned)
{
    return 0.0f;
}
M_Vector2Template<float> P_VertexBuffer::getTextureCoordinate2D(unsigned, int)
{
    return {};
}
M_Vector3Template<float> P_VertexBuffer::getTextureCoordinate3D(unsigned, int)
{
    return {};
}
M_Vector4Template<float> P_VertexBuffer::getTextureCoordinate4D(unsigned, int)
{
    return {};
}
float P_VertexBuffer::getWeight(unsigned, int)
{
    return 0.0f;
}
int P_VertexBuffer::getMatrixIndex(unsigned, int)
{
    return 0;
}
float P_VertexBuffer::getVSVector1(unsigned, int)
{
    return 0.0f;
}
M_Vector2Template<float> P_VertexBuffer::getVSVector2(unsigned, int)
{
    return {};
}
M_Vector3Template<float> P_VertexBuffer::getVSVector3(unsigned, int)
{
    return {};
}
M_Vector4Template<float> P_VertexBuffer::getVSVector4(unsigned, int)
{
    return {};
}

void P_TriangleBuffer::setVertexIndices(unsigned, int, int, int)
{}
void P_TriangleBuffer::setVertexIndex(unsigned, int, int)
{}
// Zero is also a valid vertex index, so the result does not tell whether the buffer holds indices.
int P_TriangleBuffer::getVertexIndex(unsigned, int)
{
    return 0;
}

void P_LineBuffer::setStartPosition(unsigned, const M_Vector3Template<float>&)
{}
void P_LineBuffer::setStartDiffuseRGBA(unsigned, const G_FColor&)
{}
void P_LineBuffer::setStartDiffuseRGB(unsigned, const M_Vector3Template<float>&)
{}
void P_LineBuffer::setStartAlpha(unsigned, float)
{}
void P_LineBuffer::setEndPosition(unsigned, const M_Vector3Template<float>&)
{}
void P_LineBuffer::setEndDiffuseRGBA(unsigned, const G_FColor&)
{}
void P_LineBuffer::setEndDiffuseRGB(unsigned, const M_Vector3Template<float>&)
{}
void P_LineBuffer::setEndAlpha(unsigned, float)
{}
M_Vector3Template<float> P_LineBuffer::getStartPosition(unsigned)
{
    return {};
}
G_FColor P_LineBuffer::getStartDiffuseRGBA(unsigned)
{
    return G_FColor(0.0f, 0.0f, 0.0f, 0.0f);
}
M_Vector3Template<float> P_LineBuffer::getStartDiffuseRGB(unsigned)
{
    return {};
}
float P_LineBuffer::getStartAlpha(unsigned)
{
    return 0.0f;
}
M_Vector3Template<float> P_LineBuffer::getEndPosition(unsigned)
{
    return {};
}
G_FColor P_LineBuffer::getEndDiffuseRGBA(unsigned)
{
    return G_FColor(0.0f, 0.0f, 0.0f, 0.0f);
}
M_Vector3Template<float> P_LineBuffer::getEndDiffuseRGB(unsigned)
{
    return {};
}
float P_LineBuffer::getEndAlpha(unsigned)
{
    return 0.0f;
}

// Particle records have no matching getter in this interface; they can only be written through it.
void P_ParticleBuffer::setParticleData(unsigned, const ParticleData&)
{}

void P_DDIndexBuffer::setIndex(unsigned, int)
{}
int P_DDIndexBuffer::getIndex(unsigned)
{
    return 0;
}
// Null means there is no directly addressable storage, so callers must check before writing
// through the pointer.
std::uint16_t* P_DDIndexBuffer::getIndexAddress()
{
    return nullptr;
}
