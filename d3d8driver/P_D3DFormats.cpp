// The format tables: bit masks of every Direct3D format the driver meets, the engine's texture and depth
// format records made from them, and the multisample and refresh-rate mappings.

#include "P_D3D.h"

#include "P_DisplayMode.h"

namespace {
struct FormatMasks
{
    D3DFORMAT format;
    int bits;
    std::uint32_t alpha, red, green, blue, z, stencil;
};

constexpr FormatMasks kFormats[] = {
    {D3DFMT_R8G8B8, 24, 0, 0xFF0000, 0xFF00, 0xFF, 0, 0},
    {D3DFMT_A8R8G8B8, 32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF, 0, 0},
    {D3DFMT_X8R8G8B8, 32, 0, 0xFF0000, 0xFF00, 0xFF, 0, 0},
    {D3DFMT_R5G6B5, 16, 0, 0xF800, 0x7E0, 0x1F, 0, 0},
    {D3DFMT_X1R5G5B5, 16, 0, 0x7C00, 0x3E0, 0x1F, 0, 0},
    {D3DFMT_A1R5G5B5, 16, 0x8000, 0x7C00, 0x3E0, 0x1F, 0, 0},
    {D3DFMT_A4R4G4B4, 16, 0xF000, 0xF00, 0xF0, 0xF, 0, 0},
    {D3DFMT_R3G3B2, 8, 0, 0xE0, 0x1C, 3, 0, 0},
    {D3DFMT_A8, 8, 0xFF, 0, 0, 0, 0, 0},
    {D3DFMT_A8R3G3B2, 16, 0xFF00, 0xE0, 0x1C, 3, 0, 0},
    {D3DFMT_X4R4G4B4, 16, 0, 0xF00, 0xF0, 0xF, 0, 0},
    {D3DFMT_A8P8, 16, 0xFF00, 0, 0, 0, 0, 0},
    {D3DFMT_A8L8, 16, 0xFF00, 0, 0, 0, 0, 0},
    {D3DFMT_P8, 8, 0, 0, 0, 0, 0, 0},
    {D3DFMT_L8, 8, 0, 0, 0, 0, 0, 0},
    {D3DFMT_A4L4, 8, 0xF0, 0, 0, 0, 0, 0},
    {D3DFMT_V8U8, 16, 0, 0, 0xFF00, 0xFF, 0, 0},
    {D3DFMT_L6V5U5, 16, 0, 0xFC00, 0x3E0, 0x1F, 0, 0},
    {D3DFMT_X8L8V8U8, 32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF, 0, 0},
    {D3DFMT_Q8W8V8U8, 32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF, 0, 0},
    {D3DFMT_V16U16, 32, 0, 0, 0xFFFF0000, 0xFFFF, 0, 0},
    {D3DFMT_W11V11U10, 32, 0, 0xFFE00000, 0x1FFC00, 0x3FF, 0, 0},
    {D3DFMT_D16_LOCKABLE, 16, 0, 0, 0, 0, 0xFFFF, 0},
    {D3DFMT_D16, 16, 0, 0, 0, 0, 0xFFFF, 0},
    {D3DFMT_D32, 32, 0, 0, 0, 0, 0xFFFFFFFF, 0},
    {D3DFMT_D15S1, 16, 0, 0, 0, 0, 0xFFFE, 1},
    {D3DFMT_D24S8, 32, 0, 0, 0, 0, 0xFFFFFF00, 0xFF},
    {D3DFMT_D24X8, 32, 0, 0, 0, 0, 0xFFFFFF00, 0},
    {D3DFMT_D24X4S4, 32, 0, 0, 0, 0, 0xFFFFFF00, 0xF},
    // Compressed formats have no bits per pixel; the masks say what their blocks decode to.
    {D3DFMT_DXT1, 0, 0, 0xF800, 0x7E0, 0x1F, 0, 0},
    {D3DFMT_DXT3, 0, 0xF000, 0xF00, 0xF0, 0xF, 0, 0},
    {D3DFMT_DXT5, 0, 0xF000, 0xF00, 0xF0, 0xF, 0, 0},
};

const FormatMasks& masksOf(D3DFORMAT format)
{
    static constexpr FormatMasks kNone{D3DFMT_UNKNOWN, 0, 0, 0, 0, 0, 0, 0};
    for (const FormatMasks& entry : kFormats) {
        if (entry.format == format) {
            return entry;
        }
    }
    return kNone;
}

int compressionOf(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_DXT1:
        return 1;
    case D3DFMT_DXT2:
        return 2;
    case D3DFMT_DXT3:
        return 3;
    case D3DFMT_DXT4:
        return 4;
    case D3DFMT_DXT5:
        return 5;
    default:
        return 0;
    }
}

int bumpTypeOf(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_V8U8:
        return 1;
    case D3DFMT_L6V5U5:
        return 2;
    case D3DFMT_X8L8V8U8:
        return 3;
    case D3DFMT_Q8W8V8U8:
        return 4;
    case D3DFMT_V16U16:
        return 5;
    case D3DFMT_W11V11U10:
        return 6;
    default:
        return 0;
    }
}
} // namespace

int P_D3D::getBitsPerPixel(D3DFORMAT format)
{
    return masksOf(format).bits;
}

std::uint32_t P_D3D::getAlphaMask(D3DFORMAT format)
{
    return masksOf(format).alpha;
}

std::uint32_t P_D3D::getRedMask(D3DFORMAT format)
{
    return masksOf(format).red;
}

std::uint32_t P_D3D::getGreenMask(D3DFORMAT format)
{
    return masksOf(format).green;
}

std::uint32_t P_D3D::getBlueMask(D3DFORMAT format)
{
    return masksOf(format).blue;
}

std::uint32_t P_D3D::getZMask(D3DFORMAT format)
{
    return masksOf(format).z;
}

std::uint32_t P_D3D::getStencilMask(D3DFORMAT format)
{
    return masksOf(format).stencil;
}

P_TextureFormat P_D3D::getTextureFormat(D3DFORMAT format)
{
    const FormatMasks& m = masksOf(format);
    return P_TextureFormat{m.bits, m.alpha, m.red, m.green, m.blue, compressionOf(format), std::uint32_t(format),
                           bumpTypeOf(format)};
}

P_ZBufferFormat P_D3D::getZBufferFormat(D3DFORMAT format)
{
    const FormatMasks& m = masksOf(format);
    return P_ZBufferFormat{m.z, m.stencil, std::uint32_t(format)};
}

D3DMULTISAMPLE_TYPE P_D3D::getMultiSampleType(int engineType)
{
    return engineType >= 2 && engineType <= 16 ? D3DMULTISAMPLE_TYPE(engineType) : D3DMULTISAMPLE_NONE;
}

UINT P_D3D::getRefreshRate(int engineRate)
{
    return engineRate == P_DisplayMode::REFRESHRATE_DEFAULT ? 0 : UINT(engineRate);
}
