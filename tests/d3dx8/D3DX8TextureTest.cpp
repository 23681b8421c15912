/*
 * Builds small DDS files in memory and loads them as textures, checking size, format, mip levels
 * and the refusal of damaged input. The dds helper puts a header in front of a payload, create
 * passes the file to D3DX with fixed options, and levelPixels reads a level back. Pixel values
 * mark the level or face they came from, so a test can tell a level taken from the file from one
 * that was filtered.
 */
#include "tests/d3d8/D3D8Fixture.h"

#include <d3dx8.h>

#include <cstring>
#include <vector>

namespace {
using D3DX8TextureTest = D3D8Fixture;

// A test-side DDS writer: the magic, the 124-byte description and the payload as given.
struct DdsPixelFormat
{
    // The fields follow the order of the DDS pixel format. A fourCC format leaves the bit count
    // and masks at zero, and an uncompressed one leaves fourCC at zero.
    DWORD flags;
    DWORD fourCC;
    DWORD bits;
    DWORD red, green, blue, alpha;
};

constexpr DdsPixelFormat kDxt1{0x4, MAKEFOURCC('D', 'X', 'T', '1'), 0, 0, 0, 0, 0};
constexpr DdsPixelFormat kArgb{0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};
constexpr DdsPixelFormat kRgb24{0x40, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0};

std::vector<BYTE> dds(UINT width, UINT height, UINT mips, const DdsPixelFormat& format,
                      const std::vector<BYTE>& payload, DWORD caps2 = 0)
{
    // 32 DWORDs make 128 bytes: the 4-byte magic and the 124-byte description. Index i is byte
    // offset 4 * i of the file. Height comes before width.
    DWORD header[32] = {};
    header[0] = MAKEFOURCC('D', 'D', 'S', ' ');
    header[1] = 124;
    // The extra flag announces the mip count and is set only when there is more than one level.
    header[2] = 0x1007 | (mips > 1 ? 0x20000 : 0);
    header[3] = height;
    header[4] = width;
    header[7] = mips;
    header[19] = 32;
    header[20] = format.flags;
    header[21] = format.fourCC;
    header[22] = format.bits;
    header[23] = format.red;
    header[24] = format.green;
    header[25] = format.blue;
    header[26] = format.alpha;
    header[27] = 0x1000;
    header[28] = caps2;
    std::vector<BYTE> file(sizeof header + payload.size());
    std::memcpy(file.data(), header, sizeof header);
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!payload.empty())
        std::memcpy(file.data() + sizeof header, payload.data(), payload.size());
    return file;
}

// One DXT1 block of a single 565 colour.
void solidBlock(std::vector<BYTE>& out, WORD colour)
{
    // The colour is written low byte first as both endpoints. All the codes are zero, so the
    // sixteen pixels take the first endpoint.
    const BYTE block[8] = {BYTE(colour), BYTE(colour >> 8), BYTE(colour), BYTE(colour >> 8), 0, 0, 0, 0};
    out.insert(out.end(), block, block + 8);
}

// Reads one level row by row without the pitch padding. The level must be A8R8G8B8, because its
// memory is read as DWORDs.
std::vector<DWORD> levelPixels(IDirect3DTexture8* texture, UINT level)
{
    D3DSURFACE_DESC desc;
    texture->GetLevelDesc(level, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::vector<DWORD> out;
    for (UINT y = 0; y < desc.Height; ++y) {
        const auto* row = reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch);
        out.insert(out.end(), row, row + desc.Width);
    }
    texture->UnlockRect(level);
    return out;
}

// D3DX_DEFAULT for the level count asks for the whole mip chain, whatever the file holds. Tests
// that do not need the file's description pass null for info. On success the caller owns the
// texture.
HRESULT create(IDirect3DDevice8* device, const std::vector<BYTE>& file, UINT width, UINT height, D3DFORMAT format,
               D3DXIMAGE_INFO* info, IDirect3DTexture8** texture)
{
    return D3DXCreateTextureFromFileInMemoryEx(device, file.data(), UINT(file.size()), width, height, D3DX_DEFAULT, 0,
                                               format, D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0, info,
                                               nullptr, texture);
}

TEST_F(D3DX8TextureTest, aDxt1FileIsDecompressedWhenTheDeviceLacksDxt)
{
    // 8 x 8 red at level 0 (four blocks), 4 x 4 blue at level 1: the file's own level, not a filtered one.
    std::vector<BYTE> payload;
    for (int i = 0; i < 4; ++i)
        solidBlock(payload, 0xF800);
    solidBlock(payload, 0x001F);
    const std::vector<BYTE> file = dds(8, 8, 2, kDxt1, payload);
    D3DXIMAGE_INFO info{};
    D3D8Ref<IDirect3DTexture8> texture;
    ASSERT_EQ(create(m_device.get(), file, D3DX_DEFAULT, D3DX_DEFAULT, D3DFMT_DXT1, &info, texture.out()), D3D_OK);
    EXPECT_EQ(info.Width, 8u);
    EXPECT_EQ(info.MipLevels, 2u);
    // The info describes the file, so it says DXT1 although the texture itself is A8R8G8B8, as
    // levelPixels checks.
    EXPECT_EQ(info.Format, D3DFMT_DXT1);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DDS);
    ASSERT_EQ(texture->GetLevelCount(), 4u) << "the whole chain, built below what the file has";
    EXPECT_EQ(levelPixels(texture.get(), 0), std::vector<DWORD>(64, 0xFFFF0000));
    EXPECT_EQ(levelPixels(texture.get(), 1), std::vector<DWORD>(16, 0xFF0000FF));
    // The 1 x 1 level is blue because it is built from the file's last level. Building it from
    // level 0 would make it red.
    EXPECT_EQ(levelPixels(texture.get(), 3), std::vector<DWORD>(1, 0xFF0000FF));
}

TEST_F(D3DX8TextureTest, aScaledSizeTakesTheFileLevelOfThatSize)
{
    std::vector<BYTE> payload;
    const UINT sizes[][2] = {{8, 4}, {4, 2}, {2, 1}, {1, 1}};
    for (UINT level = 0; level < 4; ++level) {
        for (UINT i = 0; i < sizes[level][0] * sizes[level][1]; ++i) {
            // The pixel carries its level in bits 16 to 23 and its index in the low bits: pixel 3
            // of level 1 is 0x80010003. The loop below writes the bytes lowest first, as the file
            // stores them.
            const DWORD pixel = 0x80000000u | (level << 16) | i;
            for (int shift = 0; shift < 32; shift += 8)
                payload.push_back(BYTE(pixel >> shift));
        }
    }
    const std::vector<BYTE> file = dds(8, 4, 4, kArgb, payload);
    D3D8Ref<IDirect3DTexture8> texture;
    // 4 x 2 is exactly level 1 of the file. The texture's levels 0, 1 and 2 are therefore the
    // file's levels 1, 2 and 3, and scaling down level 0 would leave a zero in the level bits.
    ASSERT_EQ(create(m_device.get(), file, 4, 2, D3DFMT_A8R8G8B8, nullptr, texture.out()), D3D_OK);
    ASSERT_EQ(texture->GetLevelCount(), 3u);
    const std::vector<DWORD> top = levelPixels(texture.get(), 0);
    ASSERT_EQ(top.size(), 8u);
    for (UINT i = 0; i < 8; ++i)
        EXPECT_EQ(top[i], 0x80010000u | i);
    EXPECT_EQ(levelPixels(texture.get(), 2), std::vector<DWORD>(1, 0x80030000u));
}

TEST_F(D3DX8TextureTest, uncompressedFilesKeepTheirFormat)
{
    const std::vector<BYTE> payload = {0x30, 0x20, 0x10, 0x60, 0x50, 0x40};
    const std::vector<BYTE> file = dds(2, 1, 1, kRgb24, payload);
    D3DXIMAGE_INFO info{};
    D3D8Ref<IDirect3DTexture8> texture;
    // D3DFMT_UNKNOWN asks for the file's own format, so the 24-bit pixels stay in their blue,
    // green, red byte order.
    ASSERT_EQ(create(m_device.get(), file, D3DX_DEFAULT, D3DX_DEFAULT, D3DFMT_UNKNOWN, &info, texture.out()), D3D_OK);
    EXPECT_EQ(info.Format, D3DFMT_R8G8B8);
    D3DSURFACE_DESC desc;
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_R8G8B8);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Two pixels of three bytes are compared, and any padding after them is left out.
    EXPECT_EQ(std::memcmp(locked.pBits, payload.data(), 6), 0);
    texture->UnlockRect(0);
}

TEST_F(D3DX8TextureTest, brokenFilesAreRefusedWithoutATexture)
{
    std::vector<BYTE> payload;
    for (int i = 0; i < 4; ++i)
        solidBlock(payload, 0xFFFF);
    const std::vector<BYTE> good = dds(8, 8, 1, kDxt1, payload);
    // One byte of the last block is missing, so the size check has to be exact.
    const std::vector<BYTE> shortFile(good.begin(), good.begin() + std::ptrdiff_t(good.size() - 1));
    std::vector<BYTE> badMagic = good;
    badMagic[0] = 'X';
    DdsPixelFormat dxt2 = kDxt1;
    dxt2.fourCC = MAKEFOURCC('D', 'X', 'T', '2');
    const std::vector<BYTE> premultiplied = dds(8, 8, 1, dxt2, payload);
    // Three levels need 32 + 8 + 8 = 48 bytes, but the payload holds only the 32 of the first.
    const std::vector<BYTE> tooManyLevels = dds(8, 8, 3, kDxt1, payload);
    // 100 bytes end inside the 128-byte header.
    const std::vector<BYTE> headerOnly(good.begin(), good.begin() + 100);
    const std::vector<BYTE>* broken[] = {&shortFile, &badMagic, &premultiplied, &tooManyLevels, &headerOnly};
    for (const std::vector<BYTE>* file : broken) {
        D3D8Ref<IDirect3DTexture8> texture;
        EXPECT_EQ(create(m_device.get(), *file, D3DX_DEFAULT, D3DX_DEFAULT, D3DFMT_DXT1, nullptr, texture.out()),
                  D3DXERR_INVALIDDATA);
        EXPECT_FALSE(texture);
    }
    D3D8Ref<IDirect3DTexture8> texture;
    // The undamaged file loads with the same arguments, so the refusals above come from the damage
    // alone.
    ASSERT_EQ(create(m_device.get(), good, D3DX_DEFAULT, D3DX_DEFAULT, D3DFMT_DXT1, nullptr, texture.out()), D3D_OK);
}

TEST_F(D3DX8TextureTest, aCubeFileGivesItsFirstFace)
{
    std::vector<BYTE> payload;
    solidBlock(payload, 0x07E0);
    for (int face = 1; face < 6; ++face)
        solidBlock(payload, 0xF800);
    // The caps value marks a cube map with all six faces present. The first face is green and the
    // others red, so picking a wrong face shows up in the colour.
    const std::vector<BYTE> file = dds(4, 4, 1, kDxt1, payload, 0xFE00);
    D3DXIMAGE_INFO info{};
    D3D8Ref<IDirect3DTexture8> texture;
    ASSERT_EQ(create(m_device.get(), file, D3DX_DEFAULT, D3DX_DEFAULT, D3DFMT_A8R8G8B8, &info, texture.out()), D3D_OK);
    // The info still calls the file a cube, although the call produces a flat texture.
    EXPECT_EQ(info.ResourceType, D3DRTYPE_CUBETEXTURE);
    EXPECT_EQ(levelPixels(texture.get(), 0), std::vector<DWORD>(16, 0xFF00FF00));
}
} // namespace
