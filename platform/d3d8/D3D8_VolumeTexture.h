#pragma once

// Volume textures: a chain of levels, each a box of slices in the Direct3D layout (rows `rowPitch` bytes apart,
// slices `slicePitch` bytes apart) that LockBox hands out directly.

#include "D3D8_Object.h"
#include "D3D8_Resource.h"

#include <vector>

struct D3D8_FormatInfo;

class D3D8_VolumeTexture final : public D3D8_Object<IDirect3DVolumeTexture8>, public D3D8_Resource
{
public:
    static UINT fullChain(UINT width, UINT height, UINT depth);
    static std::uint64_t chainBytes(D3DFORMAT format, UINT width, UINT height, UINT depth, UINT levels);

    // Arguments already checked by the device; throws on allocation failure.
    D3D8_VolumeTexture(D3D8_Device* device, UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                       D3DFORMAT format, D3DPOOL pool);

    void PreLoad() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VOLUMETEXTURE; }
    DWORD GetLevelCount() override { return DWORD(m_levels.size()); }
    HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) override;
    HRESULT LockBox(UINT level, D3DLOCKED_BOX* lockedVolume, const D3DBOX* box, DWORD flags) override;
    HRESULT UnlockBox(UINT level) override;

private:
    struct Level
    {
        UINT width;
        UINT height;
        UINT depth;
        UINT rowPitch;
        UINT slicePitch;
        std::vector<BYTE> bits;
        bool locked = false;
    };

    D3DFORMAT m_format;
    const D3D8_FormatInfo* m_info;
    std::vector<Level> m_levels;
};
