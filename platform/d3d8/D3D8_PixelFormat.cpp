/*
 * Converts rows of uncompressed Direct3D 8 pixels to and from 0xAARRGGBB words and answers layout
 * questions, all from one constant table of formats. A caller looks an entry up with info, checks
 * isConvertible, then calls unpack or pack once per row. Both try three paths in order: a plain
 * copy for the two 32-bit colour formats, masks fixed at compile time for five 16-bit formats, and
 * a loop driven by the entry's masks for the rest. The last two scale channels through the same
 * compile-time tables. Nothing here changes after it is built, so calls do not affect one another.
 */
#include "D3D8_PixelFormat.h"

#include <bit>
#include <cstring>

namespace {
using Kind = D3D8_FormatKind;

// Columns follow the field order of D3D8_FormatInfo: format, kind, bytes per pixel, bytes per
// block, then the alpha, red, green and blue masks. Masks apply to the word readPixel assembles
// low byte first, so red in R5G6B5 (0xF800) is the top five bits of the second byte. Each mask
// must be one unbroken run of bits, because Channel takes its width from the number of bits set.
constexpr D3D8_FormatInfo kFormats[] = {
    {D3DFMT_R8G8B8, Kind::Colour, 3, 0, 0, 0xFF0000, 0xFF00, 0xFF},
    {D3DFMT_A8R8G8B8, Kind::Colour, 4, 0, 0xFF000000, 0xFF0000, 0xFF00, 0xFF},
    {D3DFMT_X8R8G8B8, Kind::Colour, 4, 0, 0, 0xFF0000, 0xFF00, 0xFF},
    {D3DFMT_R5G6B5, Kind::Colour, 2, 0, 0, 0xF800, 0x7E0, 0x1F},
    {D3DFMT_X1R5G5B5, Kind::Colour, 2, 0, 0, 0x7C00, 0x3E0, 0x1F},
    {D3DFMT_A1R5G5B5, Kind::Colour, 2, 0, 0x8000, 0x7C00, 0x3E0, 0x1F},
    {D3DFMT_A4R4G4B4, Kind::Colour, 2, 0, 0xF000, 0xF00, 0xF0, 0xF},
    {D3DFMT_R3G3B2, Kind::Colour, 1, 0, 0, 0xE0, 0x1C, 0x3},
    {D3DFMT_A8, Kind::Alpha, 1, 0, 0xFF, 0, 0, 0},
    {D3DFMT_A8R3G3B2, Kind::Colour, 2, 0, 0xFF00, 0xE0, 0x1C, 0x3},
    {D3DFMT_X4R4G4B4, Kind::Colour, 2, 0, 0, 0xF00, 0xF0, 0xF},
    {D3DFMT_A8P8, Kind::Palette, 2, 0, 0xFF00, 0, 0, 0},
    {D3DFMT_P8, Kind::Palette, 1, 0, 0, 0, 0, 0},
    {D3DFMT_L8, Kind::Luminance, 1, 0, 0, 0xFF, 0, 0},
    {D3DFMT_A8L8, Kind::Luminance, 2, 0, 0xFF00, 0xFF, 0, 0},
    {D3DFMT_A4L4, Kind::Luminance, 1, 0, 0xF0, 0xF, 0, 0},
    {D3DFMT_V8U8, Kind::Bump, 2, 0, 0, 0, 0xFF00, 0xFF},
    {D3DFMT_L6V5U5, Kind::Bump, 2, 0, 0, 0xFC00, 0x3E0, 0x1F},
    {D3DFMT_X8L8V8U8, Kind::Bump, 4, 0, 0xFF000000, 0xFF0000, 0xFF00, 0xFF},
    {D3DFMT_Q8W8V8U8, Kind::Bump, 4, 0, 0xFF000000, 0xFF0000, 0xFF00, 0xFF},
    {D3DFMT_V16U16, Kind::Bump, 4, 0, 0, 0, 0xFFFF0000, 0xFFFF},
    {D3DFMT_W11V11U10, Kind::Bump, 4, 0, 0, 0xFFE00000, 0x1FFC00, 0x3FF},
    {D3DFMT_DXT1, Kind::Compressed, 0, 8, 0, 0, 0, 0},
    {D3DFMT_DXT2, Kind::Compressed, 0, 16, 0, 0, 0, 0},
    {D3DFMT_DXT3, Kind::Compressed, 0, 16, 0, 0, 0, 0},
    {D3DFMT_DXT4, Kind::Compressed, 0, 16, 0, 0, 0, 0},
    {D3DFMT_DXT5, Kind::Compressed, 0, 16, 0, 0, 0, 0},
    {D3DFMT_D16_LOCKABLE, Kind::Depth, 2, 0, 0, 0, 0, 0},
    {D3DFMT_D32, Kind::Depth, 4, 0, 0, 0, 0, 0},
    {D3DFMT_D15S1, Kind::Depth, 2, 0, 0, 0, 0, 0},
    {D3DFMT_D24S8, Kind::Depth, 4, 0, 0, 0, 0, 0},
    {D3DFMT_D24X8, Kind::Depth, 4, 0, 0, 0, 0, 0},
    {D3DFMT_D24X4S4, Kind::Depth, 4, 0, 0, 0, 0, 0},
    {D3DFMT_D16, Kind::Depth, 2, 0, 0, 0, 0, 0},
    {D3DFMT_INDEX16, Kind::Index, 2, 0, 0, 0, 0, 0},
};

// A channel of up to 8 bits scales to and from 0..255 through tables that hold what the rounding formulas
// below give, [bits][value]: textures are converted a row at a time, and the formulas' divisions cost more than
// the rest of a pixel's conversion.
struct ScaleTables
{
    // The first index is the channel's width, so row 0 stays zero and unused by Channel. In a row
    // for fewer than 8 bits, entries past the largest value stay zero; a masked and shifted
    // channel cannot reach them.
    BYTE expand[9][256];
    BYTE compress[9][256];
};

constexpr ScaleTables makeScaleTables()
{
    // Adding half the divisor before dividing rounds to nearest. A 5-bit 16 expands to (16 * 255 +
    // 15) / 31 = 132, and 132 compresses to (132 * 31 + 127) / 255 = 16, the value it came from.
    ScaleTables tables{};
    for (unsigned bits = 1; bits <= 8; ++bits) {
        const unsigned maximum = (1u << bits) - 1;
        for (unsigned value = 0; value <= maximum; ++value)
            tables.expand[bits][value] = BYTE((value * 255 + maximum / 2) / maximum);
        for (unsigned value8 = 0; value8 < 256; ++value8)
            tables.compress[bits][value8] = BYTE((value8 * maximum + 127) / 255);
    }
    return tables;
}

constexpr ScaleTables kScaleTables = makeScaleTables();

// One channel of a pixel word: where it sits and how many bits it has.
struct Channel
{
    // 0 for an absent channel: countr_zero of 0 is 32, and shifting a 32-bit word that far is
    // undefined.
    unsigned shift;
    unsigned bits;
    DWORD mask;
    // Null for an absent channel and for one wider than 8 bits; expand and compress test this to
    // choose their path.
    const BYTE* expandTable = nullptr;   // channels of 1 to 8 bits
    const BYTE* compressTable = nullptr; // channels of 1 to 8 bits

    explicit Channel(DWORD m) : shift(m ? unsigned(std::countr_zero(m)) : 0), bits(unsigned(std::popcount(m))), mask(m)
    {
        if (bits >= 1 && bits <= 8) {
            expandTable = kScaleTables.expand[bits];
            compressTable = kScaleTables.compress[bits];
        }
    }

    // The channel's value scaled to 0..255, rounded to nearest.
    DWORD expand(DWORD pixel) const
    {
        if (expandTable)
            return expandTable[(pixel & mask) >> shift];
        // An absent channel reads as 0. That would make a format without alpha transparent, so
        // unpackPixels does not ask for alpha when its mask is 0.
        if (bits == 0)
            return 0;
        // Wide channels, such as the 16 bits of V16U16, have no table and use the formula. It runs
        // in 64 bits so that neither 1 << bits nor value * 255 can overflow, even for a 32-bit
        // mask. A 10-bit 512 gives (512 * 255 + 511) / 1023 = 128.
        const std::uint64_t value = (pixel & mask) >> shift;
        const std::uint64_t maximum = (std::uint64_t(1) << bits) - 1;
        return DWORD((value * 255 + maximum / 2) / maximum);
    }

    // A 0..255 value scaled to the channel's width, rounded to nearest, in place.
    DWORD compress(DWORD value8) const
    {
        // The index is cut to 8 bits to stay inside the table row. Masking after the shift keeps
        // the result out of the neighbouring channels.
        if (compressTable)
            return (DWORD(compressTable[value8 & 0xFF]) << shift) & mask;
        if (bits == 0)
            return 0;
        const std::uint64_t maximum = (std::uint64_t(1) << bits) - 1;
        const std::uint64_t value = (std::uint64_t(value8) * maximum + 127) / 255;
        return DWORD(value << shift) & mask;
    }
};

// Assembles the word byte by byte, low byte first, so the source needs no alignment and 3-byte
// pixels work like the others.
template <UINT Bytes> DWORD readPixel(const BYTE* p)
{
    DWORD value = 0;
    for (UINT i = 0; i < Bytes; ++i)
        value |= DWORD(p[i]) << (8 * i);
    return value;
}

// The mirror of readPixel: low byte first, and bits above the pixel's size are dropped.
template <UINT Bytes> void writePixel(BYTE* p, DWORD value)
{
    for (UINT i = 0; i < Bytes; ++i)
        p[i] = BYTE(value >> (8 * i));
}

// Rec. 709 weights in 1/256: a grey keeps its value exactly.
DWORD luminanceOf(DWORD argb)
{
    // The weights 54, 183 and 19 add up to 256, and the 128 rounds the shift to nearest. Pure red
    // gives (255 * 54 + 128) >> 8 = 54.
    const DWORD r = (argb >> 16) & 0xFF;
    const DWORD g = (argb >> 8) & 0xFF;
    const DWORD b = argb & 0xFF;
    return (r * 54 + g * 183 + b * 19 + 128) >> 8;
}
} // namespace

// A linear search; the result points into the constant table, so it stays valid for the whole run
// and must not be freed.
const D3D8_FormatInfo* D3D8_PixelFormat::info(D3DFORMAT format)
{
    for (const D3D8_FormatInfo& entry : kFormats) {
        if (entry.format == format)
            return &entry;
    }
    return nullptr;
}

UINT D3D8_PixelFormat::rowPitch(const D3D8_FormatInfo& info, UINT width)
{
    // A partly covered block counts as a whole one: a DXT1 row 5 pixels wide takes (5 + 3) / 4 = 2
    // blocks, 16 bytes.
    if (info.kind == D3D8_FormatKind::Compressed)
        return ((width + 3) / 4) * info.blockBytes;
    // No padding is added at a row's end: 3 pixels of R8G8B8 take 9 bytes.
    return width * info.bytesPerPixel;
}

UINT D3D8_PixelFormat::rowCount(const D3D8_FormatInfo& info, UINT height)
{
    return info.kind == D3D8_FormatKind::Compressed ? (height + 3) / 4 : height;
}

// unpack and pack do not check the kind themselves. A block format has 0 bytes per pixel and would
// land in their 4-byte case, so callers have to ask here first.
bool D3D8_PixelFormat::isConvertible(const D3D8_FormatInfo& info)
{
    return info.kind == D3D8_FormatKind::Colour || info.kind == D3D8_FormatKind::Luminance ||
           info.kind == D3D8_FormatKind::Alpha || info.kind == D3D8_FormatKind::Bump;
}

namespace {
// The pixel size is a template argument, which gives readPixel's loop a fixed length, and the
// channels are set up once per call instead of once per pixel.
template <UINT Bytes> void unpackPixels(const D3D8_FormatInfo& info, const BYTE* source, DWORD* argb, UINT count)
{
    const Channel a(info.alphaMask), r(info.redMask), g(info.greenMask), b(info.blueMask);
    const bool luminance = info.kind == D3D8_FormatKind::Luminance;
    for (UINT i = 0; i < count; ++i, source += Bytes) {
        const DWORD pixel = readPixel<Bytes>(source);
        const DWORD alpha = info.alphaMask ? a.expand(pixel) : 0xFF;
        DWORD red = r.expand(pixel), green = g.expand(pixel), blue = b.expand(pixel);
        // Luminance sits in the red mask while the green and blue masks are 0, so both would
        // otherwise read as black.
        if (luminance)
            green = blue = red;
        argb[i] = (alpha << 24) | (red << 16) | (green << 8) | blue;
    }
}

// Channels the format lacks compress to 0, so packing to a format without alpha drops it. For
// luminance formats the weighted grey goes in through the red mask.
template <UINT Bytes> void packPixels(const D3D8_FormatInfo& info, const DWORD* argb, BYTE* destination, UINT count)
{
    const Channel a(info.alphaMask), r(info.redMask), g(info.greenMask), b(info.blueMask);
    const bool luminance = info.kind == D3D8_FormatKind::Luminance;
    for (UINT i = 0; i < count; ++i, destination += Bytes) {
        const DWORD colour = argb[i];
        const DWORD red = luminance ? luminanceOf(colour) : (colour >> 16) & 0xFF;
        const DWORD pixel =
            a.compress(colour >> 24) | r.compress(red) | g.compress((colour >> 8) & 0xFF) | b.compress(colour & 0xFF);
        writePixel<Bytes>(destination, pixel);
    }
}

// The 16-bit colour formats textures are most often stored in, with their masks known when compiled: the
// channels' places become constants and each channel one table look-up.
template <DWORD A, DWORD R, DWORD G, DWORD B> struct Fixed16
{
    static constexpr unsigned shift(DWORD mask) { return mask ? unsigned(std::countr_zero(mask)) : 0; }
    // The bit count picks the table row, so no mask given to Fixed16 may have more than 8 bits.
    static constexpr const BYTE* expandTable(DWORD mask) { return kScaleTables.expand[std::popcount(mask)]; }
    static constexpr const BYTE* compressTable(DWORD mask) { return kScaleTables.compress[std::popcount(mask)]; }

    static DWORD expand(DWORD pixel)
    {
        DWORD alpha = 0xFF;
        if constexpr (A != 0)
            alpha = expandTable(A)[(pixel & A) >> shift(A)];
        return alpha << 24 | DWORD(expandTable(R)[(pixel & R) >> shift(R)]) << 16 |
               DWORD(expandTable(G)[(pixel & G) >> shift(G)]) << 8 | expandTable(B)[(pixel & B) >> shift(B)];
    }

    // Every word of the format expanded once, when the format is first read: a texture's levels are read
    // again at each upload, millions of texels at start-up.
    struct Words
    {
        // 65536 words of 4 bytes, 256 KB for each format that is read.
        DWORD argb[65536];
        Words()
        {
            for (DWORD word = 0; word < 65536; ++word)
                argb[word] = expand(word);
        }
    };

    static void unpack(const BYTE* source, DWORD* argb, UINT count)
    {
        // Built on the first call, separately for each set of masks, so a format that is never
        // read costs nothing.
        static const Words words;
        for (UINT i = 0; i < count; ++i, source += 2)
            argb[i] = words.argb[DWORD(source[0]) | DWORD(source[1]) << 8];
    }

    static void pack(const DWORD* argb, BYTE* destination, UINT count)
    {
        for (UINT i = 0; i < count; ++i, destination += 2) {
            const DWORD colour = argb[i];
            // No masking is needed, since a compressed value never exceeds its channel's width. In
            // R5G6B5, 0xFFFF8040 becomes red 31, green 32 and blue 8, the word 0xFC08, stored as
            // the bytes 08 FC.
            DWORD pixel = DWORD(compressTable(R)[(colour >> 16) & 0xFF]) << shift(R) |
                          DWORD(compressTable(G)[(colour >> 8) & 0xFF]) << shift(G) |
                          DWORD(compressTable(B)[colour & 0xFF]) << shift(B);
            if constexpr (A != 0)
                pixel |= DWORD(compressTable(A)[colour >> 24]) << shift(A);
            destination[0] = BYTE(pixel);
            destination[1] = BYTE(pixel >> 8);
        }
    }
};

using R5G6B5 = Fixed16<0, 0xF800, 0x7E0, 0x1F>;
using X1R5G5B5 = Fixed16<0, 0x7C00, 0x3E0, 0x1F>;
using A1R5G5B5 = Fixed16<0x8000, 0x7C00, 0x3E0, 0x1F>;
using A4R4G4B4 = Fixed16<0xF000, 0xF00, 0xF0, 0xF>;
using X4R4G4B4 = Fixed16<0, 0xF00, 0xF0, 0xF>;
} // namespace

void D3D8_PixelFormat::unpack(const D3D8_FormatInfo& info, const BYTE* source, DWORD* argb, UINT count)
{
    // These formats already have the layout of an ARGB word. The unused byte of X8R8G8B8 can hold
    // anything, so it is overwritten with opaque alpha after the copy.
    if (info.format == D3DFMT_A8R8G8B8 || info.format == D3DFMT_X8R8G8B8) {
        std::memcpy(argb, source, std::size_t(count) * 4);
        if (info.format == D3DFMT_X8R8G8B8) {
            for (UINT i = 0; i < count; ++i)
                argb[i] |= 0xFF000000u;
        }
        return;
    }
    // The masks in these five types repeat those in kFormats; a change to one has to be made in
    // the other.
    switch (info.format) {
    case D3DFMT_R5G6B5:
        return R5G6B5::unpack(source, argb, count);
    case D3DFMT_X1R5G5B5:
        return X1R5G5B5::unpack(source, argb, count);
    case D3DFMT_A1R5G5B5:
        return A1R5G5B5::unpack(source, argb, count);
    case D3DFMT_A4R4G4B4:
        return A4R4G4B4::unpack(source, argb, count);
    case D3DFMT_X4R4G4B4:
        return X4R4G4B4::unpack(source, argb, count);
    default:
        break;
    }
    switch (info.bytesPerPixel) {
    case 1:
        return unpackPixels<1>(info, source, argb, count);
    case 2:
        return unpackPixels<2>(info, source, argb, count);
    case 3:
        return unpackPixels<3>(info, source, argb, count);
    default:
        return unpackPixels<4>(info, source, argb, count);
    }
}

void D3D8_PixelFormat::pack(const D3D8_FormatInfo& info, const DWORD* argb, BYTE* destination, UINT count)
{
    if (info.format == D3DFMT_A8R8G8B8 || info.format == D3DFMT_X8R8G8B8) {
        std::memcpy(destination, argb, std::size_t(count) * 4);
        // Byte 3 is the unused one; it is stored as 0, as packPixels stores the missing alpha of
        // other formats.
        if (info.format == D3DFMT_X8R8G8B8) {
            for (UINT i = 0; i < count; ++i)
                destination[i * 4 + 3] = 0;
        }
        return;
    }
    switch (info.format) {
    case D3DFMT_R5G6B5:
        return R5G6B5::pack(argb, destination, count);
    case D3DFMT_X1R5G5B5:
        return X1R5G5B5::pack(argb, destination, count);
    case D3DFMT_A1R5G5B5:
        return A1R5G5B5::pack(argb, destination, count);
    case D3DFMT_A4R4G4B4:
        return A4R4G4B4::pack(argb, destination, count);
    case D3DFMT_X4R4G4B4:
        return X4R4G4B4::pack(argb, destination, count);
    default:
        break;
    }
    switch (info.bytesPerPixel) {
    case 1:
        return packPixels<1>(info, argb, destination, count);
    case 2:
        return packPixels<2>(info, argb, destination, count);
    case 3:
        return packPixels<3>(info, argb, destination, count);
    default:
        return packPixels<4>(info, argb, destination, count);
    }
}
