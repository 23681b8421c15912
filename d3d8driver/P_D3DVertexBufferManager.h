#pragma once

// The pool of device vertex buffers of one adapter: the output primitive requests its per-frame buffers here by
// count and format and recycles them after drawing.

#include "P_D3DBufferPool.h"
#include "P_D3DDDVertexBuffer.h"

#include <string>

class P_D3DVertexBufferManager final : public P_D3DBufferPool<P_D3DDDVertexBuffer>
{
public:
    explicit P_D3DVertexBufferManager(P_D3D* driver);

    // The words the dump describes a format with.
    static std::string describeFormat(const P_VertexFormat& format);
};
