#pragma once

// The pool of device index buffers of one adapter, as the vertex buffer pool but for 16-bit indices.

#include "P_D3DBufferPool.h"
#include "P_D3DDDIndexBuffer.h"

#include <string>

class P_D3DIndexBufferManager final : public P_D3DBufferPool<P_D3DDDIndexBuffer>
{
public:
    explicit P_D3DIndexBufferManager(P_D3D* driver);

    // Every index format is described alike: idle groups are told apart only by their order.
    static std::string describeFormat(const P_VertexFormat& format);
};
