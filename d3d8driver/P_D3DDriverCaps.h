#pragma once

// The capability record of one Direct3D 8 device type: the engine's record plus the raw D3DCAPS8 the other
// parts of the driver read and the driver's own memory flags. Owned by the engine's acceleration level.

#include "P_DriverCaps.h"

#include "d3d8.h"

class P_D3DDriverCaps final : public P_DriverCaps
{
public:
    explicit P_D3DDriverCaps(const D3DCAPS8& caps) : m_d3dCaps(caps) {}

    D3DCAPS8 m_d3dCaps;
    bool m_separateTextureMemories = false;
    bool m_systemMemoryTexturing = false;
    bool m_videoMemoryTexturing = false;
    bool m_transformedVertexBuffersInSystemMemory = false;
    bool m_transformedVertexBuffersInVideoMemory = false;
};
