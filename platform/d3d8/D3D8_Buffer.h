#pragma once

// Vertex and index buffers: bytes in memory that Lock hands out directly, with the changed range remembered for
// the video copy. Locks may nest. D3DLOCK_DISCARD on a dynamic buffer gives the caller a buffer whose earlier
// contents no longer matter, so the video copy can start afresh instead of waiting for draws still using it; on a
// static buffer it is a plain lock (the render driver's buffer copies ask for it whatever the usage).

#include "D3D8_Object.h"
#include "D3D8_Resource.h"

#include <vector>

class D3D8_BufferCore : public D3D8_Resource
{
public:
    UINT length() const { return m_length; }
    const BYTE* bytes() const { return m_bytes.data(); }
    bool locked() const { return m_locks > 0; }

    // The byte range written since the video copy last took the contents (begin == end: none), and whether a
    // discarding lock came first.
    UINT dirtyBegin() const { return m_dirtyBegin; }
    UINT dirtyEnd() const { return m_dirtyEnd; }
    bool discarded() const { return m_discarded; }
    DWORD lastLockFlags() const { return m_lastLockFlags; } // as the caller gave them
    void clearDirty();
    unsigned& glBuffer() { return m_glBuffer; } // 0 until the video copy is made

protected:
    D3D8_BufferCore(D3D8_Device* device, UINT length, DWORD usage, D3DPOOL pool);
    ~D3D8_BufferCore() override;

    HRESULT lock(UINT offset, UINT size, BYTE** data, DWORD flags);
    HRESULT unlock();
    void dropVideoCopy() override;

private:
    UINT m_length;
    std::vector<BYTE> m_bytes; // at least one byte, so that even an empty buffer locks to a real address
    unsigned m_locks = 0;
    bool m_writing = false; // a lock since the last unlock may write
    UINT m_dirtyBegin = 0;
    UINT m_dirtyEnd = 0;
    bool m_discarded = false;
    DWORD m_lastLockFlags = 0;
    unsigned m_glBuffer = 0;
};

class D3D8_VertexBuffer final : public D3D8_Object<IDirect3DVertexBuffer8>, public D3D8_BufferCore
{
public:
    D3D8_VertexBuffer(D3D8_Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);

    DWORD fvf() const { return m_fvf; }

    void PreLoad() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offsetToLock, UINT sizeToLock, BYTE** data, DWORD flags) override;
    HRESULT Unlock() override { return unlock(); }

private:
    DWORD m_fvf;
};

class D3D8_IndexBuffer final : public D3D8_Object<IDirect3DIndexBuffer8>, public D3D8_BufferCore
{
public:
    D3D8_IndexBuffer(D3D8_Device* device, UINT length, DWORD usage, D3DPOOL pool);

    void PreLoad() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT offsetToLock, UINT sizeToLock, BYTE** data, DWORD flags) override;
    HRESULT Unlock() override { return unlock(); }
};
