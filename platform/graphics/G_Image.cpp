/*
 * Turns files or memory bytes into one packed buffer of width * height * 4 bytes, and writes that
 * buffer back out. When loading by name, the extension picks the format, the file is read whole,
 * and the bytes either become the pixels where they lie (plain 32-bit TGA) or go through decode.
 * Decoding from memory uses the same decode with a format code from the caller. The scaling and
 * copying methods write into pixels that already exist and never change the target's size, so the
 * target has to be given its size first.
 */
#include "G_Image.h"

#include "G_DDS.h"
#include "G_ImageCodec.h"
#include "G_ImageException.h"
#include "G_ImageFile.h"

#include "O_Compat.h"
#include "O_String.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace {

constexpr unsigned char kRawMagic[4] = {'G', 'R', 'A', 'W'};
// Four magic bytes, then width and height as 32-bit numbers at offsets 4 and 8.
constexpr std::size_t kRawHeaderSize = 12;
// With both sides held to this limit, width * height * 4 is at most 2^30, which fits even a 32-bit
// size_t.
constexpr int kImageMaxSide = 16384;

// Writes the low byte first whatever the machine's own byte order: 300 (0x12C) becomes 2C 01 00
// 00. getU32 reads it back.
void putU32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<unsigned char>(v >> (8 * i));
    }
}

std::uint32_t getU32(const unsigned char* p)
{
    // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or
    // more shifted by 24 would reach the sign bit.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

bool endsWith(const std::string& name, const char* extension)
{
    const std::size_t n = std::strlen(extension);
    // The length test has to come first: for a name shorter than the extension the pointer would
    // land before the start of the string.
    return name.size() >= n && _stricmp(name.c_str() + name.size() - n, extension) == 0;
}

} // namespace

G_Image::G_Image() = default;

G_Image::G_Image(const char* fileName)
{
    // A null name becomes an empty one, which has no known extension and so ends in the unknown
    // format exception before any file is opened.
    const char* name = fileName ? fileName : "";
    const int format = determineImageFormat(name);
    std::string reason;
    auto bytes = g_file::readAll(name, &reason);
    if (!bytes) {
        O_Exception::raise<G_ImageLoaderException_FileNotFound>("%s: image file cannot be opened: %s",
                                                                o_printable(name).c_str(), reason.c_str());
    }
    // The bytes read are not needed afterwards: a picture that can be decoded where it lies becomes the pixels.
    int width = 0, height = 0;
    // On false the bytes are still as read, because the in-place decoder makes its checks before
    // it moves anything; decode below can therefore start from the same buffer.
    if (format == FORMAT_TGA && g_codec::decodeTgaInPlace(*bytes, width, height)) {
        m_width = width;
        m_height = height;
        m_pixels = std::move(*bytes);
    } else {
        decode(format, bytes->data(), bytes->size(), name);
    }
    m_fileName = name;
}

void G_Image::checkHeader(const char* fileName)
{
    const char* name = fileName ? fileName : "";
    const int format = determineImageFormat(name);
    // Enough for the longest header of the formats read (a DDS file's, 128 bytes; a BMP file's, up to 138).
    constexpr std::size_t kHeaderBytes = 256;
    std::string reason;
    const auto bytes = g_file::readStart(name, kHeaderBytes, &reason);
    if (!bytes) {
        O_Exception::raise<G_ImageLoaderException_FileNotFound>("%s: image file cannot be opened: %s",
                                                                o_printable(name).c_str(), reason.c_str());
    }
    const unsigned char* data = bytes->data();
    const std::size_t size = bytes->size();
    std::string error;
    switch (format) {
    case FORMAT_RAW:
        if (size < kRawHeaderSize || std::memcmp(data, kRawMagic, 4) != 0) {
            O_Exception::raise<G_ImageLoaderException_Decode>("%s: not a raw image (header missing)",
                                                              o_printable(name).c_str());
        }
        break;
    case FORMAT_TGA:
    case FORMAT_PNG:
    case FORMAT_BMP:
        // This asks for the picture's description without decoding pixels. The bytes themselves
        // tell TGA, PNG and BMP apart, so a BMP file named .png passes here and loads as well.
        if (!g_codec::checkCommonHeader(data, size, error)) {
            O_Exception::raise<G_ImageLoaderException_Decode>("%s: cannot decode image (%s)", o_printable(name).c_str(),
                                                              error.c_str());
        }
        break;
    case FORMAT_JPEG:
        // FF D8 opens a JPEG stream, and the next marker begins with another FF.
        if (size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF) {
            O_Exception::raise<G_ImageLoaderException_Decode>("%s: cannot decode image (not a JPEG file)",
                                                              o_printable(name).c_str());
        }
        break;
    case FORMAT_DDS:
        if (size < 128 || std::memcmp(data, "DDS ", 4) != 0) {
            O_Exception::raise<G_ImageLoaderException_DDSDecode>("%s: Failed to decode DDS image: \"header missing\"",
                                                                 o_printable(name).c_str());
        }
        break;
    }
}

G_Image::G_Image(int width, int height)
{
    construct(width, height);
}

G_Image::G_Image(const G_Image& other)
    : m_width(other.m_width), m_height(other.m_height), m_ddsData(other.m_ddsData), m_fileName(other.m_fileName)
{
    g_codec::copyPixels(m_pixels, other.m_pixels.data(), other.m_pixels.size());
}

// The self-assignment test keeps copyPixels from being handed one buffer as both source and
// target.
G_Image& G_Image::operator=(const G_Image& other)
{
    if (this != &other) {
        g_codec::copyPixels(m_pixels, other.m_pixels.data(), other.m_pixels.size());
        m_width = other.m_width;
        m_height = other.m_height;
        m_ddsData = other.m_ddsData;
        m_fileName = other.m_fileName;
    }
    return *this;
}

G_Image::G_Image(G_Image&& other) noexcept
    : m_width(std::exchange(other.m_width, 0)), m_height(std::exchange(other.m_height, 0)),
      m_pixels(std::move(other.m_pixels)), m_ddsData(std::move(other.m_ddsData)),
      m_fileName(std::move(other.m_fileName))
{
    // The standard leaves a moved-from string valid but with unspecified content, so the members
    // are emptied explicitly to match the 0 x 0 size.
    other.m_pixels.clear();
    other.m_ddsData.clear();
    other.m_fileName.clear();
}

G_Image& G_Image::operator=(G_Image&& other) noexcept
{
    // Without this test, moving an image onto itself would zero its size and clear its pixels.
    if (this != &other) {
        m_width = std::exchange(other.m_width, 0);
        m_height = std::exchange(other.m_height, 0);
        m_pixels = std::move(other.m_pixels);
        m_ddsData = std::move(other.m_ddsData);
        m_fileName = std::move(other.m_fileName);
        other.m_pixels.clear();
        other.m_ddsData.clear();
        other.m_fileName.clear();
    }
    return *this;
}
G_Image::~G_Image() = default;

void G_Image::construct(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    // The cast comes first so that the product is formed in size_t: 40000 x 40000 x 4 is 6.4
    // billion, beyond an int. Negative sides were raised to 0 above, since they would turn into
    // huge sizes here.
    g_codec::fillPixels(m_pixels, std::size_t(width) * height * 4, 0);
    m_width = width;
    m_height = height;
    m_ddsData.clear();
}

void G_Image::construct(int format, const void* data, std::size_t size)
{
    const std::string source = "embedded image of format " + std::to_string(format);
    decode(format, static_cast<const unsigned char*>(data), data ? size : 0, source.c_str());
    // Cleared after decode has succeeded, so that bad bytes leave the old name in place along with
    // the old picture.
    m_fileName.clear();
}

// Builds the result in local variables and hands it to the members at the very end, so an
// exception on the way leaves the image unchanged. The file name is left to the callers.
void G_Image::decode(int format, const unsigned char* data, std::size_t size, const char* source)
{
    // Stands in for a null pointer so that the decoders get a valid address even for empty input;
    // size must be 0 in that case.
    static const unsigned char kNothing = 0;
    if (!data) {
        data = &kNothing;
    }
    Pixels pixels;
    std::ov<unsigned char> dds;
    int width = 0, height = 0;

    switch (format) {
    case FORMAT_RAW: {
        if (size < kRawHeaderSize || std::memcmp(data, kRawMagic, 4) != 0) {
            O_Exception::raise<G_ImageLoaderException_Decode>("%s: not a raw image (header missing)",
                                                              o_printable(source).c_str());
        }
        const std::uint32_t w = getU32(data + 4), h = getU32(data + 8);
        // The side limits are tested before the product is relied on, and the header check above
        // keeps the subtraction from wrapping. The match is exact, so trailing bytes are refused
        // too: a 2 x 3 picture needs 24 bytes of pixels, 36 in total.
        if (w > std::uint32_t(kImageMaxSide) || h > std::uint32_t(kImageMaxSide) ||
            size - kRawHeaderSize != std::size_t(w) * h * 4) {
            O_Exception::raise<G_ImageLoaderException_Decode>(
                "%s: raw image of %ux%u pixels needs %zu bytes, found %zu", o_printable(source).c_str(), w, h,
                std::size_t(w) * h * 4 + kRawHeaderSize, size);
        }
        width = static_cast<int>(w);
        height = static_cast<int>(h);
        g_codec::copyPixels(pixels, data + kRawHeaderSize, size - kRawHeaderSize);
        break;
    }
    case FORMAT_TGA:
    case FORMAT_PNG:
    case FORMAT_BMP:
    case FORMAT_JPEG: {
        std::string error;
        auto decoded =
            format == FORMAT_JPEG ? g_codec::decodeJpeg(data, size, error) : g_codec::decodeCommon(data, size, error);
        if (!decoded) {
            O_Exception::raise<G_ImageLoaderException_Decode>("%s: cannot decode image (%s)",
                                                              o_printable(source).c_str(), error.c_str());
        }
        width = decoded->width;
        height = decoded->height;
        pixels = std::move(decoded->bgra);
        break;
    }
    case FORMAT_DDS: {
        const G_DDSHeader header = G_DDS::parseHeader(data, size, source);
        width = static_cast<int>(header.width);
        height = static_cast<int>(header.height);
        // G_DDS::decode writes into memory it is given, so the buffer must have its full size
        // before the call.
        g_codec::fillPixels(pixels, std::size_t(width) * height * 4, 0);
        G_DDS::decode(header, data, size, pixels.data(), source);
        // The whole file is kept, header included. For the other formats dds stays empty, and the
        // swap below then drops the DDS bytes of an earlier picture.
        dds.assign(data, data + size);
        break;
    }
    // Reached through construct, whose caller may pass any number as the format.
    default:
        O_Exception::raise<G_ImageLoaderException_UnknownFormat>("%s: unknown image format",
                                                                 o_printable(source).c_str());
    }

    m_width = width;
    m_height = height;
    // The old buffers end up in the locals and are freed on return.
    m_pixels.swap(pixels);
    m_ddsData.swap(dds);
}

std::ov<unsigned char> G_Image::saveBuffer(int format) const
{
    if (format != FORMAT_RAW) {
        O_Exception::raise<G_ImageWriterException>("image buffers are written in format %d only, not %d", FORMAT_RAW,
                                                   format);
    }
    std::ov<unsigned char> bytes(kRawHeaderSize + m_pixels.size());
    std::memcpy(bytes.data(), kRawMagic, 4);
    putU32(bytes.data() + 4, static_cast<std::uint32_t>(m_width));
    putU32(bytes.data() + 8, static_cast<std::uint32_t>(m_height));
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!m_pixels.empty()) {
        std::memcpy(bytes.data() + kRawHeaderSize, m_pixels.data(), m_pixels.size());
    }
    return bytes;
}

void G_Image::save(const char* fileName) const
{
    const char* name = fileName ? fileName : "";
    // The header has 16 bits for each side; without this test a width of 65536 would be stored as
    // 0.
    if (m_width > 0xFFFF || m_height > 0xFFFF) {
        O_Exception::raise<G_ImageWriterException>("%s: %dx%d is too large for a TGA file", o_printable(name).c_str(),
                                                   m_width, m_height);
    }
    // Uncompressed true colour, 32 bits, 8 alpha bits, top-left origin: the rows go out as they are stored.
    std::ov<unsigned char> bytes(18 + m_pixels.size(), 0);
    bytes[2] = 2;
    bytes[12] = static_cast<unsigned char>(m_width);
    bytes[13] = static_cast<unsigned char>(m_width >> 8);
    bytes[14] = static_cast<unsigned char>(m_height);
    bytes[15] = static_cast<unsigned char>(m_height >> 8);
    bytes[16] = 32;
    // 0x20 marks the top row as first, the bit decodeTgaInPlace tests before flipping rows, and
    // the low bits give 8 alpha bits. With the id length and colour map bytes left at 0, a file
    // saved here can be loaded again in place.
    bytes[17] = 0x28;
    if (!m_pixels.empty()) {
        std::memcpy(bytes.data() + 18, m_pixels.data(), m_pixels.size());
    }
    if (!g_file::writeAll(name, bytes.data(), bytes.size())) {
        O_Exception::raise<G_ImageWriterException>("%s: image file cannot be written", o_printable(name).c_str());
    }
}

void G_Image::copyWithScale(const G_Image& source, float factor)
{
    // Written as a negated comparison so that a NaN factor is turned away together with zero and
    // negative ones.
    if (!(factor > 0.0f) || source.m_width == 0 || source.m_height == 0) {
        return;
    }
    // The factor applies to this image's size, not the source's. A 256 x 128 target with factor
    // 0.5 gets the source squeezed or stretched into its top-left 128 x 64, and the rest keeps its
    // pixels. Factors above 1 are cut to the full target.
    const int width = std::min(m_width, static_cast<int>(std::lround(m_width * factor)));
    const int height = std::min(m_height, static_cast<int>(std::lround(m_height * factor)));
    if (width <= 0 || height <= 0) {
        return;
    }
    // The last argument is the full row length of this image, because the filled area may be
    // narrower than the row it lies in.
    g_codec::resize(source.getPixels(), source.m_width, source.m_height, getPixels(), width, height, m_width * 4);
}

void G_Image::copy(const G_Image& source, int x, int y)
{
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    // The target rectangle is clipped to this image, and subtracting x and y turns it back into
    // source positions. A source 10 wide placed at x = -3 in an image 8 wide fills columns 0 to 6
    // from source columns 3 to 9. A source wholly outside, or empty, gives an empty range and
    // returns.
    const int x1 = std::min(x + source.m_width, m_width), y1 = std::min(y + source.m_height, m_height);
    if (x0 >= x1 || y0 >= y1) {
        return;
    }
    for (int row = y0; row < y1; ++row) {
        std::memcpy(getPixel(x0, row), source.getPixel(x0 - x, row - y), std::size_t(x1 - x0) * 4);
    }
}

// Goes by the end of the name alone, so "a.dds.tga" counts as TGA; the content is not looked at.
int G_Image::determineImageFormat(const char* fileName)
{
    const std::string name = fileName ? fileName : "";
    if (endsWith(name, ".tga")) {
        return FORMAT_TGA;
    }
    if (endsWith(name, ".png")) {
        return FORMAT_PNG;
    }
    if (endsWith(name, ".bmp")) {
        return FORMAT_BMP;
    }
    if (endsWith(name, ".jpg") || endsWith(name, ".jpeg")) {
        return FORMAT_JPEG;
    }
    if (endsWith(name, ".dds")) {
        return FORMAT_DDS;
    }
    // No return follows, so this relies on raise always throwing.
    O_Exception::raise<G_ImageLoaderException_UnknownFormat>("%s: unknown image format (extension)",
                                                             o_printable(name).c_str());
}
