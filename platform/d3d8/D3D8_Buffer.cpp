/*
 * Keeps the contents of vertex and index buffers in memory and tracks which bytes the video copy
 * still lacks. A writing lock widens the dirty range, the last unlock reports the change, and
 * clearDirty empties the range once the contents are taken over. Both buffer classes forward their
 * Lock and Unlock to the shared core.
 */
#include "D3D8_Buffer.h"

#include "D3D8_Device.h"
#include "D3D8_Renderer.h"

#include <algorithm>

// The whole length starts dirty, so the first video copy takes every byte.
D3D8_BufferCore::D3D8_BufferCore(D3D8_Device* device, UINT length, DWORD usage, D3DPOOL pool)
    : D3D8_Resource(device, pool, usage, length, true), m_length(length), m_bytes(std::max(length, 1u), 0),
      m_dirtyEnd(length)
{}

D3D8_BufferCore::~D3D8_BufferCore()
{
    if (m_glBuffer && device())
        device()->renderer().releaseBuffer(m_glBuffer);
}

void D3D8_BufferCore::clearDirty()
{
    m_dirtyBegin = m_dirtyEnd = 0;
    m_discarded = false;
}

HRESULT D3D8_BufferCore::lock(UINT offset, UINT size, BYTE** data, DWORD flags)
{
    if (!data)
        return D3DERR_INVALIDCALL;
    const UINT length = m_length;
    // Size 0 means the rest of the buffer: offset 40 of 100 locks 60 bytes.
    if (size == 0 && offset <= length)
        size = length - offset;
    // Subtracting instead of adding keeps a huge size from wrapping round past the check.
    if (offset > length || size > length - offset)
        return D3DERR_INVALIDCALL;
    const bool readOnly = (flags & D3DLOCK_READONLY) != 0;
    // The render driver's copies lock static buffers with DISCARD too: there it is a plain lock.
    const bool discard = (flags & D3DLOCK_DISCARD) != 0 && (usage() & D3DUSAGE_DYNAMIC);
    if ((flags & D3DLOCK_DISCARD) && readOnly)
        return D3DERR_INVALIDCALL;
    if (!readOnly) {
        // This runs before the caller gets the address, so before any byte can change.
        contentChanging();
        m_writing = true;
        if (discard) {
            m_discarded = true;
            m_dirtyBegin = offset;
            m_dirtyEnd = offset + size;
        } else if (m_dirtyBegin == m_dirtyEnd) {
            m_dirtyBegin = offset;
            m_dirtyEnd = offset + size;
        } else {
            // One range covers both writes: 0-16 and then 64-80 become 0-80, the untouched gap
            // included.
            m_dirtyBegin = std::min(m_dirtyBegin, offset);
            m_dirtyEnd = std::max(m_dirtyEnd, offset + size);
        }
    }
    ++m_locks;
    m_lastLockFlags = flags;
    *data = m_bytes.data() + offset;
    return D3D_OK;
}

HRESULT D3D8_BufferCore::unlock()
{
    if (m_locks == 0)
        return D3DERR_INVALIDCALL;
    // With nested locks the change is reported once, at the outermost unlock, and not at all if
    // every lock was read-only.
    if (--m_locks == 0 && m_writing) {
        m_writing = false;
        contentChanged();
    }
    return D3D_OK;
}

void D3D8_BufferCore::dropVideoCopy()
{
    if (m_glBuffer && device())
        device()->renderer().releaseBuffer(m_glBuffer);
    // The next video copy starts empty, so it needs the full contents again.
    m_dirtyBegin = 0;
    m_dirtyEnd = m_length;
    m_discarded = true;
}

D3D8_VertexBuffer::D3D8_VertexBuffer(D3D8_Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : D3D8_BufferCore(device, length, usage, pool), m_fvf(fvf)
{}

void D3D8_VertexBuffer::PreLoad()
{
    if (D3D8_Device* owner = device())
        owner->preload(*this, false);
}

HRESULT D3D8_VertexBuffer::Lock(UINT offsetToLock, UINT sizeToLock, BYTE** data, DWORD flags)
{
    return lock(offsetToLock, sizeToLock, data, flags);
}

D3D8_IndexBuffer::D3D8_IndexBuffer(D3D8_Device* device, UINT length, DWORD usage, D3DPOOL pool)
    : D3D8_BufferCore(device, length, usage, pool)
{}

void D3D8_IndexBuffer::PreLoad()
{
    if (D3D8_Device* owner = device())
        owner->preload(*this, true);
}

HRESULT D3D8_IndexBuffer::Lock(UINT offsetToLock, UINT sizeToLock, BYTE** data, DWORD flags)
{
    return lock(offsetToLock, sizeToLock, data, flags);
}
