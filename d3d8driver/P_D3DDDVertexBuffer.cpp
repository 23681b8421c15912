/*
 * Packs vertices of a varying format into one Direct3D 8 vertex buffer. alloc walks the format
 * once and records the flexible vertex format code, the stride and a byte offset for the
 * attributes present; the setters and getters then work at those offsets in the memory that
 * internalLock maps into m_locked. An absent attribute has the offset kAbsent, which copy tests
 * when it converts between layouts. reallocate fills a temporary and takes over its resource
 * together with its layout, since the two must stay in step. The device check, the unbinding and
 * the creation retry also serve the index buffer.
 */
#include "P_D3DDDVertexBuffer.h"

#include "P_D3D.h"

#include "P_CPUDriver.h"
#include "P_Device.h"
#include "P_DriverException.h"
#include "P_Primitive.h"
#include "P_Statistics.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
// Flexible vertex format bits, equal to Direct3D's D3DFVF values, which alloc combines into m_fvf.
constexpr DWORD kFvfXyz = 0x2;
constexpr DWORD kFvfXyzRhw = 0x4;
constexpr DWORD kFvfNormal = 0x10;
constexpr DWORD kFvfDiffuse = 0x40;
constexpr DWORD kFvfSpecular = 0x80;
// XYZB1 to XYZB4, each with the last beta holding four matrix-index bytes.
constexpr DWORD kFvfBones[] = {0x1006, 0x1008, 0x100A, 0x100C};

void runtimeVerbose(const std::string& text)
{
    if (P_Device* device = P_Device::getDevice()) {
        device->runtimeVerbose("%s", text.c_str());
    }
}

void appendf(std::string& text, const char* format, int value)
{
    char word[64];
    std::snprintf(word, sizeof word, format, value);
    text += word;
}

// Goes through memcpy, so the address needs no particular alignment for T; T must be trivially
// copyable.
template <class T> T load(const BYTE* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <class T> void store(BYTE* at, const T& value)
{
    std::memcpy(at, &value, sizeof value);
}

int textureFloats(const P_VertexFormat& format, int set)
{
    return format.getTextureSetDimension(set);
}
} // namespace

P_D3DDDVertexBuffer::P_D3DDDVertexBuffer() : P_DDVertexBuffer(P_CPUDriver::getD3DCPUDriver())
{}

P_D3DDDVertexBuffer::~P_D3DDDVertexBuffer()
{
    // Called here because, once a base destructor runs, virtual calls no longer reach this class's
    // overrides.
    destruct();
    // A buffer deleted without destruct (a temporary of reallocate) has handed its resource over already.
    if (m_buffer) {
        m_buffer->Release();
    }
}

// Never returns null: a missing driver or device raises an exception that names the operation.
IDirect3DDevice8* P_D3DDDVertexBuffer::requireDevice(const char* operation)
{
    auto* driver = static_cast<P_D3D*>(P_Driver::m_initializedDriver);
    if (!driver || !driver->getD3DDevice()) {
        O_Exception::raise<P_DriverException_Failed>("%s - no display mode is open", operation);
    }
    return driver->getD3DDevice();
}

// Clears stream 0 and the index binding whichever buffers are bound there, so that the device
// gives up its references before a buffer is released. Does nothing without a device.
void P_D3DDDVertexBuffer::unbindBuffers()
{
    const auto* driver = static_cast<const P_D3D*>(P_Driver::m_initializedDriver);
    if (IDirect3DDevice8* device = driver ? driver->getD3DDevice() : nullptr) {
        device->SetStreamSource(0, nullptr, 0);
        device->SetIndices(nullptr, 0);
    }
}

// Calls create until it succeeds or nothing is left to free. Each out-of-memory result first
// deletes one device-dependent object; when there are none left, texture memory is cleared a
// single time. If deleteOneDeviceDependent succeeds twice, create can run four times: the first
// try, one after each deletion and one after the textures are cleared.
void P_D3DDDVertexBuffer::createWithRetry(const std::function<HRESULT()>& create, const char* what,
                                          const char* otherFailure)
{
    bool freeMore = true;
    bool mayRetry = true;
    for (;;) {
        const HRESULT hr = create();
        if (SUCCEEDED(hr)) {
            return;
        }
        // Freeing resources can help only with the two memory errors, so other failures are raised
        // at once with the caller's text.
        if (hr != D3DERR_OUTOFVIDEOMEMORY && hr != E_OUTOFMEMORY) {
            P_D3D::raiseDirectDrawError(otherFailure, hr);
        }
        if (freeMore) {
            // Once this returns false it is not asked again, and the loop moves on to the
            // textures.
            freeMore = P_Primitive::deleteOneDeviceDependent();
            if (freeMore) {
                runtimeVerbose("out of video memory, freeing vertex/index buffers\n");
                continue;
            }
        }
        if (mayRetry && P_Driver::m_initializedDriver) {
            P_Driver::m_initializedDriver->clearTextureMemory();
            runtimeVerbose("out of video memory, clearing texture memory\n");
            mayRetry = false;
            continue;
        }
        runtimeVerbose("out of video memory, no resources to free, failing\n");
        // The result of the last attempt decides which exception the caller sees.
        if (hr == D3DERR_OUTOFVIDEOMEMORY) {
            O_Exception::raise<P_DriverException_OutOfVideoMemory>("Out of video memory in %s creation", what);
        }
        O_Exception::raise<P_DriverException_OutOfMemory>("Out of memory in %s creation", what);
    }
}

// Forgets the layout but leaves m_buffer and m_locked alone. alloc depends on it, because it adds
// bits to m_fvf and sets offsets only for attributes the format has.
void P_D3DDDVertexBuffer::reset()
{
    m_fvf = 0;
    m_vertexSize = 0;
    m_normalOffset = m_diffuseOffset = m_specularOffset = kAbsent;
    m_weightOffset = m_matrixIndexOffset = m_vsVectorOffset = kAbsent;
    std::fill(std::begin(m_textureOffsets), std::end(m_textureOffsets), kAbsent);
    m_layoutFormat = P_VertexFormat();
}

// Lays the attributes out in the order Direct3D's vertex format codes require: position, weights,
// matrix indices, normal, diffuse, specular, texture sets. For an untransformed format with 2
// bones, a normal, a diffuse colour and one 2D set, the weight is at 12, the matrix indices at 16,
// the normal at 20, the colour at 32 and the coordinates at 36. The stride is 44 and the code
// 0x1158.
void P_D3DDDVertexBuffer::alloc(unsigned count, const P_VertexFormat& format)
{
    const int bones = format.getBoneCount();
    if (format.hasPosition() && !format.isTransformed() && bones > kMaxBones) {
        // Without a position every other attribute would be written at the wrong offset.
        O_Exception::raise<P_DriverException_TooManyBonesPerVertex>(
            "P_D3DDDVertexBuffer::alloc - %d bones per vertex, at most %d", bones, kMaxBones);
    }
    // The bone and device checks come before dealloc, so a refusal by either leaves the old buffer
    // intact. By the time creation can fail, the old buffer is gone.
    IDirect3DDevice8* device = requireDevice("P_D3DDDVertexBuffer::alloc");
    if (m_buffer) {
        dealloc();
    }
    reset();
    DWORD usage = 0;
    std::string log;
    appendf(log, "new vertex buffer size(%d) format(", int(count));

    const std::uint32_t usageWord = format.getUsage();
    if (format.isDynamic()) {
        usage |= D3DUSAGE_DYNAMIC;
        log += "Dynamic ";
    } else {
        log += "Static ";
    }
    const bool readAccess = (usageWord & P_VertexFormat::VF_READ_ACCESS) != 0;
    if (!readAccess) {
        usage |= D3DUSAGE_WRITEONLY;
        log += "WriteOnly ";
    } else {
        log += "Read/Write ";
    }
    if (usageWord & P_VertexFormat::VF_NPATCHES) {
        usage |= D3DUSAGE_NPATCHES;
        log += "NPatches ";
    }
    if (usageWord & P_VertexFormat::VF_SOFTWARE) {
        usage |= D3DUSAGE_SOFTWAREPROCESSING;
        log += "Software ";
    } else {
        log += "Hardware ";
    }
    D3DPOOL pool = D3DPOOL_DEFAULT;
    if (usageWord & P_VertexFormat::VF_SYSTEM_MEMORY) {
        pool = D3DPOOL_SYSTEMMEM;
        log += "SystemMemory ";
    } else {
        log += "VideoMemory ";
    }

    unsigned size = 0;
    if (format.hasPosition()) {
        if (format.isTransformed()) {
            // Four floats: the screen position and the reciprocal of w. Such vertices skip
            // Direct3D's transformation and are marked as needing no clipping.
            m_fvf |= kFvfXyzRhw;
            usage |= D3DUSAGE_DONOTCLIP;
            size = 16;
            log += "Transformed ";
        } else {
            log += "Untransformed ";
            size = 12;
            appendf(log, "B%d ", bones);
            if (bones == 0) {
                m_fvf |= kFvfXyz;
            } else {
                // With 3 bones, weights lie at 12 and 16, the matrix indices at 20, and the size
                // grows from 12 to 24. With 1 bone no weight is stored, so both offsets are 12.
                // The table has four entries, which is why the bone count is checked first.
                m_fvf |= kFvfBones[bones - 1];
                m_weightOffset = std::uint8_t(size);
                // The matrix indices are the last beta: after the bones - 1 stored weights.
                m_matrixIndexOffset = std::uint8_t(size + 4 * (bones - 1));
                size += 4 * bones;
            }
            // Handled inside the untransformed branch because Direct3D does not allow a normal
            // together with a transformed position.
            if (format.hasNormal()) {
                m_fvf |= kFvfNormal;
                m_normalOffset = std::uint8_t(size);
                size += 12;
                log += "VertexNormal ";
            }
        }
    }
    if (format.hasDiffuse()) {
        log += "D ";
        m_fvf |= kFvfDiffuse;
        m_diffuseOffset = std::uint8_t(size);
        size += 4;
    }
    if (format.hasSpecular()) {
        log += "S ";
        m_fvf |= kFvfSpecular;
        m_specularOffset = std::uint8_t(size);
        size += 4;
    }
    // Direct3D's format code has room for at most eight texture sets; their number is stored from
    // bit 8 upwards.
    const int sets = std::min(format.getTextureSetCount(), 8);
    appendf(log, "T%d ", sets);
    m_fvf |= DWORD(sets) << 8;
    for (int i = 0; i < sets; ++i) {
        // Two bits per set give its dimension: 0 for 2D, 1 for 3D, 2 for 4D. Direct3D uses the
        // same codes from bit 16 upwards, so a 3D set 1 sets bit 18, and a 2D set needs no bits.
        const int code = int((format.getFormat() >> (P_VertexFormat::VF_DIMENSION_SHIFT + 2 * i)) & 3);
        if (code == 0) {
            m_textureOffsets[i] = std::uint8_t(size);
            size += 8;
            log += "2D ";
        } else if (code == 1) {
            m_fvf |= DWORD(1) << (16 + 2 * i);
            m_textureOffsets[i] = std::uint8_t(size);
            size += 12;
            log += "3D ";
        } else if (code == 2) {
            m_fvf |= DWORD(2) << (16 + 2 * i);
            m_textureOffsets[i] = std::uint8_t(size);
            size += 16;
            log += "4D ";
        }
    }
    log += ")\n";
    runtimeVerbose(log);
    if (readAccess) {
        runtimeVerbose("P_D3DDVertexBuffer::alloc - vertex buffer with read access. VERY SLOW!\n");
    }
    ++P_Statistics::m_vertexBufferAllocations;

    if (const int vectors = format.getVSVectorCount(); vectors > 0) {
        // Shader vectors have no flexible format code, so the buffer is created without one. They
        // follow the other attributes, whose offsets stay valid; two vectors of four components
        // add 32 bytes.
        m_fvf = 0;
        m_vsVectorOffset = std::uint8_t(size);
        size += unsigned(vectors * format.getVSVectorComponents() * 4);
    }
    // Stride and layout are set before the creation because the lambda below reads the stride, and
    // copy and the weight accessors later read the layout.
    m_vertexSize = std::uint16_t(size);
    m_layoutFormat = format;

    const DWORD fvf = m_fvf;
    createWithRetry(
        [&] {
            char line[160];
            std::snprintf(line, sizeof line, "vb: count:%d vsize:%d usage:%d fvf:%d pool:%d\n", int(count),
                          int(m_vertexSize), int(usage), int(fvf), int(pool));
            runtimeVerbose(line);
            return device->CreateVertexBuffer(UINT(m_vertexSize) * count, usage, fvf, pool, &m_buffer);
        },
        "Vertex Buffer", "P_D3DVertexBufferManager: CreateVertexBuffer ");
}

// Unlocks, unbinds and then releases, in that order, so that the device keeps no reference to the
// buffer. References that remain are only logged. The pointers and the layout are cleared even
// when there was no buffer.
void P_D3DDDVertexBuffer::dealloc()
{
    if (m_buffer) {
        if (m_locked) {
            m_buffer->Unlock();
        }
        unbindBuffers();
        if (const ULONG references = m_buffer->Release(); references != 0) {
            if (P_Device* device = P_Device::getDevice()) {
                device->verbose("P_D3DDDVertexBuffer::dealloc - vertex buffer ref count %d\n", int(references));
            }
        }
    }
    m_buffer = nullptr;
    m_locked = nullptr;
    reset();
}

// Moves the resource and its layout here. Whatever this object held must have been released
// before, as reallocate does, because m_buffer is simply overwritten.
void P_D3DDDVertexBuffer::takeOver(P_D3DDDVertexBuffer& other)
{
    m_buffer = other.m_buffer;
    m_locked = other.m_locked;
    m_fvf = other.m_fvf;
    m_vertexSize = other.m_vertexSize;
    m_normalOffset = other.m_normalOffset;
    m_diffuseOffset = other.m_diffuseOffset;
    m_specularOffset = other.m_specularOffset;
    m_weightOffset = other.m_weightOffset;
    m_matrixIndexOffset = other.m_matrixIndexOffset;
    m_vsVectorOffset = other.m_vsVectorOffset;
    std::copy(std::begin(other.m_textureOffsets), std::end(other.m_textureOffsets), std::begin(m_textureOffsets));
    m_layoutFormat = other.m_layoutFormat;
    // Without this the temporary's destructor would release the buffer just taken over.
    other.m_buffer = nullptr;
    other.m_locked = nullptr;
}

// Both buffers exist at once until the contents are copied, so memory must hold the two for a
// moment. Keeping 100 vertices with a new count of 60 and an old capacity of 80 copies 60.
void P_D3DDDVertexBuffer::reallocate(unsigned newCount, unsigned keepCount, const P_VertexFormat& format)
{
    P_D3DDDVertexBuffer temporary;
    temporary.alloc(newCount, format);
    // Never more than either buffer holds, whatever the caller asked to keep.
    const unsigned kept = std::min({keepCount, newCount, m_buffer ? getCapacity() : 0u});
    if (kept > 0) {
        temporary.copy(this, kept);
    }
    dealloc();
    takeOver(temporary);
}

// Copies the first count vertices and converts them when the layouts differ. The count is not
// checked against either capacity here, so the caller must bound it. The destination's earlier
// contents are not kept, and a missing buffer or a zero count returns without an error.
void P_D3DDDVertexBuffer::copy(P_Buffer* sourceBuffer, unsigned count)
{
    auto* source = static_cast<P_D3DDDVertexBuffer*>(sourceBuffer);
    if (!m_buffer || !source || !source->m_buffer || count == 0) {
        return;
    }
    BYTE* destination = nullptr;
    // Direct3D would refuse DISCARD on a static buffer; our device takes it as a plain lock.
    if (const HRESULT hr = m_buffer->Lock(0, m_vertexSize * count, &destination, D3DLOCK_DISCARD); FAILED(hr)) {
        P_D3D::raiseDirectDrawError("P_D3DVertexBufferManager: VertexBuffer->Lock ", hr);
    }
    BYTE* from = nullptr;
    if (const HRESULT hr = source->m_buffer->Lock(0, source->m_vertexSize * count, &from, D3DLOCK_READONLY);
        FAILED(hr)) {
        // The destination is already locked at this point and must be unlocked before the error is
        // raised.
        m_buffer->Unlock();
        P_D3D::raiseDirectDrawError("P_D3DVertexBufferManager: VertexBuffer->Lock ", hr);
    }

    // Equal formats mean equal strides and offsets, so one block copy is enough.
    if (m_layoutFormat == source->m_layoutFormat) {
        std::memcpy(destination, from, std::size_t(m_vertexSize) * count);
    } else {
        // Attribute by attribute, for those both layouts have; the rest stays zero.
        std::memset(destination, 0, std::size_t(m_vertexSize) * count);
        const P_VertexFormat& mine = m_layoutFormat;
        const P_VertexFormat& theirs = source->m_layoutFormat;
        // Positions are copied only between layouts of the same kind: a transformed position has
        // 16 bytes and an untransformed one 12, and they mean different things.
        const unsigned positionBytes =
            mine.hasPosition() && theirs.hasPosition() && mine.isTransformed() == theirs.isTransformed()
                ? (mine.isTransformed() ? 16u : 12u)
                : 0u;
        // A vertex stores one weight fewer than it has bones. Between 3 bones and 2 a single
        // weight is copied, 4 bytes; without bones on either side the result is -4, which the test
        // in the loop skips.
        const int weightBytes = 4 * (std::min(mine.getBoneCount(), theirs.getBoneCount()) - 1);
        const bool matrixIndices = m_matrixIndexOffset != kAbsent && source->m_matrixIndexOffset != kAbsent;
        // Vectors with different component counts are left out, since their values would not line
        // up. With equal components the shorter list decides: 3 against 2 vectors of four floats
        // copies 32 bytes.
        const unsigned vsBytes = mine.getVSVectorComponents() == theirs.getVSVectorComponents()
                                     ? unsigned(std::min(mine.getVSVectorCount(), theirs.getVSVectorCount()) *
                                                mine.getVSVectorComponents() * 4)
                                     : 0u;
        for (unsigned v = 0; v < count; ++v) {
            BYTE* to = destination + std::size_t(v) * m_vertexSize;
            const BYTE* in = from + std::size_t(v) * source->m_vertexSize;
            // Copies one attribute of the current vertex, and skips it when either layout lacks it
            // or the size is zero.
            auto field = [&](std::uint8_t mineOffset, std::uint8_t theirOffset, unsigned bytes) {
                if (mineOffset != kAbsent && theirOffset != kAbsent && bytes > 0) {
                    std::memcpy(to + mineOffset, in + theirOffset, bytes);
                }
            };
            field(0, 0, positionBytes);
            if (weightBytes > 0) {
                field(m_weightOffset, source->m_weightOffset, unsigned(weightBytes));
            }
            if (matrixIndices) {
                // The four index bytes are copied as a block, even when the bone counts differ and
                // the offsets with them.
                field(m_matrixIndexOffset, source->m_matrixIndexOffset, 4);
            }
            field(m_normalOffset, source->m_normalOffset, 12);
            field(m_diffuseOffset, source->m_diffuseOffset, 4);
            field(m_specularOffset, source->m_specularOffset, 4);
            // Goes through all eight sets; those beyond a layout's count are skipped by their
            // absent offsets. A set whose dimension differs between the layouts stays zero.
            for (int set = 0; set < 8; ++set) {
                const int floats = textureFloats(mine, set);
                if (floats == textureFloats(theirs, set)) {
                    field(m_textureOffsets[set], source->m_textureOffsets[set], unsigned(floats * 4));
                }
            }
            field(m_vsVectorOffset, source->m_vsVectorOffset, vsBytes);
        }
    }

    if (FAILED(source->m_buffer->Unlock()) || FAILED(m_buffer->Unlock())) {
        if (P_Device* device = P_Device::getDevice()) {
            device->verbose("P_D3DVertexBufferManager: VertexBuffer->Unlock failed (reallocateVertices)\n");
        }
    }
}

// Maps the whole capacity into m_locked. The result of the first timer sample is dropped and that
// of the second is added to the lock time, so a lock that throws adds nothing.
void P_D3DDDVertexBuffer::internalLock()
{
    P_Statistics::m_vertexBufferLockTimer.sample();
    DWORD flags = 0;
    const std::uint32_t usage = getFormat().getUsage();
    if (usage & P_VertexFormat::VF_DYNAMIC) {
        if (!(usage & P_VertexFormat::VF_READ_ACCESS)) {
            // Discarding lets the driver hand out fresh memory instead of waiting for the graphics
            // card. The old vertices are lost, so the caller must write again those it will draw.
            flags = D3DLOCK_DISCARD;
        } else {
            runtimeVerbose("P_D3DDDVertexBuffer::lock - lock without discardcontents (reason: readaccess vertex "
                           "buffer). VERY SLOW if done constantly at runtime\n");
        }
    } else {
        runtimeVerbose("P_D3DDDVertexBuffer::lock - lock without discardcontents (reason: no VF_DYNAMIC). VERY SLOW "
                       "if done constantly at runtime\n");
    }
    if (!m_buffer) {
        O_Exception::raise<P_DriverException_Failed>("P_D3DDDVertexBuffer::lock - the buffer is not allocated");
    }
    if (const HRESULT hr = m_buffer->Lock(0, getCapacity() * m_vertexSize, &m_locked, flags); FAILED(hr)) {
        // Cleared so that a later internalUnlock does not unlock a buffer that was never locked.
        m_locked = nullptr;
        P_D3D::raiseDirectDrawError("P_D3DDDVertexBuffer: VertexBuffer->Lock ", hr);
    }
    P_Statistics::m_vertexBufferLockTime += P_Statistics::m_vertexBufferLockTimer.sample();
}

// Calls Unlock only when a lock is held. A failure is logged, not thrown, and m_locked is cleared
// in either case, so pointers into the buffer must not be used afterwards.
void P_D3DDDVertexBuffer::internalUnlock()
{
    if (m_buffer && m_locked && FAILED(m_buffer->Unlock())) {
        if (P_Device* device = P_Device::getDevice()) {
            device->verbose("P_D3DDDVertexBuffer: VertexBuffer->Unlock failed\n");
        }
    }
    m_locked = nullptr;
}

// The position is the first attribute, hence offset 0. Like the other accessors, this needs a
// locked buffer whose format has the attribute.
void P_D3DDDVertexBuffer::setPosition(unsigned vertex, const M_Vector3Template<float>& position)
{
    store(at(vertex, 0), position);
}

// Writes 16 bytes, so the format must be a transformed one: with a 12-byte position the last float
// would overwrite the next attribute.
void P_D3DDDVertexBuffer::setTransformedPosition(unsigned vertex, const M_Vector4Template<float>& position)
{
    store(at(vertex, 0), position);
}

void P_D3DDDVertexBuffer::setVertexNormal(unsigned vertex, const M_Vector3Template<float>& normal)
{
    store(at(vertex, m_normalOffset), normal);
}

// The colour is stored as it lies in memory, so G_Color must have the byte order the device
// expects: blue, green, red, alpha.
void P_D3DDDVertexBuffer::setDiffuseRGBA(unsigned vertex, G_Color color)
{
    store(at(vertex, m_diffuseOffset), color);
}

void P_D3DDDVertexBuffer::setSpecularRGBA(unsigned vertex, G_Color color)
{
    store(at(vertex, m_specularOffset), color);
}

// Red, green and blue come in x, y and z but lie in memory in reverse, so x goes to byte 2 and z
// to byte 0. Byte 3, the alpha, keeps its value.
void P_D3DDDVertexBuffer::setDiffuseRGB(unsigned vertex, const M_Vector3Template<float>& rgb)
{
    BYTE* p = at(vertex, m_diffuseOffset);
    p[2] = G_Color::toByte(rgb.x);
    p[1] = G_Color::toByte(rgb.y);
    p[0] = G_Color::toByte(rgb.z);
}

// Same byte order as the diffuse colour; byte 3, which setFog writes, is left unchanged.
void P_D3DDDVertexBuffer::setSpecularRGB(unsigned vertex, const M_Vector3Template<float>& rgb)
{
    BYTE* p = at(vertex, m_specularOffset);
    p[2] = G_Color::toByte(rgb.x);
    p[1] = G_Color::toByte(rgb.y);
    p[0] = G_Color::toByte(rgb.z);
}

void P_D3DDDVertexBuffer::setAlpha(unsigned vertex, float alpha)
{
    at(vertex, m_diffuseOffset)[3] = G_Color::toByte(alpha);
}

// Direct3D takes a vertex's fog factor from the alpha byte of the specular colour, so a format
// needs a specular colour to carry fog.
void P_D3DDDVertexBuffer::setFog(unsigned vertex, float fog)
{
    at(vertex, m_specularOffset)[3] = G_Color::toByte(fog);
}

// Writes 8 bytes at the set's offset. The set must be below 8 and its dimension in the format must
// match the method, or the write would not fit the space laid out for it.
void P_D3DDDVertexBuffer::setTextureCoordinate2D(unsigned vertex, int set, const M_Vector2Template<float>& uv)
{
    store(at(vertex, m_textureOffsets[set]), uv);
}

void P_D3DDDVertexBuffer::setTextureCoordinate3D(unsigned vertex, int set, const M_Vector3Template<float>& uvw)
{
    store(at(vertex, m_textureOffsets[set]), uvw);
}

void P_D3DDDVertexBuffer::setTextureCoordinate4D(unsigned vertex, int set, const M_Vector4Template<float>& uvwq)
{
    store(at(vertex, m_textureOffsets[set]), uvwq);
}

// The last bone's weight has no storage and is silently ignored, because getWeight derives it.
// With 3 bones, slots 0 and 1 are written and slot 2 is not.
void P_D3DDDVertexBuffer::setWeight(unsigned vertex, int slot, float weight)
{
    if (slot < m_layoutFormat.getBoneCount() - 1) {
        store(at(vertex, m_weightOffset) + 4 * slot, weight);
    }
}

// Keeps the low byte of the index, so 256 would store 0. The four bytes allow slots 0 to 3.
void P_D3DDDVertexBuffer::setMatrixIndex(unsigned vertex, int slot, int index)
{
    at(vertex, m_matrixIndexOffset)[slot] = BYTE(index);
}

// Reads straight from the locked memory. The value is meaningful for a buffer created with read
// access, or for what was written during the current lock; a discarding lock does not bring back
// older vertices.
M_Vector3Template<float> P_D3DDDVertexBuffer::getPosition(unsigned vertex)
{
    return load<M_Vector3Template<float>>(at(vertex, 0));
}

M_Vector4Template<float> P_D3DDDVertexBuffer::getTransformedPosition(unsigned vertex)
{
    return load<M_Vector4Template<float>>(at(vertex, 0));
}

M_Vector3Template<float> P_D3DDDVertexBuffer::getVertexNormal(unsigned vertex)
{
    return load<M_Vector3Template<float>>(at(vertex, m_normalOffset));
}

G_Color P_D3DDDVertexBuffer::getDiffuseRGBA(unsigned vertex)
{
    return load<G_Color>(at(vertex, m_diffuseOffset));
}

G_Color P_D3DDDVertexBuffer::getSpecularRGBA(unsigned vertex)
{
    return load<G_Color>(at(vertex, m_specularOffset));
}

// Undoes the byte order of setDiffuseRGB, so red is returned in x. The values run from 0 to 255,
// not from 0 to 1.
M_Vector3Template<float> P_D3DDDVertexBuffer::getDiffuseRGB(unsigned vertex)
{
    const BYTE* p = at(vertex, m_diffuseOffset);
    return {float(p[2]), float(p[1]), float(p[0])};
}

M_Vector3Template<float> P_D3DDDVertexBuffer::getSpecularRGB(unsigned vertex)
{
    const BYTE* p = at(vertex, m_specularOffset);
    return {float(p[2]), float(p[1]), float(p[0])};
}

float P_D3DDDVertexBuffer::getAlpha(unsigned vertex)
{
    return float(at(vertex, m_diffuseOffset)[3]);
}

// Returns the specular colour's alpha byte as 0 to 255.
float P_D3DDDVertexBuffer::getFog(unsigned vertex)
{
    return float(at(vertex, m_specularOffset)[3]);
}

M_Vector2Template<float> P_D3DDDVertexBuffer::getTextureCoordinate2D(unsigned vertex, int set)
{
    return load<M_Vector2Template<float>>(at(vertex, m_textureOffsets[set]));
}

M_Vector3Template<float> P_D3DDDVertexBuffer::getTextureCoordinate3D(unsigned vertex, int set)
{
    return load<M_Vector3Template<float>>(at(vertex, m_textureOffsets[set]));
}

// Reads 16 bytes, so the set must have been laid out as 4D.
M_Vector4Template<float> P_D3DDDVertexBuffer::getTextureCoordinate4D(unsigned vertex, int set)
{
    return load<M_Vector4Template<float>>(at(vertex, m_textureOffsets[set]));
}

// Returns a stored weight, or for the last bone what the stored ones leave of 1. With 3 bones and
// stored weights 0.5 and 0.25, slot 2 gives 0.25. With 1 bone nothing is stored and slot 0 gives
// 1. The rest is right only if the weights before it have been written.
float P_D3DDDVertexBuffer::getWeight(unsigned vertex, int slot)
{
    const int stored = m_layoutFormat.getBoneCount() - 1;
    const BYTE* weights = at(vertex, m_weightOffset);
    if (slot < stored) {
        return load<float>(weights + 4 * slot);
    }
    float sum = 0.0f;
    for (int i = 0; i < stored; ++i) {
        sum += load<float>(weights + 4 * i);
    }
    return 1.0f - sum;
}

// The byte is unsigned, so the result is between 0 and 255.
int P_D3DDDVertexBuffer::getMatrixIndex(unsigned vertex, int slot)
{
    return at(vertex, m_matrixIndexOffset)[slot];
}
