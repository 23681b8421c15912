#pragma once

// DDS files: the surface description the render driver reads, and decoding of the top level of the first
// surface into 32-bit pixels (DXT1, DXT3, DXT5 and the uncompressed RGB layouts). Shared by the image loader
// and the D3DX stand-in.

#include <cstddef>
#include <cstdint>

constexpr std::uint32_t g_makeFourCC(char a, char b, char c, char d)
{
    return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 | std::uint32_t(std::uint8_t(c)) << 16 |
           std::uint32_t(std::uint8_t(d)) << 24;
}

struct G_DDSHeader
{
    std::uint32_t flags = 0;
    std::uint32_t height = 0;
    std::uint32_t width = 0;
    std::uint32_t pitchOrLinearSize = 0;
    std::uint32_t depth = 0;
    std::uint32_t mipMapCount = 0;
    std::uint32_t pixelFormatFlags = 0;
    std::uint32_t fourCC = 0;
    std::uint32_t rgbBitCount = 0;
    std::uint32_t redMask = 0;
    std::uint32_t greenMask = 0;
    std::uint32_t blueMask = 0;
    std::uint32_t alphaMask = 0;
    std::uint32_t caps = 0;
    std::uint32_t caps2 = 0;
};

class G_DDS
{
public:
    static constexpr std::size_t kHeaderSize = 128; // "DDS " and the 124-byte surface description
    static constexpr int kMaxSide = 16384;

    static constexpr std::uint32_t kFourCC_DXT1 = g_makeFourCC('D', 'X', 'T', '1');
    static constexpr std::uint32_t kFourCC_DXT3 = g_makeFourCC('D', 'X', 'T', '3');
    static constexpr std::uint32_t kFourCC_DXT5 = g_makeFourCC('D', 'X', 'T', '5');
    static constexpr std::uint32_t kPixelFormatAlphaPixels = 0x1;
    static constexpr std::uint32_t kPixelFormatFourCC = 0x4;
    static constexpr std::uint32_t kPixelFormatRGB = 0x40;
    static constexpr std::uint32_t kFlagPitch = 0x8;
    static constexpr std::uint32_t kFlagDepth = 0x800000;

    // Reads and checks the description. source names the file (or the embedded image) in error texts.
    // Throws G_ImageLoaderException_DDSDecode.
    static G_DDSHeader parseHeader(const unsigned char* data, std::size_t size, const char* source);

    // Decodes the top level of the first surface into width x height pixels of four bytes (blue, green, red,
    // alpha); out must hold width * height * 4 bytes. Throws G_ImageLoaderException_DDSDecode for a pixel
    // format it cannot decode or data that ends early.
    static void decode(const G_DDSHeader& header, const unsigned char* data, std::size_t size, unsigned char* out,
                       const char* source);

    // One 4x4 block into 16 pixels of four bytes (blue, green, red, alpha), row by row.
    static void decodeDXT1Block(const unsigned char* block, unsigned char* out);
    static void decodeDXT3Block(const unsigned char* block, unsigned char* out);
    static void decodeDXT5Block(const unsigned char* block, unsigned char* out);
};
