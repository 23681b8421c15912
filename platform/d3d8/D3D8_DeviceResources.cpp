/*
 * Creates the device's textures, buffers and surfaces, and binds the render target and depth
 * surface. The creators share one path: refuse a null out pointer, null the output, check the
 * arguments, ask checkAllocation, then construct the object. Render-target textures and depth
 * surfaces also need storage from m_renderer and are released again if that fails. A refused or
 * failed creation leaves the caller's pointer null. SetRenderTarget accepts only surfaces this
 * device owns and records them in m_state, from which GetDepthStencilSurface reads.
 */
#include "D3D8_Device.h"

#include "D3D8_Buffer.h"
#include "D3D8_Caps.h"
#include "D3D8_PixelFormat.h"
#include "D3D8_Renderer.h"
#include "D3D8_Texture.h"
#include "D3D8_VolumeTexture.h"

#include <utility>

namespace {
// Sizes run from 1 up to and including the caps limit, so the chain and byte sums further on never
// start from an empty side.
bool validSize(UINT size)
{
    return size > 0 && size <= D3D8_Caps::kMaxTextureSize;
}

bool validPool(D3DPOOL pool)
{
    return pool == D3DPOOL_DEFAULT || pool == D3DPOOL_MANAGED || pool == D3DPOOL_SYSTEMMEM;
}

// Levels as asked (0 = the whole chain), or 0 when more are asked than the chain has.
UINT chainLevels(UINT asked, UINT full)
{
    // With a full chain of 9 levels, asking for 0 gives 9, asking for 4 gives 4, and asking for 10
    // gives 0, which the callers turn into D3DERR_INVALIDCALL.
    if (asked == 0)
        return full;
    return asked <= full ? asked : 0;
}

// Constructs an object and hands it out through its interface pointer. Exceptions must not leave a
// COM method, so whatever is thrown becomes E_OUTOFMEMORY. The assignment happens only after
// construction succeeds, so on failure *out keeps the null its caller put there.
template <class Object, class Interface, class... Arguments> HRESULT make(Interface** out, Arguments&&... arguments)
{
    try {
        *out = new Object(std::forward<Arguments>(arguments)...);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}
} // namespace

bool D3D8_Device::ownsResource(const D3D8_Resource* resource) const
{
    return resource && resource->device() == this;
}

// A texture level is judged by the texture that contains it, other surfaces by their own device.
// The cast is unchecked, so the pointer must be one of this library's D3D8_Surface objects.
bool D3D8_Device::ownsSurface(IDirect3DSurface8* surface) const
{
    if (!surface)
        return false;
    const auto* own = static_cast<D3D8_Surface*>(surface);
    if (own->role() == D3D8_Surface::Role::Level)
        return ownsResource(D3D8_SurfaceTexture::from(own->container()));
    return ownsResource(own);
}

// Null after releaseBindings until a target is bound again; callers that read its size or usage
// need a bound target.
D3D8_Surface* D3D8_Device::currentRenderTarget() const
{
    return static_cast<D3D8_Surface*>(m_state.renderTarget);
}

HRESULT D3D8_Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                   IDirect3DTexture8** texture)
{
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (!validSize(width) || !validSize(height) || !validPool(pool))
        return D3DERR_INVALIDCALL;
    // The usage must equal D3DUSAGE_RENDERTARGET exactly; combined with another flag it falls to
    // the next branch and is refused.
    if (usage == D3DUSAGE_RENDERTARGET) {
        // Render targets live in video memory and draw into their top level only.
        if (pool != D3DPOOL_DEFAULT || !D3D8_Caps::isRenderTargetTextureFormat(format) || levels > 1)
            return D3DERR_INVALIDCALL;
        // A request for 0 levels, which otherwise means the whole chain, also becomes a single
        // level here.
        levels = 1;
    } else if (usage != 0 || !D3D8_Caps::isTextureFormat(format)) {
        return D3DERR_INVALIDCALL;
    }
    levels = chainLevels(levels, D3D8_SurfaceTexture::fullChain(width, height));
    if (levels == 0)
        return D3DERR_INVALIDCALL;
    const std::uint64_t bytes = D3D8_SurfaceTexture::chainBytes(format, width, height, levels, 1);
    // Only default-pool bytes are counted. The other pools pass 0 but still go through the check,
    // and a failure code from it ends the call.
    if (const HRESULT hr = checkAllocation(pool == D3DPOOL_DEFAULT ? bytes : 0); FAILED(hr))
        return hr;
    if (const HRESULT hr = make<D3D8_Texture>(texture, this, width, height, levels, usage, format, pool); FAILED(hr))
        return hr;
    // The renderer needs the finished object, so storage comes last. If it fails, the new texture
    // is released and the pointer nulled, so the caller is not left holding a dead one.
    if (usage == D3DUSAGE_RENDERTARGET && !m_renderer->allocateRenderTexture(*static_cast<D3D8_Texture*>(*texture))) {
        (*texture)->Release();
        *texture = nullptr;
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    return D3D_OK;
}

// Cube maps have no render-target path: any usage flag is refused. The edge length stands for both
// width and height, and the byte count covers six faces.
HRESULT D3D8_Device::CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                       IDirect3DCubeTexture8** cubeTexture)
{
    if (!cubeTexture)
        return D3DERR_INVALIDCALL;
    *cubeTexture = nullptr;
    if (!validSize(edgeLength) || !validPool(pool) || usage != 0 || !D3D8_Caps::isTextureFormat(format))
        return D3DERR_INVALIDCALL;
    levels = chainLevels(levels, D3D8_SurfaceTexture::fullChain(edgeLength, edgeLength));
    if (levels == 0)
        return D3DERR_INVALIDCALL;
    const std::uint64_t bytes = D3D8_SurfaceTexture::chainBytes(format, edgeLength, edgeLength, levels, 6);
    if (const HRESULT hr = checkAllocation(pool == D3DPOOL_DEFAULT ? bytes : 0); FAILED(hr))
        return hr;
    return make<D3D8_CubeTexture>(cubeTexture, this, edgeLength, levels, usage, format, pool);
}

HRESULT D3D8_Device::CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                         D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture8** volumeTexture)
{
    if (!volumeTexture)
        return D3DERR_INVALIDCALL;
    *volumeTexture = nullptr;
    if (!validSize(width) || !validSize(height) || !validSize(depth) || !validPool(pool) || usage != 0 ||
        !D3D8_Caps::isTextureFormat(format))
        return D3DERR_INVALIDCALL;
    // Depth counts towards the chain as well. Direct3D halves until every side is 1, so a 4x4x16
    // volume has 5 levels where a 4x4 texture has 3.
    levels = chainLevels(levels, D3D8_VolumeTexture::fullChain(width, height, depth));
    if (levels == 0)
        return D3DERR_INVALIDCALL;
    const std::uint64_t bytes = D3D8_VolumeTexture::chainBytes(format, width, height, depth, levels);
    if (const HRESULT hr = checkAllocation(pool == D3DPOOL_DEFAULT ? bytes : 0); FAILED(hr))
        return hr;
    return make<D3D8_VolumeTexture>(volumeTexture, this, width, height, depth, levels, usage, format, pool);
}

namespace {
// The usage flags that vertex and index buffers both accept; a bit outside this set, such as
// D3DUSAGE_RENDERTARGET, fails the creation.
constexpr DWORD kBufferUsage =
    D3DUSAGE_WRITEONLY | D3DUSAGE_SOFTWAREPROCESSING | D3DUSAGE_DONOTCLIP | D3DUSAGE_NPATCHES | D3DUSAGE_DYNAMIC;

bool validBuffer(DWORD usage, D3DPOOL pool)
{
    // Dynamic buffers are rewritten by the caller and cannot be managed.
    return (usage & ~kBufferUsage) == 0 && validPool(pool) && !((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED);
}
} // namespace

// A length of 0 is accepted: the plug-in's buffer pool can ask for a buffer of no vertices.
HRESULT D3D8_Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                        IDirect3DVertexBuffer8** vertexBuffer)
{
    if (!vertexBuffer)
        return D3DERR_INVALIDCALL;
    *vertexBuffer = nullptr;
    if (!validBuffer(usage, pool))
        return D3DERR_INVALIDCALL;
    if (const HRESULT hr = checkAllocation(pool == D3DPOOL_DEFAULT ? length : 0); FAILED(hr))
        return hr;
    return make<D3D8_VertexBuffer>(vertexBuffer, this, length, usage, fvf, pool);
}

HRESULT D3D8_Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                       IDirect3DIndexBuffer8** indexBuffer)
{
    if (!indexBuffer)
        return D3DERR_INVALIDCALL;
    *indexBuffer = nullptr;
    // Only 16-bit indices are supported, so D3DFMT_INDEX32 is refused.
    if (!validBuffer(usage, pool) || format != D3DFMT_INDEX16)
        return D3DERR_INVALIDCALL;
    if (const HRESULT hr = checkAllocation(pool == D3DPOOL_DEFAULT ? length : 0); FAILED(hr))
        return hr;
    return make<D3D8_IndexBuffer>(indexBuffer, this, length, usage, pool);
}

HRESULT D3D8_Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                               D3DMULTISAMPLE_TYPE multiSample, IDirect3DSurface8** surface)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (!validSize(width) || !validSize(height) || !D3D8_Caps::isDepthFormat(format) ||
        multiSample != D3DMULTISAMPLE_NONE)
        return D3DERR_INVALIDCALL;
    const D3D8_Surface::Description description{
        D3D8_Surface::Role::DepthStencil, width, height, format, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, false};
    // Widened to 64 bits before the multiplication, so pitch times height cannot wrap. The result
    // of info is dereferenced, which relies on the format check above.
    const std::uint64_t bytes =
        std::uint64_t(D3D8_PixelFormat::rowPitch(*D3D8_PixelFormat::info(format), width)) * height;
    if (const HRESULT hr = checkAllocation(bytes); FAILED(hr))
        return hr;
    // Held in a local until the renderer has given it storage, so the caller's pointer stays null
    // if either step fails.
    D3D8_Surface* created = nullptr;
    try {
        created = D3D8_Surface::create(this, description, nullptr);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    if (!m_renderer->allocateDepth(*created)) {
        created->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *surface = created;
    return D3D_OK;
}

HRESULT D3D8_Device::CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (!validSize(width) || !validSize(height) || !D3D8_Caps::isImageSurfaceFormat(format))
        return D3DERR_INVALIDCALL;
    // Image surfaces live in system memory, so no bytes are counted and the renderer is not asked
    // for storage.
    if (const HRESULT hr = checkAllocation(0); FAILED(hr))
        return hr;
    const D3D8_Surface::Description description{D3D8_Surface::Role::Image, width, height, format, 0,
                                                D3DPOOL_SYSTEMMEM,         true};
    try {
        *surface = D3D8_Surface::create(this, description, nullptr);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}

// The two nulls differ: a null render target keeps the current one, while a null depth surface
// unbinds depth. The checks come before the first binding change, so a refused call leaves the
// bindings alone, though the held draws have already been drawn.
HRESULT D3D8_Device::SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* newZStencil)
{
    // Held draws are drawn into the target they were made for.
    drawHeld();
    m_repeat.markUnique();
    if ((renderTarget && !ownsSurface(renderTarget)) || (newZStencil && !ownsSurface(newZStencil)))
        return D3DERR_INVALIDCALL;
    D3D8_Surface* target = renderTarget ? static_cast<D3D8_Surface*>(renderTarget) : currentRenderTarget();
    if (!(target->usage() & D3DUSAGE_RENDERTARGET))
        return D3DERR_INVALIDCALL;
    if (newZStencil) {
        const auto* depth = static_cast<D3D8_Surface*>(newZStencil);
        // The depth surface may be larger than the target but not smaller: for a 640x480 target,
        // 1024x768 passes and 512x512 fails on width.
        if (!(depth->usage() & D3DUSAGE_DEPTHSTENCIL) || depth->width() < target->width() ||
            depth->height() < target->height())
            return D3DERR_INVALIDCALL;
    }
    // Hold the new surfaces before dropping the old ones. The target may be the very surface
    // already bound, and dropping first could give up its last hold.
    D3D8_Surface::holdBound(target);
    D3D8_Surface::holdBound(newZStencil);
    D3D8_Surface::dropBound(m_state.renderTarget);
    D3D8_Surface::dropBound(m_state.depthStencil);
    m_state.renderTarget = target;
    m_state.depthStencil = newZStencil;
    // The old viewport may not fit the new target, so it becomes the whole target with depth range
    // 0 to 1.
    m_state.viewport = {0, 0, target->width(), target->height(), 0.0f, 1.0f};
    m_renderer->changed(D3D8_Renderer::kChangeViewport);
    return D3D_OK;
}

// On success the caller receives a reference of its own and must release it. With no depth surface
// bound, the pointer is set to null and D3DERR_NOTFOUND is returned.
HRESULT D3D8_Device::GetDepthStencilSurface(IDirect3DSurface8** zStencilSurface)
{
    if (!zStencilSurface)
        return D3DERR_INVALIDCALL;
    *zStencilSurface = m_state.depthStencil;
    if (!m_state.depthStencil)
        return D3DERR_NOTFOUND;
    m_state.depthStencil->AddRef();
    return D3D_OK;
}
