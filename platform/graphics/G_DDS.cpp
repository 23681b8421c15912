/*
 * Decodes the top level of a DDS image held in memory into rows of four-byte pixels in blue,
 * green, red, alpha order. parseHeader comes first and checks the header and the data length;
 * decode then takes that header with the data and fills a buffer of width * height * 4 bytes
 * supplied by the caller. Both rely on layoutOf for the storage form and the bytes needed, so they
 * agree on what is supported. Compressed images go through a DXT block decoder, the others through
 * channel masks.
 */
#include "G_DDS.h"

#include "G_ImageException.h"

#include "O_String.h"

#include <cstring>

namespace {

// Assembling the value byte by byte works at any alignment and on any host byte order.
std::uint32_t readU32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

[[noreturn]] void fail(const char* source, const char* reason)
{
    O_Exception::raise<G_ImageLoaderException_DDSDecode>("%s: Failed to decode DDS image: \"%s\"",
                                                         o_printable(source).c_str(), reason);
}

// RGB565 to bytes, replicating the high bits into the low ones so that full intensity stays 255.
void expand565(std::uint32_t c, unsigned char* bgr)
{
    // A red of 16 becomes 128 | 4 = 132, and a green of 63 becomes 252 | 3 = 255.
    const unsigned r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    bgr[0] = static_cast<unsigned char>(b << 3 | b >> 2);
    bgr[1] = static_cast<unsigned char>(g << 2 | g >> 4);
    bgr[2] = static_cast<unsigned char>(r << 3 | r >> 2);
}

// The colour half of a DXT block. Only DXT1 knows the three-colour mode with transparent black.
void decodeColourBlock(const unsigned char* block, unsigned char* out, bool allowThreeColourMode)
{
    const std::uint32_t c0 = block[0] | block[1] << 8;
    const std::uint32_t c1 = block[2] | block[3] << 8;
    unsigned char palette[4][4];
    expand565(c0, palette[0]);
    expand565(c1, palette[1]);
    palette[0][3] = palette[1][3] = 255;
    for (int ch = 0; ch < 3; ++ch) {
        const int a = palette[0][ch], b = palette[1][ch];
        // The order of the two raw 16-bit colours selects the mode. End bytes 255 and 0 give 170
        // and 85 in the four-colour mode, but 127 and a black entry in the three-colour one.
        if (c0 > c1 || !allowThreeColourMode) {
            palette[2][ch] = static_cast<unsigned char>((2 * a + b) / 3);
            palette[3][ch] = static_cast<unsigned char>((a + 2 * b) / 3);
        } else {
            palette[2][ch] = static_cast<unsigned char>((a + b) / 2);
            palette[3][ch] = 0;
        }
    }
    palette[2][3] = 255;
    palette[3][3] = (c0 > c1 || !allowThreeColourMode) ? 255 : 0;
    // Each pixel takes two bits, the first pixel the lowest two, and the pixels run row by row
    // through the 4x4 block.
    const std::uint32_t indices = readU32(block + 4);
    for (int i = 0; i < 16; ++i) {
        std::memcpy(out + i * 4, palette[(indices >> (2 * i)) & 3], 4);
    }
}

// Scales one masked channel to a byte. For mask 0x7E0 the shift is 5 and max is 63.
struct ChannelMask
{
    std::uint32_t mask;
    int shift = 0;
    std::uint32_t max = 0;

    explicit ChannelMask(std::uint32_t m) : mask(m)
    {
        // A zero mask has no set bit to stop the loop; it keeps max at 0, which extract takes as
        // an absent channel.
        if (mask != 0) {
            while (((mask >> shift) & 1) == 0) {
                ++shift;
            }
            max = mask >> shift;
        }
    }

    unsigned char extract(std::uint32_t pixel, unsigned char absent) const
    {
        if (max == 0) {
            return absent;
        }
        // Adding max / 2 rounds to nearest: 16 of 31 gives (4080 + 15) / 31 = 132. The 64-bit type
        // keeps the product from overflowing with wide masks.
        const std::uint64_t v = (pixel & mask) >> shift;
        return static_cast<unsigned char>((v * 255 + max / 2) / max);
    }
};

// decodeBlock and blockBytes are set only for compressed images, bytesPerPixel and pitch only for
// uncompressed ones.
struct Layout
{
    bool compressed = false;
    void (*decodeBlock)(const unsigned char*, unsigned char*) = nullptr;
    std::size_t blockBytes = 0;
    std::size_t bytesPerPixel = 0;
    std::size_t pitch = 0;
    std::size_t required = 0; // bytes of the top level after the header
};

// Width and height must be nonzero, because height - 1 below would wrap around.
Layout layoutOf(const G_DDSHeader& h, const char* source)
{
    Layout l;
    const std::size_t width = h.width, height = h.height;
    if (h.pixelFormatFlags & G_DDS::kPixelFormatFourCC) {
        l.compressed = true;
        if (h.fourCC == G_DDS::kFourCC_DXT1) {
            l.decodeBlock = G_DDS::decodeDXT1Block;
            l.blockBytes = 8;
        } else if (h.fourCC == G_DDS::kFourCC_DXT3) {
            l.decodeBlock = G_DDS::decodeDXT3Block;
            l.blockBytes = 16;
        } else if (h.fourCC == G_DDS::kFourCC_DXT5) {
            l.decodeBlock = G_DDS::decodeDXT5Block;
            l.blockBytes = 16;
        } else {
            fail(source, "Unsupported compression type (only DXT1, DXT3 and DXT5 are supported)");
        }
        // Partial blocks are stored whole, so a 5x5 DXT1 image needs 2 * 2 * 8 = 32 bytes.
        l.required = ((width + 3) / 4) * ((height + 3) / 4) * l.blockBytes;
        return l;
    }
    if (!(h.pixelFormatFlags & G_DDS::kPixelFormatRGB) ||
        (h.rgbBitCount != 16 && h.rgbBitCount != 24 && h.rgbBitCount != 32)) {
        fail(source, "Unsupported pixel format (only DXT1, DXT3, DXT5 and 16, 24 or 32 bit RGB are supported)");
    }
    l.bytesPerPixel = h.rgbBitCount / 8;
    l.pitch = width * l.bytesPerPixel;
    // The header's pitch counts only when it exceeds the tight row, which allows for padding and
    // keeps rows from overlapping.
    if ((h.flags & G_DDS::kFlagPitch) && h.pitchOrLinearSize > l.pitch) {
        l.pitch = h.pitchOrLinearSize;
    }
    // The last row needs no padding: 3 pixels of 24 bits in 2 rows at pitch 12 need 12 + 9 = 21
    // bytes.
    l.required = l.pitch * (height - 1) + width * l.bytesPerPixel;
    return l;
}

} // namespace

G_DDSHeader G_DDS::parseHeader(const unsigned char* data, std::size_t size, const char* source)
{
    // This must come first, since the reads below need the whole header to be present.
    if (size < kHeaderSize) {
        fail(source, "File is shorter than its header");
    }
    if (std::memcmp(data, "DDS ", 4) != 0) {
        fail(source, "Missing DDS magic");
    }
    // The offsets below count from the byte after the four-byte magic.
    const unsigned char* d = data + 4;
    if (readU32(d) != 124 || readU32(d + 72) != 32) {
        fail(source, "Surface description has the wrong size");
    }
    G_DDSHeader h;
    h.flags = readU32(d + 4);
    h.height = readU32(d + 8);
    h.width = readU32(d + 12);
    h.pitchOrLinearSize = readU32(d + 16);
    h.depth = readU32(d + 20);
    h.mipMapCount = readU32(d + 24);
    h.pixelFormatFlags = readU32(d + 76);
    h.fourCC = readU32(d + 80);
    h.rgbBitCount = readU32(d + 84);
    h.redMask = readU32(d + 88);
    h.greenMask = readU32(d + 92);
    h.blueMask = readU32(d + 96);
    h.alphaMask = readU32(d + 100);
    h.caps = readU32(d + 104);
    h.caps2 = readU32(d + 108);
    // Zero sides have to be refused before layoutOf is called.
    if (h.width == 0 || h.height == 0 || h.width > kMaxSide || h.height > kMaxSide) {
        fail(source, "Invalid surface size");
    }
    // Checked here, before anyone sizes a pixel buffer from the header.
    if (layoutOf(h, source).required > size - kHeaderSize) {
        fail(source, "Pixel data ends early");
    }
    return h;
}

void G_DDS::decode(const G_DDSHeader& h, const unsigned char* data, std::size_t size, unsigned char* out,
                   const char* source)
{
    const std::size_t width = h.width, height = h.height;
    const unsigned char* pixels = data + kHeaderSize;
    const Layout l = layoutOf(h, source);
    // The length is tested again because size arrives separately from the header. The first
    // comparison keeps the subtraction from wrapping.
    if (size < kHeaderSize || l.required > size - kHeaderSize) {
        fail(source, "Pixel data ends early");
    }

    if (l.compressed) {
        const std::size_t blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
        unsigned char block[64];
        for (std::size_t by = 0; by < blocksY; ++by) {
            for (std::size_t bx = 0; bx < blocksX; ++bx) {
                l.decodeBlock(pixels + (by * blocksX + bx) * l.blockBytes, block);
                // The bounds cut off the part of an edge block outside the image: at width 5 the
                // second block supplies one column.
                for (std::size_t y = 0; y < 4 && by * 4 + y < height; ++y) {
                    for (std::size_t x = 0; x < 4 && bx * 4 + x < width; ++x) {
                        std::memcpy(out + ((by * 4 + y) * width + bx * 4 + x) * 4, block + (y * 4 + x) * 4, 4);
                    }
                }
            }
        }
        return;
    }

    const ChannelMask red(h.redMask), green(h.greenMask), blue(h.blueMask);
    // The alpha mask counts only when the header flags alpha; otherwise extract returns its
    // fallback and the pixels are opaque.
    const ChannelMask alpha((h.pixelFormatFlags & kPixelFormatAlphaPixels) ? h.alphaMask : 0);
    for (std::size_t y = 0; y < height; ++y) {
        // Source rows advance by the pitch, while output rows are tightly packed.
        const unsigned char* row = pixels + y * l.pitch;
        for (std::size_t x = 0; x < width; ++x) {
            std::uint32_t v = 0;
            // Pixels are stored low byte first, and the masks apply to the assembled value.
            for (std::size_t i = 0; i < l.bytesPerPixel; ++i) {
                v |= std::uint32_t(row[x * l.bytesPerPixel + i]) << (8 * i);
            }
            unsigned char* o = out + (y * width + x) * 4;
            o[0] = blue.extract(v, 0);
            o[1] = green.extract(v, 0);
            o[2] = red.extract(v, 0);
            o[3] = alpha.extract(v, 255);
        }
    }
}

void G_DDS::decodeDXT1Block(const unsigned char* block, unsigned char* out)
{
    decodeColourBlock(block, out, true);
}

void G_DDS::decodeDXT3Block(const unsigned char* block, unsigned char* out)
{
    // Colours follow the eight alpha bytes. This call also writes alpha 255, so it must precede
    // the loop that stores the real alpha.
    decodeColourBlock(block + 8, out, false);
    for (int i = 0; i < 16; ++i) {
        // The low nibble belongs to the earlier pixel. Multiplying by 17 maps 15 to 255 and 8 to
        // 136.
        const unsigned nibble = (block[i / 2] >> (4 * (i % 2))) & 15;
        out[i * 4 + 3] = static_cast<unsigned char>(nibble * 17);
    }
}

void G_DDS::decodeDXT5Block(const unsigned char* block, unsigned char* out)
{
    decodeColourBlock(block + 8, out, false);
    const int a0 = block[0], a1 = block[1];
    int alphas[8] = {a0, a1};
    // The order of the end values selects the table: 255 and 0 give six steps from 218 down to 36,
    // while 0 and 255 give four steps, the first 51, plus fixed 0 and 255.
    if (a0 > a1) {
        for (int i = 0; i < 6; ++i) {
            alphas[2 + i] = ((6 - i) * a0 + (1 + i) * a1) / 7;
        }
    } else {
        for (int i = 0; i < 4; ++i) {
            alphas[2 + i] = ((4 - i) * a0 + (1 + i) * a1) / 5;
        }
        alphas[6] = 0;
        alphas[7] = 255;
    }
    // Sixteen three-bit indices fill 48 bits, more than a 32-bit word holds.
    std::uint64_t indices = 0;
    for (int i = 0; i < 6; ++i) {
        indices |= std::uint64_t(block[2 + i]) << (8 * i);
    }
    for (int i = 0; i < 16; ++i) {
        out[i * 4 + 3] = static_cast<unsigned char>(alphas[(indices >> (3 * i)) & 7]);
    }
}
