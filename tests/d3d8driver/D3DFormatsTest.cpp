// The format tables and the engine records made from them.

#include "P_D3D.h"

#include "P_DisplayMode.h"

#include <gtest/gtest.h>

namespace {

// One Direct3D format with the values expected from both the single lookups and the records built
// from them.
struct FormatCase
{
    D3DFORMAT format;
    // Zero for block-compressed formats and for those that are not pixel formats, such as
    // D3DFMT_INDEX16.
    int bits;
    // Bit positions within one pixel, zero for an absent channel. For R5G6B5, red 0xF800 is bits
    // 11 to 15, green 0x7E0 bits 5 to 10 and blue 0x1F bits 0 to 4.
    std::uint32_t alpha, red, green, blue, z, stencil;
    // In the rows below, compression is the digit of the DXT name, and bump is nonzero just for
    // the signed U/V formats.
    int compression, bump;
};

class D3DFormatTable : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P(D3DFormatTable, masksAndRecordsAgree)
{
    const FormatCase& c = GetParam();
    EXPECT_EQ(P_D3D::getBitsPerPixel(c.format), c.bits);
    EXPECT_EQ(P_D3D::getAlphaMask(c.format), c.alpha);
    EXPECT_EQ(P_D3D::getRedMask(c.format), c.red);
    EXPECT_EQ(P_D3D::getGreenMask(c.format), c.green);
    EXPECT_EQ(P_D3D::getBlueMask(c.format), c.blue);
    EXPECT_EQ(P_D3D::getZMask(c.format), c.z);
    EXPECT_EQ(P_D3D::getStencilMask(c.format), c.stencil);
    const P_TextureFormat texture = P_D3D::getTextureFormat(c.format);
    // Compares the whole record, so a wrong value in one field fails even when the single lookups
    // above agree.
    EXPECT_EQ(texture, (P_TextureFormat{c.bits, c.alpha, c.red, c.green, c.blue, c.compression, std::uint32_t(c.format),
                                        c.bump}));
    // Asked for colour formats too: they must give zero masks and still carry their own format
    // number.
    const P_ZBufferFormat depth = P_D3D::getZBufferFormat(c.format);
    EXPECT_EQ(depth.zMask, c.z);
    EXPECT_EQ(depth.stencilMask, c.stencil);
    EXPECT_EQ(depth.deviceFormat, std::uint32_t(c.format));
}

// Unused bits belong to no mask: D24X4S4 has depth in bits 8 to 31 and stencil in bits 0 to 3,
// leaving 4 to 7 out. The bump formats report their components through the colour masks, so V8U8
// has green 0xFF00 and blue 0xFF.
INSTANTIATE_TEST_SUITE_P(
    Formats, D3DFormatTable,
    ::testing::Values(FormatCase{D3DFMT_R8G8B8, 24, 0, 0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 0},
                      FormatCase{D3DFMT_A8R8G8B8, 32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 0},
                      FormatCase{D3DFMT_R5G6B5, 16, 0, 0xF800, 0x7E0, 0x1F, 0, 0, 0, 0},
                      FormatCase{D3DFMT_A4R4G4B4, 16, 0xF000, 0xF00, 0xF0, 0xF, 0, 0, 0, 0},
                      FormatCase{D3DFMT_A8R3G3B2, 16, 0xFF00, 0xE0, 0x1C, 3, 0, 0, 0, 0},
                      FormatCase{D3DFMT_A4L4, 8, 0xF0, 0, 0, 0, 0, 0, 0, 0},
                      FormatCase{D3DFMT_V8U8, 16, 0, 0, 0xFF00, 0xFF, 0, 0, 0, 1},
                      FormatCase{D3DFMT_Q8W8V8U8, 32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 4},
                      FormatCase{D3DFMT_W11V11U10, 32, 0, 0xFFE00000, 0x1FFC00, 0x3FF, 0, 0, 0, 6},
                      FormatCase{D3DFMT_D15S1, 16, 0, 0, 0, 0, 0xFFFE, 1, 0, 0},
                      FormatCase{D3DFMT_D24S8, 32, 0, 0, 0, 0, 0xFFFFFF00, 0xFF, 0, 0},
                      FormatCase{D3DFMT_D24X4S4, 32, 0, 0, 0, 0, 0xFFFFFF00, 0xF, 0, 0},
                      FormatCase{D3DFMT_D16_LOCKABLE, 16, 0, 0, 0, 0, 0xFFFF, 0, 0, 0},
                      FormatCase{D3DFMT_DXT1, 0, 0, 0xF800, 0x7E0, 0x1F, 0, 0, 1, 0},
                      FormatCase{D3DFMT_DXT5, 0, 0xF000, 0xF00, 0xF0, 0xF, 0, 0, 5, 0},
                      FormatCase{D3DFMT_DXT2, 0, 0, 0, 0, 0, 0, 0, 2, 0},
                      FormatCase{D3DFMT_INDEX16, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

TEST(D3DFormatMappingTest, multisampleAndRefreshRatesInDirect3DTerms)
{
    EXPECT_EQ(P_D3D::getMultiSampleType(P_DisplayMode::MULTISAMPLE_NONE), D3DMULTISAMPLE_NONE);
    EXPECT_EQ(P_D3D::getMultiSampleType(0), D3DMULTISAMPLE_NONE);
    EXPECT_EQ(P_D3D::getMultiSampleType(2), D3DMULTISAMPLE_TYPE(2));
    EXPECT_EQ(P_D3D::getMultiSampleType(16), D3DMULTISAMPLE_16_SAMPLES);
    // Sixteen samples is the highest type Direct3D 8 has, so 17 falls back to none instead of
    // being cast to an invalid value.
    EXPECT_EQ(P_D3D::getMultiSampleType(17), D3DMULTISAMPLE_NONE);
    // Zero is Direct3D's own value for the default rate; a real rate such as 75 passes through
    // unchanged.
    EXPECT_EQ(P_D3D::getRefreshRate(P_DisplayMode::REFRESHRATE_DEFAULT), 0u);
    EXPECT_EQ(P_D3D::getRefreshRate(75), 75u);
}

} // namespace
