#pragma once

// 2D and cube textures: chains of level surfaces (one chain per cube face), each level with its memory copy in
// the Direct3D layout. A writing unlock marks the level dirty; the video copy is brought up to date before the
// texture is next drawn with. Default-pool textures cannot be locked, as in Direct3D.

#include "D3D8_Object.h"
#include "D3D8_Resource.h"
#include "D3D8_Surface.h"

#include <memory>
#include <vector>

class D3D8_SurfaceTexture : public D3D8_Resource, public D3D8_SurfaceOwner
{
public:
    // Levels a chain gets when 0 is asked for: down to 1 x 1.
    static UINT fullChain(UINT width, UINT height);
    // Bytes of every level of every face; levels must already be clamped to the full chain.
    static std::uint64_t chainBytes(D3DFORMAT format, UINT width, UINT height, UINT levels, UINT faces);

    UINT levelCount() const { return m_levels; }
    UINT faceCount() const { return m_faces; }
    D3DFORMAT format() const { return m_format; }
    D3D8_Surface& surface(UINT face, UINT level) { return *m_surfaces[face * m_levels + level]; }
    bool anyDirty() const { return m_anyDirty; }
    unsigned& glTexture() { return m_glTexture; } // 0 until the video copy is made
    // The library's own object behind a texture interface: a 2D or cube texture, else null.
    static D3D8_SurfaceTexture* from(IDirect3DBaseTexture8* texture);
    void clearDirty();

    void surfaceLocking(D3D8_Surface&) override { contentChanging(); }
    void surfaceChanged(D3D8_Surface& surface) override;

protected:
    D3D8_SurfaceTexture(D3D8_Device* device, D3DPOOL pool, DWORD usage, D3DFORMAT format, UINT width, UINT height,
                        UINT levels, UINT faces);
    ~D3D8_SurfaceTexture() override;

    // Builds the level surfaces; `self` is the texture interface their references go to.
    void buildLevels(IDirect3DBaseTexture8* self, UINT width, UINT height);
    HRESULT levelDesc(UINT level, D3DSURFACE_DESC* desc);
    void dropVideoCopy() override;

private:
    D3DFORMAT m_format;
    UINT m_levels;
    UINT m_faces;
    std::vector<std::unique_ptr<D3D8_Surface>> m_surfaces; // face-major
    bool m_anyDirty = true;
    unsigned m_glTexture = 0;
};

class D3D8_Texture final : public D3D8_Object<IDirect3DTexture8>, public D3D8_SurfaceTexture
{
public:
    // Arguments already checked by the device; throws on allocation failure.
    D3D8_Texture(D3D8_Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                 D3DPOOL pool);

    void PreLoad() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return levelCount(); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override { return levelDesc(level, desc); }
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surfaceLevel) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
};

class D3D8_CubeTexture final : public D3D8_Object<IDirect3DCubeTexture8>, public D3D8_SurfaceTexture
{
public:
    D3D8_CubeTexture(D3D8_Device* device, UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);

    void PreLoad() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
    DWORD GetLevelCount() override { return levelCount(); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override { return levelDesc(level, desc); }
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface8** cubeMapSurface) override;
};
