/*
 * Builds 2D and cube textures as chains of level surfaces and tracks when their video copy is out
 * of date. The concrete constructors set up the shared base and then call buildLevels, which makes
 * each level with the texture as both its reference holder and its owner. Locks go to the level,
 * which reports back through surfaceLocking and surfaceChanged. The texture-wide dirty flag sums
 * up the flags of the levels, so one test tells whether they need looking at.
 */
#include "D3D8_Texture.h"

#include "D3D8_Device.h"
#include "D3D8_PixelFormat.h"
#include "D3D8_Renderer.h"

#include <algorithm>
#include <bit>

// The bit width of the longer side is the number of halvings down to 1, plus one: 256 x 64 gives 9
// levels. A size of 0 counts as 1 and gives one level.
UINT D3D8_SurfaceTexture::fullChain(UINT width, UINT height)
{
    return UINT(std::bit_width(std::max(std::max(width, height), 1u)));
}

std::uint64_t D3D8_SurfaceTexture::chainBytes(D3DFORMAT format, UINT width, UINT height, UINT levels, UINT faces)
{
    const D3D8_FormatInfo& info = *D3D8_PixelFormat::info(format);
    std::uint64_t bytes = 0;
    for (UINT level = 0; level < levels; ++level) {
        // The shorter side stops at 1 while the longer goes on halving: 8 x 2 runs 8 x 2, 4 x 1, 2
        // x 1, 1 x 1.
        const UINT w = std::max(width >> level, 1u), h = std::max(height >> level, 1u);
        bytes += std::uint64_t(D3D8_PixelFormat::rowPitch(info, w)) * D3D8_PixelFormat::rowCount(info, h);
    }
    return bytes * faces;
}

D3D8_SurfaceTexture* D3D8_SurfaceTexture::from(IDirect3DBaseTexture8* texture)
{
    if (!texture)
        return nullptr;
    switch (texture->GetType()) {
    case D3DRTYPE_TEXTURE:
        // The interface and D3D8_SurfaceTexture are unrelated bases, so the cast has to go down to
        // the concrete class first; the return then converts up to the right subobject. GetType
        // decides which class that is.
        return static_cast<D3D8_Texture*>(static_cast<IDirect3DTexture8*>(texture));
    case D3DRTYPE_CUBETEXTURE:
        return static_cast<D3D8_CubeTexture*>(static_cast<IDirect3DCubeTexture8*>(texture));
    default:
        return nullptr;
    }
}

D3D8_SurfaceTexture::D3D8_SurfaceTexture(D3D8_Device* device, D3DPOOL pool, DWORD usage, D3DFORMAT format, UINT width,
                                         UINT height, UINT levels, UINT faces)
    : D3D8_Resource(device, pool, usage, chainBytes(format, width, height, levels, faces), true), m_format(format),
      m_levels(levels), m_faces(faces)
{}

// Only the texture's OpenGL name is given back here. The level surfaces are destroyed after this
// body, and with no device they release nothing themselves.
D3D8_SurfaceTexture::~D3D8_SurfaceTexture()
{
    if (m_glTexture && device())
        device()->renderer().releaseTexture(m_glTexture);
}

// Runs from the concrete constructors because `self` must be the finished class's interface, which
// the shared base cannot supply.
void D3D8_SurfaceTexture::buildLevels(IDirect3DBaseTexture8* self, UINT width, UINT height)
{
    // Default-pool textures live in video memory only and cannot be locked.
    const bool lockable = pool() != D3DPOOL_DEFAULT;
    m_surfaces.reserve(std::size_t(m_levels) * m_faces);
    // The loop order must match the index in surface(): with 3 levels, face 2 level 1 is entry 7.
    for (UINT face = 0; face < m_faces; ++face) {
        for (UINT level = 0; level < m_levels; ++level) {
            const D3D8_Surface::Description description{D3D8_Surface::Role::Level,
                                                        std::max(width >> level, 1u),
                                                        std::max(height >> level, 1u),
                                                        m_format,
                                                        usage(),
                                                        pool(),
                                                        lockable};
            m_surfaces.push_back(D3D8_Surface::createLevel(description, self, this));
        }
    }
}

HRESULT D3D8_SurfaceTexture::levelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    if (level >= m_levels)
        return D3DERR_INVALIDCALL;
    return surface(0, level).GetDesc(desc);
}

// Clears both kinds of flag together, so that the texture-wide flag never says clean while a level
// is still marked.
void D3D8_SurfaceTexture::clearDirty()
{
    for (auto& level : m_surfaces)
        level->setDirty(false);
    m_anyDirty = false;
}

// The level has already set its own flag before this call, so only the texture-wide one is set
// here.
void D3D8_SurfaceTexture::surfaceChanged(D3D8_Surface&)
{
    m_anyDirty = true;
    contentChanged();
}

void D3D8_SurfaceTexture::dropVideoCopy()
{
    if (m_glTexture && device())
        device()->renderer().releaseTexture(m_glTexture);
    // Without a video copy every level counts as changed, whether or not it was written since the
    // last upload, so the next copy is filled in whole.
    for (auto& level : m_surfaces)
        level->setDirty(true);
    m_anyDirty = true;
}

D3D8_Texture::D3D8_Texture(D3D8_Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                           D3DPOOL pool)
    : D3D8_SurfaceTexture(device, pool, usage, format, width, height, levels, 1)
{
    // Has to wait for the body: the base with the level and face counts must exist before the
    // levels are made.
    buildLevels(this, width, height);
}

void D3D8_Texture::PreLoad()
{
    if (D3D8_Device* owner = device())
        owner->preload(*this);
}

// The reference taken through the level lands on the texture, so a held level keeps the whole
// texture alive until the caller releases it. On failure the output pointer is not written.
HRESULT D3D8_Texture::GetSurfaceLevel(UINT level, IDirect3DSurface8** surfaceLevel)
{
    if (!surfaceLevel || level >= levelCount())
        return D3DERR_INVALIDCALL;
    *surfaceLevel = &surface(0, level);
    (*surfaceLevel)->AddRef();
    return D3D_OK;
}

HRESULT D3D8_Texture::LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags)
{
    if (level >= levelCount())
        return D3DERR_INVALIDCALL;
    return surface(0, level).LockRect(lockedRect, rect, flags);
}

HRESULT D3D8_Texture::UnlockRect(UINT level)
{
    if (level >= levelCount())
        return D3DERR_INVALIDCALL;
    return surface(0, level).UnlockRect();
}

D3D8_CubeTexture::D3D8_CubeTexture(D3D8_Device* device, UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format,
                                   D3DPOOL pool)
    : D3D8_SurfaceTexture(device, pool, usage, format, edgeLength, edgeLength, levels, 6)
{
    buildLevels(this, edgeLength, edgeLength);
}

// Unlike the 2D texture, which goes through the device's preload, this makes itself resident
// directly, passing the device's current frame. Without a device it does nothing.
void D3D8_CubeTexture::PreLoad()
{
    if (D3D8_Device* owner = device())
        makeResident(owner->frame());
}

HRESULT D3D8_CubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface8** cubeMapSurface)
{
    // The unsigned cast turns a negative face into a huge value, so one comparison guards both
    // ends. The face value then serves directly as the chain index, 0 to 5.
    if (!cubeMapSurface || DWORD(face) > D3DCUBEMAP_FACE_NEGATIVE_Z || level >= levelCount())
        return D3DERR_INVALIDCALL;
    *cubeMapSurface = &surface(face, level);
    (*cubeMapSurface)->AddRef();
    return D3D_OK;
}
