/*
 * Turns the header of a DDS file in memory into an image description whose levels point back into
 * the caller's bytes, so that memory must outlive the result. The header is checked first, then
 * the format is taken from the FourCC or found by matching bit masks, and last the mip chain is
 * walked, adding up level sizes and refusing the file once a level would run past the end. No
 * pixels are copied or converted.
 */
#include "D3DX8_Dds.h"

#include "D3D8_PixelFormat.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr DWORD kMagic = 0x20534444; // "DDS "
constexpr DWORD kDescriptionSize = 124;
constexpr DWORD kMipCountFlag = 0x20000;
constexpr DWORD kDepthFlag = 0x800000;
constexpr DWORD kPixelAlpha = 0x1;
constexpr DWORD kPixelFourCC = 0x4;
constexpr DWORD kPixelRgb = 0x40;
constexpr DWORD kPixelLuminance = 0x20000;
constexpr DWORD kCubeMap = 0x200;
constexpr DWORD kVolume = 0x200000;
constexpr UINT kMaxSize = 16384;

DWORD word(const BYTE* data, std::size_t offset)
{
    // Copying the bytes works at any alignment; the caller must have made sure that four bytes
    // exist at the offset.
    DWORD value;
    std::memcpy(&value, data + offset, 4);
    return value;
}

// The uncompressed format whose bits and masks the file's pixel format states.
D3DFORMAT uncompressedFormat(DWORD flags, DWORD bits, DWORD red, DWORD green, DWORD blue, DWORD alpha)
{
    // Without the alpha flag the file's alpha mask is ignored, so only candidates with a zero
    // alpha mask can match.
    if (!(flags & kPixelAlpha))
        alpha = 0;
    static constexpr D3DFORMAT kCandidates[] = {
        D3DFMT_R8G8B8,   D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,   D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5,
        D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4, D3DFMT_R3G3B2,   D3DFMT_A8R3G3B2, D3DFMT_L8,       D3DFMT_A8L8,
    };
    for (D3DFORMAT candidate : kCandidates) {
        const D3D8_FormatInfo& info = *D3D8_PixelFormat::info(candidate);
        const bool luminance = info.kind == D3D8_FormatKind::Luminance;
        if (luminance != ((flags & kPixelLuminance) != 0) || info.bytesPerPixel * 8 != bits)
            continue;
        // For luminance only the red and alpha masks are compared, whatever the file holds in
        // green and blue.
        if (info.redMask == red && info.alphaMask == alpha &&
            (luminance || (info.greenMask == green && info.blueMask == blue)))
            return candidate;
    }
    return D3DFMT_UNKNOWN;
}
} // namespace

std::optional<D3DX8_DdsImage> D3DX8_Dds::parse(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const BYTE*>(data);
    // The size test stands before the word reads, which would otherwise touch bytes beyond a short
    // file.
    if (!bytes || size < kHeaderBytes || word(bytes, 0) != kMagic || word(bytes, 4) != kDescriptionSize)
        return std::nullopt;
    // From here on offsets count from the description, behind the 4-byte magic: d + 8 is byte 12
    // of the file.
    const BYTE* d = bytes + 4;
    const DWORD flags = word(d, 4);
    D3DX8_DdsImage image{};
    image.height = word(d, 8);
    image.width = word(d, 12);
    image.depth = (flags & kDepthFlag) ? std::max<DWORD>(word(d, 20), 1) : 1;
    image.mipLevels = (flags & kMipCountFlag) ? std::max<DWORD>(word(d, 24), 1) : 1;
    const DWORD pixelFlags = word(d, 76);
    const DWORD caps2 = word(d, 108);
    // At most 32 levels keeps the shifts by level below narrower than a UINT's 32 bits.
    if (image.width == 0 || image.height == 0 || image.width > kMaxSize || image.height > kMaxSize ||
        image.depth > kMaxSize || image.mipLevels > 32)
        return std::nullopt;
    if (pixelFlags & kPixelFourCC) {
        const DWORD fourCC = word(d, 80);
        if (fourCC != D3DFMT_DXT1 && fourCC != D3DFMT_DXT3 && fourCC != D3DFMT_DXT5)
            return std::nullopt;
        image.format = D3DFORMAT(fourCC);
    } else if (pixelFlags & (kPixelRgb | kPixelLuminance)) {
        image.format = uncompressedFormat(pixelFlags, word(d, 84), word(d, 88), word(d, 92), word(d, 96), word(d, 100));
        if (image.format == D3DFMT_UNKNOWN)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // The cube flag wins over the volume flag, and a volume of depth 1 is treated as a plain
    // texture.
    image.resourceType = (caps2 & kCubeMap)                     ? D3DRTYPE_CUBETEXTURE
                         : (caps2 & kVolume) && image.depth > 1 ? D3DRTYPE_VOLUMETEXTURE
                                                                : D3DRTYPE_TEXTURE;
    const D3D8_FormatInfo& info = *D3D8_PixelFormat::info(image.format);
    std::size_t offset = kHeaderBytes;
    for (UINT level = 0; level < image.mipLevels; ++level) {
        const UINT w = std::max(image.width >> level, 1u), h = std::max(image.height >> level, 1u);
        const UINT slices = std::max(image.depth >> level, 1u);
        const UINT pitch = D3D8_PixelFormat::rowPitch(info, w);
        const std::size_t sliceBytes = std::size_t(pitch) * D3D8_PixelFormat::rowCount(info, h);
        const std::size_t levelBytes = sliceBytes * slices;
        // Subtracting after the first test avoids a sum that could wrap around and seem to fit.
        if (offset > size || levelBytes > size - offset)
            return std::nullopt;
        image.levels.push_back({w, h, pitch, bytes + offset});
        offset += levelBytes;
        if (w == 1 && h == 1 && slices == 1 && level + 1 < image.mipLevels) {
            // A chain cannot go below 1 x 1; a larger count is the file's mistake.
            image.mipLevels = level + 1;
            break;
        }
    }
    return image;
}
