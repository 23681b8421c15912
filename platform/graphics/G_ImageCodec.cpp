#include "G_ImageCodec.h"

// The decoders run on outside bytes: only the formats the game uses, and no picture larger than any texture.
// JPEG is not among them: this stb version's JPEG reader writes past its Huffman tables on crafted files, so
// JPEG goes through libjpeg (G_JpegCodec.cpp).
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 16384
#include <stb/stb_image.h>

#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

unsigned u16(const unsigned char* p)
{
    return unsigned(p[0]) | unsigned(p[1]) << 8;
}

std::int64_t s32(const unsigned char* p)
{
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                     std::uint32_t(p[3]) << 24);
}

// stb reads zeros past the end of TGA and BMP data instead of failing, so a cut file would come out as a
// picture of its declared size (a few bytes can declare hundreds of megabytes). The pixel data a header
// announces must be there.
bool announcedPixelsPresent(const unsigned char* data, std::size_t size, std::string& error)
{
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
        // Past the end stb reads the rest of the header as zeros, and a paletted picture whose pixels then seem to
        // start inside the header indexes a palette it never read.
        if (size < 32 || (s32(data + 14) > 0 && std::uint64_t(14 + s32(data + 14)) > size)) {
            error = "BMP header cut short";
            return false;
        }
        // The 12-byte header keeps 16-bit sizes.
        const bool small = s32(data + 14) == 12;
        const std::int64_t offset = s32(data + 10);
        const std::int64_t width = small ? u16(data + 18) : s32(data + 18);
        const std::int64_t height = small ? static_cast<std::int16_t>(u16(data + 20)) : s32(data + 22);
        const unsigned bits = u16(data + (small ? 24 : 28));
        const std::int64_t rowBytes = ((std::max<std::int64_t>(width, 0) * bits + 31) / 32) * 4;
        if (offset < 0 || std::uint64_t(offset) + std::uint64_t(rowBytes) * std::uint64_t(std::abs(height)) > size) {
            error = "BMP pixel data ends early";
            return false;
        }
        return true;
    }
    static const unsigned char kPng[4] = {0x89, 'P', 'N', 'G'};
    if (size >= 4 && std::equal(kPng, kPng + 4, data)) {
        // PNG checks its own data, except that stb reserves what a chunk's length claims before reading it (a
        // few bytes can claim gigabytes) and copies a first image data chunk of no bytes into a buffer it has
        // not made yet (a memcpy to null). Every chunk must fit in the data.
        bool sawImageData = false;
        for (std::size_t at = 8; at + 8 <= size;) {
            const std::uint64_t length = std::uint64_t(data[at]) << 24 | std::uint64_t(data[at + 1]) << 16 |
                                         std::uint64_t(data[at + 2]) << 8 | data[at + 3];
            if (at + 12 + length > size) {
                error = "PNG chunk runs past the end of the data";
                return false;
            }
            const unsigned char* type = data + at + 4;
            if (std::equal(type, type + 4, "IDAT")) {
                if (length == 0 && !sawImageData) {
                    error = "PNG image data chunk is empty";
                    return false;
                }
                sawImageData = true;
            } else if (std::equal(type, type + 4, "IEND")) {
                break;
            }
            at += 12 + length;
        }
        return true;
    }
    // Anything else stb could read is TGA, which has no magic.
    if (size < 18) {
        error = "image data cut short";
        return false;
    }
    {
        const unsigned type = data[2], bits = data[16];
        const std::uint64_t pixels = std::uint64_t(u16(data + 12)) * u16(data + 14);
        const std::uint64_t pixelBytes = (bits + 7) / 8;
        std::uint64_t need = 18 + data[0] + (data[1] ? std::uint64_t(u16(data + 5)) * ((data[7] + 7) / 8) : 0);
        if (type == 1 || type == 2 || type == 3) {
            need += pixels * pixelBytes;
        } else if (type == 9 || type == 10 || type == 11) {
            need += (pixels + 127) / 128 * (1 + pixelBytes); // every run packet covers at most 128 pixels
        } else {
            return true;
        }
        if (need > size) {
            error = "TGA pixel data ends early";
            return false;
        }
    }
    return true;
}

// stb keeps a BMP's palette on the stack as it finds it: a palette with fewer entries than the pixels may index
// (the entries that fit between the header and the pixel data) leaves the rest of it unset, and those pixels
// come out as whatever the stack held, different at each decode. It also counts the palette of the 12-byte
// header from 12 bytes too far, losing four entries of even a whole one. Such a file is given a whole palette
// here, the missing entries black, laid out so that stb counts every entry and then finds the pixels. Empty when
// the file needs no change.
std::vector<unsigned char> completedBmpPalette(const unsigned char* data, std::size_t size)
{
    if (size < 18 || data[0] != 'B' || data[1] != 'M') {
        return {};
    }
    const std::int64_t offset = s32(data + 10), headerSize = s32(data + 14);
    if ((headerSize != 12 && headerSize < 40) || headerSize > 124 || std::uint64_t(14 + headerSize) > size ||
        offset < 0 || std::uint64_t(offset) > size) {
        return {};
    }
    const bool small = headerSize == 12;
    const unsigned bits = u16(data + (small ? 24 : 28));
    if (bits != 1 && bits != 4 && bits != 8) {
        return {};
    }
    const std::int64_t entryBytes = small ? 3 : 4;
    const std::int64_t paletteAt = 14 + headerSize;
    const std::int64_t whole = std::int64_t(1) << bits;
    const std::int64_t present = offset < paletteAt ? 0 : (offset - paletteAt) / entryBytes;
    if (!small && present >= whole) {
        return {}; // stb reads it whole, or refuses more than 256 entries
    }
    const std::int64_t kept = std::min(present, whole);
    std::vector<unsigned char> completed(data, data + paletteAt);
    completed.insert(completed.end(), data + paletteAt, data + paletteAt + kept * entryBytes);
    // After a 12-byte header stb skips 12 bytes more than the palette it counted.
    completed.resize(std::size_t(paletteAt + whole * entryBytes + (small ? 12 : 0)), 0);
    const std::uint32_t newOffset = static_cast<std::uint32_t>(completed.size());
    for (int i = 0; i < 4; ++i) {
        completed[std::size_t(10 + i)] = static_cast<unsigned char>(newOffset >> (8 * i));
    }
    completed.insert(completed.end(), data + offset, data + size);
    return completed;
}

// Uncompressed true-colour TGA, what the game's own pictures are, already holds blue, green, red (and alpha) in
// that order: its rows go straight from the bytes read into place instead of through stb's channel order and
// back. Anything else (and anything odd) is left to stb. The pixel data is known to be all there.
std::optional<g_codec::Decoded> decodeTrueColourTga(const unsigned char* data, std::size_t size)
{
    if (size < 18 || data[1] != 0 || data[2] != 2 || (data[16] != 24 && data[16] != 32)) {
        return std::nullopt;
    }
    const int width = static_cast<int>(u16(data + 12));
    const int height = static_cast<int>(u16(data + 14));
    if (width <= 0 || height <= 0 || width > STBI_MAX_DIMENSIONS || height > STBI_MAX_DIMENSIONS) {
        return std::nullopt;
    }
    const std::size_t pixelBytes = data[16] / 8u;
    const unsigned char* pixels = data + 18 + data[0];
    const bool topDown = (data[17] & 0x20) != 0;
    g_codec::Decoded d;
    d.width = width;
    d.height = height;
    // Rows go straight into the picture's buffer, which is not zero-filled first.
    const std::size_t rowBytes = std::size_t(width) * 4;
    d.bgra.resize(rowBytes * height);
    for (int row = 0; row < height; ++row) {
        const unsigned char* from = pixels + std::size_t(topDown ? row : height - 1 - row) * width * pixelBytes;
        unsigned char* to = d.bgra.data() + rowBytes * row;
        if (pixelBytes == 4) {
            std::memcpy(to, from, rowBytes);
            continue;
        }
        for (int x = 0; x < width; ++x, from += 3, to += 4) {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            to[3] = 255;
        }
    }
    return d;
}

} // namespace

namespace g_codec {

std::optional<Decoded> decodeCommon(const unsigned char* data, std::size_t size, std::string& error)
{
    if (size > std::size_t(INT_MAX)) {
        error = "too large";
        return std::nullopt;
    }
    if (!announcedPixelsPresent(data, size, error)) {
        return std::nullopt;
    }
    if (auto tga = decodeTrueColourTga(data, size)) {
        return tga;
    }
    const std::vector<unsigned char> completed = completedBmpPalette(data, size);
    if (!completed.empty()) {
        if (completed.size() > std::size_t(INT_MAX)) {
            error = "too large";
            return std::nullopt;
        }
        data = completed.data();
        size = completed.size();
    }
    int width = 0, height = 0, channels = 0;
    stbi_uc* rgba = stbi_load_from_memory(data, static_cast<int>(size), &width, &height, &channels, 4);
    if (!rgba) {
        const char* reason = stbi_failure_reason();
        error = reason ? reason : "unknown reason";
        return std::nullopt;
    }
    Decoded d;
    d.width = width;
    d.height = height;
    copyPixels(d.bgra, rgba, std::size_t(width) * height * 4);
    stbi_image_free(rgba);
    for (std::size_t i = 0; i < d.bgra.size(); i += 4) {
        std::swap(d.bgra[i], d.bgra[i + 2]);
    }
    return d;
}

bool decodeTgaInPlace(G_Image::Pixels& bytes, int& width, int& height)
{
    const unsigned char* data = bytes.data();
    const std::size_t size = bytes.size();
    std::string error;
    if (size > std::size_t(INT_MAX) || !announcedPixelsPresent(data, size, error) || size < 18 || data[1] != 0 ||
        data[2] != 2 || data[16] != 32) {
        return false;
    }
    const int w = static_cast<int>(u16(data + 12));
    const int h = static_cast<int>(u16(data + 14));
    if (w <= 0 || h <= 0 || w > STBI_MAX_DIMENSIONS || h > STBI_MAX_DIMENSIONS) {
        return false;
    }
    // The pixels are known to be all there: their blue, green, red, alpha order is already ours.
    const std::size_t rowBytes = std::size_t(w) * 4;
    const std::size_t offset = 18 + std::size_t(data[0]);
    const bool topDown = (data[17] & 0x20) != 0;
    unsigned char* pixels = bytes.data();
    std::memmove(pixels, pixels + offset, rowBytes * h);
    if (!topDown) {
        for (int top = 0, bottom = h - 1; top < bottom; ++top, --bottom) {
            std::swap_ranges(pixels + rowBytes * top, pixels + rowBytes * (top + 1), pixels + rowBytes * bottom);
        }
    }
    bytes.resize(rowBytes * h);
    width = w;
    height = h;
    return true;
}

bool checkCommonHeader(const unsigned char* data, std::size_t size, std::string& error)
{
    int width = 0, height = 0, channels = 0;
    if (size > std::size_t(INT_MAX) || !stbi_info_from_memory(data, static_cast<int>(size), &width, &height, &channels)) {
        const char* reason = size > std::size_t(INT_MAX) ? "too large" : stbi_failure_reason();
        error = reason ? reason : "unknown reason";
        return false;
    }
    return true;
}

void resize(const unsigned char* source, int sourceWidth, int sourceHeight, unsigned char* target, int targetWidth,
            int targetHeight, int targetStride)
{
    const stbir_filter horizontal = targetWidth < sourceWidth ? STBIR_FILTER_BOX : STBIR_FILTER_TRIANGLE;
    const stbir_filter vertical = targetHeight < sourceHeight ? STBIR_FILTER_BOX : STBIR_FILTER_TRIANGLE;
    stbir_resize(source, sourceWidth, sourceHeight, sourceWidth * 4, target, targetWidth, targetHeight, targetStride,
                 STBIR_TYPE_UINT8, 4, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, horizontal,
                 vertical, STBIR_COLORSPACE_LINEAR, nullptr);
}

} // namespace g_codec
