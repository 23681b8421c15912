/*
 * Checks how textures, surfaces, cube maps, volumes and buffers are created, described, locked and
 * unlocked, and which calls are refused with D3DERR_INVALIDCALL. Nothing is drawn: the tests go by
 * return codes, descriptions, pitches and the bytes seen through locked pointers. Each test gets a
 * new device from the fixture, and the D3D8Ref holders local to a test release their objects when
 * its body ends, before TearDown compares the count of live objects. Some tests subtract pointers
 * from two successive locks of one resource, so they also require its memory to stay in place
 * between locks.
 */
#include "tests/d3d8/D3D8Fixture.h"

#include <cstring>
#include <vector>

namespace {
using D3D8ResourceTest = D3D8Fixture;

// Pairs a format with the size of one pixel, from which the test derives the pitch it expects at
// each level.
struct TextureFormat
{
    D3DFORMAT format;
    UINT bytesPerPixel;
};

// Uncompressed formats only: the pitch check multiplies the width by whole bytes per pixel, which
// a block-compressed format does not have.
constexpr TextureFormat kTextureFormats[] = {
    {D3DFMT_A8R8G8B8, 4}, {D3DFMT_X8R8G8B8, 4}, {D3DFMT_R8G8B8, 3},   {D3DFMT_R5G6B5, 2},
    {D3DFMT_X1R5G5B5, 2}, {D3DFMT_A1R5G5B5, 2}, {D3DFMT_A4R4G4B4, 2}, {D3DFMT_X4R4G4B4, 2},
    {D3DFMT_A8, 1},       {D3DFMT_L8, 1},       {D3DFMT_A8L8, 2},
};

// Every level of every texture format locks in its Direct3D layout and keeps exactly what was written.
TEST_F(D3D8ResourceTest, everyTextureFormatLocksInItsLayoutAndKeepsItsBytes)
{
    for (const TextureFormat& row : kTextureFormats) {
        SCOPED_TRACE(testing::Message() << "format " << row.format);
        D3D8Ref<IDirect3DTexture8> texture;
        // A level count of 0 asks for the whole chain: 12 x 6, 6 x 3, 3 x 1 and 1 x 1.
        ASSERT_EQ(m_device->CreateTexture(12, 6, 0, 0, row.format, D3DPOOL_MANAGED, texture.out()), D3D_OK);
        ASSERT_EQ(texture->GetLevelCount(), 4u) << "12 x 6 down to 1 x 1";
        for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
            D3DSURFACE_DESC desc;
            ASSERT_EQ(texture->GetLevelDesc(level, &desc), D3D_OK);
            // Halving rounds down and is held at 1: the height is 6 >> 2 = 1 at level 2, and 6 >>
            // 3 = 0 becomes 1 at level 3.
            EXPECT_EQ(desc.Width, std::max(12u >> level, 1u));
            EXPECT_EQ(desc.Height, std::max(6u >> level, 1u));
            EXPECT_EQ(desc.Format, row.format);
            EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
            D3DLOCKED_RECT locked;
            ASSERT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
            // Rows are packed without padding, even when their length is no multiple of four:
            // R8G8B8 at level 2 has 3 x 3 = 9 bytes a row.
            EXPECT_EQ(UINT(locked.Pitch), desc.Width * row.bytesPerPixel);
            EXPECT_EQ(desc.Size, UINT(locked.Pitch) * desc.Height);
            // The step of 7 is odd, so 256 successive bytes all differ, and adding the level gives
            // each level a pattern of its own.
            for (UINT i = 0; i < desc.Size; ++i)
                static_cast<BYTE*>(locked.pBits)[i] = BYTE(i * 7 + level);
            ASSERT_EQ(texture->UnlockRect(level), D3D_OK);
        }
        // Reading starts only when all levels are written, so a level that spilled into another is
        // caught. It goes through the level's surface, which must show the same memory as the
        // texture's own lock.
        for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
            D3D8Ref<IDirect3DSurface8> surface;
            ASSERT_EQ(texture->GetSurfaceLevel(level, surface.out()), D3D_OK);
            D3DSURFACE_DESC desc;
            surface->GetDesc(&desc);
            D3DLOCKED_RECT locked;
            ASSERT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
            for (UINT i = 0; i < desc.Size; ++i)
                ASSERT_EQ(static_cast<BYTE*>(locked.pBits)[i], BYTE(i * 7 + level)) << "byte " << i;
            surface->UnlockRect();
        }
    }
}

// A partial lock moves the pointer to the rectangle's corner but keeps the pitch of the whole
// level, so callers step rows the same way in both cases.
TEST_F(D3D8ResourceTest, aLockedRectangleStartsAtItsCorner)
{
    D3D8Ref<IDirect3DTexture8> texture;
    ASSERT_EQ(m_device->CreateTexture(16, 8, 1, 0, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, texture.out()), D3D_OK);
    D3DLOCKED_RECT whole, part;
    ASSERT_EQ(texture->LockRect(0, &whole, nullptr, D3DLOCK_READONLY), D3D_OK);
    // The address in whole.pBits is kept after the unlock only to measure the next lock's offset;
    // it is not read through.
    texture->UnlockRect(0);
    const RECT rect{3, 2, 9, 7};
    ASSERT_EQ(texture->LockRect(0, &part, &rect, 0), D3D_OK);
    EXPECT_EQ(part.Pitch, whole.Pitch);
    // Two rows of 16 pixels at 2 bytes are 64 bytes, and three pixels more are 6: the corner (3,
    // 2) lies 70 bytes in.
    EXPECT_EQ(static_cast<BYTE*>(part.pBits) - static_cast<BYTE*>(whole.pBits), 2 * 32 + 3 * 2);
    texture->UnlockRect(0);

    // Compressed image surfaces lock in rows of 4 x 4 blocks, and only on block edges.
    D3D8Ref<IDirect3DSurface8> blocks;
    ASSERT_EQ(m_device->CreateImageSurface(10, 8, D3DFMT_DXT5, blocks.out()), D3D_OK);
    ASSERT_EQ(blocks->LockRect(&whole, nullptr, 0), D3D_OK);
    EXPECT_EQ(whole.Pitch, 3 * 16) << "three blocks cover 10 pixels";
    blocks->UnlockRect();
    // The right edge of 10 is no multiple of 4 but is the surface's own edge, so the first
    // rectangle is accepted; the second starts at x = 2, inside a block.
    const RECT aligned{4, 4, 10, 8}, split{2, 0, 8, 4};
    ASSERT_EQ(blocks->LockRect(&part, &aligned, 0), D3D_OK);
    // One row of blocks down is 48 bytes and one block of 16 bytes along makes 64.
    EXPECT_EQ(static_cast<BYTE*>(part.pBits) - static_cast<BYTE*>(whole.pBits), 48 + 16);
    blocks->UnlockRect();
    EXPECT_EQ(blocks->LockRect(&part, &split, 0), D3DERR_INVALIDCALL);
}

TEST_F(D3D8ResourceTest, lockFlagsAndOrderAreChecked)
{
    D3D8Ref<IDirect3DTexture8> texture;
    ASSERT_EQ(m_device->CreateTexture(8, 8, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.out()), D3D_OK);
    D3DLOCKED_RECT locked;
    // The first rectangle reaches x = 9 on a level 8 wide; the second has equal left and right
    // edges, so it holds no pixels.
    const RECT outside{4, 4, 9, 8}, empty{4, 4, 4, 8};
    EXPECT_EQ(texture->LockRect(0, &locked, &outside, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->LockRect(0, &locked, &empty, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->LockRect(2, &locked, nullptr, 0), D3DERR_INVALIDCALL) << "no such level";
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD), D3DERR_INVALIDCALL) << "not dynamic";
    // The refused locks above must leave the level unlocked, or this call would succeed.
    EXPECT_EQ(texture->UnlockRect(0), D3DERR_INVALIDCALL) << "not locked";
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // The refusal must not disturb the lock already held: the level's single unlock further down
    // still succeeds.
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL) << "already locked";
    EXPECT_EQ(texture->LockRect(1, &locked, nullptr, 0), D3D_OK) << "levels lock apart";
    EXPECT_EQ(texture->UnlockRect(1), D3D_OK);
    EXPECT_EQ(texture->UnlockRect(0), D3D_OK);

    D3D8Ref<IDirect3DTexture8> invalid;
    // The full chain of 8 x 8 has four levels (8, 4, 2, 1), so five is one too many.
    EXPECT_EQ(m_device->CreateTexture(8, 8, 5, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, invalid.out()), D3DERR_INVALIDCALL)
        << "more levels than the chain has";
    EXPECT_EQ(m_device->CreateTexture(4097, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, invalid.out()),
              D3DERR_INVALIDCALL);
    // Compressed formats are refused for textures here, although an image surface can be made in
    // DXT5, as the test above does.
    EXPECT_EQ(m_device->CreateTexture(8, 8, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, invalid.out()), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, invalid.out()),
              D3DERR_INVALIDCALL)
        << "render targets live in video memory";
    EXPECT_EQ(m_device->CreateTexture(8, 8, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, invalid.out()),
              D3DERR_INVALIDCALL);
    D3D8Ref<IDirect3DTexture8> system;
    // Creation in system memory succeeds; the refusal comes only when the texture is bound to a
    // stage.
    ASSERT_EQ(m_device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, system.out()), D3D_OK);
    EXPECT_EQ(m_device->SetTexture(0, system.get()), D3DERR_INVALIDCALL) << "system memory cannot be drawn with";
}

TEST_F(D3D8ResourceTest, cubeFacesAndVolumeSlicesHaveTheirOwnMemory)
{
    D3D8Ref<IDirect3DCubeTexture8> cube;
    ASSERT_EQ(m_device->CreateCubeTexture(8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, cube.out()), D3D_OK);
    EXPECT_EQ(cube->GetLevelCount(), 4u);
    // All six faces are written before any is read, each with its own number, so faces sharing
    // memory would show a later face's value.
    for (DWORD face = 0; face < 6; ++face) {
        D3D8Ref<IDirect3DSurface8> surface;
        ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACES(face), 1, surface.out()), D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
        static_cast<DWORD*>(locked.pBits)[0] = face;
        surface->UnlockRect();
    }
    for (DWORD face = 0; face < 6; ++face) {
        D3D8Ref<IDirect3DSurface8> surface;
        ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACES(face), 1, surface.out()), D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        EXPECT_EQ(static_cast<DWORD*>(locked.pBits)[0], face);
        surface->UnlockRect();
    }
    D3D8Ref<IDirect3DSurface8> none;
    EXPECT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACES(6), 0, none.out()), D3DERR_INVALIDCALL);

    D3D8Ref<IDirect3DVolumeTexture8> volume;
    ASSERT_EQ(m_device->CreateVolumeTexture(8, 4, 2, 0, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, volume.out()), D3D_OK);
    // The longest side sets the count: 8 x 4 x 2, 4 x 2 x 1, 2 x 1 x 1, 1 x 1 x 1.
    EXPECT_EQ(volume->GetLevelCount(), 4u);
    D3DVOLUME_DESC desc;
    ASSERT_EQ(volume->GetLevelDesc(1, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 4u);
    EXPECT_EQ(desc.Height, 2u);
    EXPECT_EQ(desc.Depth, 1u);
    D3DLOCKED_BOX whole, part;
    ASSERT_EQ(volume->LockBox(0, &whole, nullptr, 0), D3D_OK);
    // Eight pixels of 2 bytes make a row of 16 bytes, and four such rows make a slice of 64.
    EXPECT_EQ(whole.RowPitch, 16);
    EXPECT_EQ(whole.SlicePitch, 64);
    EXPECT_EQ(volume->LockBox(0, &part, nullptr, 0), D3DERR_INVALIDCALL);
    volume->UnlockBox(0);
    // D3DBOX lists left, top, right, bottom, front, back, so this box starts at x = 1, y = 2 in
    // the second slice. Its offset is 64 + 32 + 2 = 98 bytes.
    const D3DBOX box{1, 2, 3, 4, 1, 2};
    ASSERT_EQ(volume->LockBox(0, &part, &box, 0), D3D_OK);
    EXPECT_EQ(static_cast<BYTE*>(part.pBits) - static_cast<BYTE*>(whole.pBits), 64 + 2 * 16 + 1 * 2);
    volume->UnlockBox(0);
    // The back edge of 3 lies beyond the volume's depth of 2.
    const D3DBOX tooDeep{0, 0, 1, 1, 0, 3};
    EXPECT_EQ(volume->LockBox(0, &part, &tooDeep, 0), D3DERR_INVALIDCALL);
}

// Unlike a texture level, a vertex buffer may be locked again while locked. Every Lock needs its
// own Unlock, and one Unlock too many is refused.
TEST_F(D3D8ResourceTest, bufferLocksFollowTheirFlags)
{
    D3D8Ref<IDirect3DVertexBuffer8> fixed, dynamic;
    ASSERT_EQ(m_device->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, D3DFVF_XYZ, D3DPOOL_DEFAULT, fixed.out()), D3D_OK);
    ASSERT_EQ(m_device->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFVF_XYZ, D3DPOOL_DEFAULT,
                                           dynamic.out()),
              D3D_OK);
    BYTE* whole = nullptr;
    BYTE* part = nullptr;
    ASSERT_EQ(fixed->Lock(0, 0, &whole, 0), D3D_OK) << "size 0 locks all of it";
    std::memset(whole, 0xAB, 64);
    ASSERT_EQ(fixed->Lock(16, 8, &part, D3DLOCK_READONLY), D3D_OK) << "locks nest";
    // The inner lock points into the same memory as the outer one, so it sees the bytes just
    // written.
    EXPECT_EQ(part, whole + 16);
    EXPECT_EQ(part[7], 0xAB);
    EXPECT_EQ(fixed->Unlock(), D3D_OK);
    EXPECT_EQ(fixed->Unlock(), D3D_OK);
    EXPECT_EQ(fixed->Unlock(), D3DERR_INVALIDCALL);
    // Bytes 60 to 67 are asked of a buffer of 64.
    EXPECT_EQ(fixed->Lock(60, 8, &part, 0), D3DERR_INVALIDCALL) << "past the end";
    ASSERT_EQ(fixed->Lock(0, 0, &part, D3DLOCK_DISCARD), D3D_OK) << "a static buffer takes DISCARD as a plain lock";
    EXPECT_EQ(part[63], 0xAB) << "and keeps its contents";
    EXPECT_EQ(D3D8_Test::lastLockFlags(fixed.get()), D3DLOCK_DISCARD) << "the flags as given";
    EXPECT_EQ(fixed->Unlock(), D3D_OK);
    // DISCARD gives up the old contents and READONLY asks to read them, so the pair is refused on
    // a dynamic buffer.
    EXPECT_EQ(dynamic->Lock(0, 0, &part, D3DLOCK_DISCARD | D3DLOCK_READONLY), D3DERR_INVALIDCALL);
    ASSERT_EQ(dynamic->Lock(0, 0, &part, D3DLOCK_DISCARD), D3D_OK);
    EXPECT_EQ(dynamic->Unlock(), D3D_OK);
    // Offset 32 plus size 32 ends exactly at 64, which is still within the buffer.
    ASSERT_EQ(dynamic->Lock(32, 32, &part, D3DLOCK_NOOVERWRITE), D3D_OK);
    EXPECT_EQ(dynamic->Unlock(), D3D_OK);

    D3D8Ref<IDirect3DVertexBuffer8> invalid;
    EXPECT_EQ(m_device->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC, 0, D3DPOOL_MANAGED, invalid.out()), D3DERR_INVALIDCALL)
        << "dynamic buffers are not managed";
    EXPECT_EQ(m_device->CreateVertexBuffer(64, D3DUSAGE_RENDERTARGET, 0, D3DPOOL_DEFAULT, invalid.out()),
              D3DERR_INVALIDCALL);
    D3D8Ref<IDirect3DVertexBuffer8> empty;
    ASSERT_EQ(m_device->CreateVertexBuffer(0, 0, D3DFVF_XYZ, D3DPOOL_DEFAULT, empty.out()), D3D_OK)
        << "a buffer of no vertices";
    // Even with no bytes to lock, the call succeeds and hands back a pointer that is not null.
    ASSERT_EQ(empty->Lock(0, 0, &part, 0), D3D_OK);
    EXPECT_NE(part, nullptr);
    empty->Unlock();

    D3D8Ref<IDirect3DIndexBuffer8> indices;
    EXPECT_EQ(m_device->CreateIndexBuffer(12, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, indices.out()), D3DERR_INVALIDCALL);
    ASSERT_EQ(m_device->CreateIndexBuffer(12, D3DUSAGE_DYNAMIC, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, indices.out()),
              D3D_OK);
    ASSERT_EQ(indices->Lock(0, 12, &part, D3DLOCK_DISCARD), D3D_OK);
    // Element 5 is the last of the six 16-bit indices and sits at bytes 10 and 11, just what the
    // read-only lock below covers.
    reinterpret_cast<WORD*>(part)[5] = 65535;
    indices->Unlock();
    ASSERT_EQ(indices->Lock(10, 2, &part, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(*reinterpret_cast<WORD*>(part), 65535);
    indices->Unlock();
    EXPECT_EQ(indices->GetType(), D3DRTYPE_INDEXBUFFER);
}

TEST_F(D3D8ResourceTest, implicitSurfacesLockOnlyWhereDirect3DAllows)
{
    D3D8Ref<IDirect3DSurface8> depth;
    ASSERT_EQ(m_device->GetDepthStencilSurface(depth.out()), D3D_OK);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(depth->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3DERR_INVALIDCALL);
    D3DSURFACE_DESC desc;
    depth->GetDesc(&desc);
    EXPECT_EQ(desc.Format, D3DFMT_D24S8);
    EXPECT_EQ(desc.Usage, D3DUSAGE_DEPTHSTENCIL);
    // Direct3D expects the application to hold no reference to the device's own surfaces when it
    // calls Reset.
    depth.reset();

    D3DPRESENT_PARAMETERS p = d3d8WindowedParameters(kWidth, kHeight);
    // The shared parameters ask for a lockable back buffer; clearing the flags in this copy takes
    // that away for the Reset.
    p.Flags = 0;
    ASSERT_EQ(m_device->Reset(&p), D3D_OK);
    D3D8Ref<IDirect3DSurface8> back;
    ASSERT_EQ(m_device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, back.out()), D3D_OK);
    EXPECT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3DERR_INVALIDCALL)
        << "only a back buffer asked for as lockable";
    // The parameters ask for one back buffer, so index 0 is the only valid one.
    EXPECT_EQ(m_device->GetBackBuffer(1, D3DBACKBUFFER_TYPE_MONO, back.out()), D3DERR_INVALIDCALL);
}
} // namespace
