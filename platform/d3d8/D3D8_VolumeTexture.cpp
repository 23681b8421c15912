/*
 * Keeps a mip chain of 3D images in system memory and hands out pointers into it. The constructor
 * sizes the levels once, LockBox turns a box into an address inside one level, and UnlockBox ends
 * the lock and reports the change to the resource base. A level takes one lock at a time, while
 * different levels may be locked together.
 */
#include "D3D8_VolumeTexture.h"

#include "D3D8_Device.h"
#include "D3D8_PixelFormat.h"

#include <algorithm>
#include <bit>

// Counts levels until the largest side reaches 1: 64 x 16 x 4 gives bit_width(64) = 7. The 1u
// makes all-zero sizes count as one level.
UINT D3D8_VolumeTexture::fullChain(UINT width, UINT height, UINT depth)
{
    return UINT(std::bit_width(std::max({width, height, depth, 1u})));
}

std::uint64_t D3D8_VolumeTexture::chainBytes(D3DFORMAT format, UINT width, UINT height, UINT depth, UINT levels)
{
    const D3D8_FormatInfo& info = *D3D8_PixelFormat::info(format);
    std::uint64_t bytes = 0;
    for (UINT level = 0; level < levels; ++level) {
        // Short sides stop at 1 while longer ones go on halving, so level 3 of 64 x 4 is 8 x 1.
        const UINT w = std::max(width >> level, 1u), h = std::max(height >> level, 1u);
        const UINT d = std::max(depth >> level, 1u);
        // Widening the first factor makes the whole product 64-bit, so large volumes do not wrap.
        bytes += std::uint64_t(D3D8_PixelFormat::rowPitch(info, w)) * D3D8_PixelFormat::rowCount(info, h) * d;
    }
    return bytes;
}

D3D8_VolumeTexture::D3D8_VolumeTexture(D3D8_Device* device, UINT width, UINT height, UINT depth, UINT levels,
                                       DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : D3D8_Resource(device, pool, usage, chainBytes(format, width, height, depth, levels), true), m_format(format),
      m_info(D3D8_PixelFormat::info(format))
{
    m_levels.reserve(levels);
    for (UINT i = 0; i < levels; ++i) {
        Level level;
        level.width = std::max(width >> i, 1u);
        level.height = std::max(height >> i, 1u);
        level.depth = std::max(depth >> i, 1u);
        level.rowPitch = D3D8_PixelFormat::rowPitch(*m_info, level.width);
        level.slicePitch = level.rowPitch * D3D8_PixelFormat::rowCount(*m_info, level.height);
        level.bits.assign(std::size_t(level.slicePitch) * level.depth, 0);
        m_levels.push_back(std::move(level));
    }
}

void D3D8_VolumeTexture::PreLoad()
{
    // Without an owning device there is no frame to stamp, so the call does nothing.
    if (D3D8_Device* owner = device())
        makeResident(owner->frame());
}

HRESULT D3D8_VolumeTexture::GetLevelDesc(UINT index, D3DVOLUME_DESC* desc)
{
    if (!desc || index >= m_levels.size())
        return D3DERR_INVALIDCALL;
    const Level& level = m_levels[index];
    desc->Format = m_format;
    desc->Type = D3DRTYPE_VOLUME;
    desc->Usage = usage();
    desc->Pool = pool();
    desc->Size = UINT(level.bits.size());
    desc->Width = level.width;
    desc->Height = level.height;
    desc->Depth = level.depth;
    return D3D_OK;
}

HRESULT D3D8_VolumeTexture::LockBox(UINT index, D3DLOCKED_BOX* lockedVolume, const D3DBOX* box, DWORD flags)
{
    if (!lockedVolume || index >= m_levels.size() || pool() == D3DPOOL_DEFAULT || (flags & D3DLOCK_DISCARD))
        return D3DERR_INVALIDCALL;
    Level& level = m_levels[index];
    if (level.locked)
        return D3DERR_INVALIDCALL;
    D3DBOX area{0, 0, level.width, level.height, 0, level.depth};
    if (box) {
        if (box->Left >= box->Right || box->Top >= box->Bottom || box->Front >= box->Back || box->Right > level.width ||
            box->Bottom > level.height || box->Back > level.depth)
            return D3DERR_INVALIDCALL;
        area = *box;
    }
    // Compressed formats are addressed in 4 x 4 blocks, so a box must start on a block corner.
    // With 8-byte blocks, Left 8 and Top 4 give column 16 and row 1.
    if (m_info->kind == D3D8_FormatKind::Compressed && (area.Left % 4 != 0 || area.Top % 4 != 0))
        return D3DERR_INVALIDCALL;
    const std::size_t column = m_info->kind == D3D8_FormatKind::Compressed
                                   ? std::size_t(area.Left / 4) * m_info->blockBytes
                                   : std::size_t(area.Left) * m_info->bytesPerPixel;
    const std::size_t row = m_info->kind == D3D8_FormatKind::Compressed ? area.Top / 4 : area.Top;
    // The refusals all come earlier, so a failed lock changes nothing.
    if (!(flags & D3DLOCK_READONLY))
        contentChanging();
    lockedVolume->RowPitch = INT(level.rowPitch);
    lockedVolume->SlicePitch = INT(level.slicePitch);
    lockedVolume->pBits =
        level.bits.data() + std::size_t(area.Front) * level.slicePitch + row * level.rowPitch + column;
    level.locked = true;
    return D3D_OK;
}

HRESULT D3D8_VolumeTexture::UnlockBox(UINT index)
{
    if (index >= m_levels.size() || !m_levels[index].locked)
        return D3DERR_INVALIDCALL;
    m_levels[index].locked = false;
    contentChanged();
    return D3D_OK;
}
