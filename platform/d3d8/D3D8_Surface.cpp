/*
 * Keeps one rectangle of pixels in memory, hands it out through LockRect and manages who may
 * delete it. A standalone surface counts its own references, while a texture level passes AddRef
 * and Release to its container and has no device of its own. A lock runs LockRect, the caller's
 * writes, then UnlockRect; the owner hears about it before the address is given out and again
 * after a lock that could write. The dirty flag left by such an unlock stays until setDirty clears
 * it.
 */
#include "D3D8_Surface.h"

#include "D3D8_Device.h"
#include "D3D8_Object.h"
#include "D3D8_PixelFormat.h"
#include "D3D8_Renderer.h"

#include <cassert>

namespace {
bool tracksResource(D3D8_Surface::Role role)
{
    // Levels answer false because their texture passes the bytes of its whole chain to its own
    // resource base.
    return role != D3D8_Surface::Role::Level;
}

// Depth buffers live in video memory only; there is nothing in memory to lock.
bool needsMemory(const D3D8_Surface::Description& description)
{
    return description.lockable || description.role == D3D8_Surface::Role::BackBuffer;
}
} // namespace

// The format must be a known one, since its info is dereferenced in the initialisers. m_info has
// to stay declared before m_pitch, which is computed from it. Only the DepthStencil role reports a
// byte size to the base; the other roles report 0.
D3D8_Surface::D3D8_Surface(D3D8_Device* device, const Description& description, IDirect3DBaseTexture8* container,
                           D3D8_SurfaceOwner* owner)
    : D3D8_Resource(device, description.pool, description.usage,
                    description.role == Role::DepthStencil
                        ? std::uint64_t(D3D8_PixelFormat::rowPitch(*D3D8_PixelFormat::info(description.format),
                                                                   description.width)) *
                              description.height
                        : 0,
                    tracksResource(description.role)),
      m_role(description.role), m_width(description.width), m_height(description.height), m_format(description.format),
      m_info(D3D8_PixelFormat::info(description.format)),
      m_pitch(D3D8_PixelFormat::rowPitch(*m_info, description.width)), m_lockable(description.lockable),
      m_container(container), m_owner(owner)
{
    // Implicit surfaces start at zero references, so the count shows callers' references alone and
    // m_deviceOwned keeps the object alive.
    if (m_role == Role::BackBuffer || m_role == Role::AutoDepth) {
        m_deviceOwned = true;
        m_references = 0;
    }
    // The memory starts zeroed. Rows come from rowCount, not the height, because a
    // block-compressed format stores one row for several pixel lines.
    if (needsMemory(description))
        m_bits.assign(std::size_t(m_pitch) * D3D8_PixelFormat::rowCount(*m_info, m_height), 0);
    // Levels are left out of the live count; they are part of their texture. The destructor tests
    // the same condition, so the count balances.
    if (!m_container)
        ++D3D8_LiveObjects::count();
}

D3D8_Surface::~D3D8_Surface()
{
    dropVideoCopy();
    if (!m_container)
        --D3D8_LiveObjects::count();
}

void D3D8_Surface::dropVideoCopy()
{
    // Levels are created with a null device and stop here.
    if (!m_glName || !device())
        return;
    // The usage flag tells which kind of OpenGL object the name belongs to.
    if (usage() & D3DUSAGE_DEPTHSTENCIL)
        device()->renderer().releaseRenderbuffer(m_glName);
    else
        device()->renderer().releaseTexture(m_glName);
}

D3D8_Surface* D3D8_Surface::create(D3D8_Device* device, const Description& description, D3D8_SurfaceOwner* owner)
{
    assert(description.role != Role::Level && D3D8_PixelFormat::info(description.format));
    return new D3D8_Surface(device, description, nullptr, owner);
}

std::unique_ptr<D3D8_Surface> D3D8_Surface::createLevel(const Description& description,
                                                        IDirect3DBaseTexture8* container, D3D8_SurfaceOwner* owner)
{
    assert(description.role == Role::Level && container && D3D8_PixelFormat::info(description.format));
    return std::unique_ptr<D3D8_Surface>(new D3D8_Surface(nullptr, description, container, owner));
}

ULONG D3D8_Surface::AddRef()
{
    if (m_container)
        return m_container->AddRef();
    return ++m_references;
}

// A count of zero deletes the surface only when the device does not hold it. An implicit surface
// at zero stays valid and can be handed out again.
ULONG D3D8_Surface::Release()
{
    if (m_container)
        return m_container->Release();
    const ULONG left = --m_references;
    if (left == 0 && !m_deviceOwned)
        delete this;
    return left;
}

// Clearing the flag first hands the lifetime to the count: with callers still holding references,
// their last Release deletes the surface.
void D3D8_Surface::releaseFromDevice()
{
    m_deviceOwned = false;
    if (m_references == 0)
        delete this;
}

// Must pair with dropBound while m_deviceOwned is unchanged. An implicit surface has to be unbound
// before releaseFromDevice, or dropBound would release a reference that was never taken here.
void D3D8_Surface::holdBound(IDirect3DSurface8* surface)
{
    if (surface && !static_cast<D3D8_Surface*>(surface)->m_deviceOwned)
        surface->AddRef();
}

void D3D8_Surface::dropBound(IDirect3DSurface8* surface)
{
    if (surface && !static_cast<D3D8_Surface*>(surface)->m_deviceOwned)
        surface->Release();
}

std::uint64_t D3D8_Surface::sizeInBytes() const
{
    return std::uint64_t(m_pitch) * D3D8_PixelFormat::rowCount(*m_info, m_height);
}

HRESULT D3D8_Surface::GetDesc(D3DSURFACE_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    desc->Format = m_format;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = usage();
    desc->Pool = pool();
    desc->Size = UINT(sizeInBytes());
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->Width = m_width;
    desc->Height = m_height;
    return D3D_OK;
}

// Every check comes before the owner is told and before any state changes, so a refused lock
// leaves the surface as it was. Only one lock can be open at a time, and D3DLOCK_DISCARD is
// refused.
HRESULT D3D8_Surface::LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags)
{
    if (!lockedRect || !m_lockable || m_locked || (flags & D3DLOCK_DISCARD))
        return D3DERR_INVALIDCALL;
    RECT area{0, 0, LONG(m_width), LONG(m_height)};
    if (rect) {
        // Right and bottom are exclusive, so they may equal the size; empty or inverted rectangles
        // are refused.
        if (rect->left < 0 || rect->top < 0 || rect->right > area.right || rect->bottom > area.bottom ||
            rect->left >= rect->right || rect->top >= rect->bottom)
            return D3DERR_INVALIDCALL;
        area = *rect;
    }
    UINT column = UINT(area.left) * m_info->bytesPerPixel;
    UINT row = UINT(area.top);
    if (m_info->kind == D3D8_FormatKind::Compressed) {
        // Blocks cannot be split: a rectangle must start on a block and end on one or at the edge.
        const auto aligned = [](LONG value, LONG edge) { return value % 4 == 0 || value == edge; };
        // In a surface 10 pixels wide, a right edge of 8 or 10 passes and 6 fails. A level 2
        // pixels wide can still be locked whole, because 2 is its edge.
        if (!aligned(area.left, 0) || !aligned(area.top, 0) || !aligned(area.right, LONG(m_width)) ||
            !aligned(area.bottom, LONG(m_height)))
            return D3DERR_INVALIDCALL;
        // Offsets now count blocks: with 8-byte blocks, left 8 and top 4 give column 16 and row 1,
        // so the address is one pitch plus 16 bytes in.
        column = UINT(area.left / 4) * m_info->blockBytes;
        row = UINT(area.top / 4);
    }
    if (m_owner)
        m_owner->surfaceLocking(*this);
    lockedRect->Pitch = INT(m_pitch);
    lockedRect->pBits = m_bits.data() + std::size_t(row) * m_pitch + column;
    m_locked = true;
    // Kept for UnlockRect, which gets no flags of its own.
    m_lockReadOnly = (flags & D3DLOCK_READONLY) != 0;
    return D3D_OK;
}

HRESULT D3D8_Surface::UnlockRect()
{
    if (!m_locked)
        return D3DERR_INVALIDCALL;
    m_locked = false;
    // A read-only lock leaves the dirty flag and the owner alone, so it causes no new upload. The
    // flag is set before the call, so the owner already sees this surface as dirty.
    if (!m_lockReadOnly) {
        m_dirty = true;
        if (m_owner)
            m_owner->surfaceChanged(*this);
    }
    return D3D_OK;
}
