#pragma once

// One Direct3D buffer of 16-bit indices. Its format word's bit 27 makes it dynamic on the device, while the
// usage word's dynamic bit decides whether a lock discards: the two can differ, and a buffer created dynamic
// may still be locked without discarding.

#include "P_Buffer.h"

#include "d3d8.h"

#include <cstdint>

class P_D3DDDIndexBuffer : public P_DDIndexBuffer
{
public:
    // Built on the engine's Direct3D CPU driver; no Direct3D resource until alloc.
    P_D3DDDIndexBuffer();
    ~P_D3DDDIndexBuffer() override;

    bool isDeviceDependentValidated() override { return isAllocated(); }
    // Throws as the vertex buffer's alloc does, with the index buffer's texts.
    void alloc(unsigned count, const P_VertexFormat& format) override;
    // A new buffer keeping the first keepCount indices (bounded by both capacities).
    void reallocate(unsigned newCount, unsigned keepCount, const P_VertexFormat& format) override;
    void dealloc() override;
    void copy(P_Buffer* source, unsigned count) override;
    void internalLock() override;
    void internalUnlock() override;

    void setIndex(unsigned position, int index) override { m_locked[position] = std::uint16_t(index); }
    int getIndex(unsigned position) override { return m_locked[position]; }
    std::uint16_t* getIndexAddress() override { return m_locked; }

    IDirect3DIndexBuffer8* getD3DIndexBuffer() const { return m_buffer; }

private:
    IDirect3DIndexBuffer8* m_buffer = nullptr;
    std::uint16_t* m_locked = nullptr;
};
