#pragma once

// A surface: one rectangle of pixels in a Direct3D format, kept in memory in exactly the Direct3D layout (rows of
// pixels, or of 4 x 4 blocks, `pitch` bytes apart) so that LockRect hands out that memory itself. A surface is an
// image surface or depth surface of its own, one of the device's implicit back buffers and depth buffer, or a
// level of a texture; a level shares its texture's reference count. The implicit surfaces live as long as the device:
// their count is the callers' references alone (binding them takes none), as Direct3D reports it, so a caller that
// releases what it got sees 0.

#include "D3D8_Resource.h"

#include <memory>
#include <vector>

class D3D8_Surface;
struct D3D8_FormatInfo;

// Told when a surface is about to be locked (to fetch pixels that live in video memory) and after a lock that
// could write has ended (so the video copy can follow).
class D3D8_SurfaceOwner
{
public:
    virtual void surfaceLocking(D3D8_Surface& surface) = 0;
    virtual void surfaceChanged(D3D8_Surface& surface) = 0;

protected:
    ~D3D8_SurfaceOwner() = default;
};

class D3D8_Surface final : public IDirect3DSurface8, public D3D8_Resource
{
public:
    enum class Role
    {
        Image,        // CreateImageSurface: system memory, always lockable
        DepthStencil, // CreateDepthStencilSurface
        BackBuffer,   // the device's, lockable when asked for at creation
        AutoDepth,    // the device's automatic depth buffer
        Level,        // a level (or cube face level) of a texture
    };

    struct Description
    {
        Role role;
        UINT width;
        UINT height;
        D3DFORMAT format;
        DWORD usage;
        D3DPOOL pool;
        bool lockable;
    };

    // Standalone surfaces (every role but Level); the result has one reference, or none for the device's own
    // (BackBuffer, AutoDepth), which the device gives up with releaseFromDevice. Throws on allocation failure.
    static D3D8_Surface* create(D3D8_Device* device, const Description& description, D3D8_SurfaceOwner* owner);
    // A texture level: references go to `container`, changes to `owner`.
    static std::unique_ptr<D3D8_Surface> createLevel(const Description& description, IDirect3DBaseTexture8* container,
                                                     D3D8_SurfaceOwner* owner);
    ~D3D8_Surface();

    ULONG AddRef() override;
    ULONG Release() override;
    // The device lets go of one of its implicit surfaces: deleted now, or by the caller's last Release.
    void releaseFromDevice();
    // A binding's reference, as the device's slots take it: none for the device's implicit surfaces. Null does
    // nothing.
    static void holdBound(IDirect3DSurface8* surface);
    static void dropBound(IDirect3DSurface8* surface);
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    Role role() const { return m_role; }
    UINT width() const { return m_width; }
    UINT height() const { return m_height; }
    D3DFORMAT format() const { return m_format; }
    const D3D8_FormatInfo& formatInfo() const { return *m_info; }
    UINT pitch() const { return m_pitch; }
    std::uint64_t sizeInBytes() const;
    BYTE* bits() { return m_bits.data(); } // empty for surfaces that are never locked
    const BYTE* bits() const { return m_bits.data(); }
    bool locked() const { return m_locked; }
    ULONG references() const { return m_references; }                // own count; a level's lives in its texture
    IDirect3DBaseTexture8* container() const { return m_container; } // null for standalone surfaces

    // True from a writing unlock until the video copy has taken the change.
    bool dirty() const { return m_dirty; }
    void setDirty(bool dirty) { m_dirty = dirty; }

    // The OpenGL texture (back buffers) or renderbuffer (depth buffers) behind a standalone surface, 0 for none.
    unsigned& glName() { return m_glName; }

private:
    D3D8_Surface(D3D8_Device* device, const Description& description, IDirect3DBaseTexture8* container,
                 D3D8_SurfaceOwner* owner);

    void dropVideoCopy() override;

    Role m_role;
    UINT m_width;
    UINT m_height;
    D3DFORMAT m_format;
    const D3D8_FormatInfo* m_info;
    UINT m_pitch;
    bool m_lockable;
    IDirect3DBaseTexture8* m_container; // observer; null for standalone surfaces
    D3D8_SurfaceOwner* m_owner;         // observer, may be null
    std::vector<BYTE> m_bits;
    ULONG m_references = 1;
    bool m_deviceOwned = false; // an implicit surface its device still holds
    bool m_locked = false;
    bool m_lockReadOnly = false;
    bool m_dirty = false;
    unsigned m_glName = 0;
};
