/*
 * Manages one Direct3D 8 buffer of 16-bit indices: creation, locking for the CPU, copying and
 * resizing. alloc turns the format's flags into creation flags and a memory pool, and creates the
 * buffer through the vertex buffer's retry loop, which frees other resources when memory runs out.
 * internalLock publishes the mapped memory in m_locked, which index reads and writes go through
 * until internalUnlock clears it. reallocate builds a second buffer, copies the kept indices into
 * it and takes over its pointers.
 */
#include "P_D3DDDIndexBuffer.h"

#include "P_D3D.h"
#include "P_D3DDDVertexBuffer.h"

#include "P_CPUDriver.h"
#include "P_Device.h"
#include "P_DriverException.h"
#include "P_Statistics.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {
void runtimeVerbose(const char* text)
{
    // The text goes through "%s" so that a percent sign in it is not read as a format. Without a
    // device the message is dropped.
    if (P_Device* device = P_Device::getDevice()) {
        device->runtimeVerbose("%s", text);
    }
}

void verbose(const char* text)
{
    if (P_Device* device = P_Device::getDevice()) {
        device->verbose("%s", text);
    }
}
} // namespace

P_D3DDDIndexBuffer::P_D3DDDIndexBuffer() : P_DDIndexBuffer(P_CPUDriver::getD3DCPUDriver())
{}

P_D3DDDIndexBuffer::~P_D3DDDIndexBuffer()
{
    destruct();
    // Releases a resource still held after destruct(); the temporary in reallocate arrives here
    // with a null pointer.
    if (m_buffer) {
        m_buffer->Release();
    }
}

void P_D3DDDIndexBuffer::alloc(unsigned count, const P_VertexFormat& format)
{
    // Checked before the old buffer is released, so a missing device leaves that buffer intact.
    IDirect3DDevice8* device = P_D3DDDVertexBuffer::requireDevice("P_D3DDDIndexBuffer::alloc");
    if (m_buffer) {
        dealloc();
    }
    DWORD usage = 0;
    std::string log = "new index buffer size(" + std::to_string(count) + ") format(";
    const std::uint32_t usageWord = format.getUsage();
    if (format.getFormat() & P_VertexFormat::VF_TRANSFORMED) {
        usage |= D3DUSAGE_DYNAMIC;
        log += "Dynamic ";
    } else {
        log += "Static ";
    }
    if (!(usageWord & P_VertexFormat::VF_READ_ACCESS)) {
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
    log += ")\n";
    runtimeVerbose(log.c_str());

    // Two bytes per index: 3000 indices ask for 6000 bytes. The lambda runs once per attempt, so
    // it may run several times.
    P_D3DDDVertexBuffer::createWithRetry(
        [&] { return device->CreateIndexBuffer(count * 2, usage, D3DFMT_INDEX16, pool, &m_buffer); }, "Index Buffer",
        "P_D3DIndexBufferManager: CreateIndexBuffer ");
    ++P_Statistics::m_triangleBufferAllocations;
}

void P_D3DDDIndexBuffer::dealloc()
{
    if (m_buffer) {
        // The buffer is unlocked and unbound before the release, because the device holds its own
        // reference to a bound buffer. A count above zero is logged, and the pointer is dropped
        // all the same.
        if (m_locked) {
            m_buffer->Unlock();
        }
        P_D3DDDVertexBuffer::unbindBuffers();
        if (const ULONG references = m_buffer->Release(); references != 0) {
            if (P_Device* device = P_Device::getDevice()) {
                device->verbose("P_D3DDDIndexBuffer::dealloc - index buffer ref count %d\n", int(references));
            }
        }
    }
    m_buffer = nullptr;
    m_locked = nullptr;
}

void P_D3DDDIndexBuffer::reallocate(unsigned newCount, unsigned keepCount, const P_VertexFormat& format)
{
    P_D3DDDIndexBuffer temporary;
    temporary.alloc(newCount, format);
    // Asking to keep 300 with a new count of 200 and an old capacity of 250 copies 200; without an
    // old buffer nothing is copied.
    const unsigned kept = std::min({keepCount, newCount, m_buffer ? getCapacity() : 0u});
    if (kept > 0) {
        temporary.copy(this, kept);
    }
    dealloc();
    m_buffer = temporary.m_buffer;
    m_locked = temporary.m_locked;
    // Cleared so that the temporary's destructor does not release the buffer now owned here.
    temporary.m_buffer = nullptr;
    temporary.m_locked = nullptr;
}

void P_D3DDDIndexBuffer::copy(P_Buffer* sourceBuffer, unsigned count)
{
    auto* source = static_cast<P_D3DDDIndexBuffer*>(sourceBuffer);
    if (!m_buffer || !source || !source->m_buffer || count == 0) {
        return;
    }
    BYTE* destination = nullptr;
    // Our device takes DISCARD on a static buffer as a plain lock.
    if (const HRESULT hr = m_buffer->Lock(0, count * 2, &destination, D3DLOCK_DISCARD); FAILED(hr)) {
        P_D3D::raiseDirectDrawError("P_D3DIndexBufferManager: IndexBuffer->Lock ", hr);
    }
    BYTE* from = nullptr;
    if (const HRESULT hr = source->m_buffer->Lock(0, count * 2, &from, D3DLOCK_READONLY); FAILED(hr)) {
        // Undoes the first lock before the error is raised.
        m_buffer->Unlock();
        P_D3D::raiseDirectDrawError("P_D3DIndexBufferManager: IndexBuffer->Lock ", hr);
    }
    std::memcpy(destination, from, std::size_t(count) * 2);
    if (FAILED(source->m_buffer->Unlock()) || FAILED(m_buffer->Unlock())) {
        verbose("P_D3DIndexBufferManager: IndexBuffer->Unlock failed (reallocateIndexs)\n");
    }
    m_locked = nullptr;
}

void P_D3DDDIndexBuffer::internalLock()
{
    P_Statistics::m_triangleBufferLockTimer.sample();
    const std::uint32_t usage = getFormat().getUsage();
    // Discarding drops the old contents, so after such a lock the indices must be written again. A
    // buffer with read access keeps its contents.
    const DWORD flags =
        (usage & P_VertexFormat::VF_DYNAMIC) && !(usage & P_VertexFormat::VF_READ_ACCESS) ? D3DLOCK_DISCARD : 0;
    if (!m_buffer) {
        O_Exception::raise<P_DriverException_Failed>("P_D3DDDIndexBuffer::lock - the buffer is not allocated");
    }
    BYTE* data = nullptr;
    if (const HRESULT hr = m_buffer->Lock(0, getCapacity() * 2, &data, flags); FAILED(hr)) {
        P_D3D::raiseDirectDrawError("P_D3DIndexBufferManager: IndexBuffer->Lock ", hr);
    }
    m_locked = reinterpret_cast<std::uint16_t*>(data);
    P_Statistics::m_triangleBufferLockTime += P_Statistics::m_triangleBufferLockTimer.sample();
}

void P_D3DDDIndexBuffer::internalUnlock()
{
    // Unlock is skipped when nothing is locked. A failure is only logged, and m_locked is cleared
    // either way.
    if (m_buffer && m_locked && FAILED(m_buffer->Unlock())) {
        verbose("P_D3DIndexBufferManager: IndexBuffer->Unlock failed (internalUnlock)\n");
    }
    m_locked = nullptr;
}
