#pragma once

// The driver's part of a texture map: its Direct3D texture (plain, cube or volume) and, for a render target
// with depth, its own depth surface. Made by P_D3D::DRV_createDriverMap; the map owns it.

#include "P_DriverMap.h"

#include "d3d8.h"

class P_D3DMap final : public P_DriverMap
{
public:
    P_D3DMap() = default;
    // Holds no reference once the device that made the resources released them (DRV_deallocateMap).
    ~P_D3DMap() override = default;

    IDirect3DBaseTexture8* m_texture = nullptr;
    IDirect3DSurface8* m_depthSurface = nullptr;
};
