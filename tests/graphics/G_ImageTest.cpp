/*
 * Checks loading, saving, header checks, moving and copying of pictures on tiny ones made in
 * memory. Test-side writers (stb, or TGA, BMP and DDS bytes laid out by hand) turn a picture into
 * file bytes, which go to construct directly or through a scratch directory to the loading
 * constructor, and the decoded pixels are compared with the picture they came from. Refusals
 * mostly run through one helper that demands a certain exception type and returns its text, so a
 * case can check the wording as well. The cases build their own pictures and can run in any order.
 */
#include "G_Image.h"
#include "G_DDS.h"
#include "G_ImageException.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

// Runs the action and returns the text of the E it has to throw. Exceptions arrive as pointers, so
// the handlers name E* and then the base O_Exception*; with the base first, an E derived from it
// would never reach its own handler. A different exception, or none, is recorded as a non-fatal
// failure and gives an empty text, so a caller that drops the result still checks the type.
template <class E> std::string messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (E* e) {
        return e->getErrorMessage();
    } catch (O_Exception* e) {
        ADD_FAILURE() << "another exception: " << e->getErrorMessage();
        return {};
    }
    ADD_FAILURE() << "nothing was thrown";
    return {};
}

// A 3 x 2 picture with a different colour in every pixel, alpha included.
G_Image makeSample()
{
    G_Image image(3, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            unsigned char* p = image.getPixel(x, y);
            // Every value fits a byte, so the casts lose nothing: pixel (2, 1) gets 90, 120, 90,
            // 135. Columns change blue, red and alpha while rows change green and red, so a
            // flipped, mirrored or channel-swapped result differs from the sample.
            p[0] = static_cast<unsigned char>(10 + x * 40);
            p[1] = static_cast<unsigned char>(20 + y * 100);
            p[2] = static_cast<unsigned char>(200 - x * 30 - y * 50);
            p[3] = static_cast<unsigned char>(255 - x * 60);
        }
    }
    return image;
}

// Compares sizes first, so that the byte loop runs over two buffers of the same shape. The
// tolerance is the largest difference allowed in a single byte, not a sum over the picture; 0 asks
// for equality.
bool samePixels(const G_Image& a, const G_Image& b, int tolerance = 0)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight()) {
        return false;
    }
    for (std::size_t i = 0; i < a.getPixelBytes(); ++i) {
        if (std::abs(int(a.getPixels()[i]) - int(b.getPixels()[i])) > tolerance) {
            return false;
        }
    }
    return true;
}

// Appends instead of assigning, because an stb writer may hand over its output in several pieces.
void appendBytes(std::vector<unsigned char>* out, const void* data, int size)
{
    const auto* p = static_cast<const unsigned char*>(data);
    out->insert(out->end(), p, p + size);
}

// Test-side encoder: the sample as stb writes it in a given format (RGBA order for stb).
std::vector<unsigned char> encodeWithStb(const G_Image& image, int format)
{
    std::vector<unsigned char> rgba(image.getPixels(), image.getPixels() + image.getPixelBytes());
    // Pictures here keep blue first and stb expects red first, so bytes 0 and 2 of each pixel
    // trade places; green and alpha stay.
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        std::swap(rgba[i], rgba[i + 2]);
    }
    std::vector<unsigned char> out;
    // The lambda captures nothing, since stb takes a plain function pointer; the output vector
    // travels through the context argument instead.
    auto sink = [](void* context, void* data, int size) {
        appendBytes(static_cast<std::vector<unsigned char>*>(context), data, size);
    };
    const int w = image.getWidth(), h = image.getHeight();
    switch (format) {
    case G_Image::FORMAT_PNG:
        // PNG alone takes a row stride, here w * 4 bytes because the rows follow each other
        // without padding.
        stbi_write_png_to_func(sink, &out, w, h, 4, rgba.data(), w * 4);
        break;
    case G_Image::FORMAT_BMP:
        stbi_write_bmp_to_func(sink, &out, w, h, 4, rgba.data());
        break;
    case G_Image::FORMAT_JPEG:
        stbi_write_jpg_to_func(sink, &out, w, h, 4, rgba.data(), 100);
        break;
    case G_Image::FORMAT_TGA: // run-length coded
        stbi_write_tga_to_func(sink, &out, w, h, 4, rgba.data());
        break;
    // A format without a writer here gives an empty vector, not a failure.
    default:
        break;
    }
    return out;
}

TEST(GImageTest, rawBufferDecodesBackToTheSamePicture)
{
    const G_Image sample = makeSample();
    const std::ov<unsigned char> bytes = sample.saveBuffer(G_Image::FORMAT_RAW);
    G_Image decoded;
    decoded.construct(G_Image::FORMAT_RAW, bytes.data(), bytes.size());
    EXPECT_TRUE(samePixels(decoded, sample));
    EXPECT_FALSE(decoded.hasDDSData());
}

struct BrokenRaw
{
    const char* name;
    std::size_t keep; // bytes of a valid buffer kept
    int patchOffset;  // -1 for none
    unsigned char patch;
};

constexpr BrokenRaw kBrokenRaw[] = {
    {"empty", 0, -1, 0},
    {"cut inside the header", 7, -1, 0},
    {"wrong magic", 100, 0, 'X'},
    {"pixels cut short", 20, -1, 0},
    {"width larger than the data", 100, 4, 200},
};

TEST(GImageTest, brokenRawBytesThrowAndLeaveTheImageAsItWas)
{
    const G_Image sample = makeSample();
    const std::ov<unsigned char> good = sample.saveBuffer(G_Image::FORMAT_RAW);
    for (const BrokenRaw& row : kBrokenRaw) {
        SCOPED_TRACE(row.name);
        // A keep beyond the end of the buffer takes all of it, so a row with 100 can damage one
        // byte of an otherwise complete buffer. Rows that patch need a keep larger than their
        // offset, as the write below is not checked against the size.
        std::vector<unsigned char> bytes(good.begin(), good.begin() + std::min(row.keep, good.size()));
        if (row.patchOffset >= 0) {
            bytes[row.patchOffset] = row.patch;
        }
        // The target already holds the sample, so a construct that cleared or partly overwrote it
        // before failing would be noticed.
        G_Image image = makeSample();
        const std::string text = messageOf<G_ImageLoaderException_Decode>(
            [&] { image.construct(G_Image::FORMAT_RAW, bytes.data(), bytes.size()); });
        // Bytes from memory have no file name, so the text identifies them by the format code, 0
        // for raw.
        EXPECT_NE(text.find("embedded image of format 0"), std::string::npos) << text;
        EXPECT_TRUE(samePixels(image, sample));
    }
}

TEST(GImageTest, unknownFormatCodeIsRefused)
{
    const unsigned char bytes[4] = {};
    G_Image image;
    const std::string text =
        messageOf<G_ImageLoaderException_UnknownFormat>([&] { image.construct(6, bytes, sizeof bytes); });
    EXPECT_NE(text.find("format 6"), std::string::npos) << text;
}

TEST(GImageTest, everyCommonFormatDecodesFromMemory)
{
    const G_Image sample = makeSample();
    struct Row
    {
        const char* name;
        int format;
        int tolerance;
    };
    // Both formats are lossless and keep alpha as stb writes them, hence a tolerance of 0.
    const Row rows[] = {{"png", G_Image::FORMAT_PNG, 0}, {"bmp", G_Image::FORMAT_BMP, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<unsigned char> bytes = encodeWithStb(sample, row.format);
        G_Image decoded;
        decoded.construct(row.format, bytes.data(), bytes.size());
        EXPECT_TRUE(samePixels(decoded, sample, row.tolerance));
    }

    // JPEG has no alpha and loses detail: check size and opacity only.
    const std::vector<unsigned char> jpeg = encodeWithStb(sample, G_Image::FORMAT_JPEG);
    G_Image decoded;
    decoded.construct(G_Image::FORMAT_JPEG, jpeg.data(), jpeg.size());
    EXPECT_EQ(decoded.getWidth(), 3);
    EXPECT_EQ(decoded.getHeight(), 2);
    // The sample has alpha 135 at this pixel, so 255 can only have been filled in by the decoder.
    EXPECT_EQ(decoded.getPixel(2, 1)[3], 255);
}

// The sample as an uncompressed true-colour TGA: blue, green, red (and alpha) per pixel, rows from the top or
// from the bottom, after an identification field of a few bytes.
std::vector<unsigned char> trueColourTga(const G_Image& image, int bits, bool topDown)
{
    const int w = image.getWidth(), h = image.getHeight();
    // The first byte gives the length of the identification field and has to match the three
    // characters added after the header. The third byte, 2, means uncompressed true colour; the
    // zeros say that there is no colour map and that the origin is 0, 0.
    std::vector<unsigned char> out = {3, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Width and height are 16-bit little-endian numbers whose high byte is fixed at 0, so the
    // helper serves pictures of up to 255 pixels a side.
    out.insert(out.end(), {static_cast<unsigned char>(w), 0, static_cast<unsigned char>(h), 0});
    out.push_back(static_cast<unsigned char>(bits));
    // Bit 0x20 says that the top row comes first, and the low bits give the number of alpha bits:
    // 0x28 for 32 bits from the top, 0 for 24 bits from the bottom.
    out.push_back(static_cast<unsigned char>((topDown ? 0x20 : 0) | (bits == 32 ? 8 : 0)));
    out.insert(out.end(), {'i', 'd', '!'});
    for (int row = 0; row < h; ++row) {
        // Stored from the bottom, a picture of height 2 has its row 1 written first and its row 0
        // last.
        const int y = topDown ? row : h - 1 - row;
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = image.getPixel(x, y);
            // The picture's own byte order is that of a TGA pixel, so its first 4 or 3 bytes are
            // copied as they are; at 24 bits that leaves out alpha.
            out.insert(out.end(), p, p + bits / 8);
        }
    }
    return out;
}

TEST(GImageTest, tgaPicturesDecodeTheRightWayUpInEveryLayout)
{
    // What a 24-bit file must decode to: the sample's colours, with the alpha the file does not
    // carry set to 255.
    G_Image opaque = makeSample();
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            opaque.getPixel(x, y)[3] = 255;
        }
    }
    struct Row
    {
        const char* name;
        std::vector<unsigned char> bytes;
        const G_Image* expected;
    };
    const G_Image sample = makeSample();
    // Three rows: turning a picture the right way up leaves its middle row where it is.
    G_Image odd(2, 3);
    for (std::size_t i = 0; i < odd.getPixelBytes(); ++i) {
        // The 24 bytes run from 1 to 23 * 11 + 1 = 254 without wrapping, so all of them differ and
        // any misplaced row shows.
        odd.getPixels()[i] = static_cast<unsigned char>(i * 11 + 1);
    }
    std::vector<unsigned char> trailed = trueColourTga(sample, 32, false);
    // Ten bytes follow the pixels, so a decoder that located the pixels by counting back from the
    // end of the data would read the wrong ones.
    trailed.insert(trailed.end(), {'m', 'o', 'r', 'e', 0, 0, 0, 0, 0, 0});
    const Row rows[] = {
        {"32 bits from the top", trueColourTga(sample, 32, true), &sample},
        {"32 bits from the bottom", trueColourTga(sample, 32, false), &sample},
        {"32 bits from the bottom, three rows", trueColourTga(odd, 32, false), &odd},
        {"32 bits, bytes after the pixels", trailed, &sample},
        {"24 bits from the top", trueColourTga(sample, 24, true), &opaque},
        {"24 bits from the bottom", trueColourTga(sample, 24, false), &opaque},
        {"run-length coded", encodeWithStb(sample, G_Image::FORMAT_TGA), &sample},
    };
    // Bytes in memory and a file read (which decodes in the buffer it read into) give the same picture.
    const ScratchDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        G_Image decoded;
        decoded.construct(G_Image::FORMAT_TGA, row.bytes.data(), row.bytes.size());
        EXPECT_TRUE(samePixels(decoded, *row.expected));
        // The length is passed explicitly because the bytes contain zeros, at which a plain C
        // string would end.
        const std::string file =
            dir.write("picture.tga", std::string_view(reinterpret_cast<const char*>(row.bytes.data()), row.bytes.size()))
                .string();
        const G_Image read(file.c_str());
        EXPECT_TRUE(samePixels(read, *row.expected));
        // The file also holds a header and perhaps an identification field or trailing bytes, so a
        // size taken over from the read buffer would be too large.
        EXPECT_EQ(read.getPixelBytes(), row.expected->getPixelBytes());
    }
}

TEST(GImageTest, garbageInACommonFormatThrowsDecode)
{
    // A PNG starts with the byte 0x89, so 64 bytes of 0x5A already fail at the signature.
    const std::vector<unsigned char> garbage(64, 0x5A);
    G_Image image;
    const std::string text = messageOf<G_ImageLoaderException_Decode>(
        [&] { image.construct(G_Image::FORMAT_PNG, garbage.data(), garbage.size()); });
    EXPECT_NE(text.find("embedded image of format 2"), std::string::npos) << text;
}

// A paletted BMP of one row, 8 bits (or 4) a pixel, with the given palette entries (blue, green, red) and pixel
// indices; the 12-byte header keeps 3 bytes an entry, the 40-byte one 4.
std::vector<unsigned char> palettedBmp(int headerSize, int bits, const std::vector<std::array<unsigned char, 3>>& palette,
                                       const std::vector<unsigned char>& indices)
{
    // Writes the lowest byte first, as BMP wants: an offset of 62 in 4 bytes becomes 3E 00 00 00.
    const auto put = [](std::vector<unsigned char>& out, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out.push_back(static_cast<unsigned char>(value >> (8 * i)));
        }
    };
    // The palette arguments hold three bytes an entry in either case; the fourth byte of the
    // longer form is added when the entries are written.
    const int entryBytes = headerSize == 12 ? 3 : 4;
    std::vector<unsigned char> row;
    // At 4 bits, two pixels share a byte with the left one in the high half: indices 0, 1, 15, 3
    // become 01 F3. Indices must then stay below 16, or they would spill into the neighbouring
    // pixel.
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (bits == 8) {
            row.push_back(indices[i]);
        } else if (i % 2 == 0) {
            row.push_back(static_cast<unsigned char>(indices[i] << 4));
        } else {
            row.back() = static_cast<unsigned char>(row.back() | indices[i]);
        }
    }
    // BMP rows are padded to a multiple of four bytes: 6 bytes grow to 8, and 3 grow to 4.
    row.resize((row.size() + 3) / 4 * 4, 0);
    // The pixels start after the 14-byte file header, the second header and the palette. Two
    // entries give 14 + 40 + 8 = 62 with the long header and 14 + 12 + 6 = 32 with the short one.
    const std::uint32_t offset = 14 + headerSize + std::uint32_t(palette.size()) * entryBytes;
    std::vector<unsigned char> out = {'B', 'M'};
    put(out, offset + std::uint32_t(row.size()), 4);
    put(out, 0, 4);
    put(out, offset, 4);
    put(out, std::uint32_t(headerSize), 4);
    const int width = static_cast<int>(indices.size());
    // The 12-byte header stores width and height in 2 bytes each, the 40-byte one in 4; planes and
    // bits per pixel follow in both.
    if (headerSize == 12) {
        put(out, std::uint32_t(width), 2);
        put(out, 1, 2);
    } else {
        put(out, std::uint32_t(width), 4);
        put(out, 1, 4);
    }
    put(out, 1, 2);
    put(out, std::uint32_t(bits), 2);
    if (headerSize == 40) {
        put(out, 0, 4); // no compression
        put(out, std::uint32_t(row.size()), 4);
        put(out, 2835, 4);
        put(out, 2835, 4);
        // The number of palette entries is stated here, which is how a palette may be shorter than
        // 256. The 12-byte header has no such field, so there the length only follows from the
        // pixel offset.
        put(out, std::uint32_t(palette.size()), 4);
        put(out, 0, 4);
    }
    for (const auto& entry : palette) {
        out.insert(out.end(), entry.begin(), entry.end());
        if (entryBytes == 4) {
            out.push_back(0);
        }
    }
    out.insert(out.end(), row.begin(), row.end());
    return out;
}

TEST(GImageTest, cutOrForgedFilesAreRefusedInsteadOfReadAsZeros)
{
    const G_Image sample = makeSample();
    const ScratchDir dir;
    sample.save((dir.path() / "full.tga").string().c_str());
    const std::string tga = dir.read("full.tga");
    const std::vector<unsigned char> bmp = encodeWithStb(sample, G_Image::FORMAT_BMP);
    // A Huffman table announcing 16 x 255 symbols: more than the 256 a table can hold.
    std::vector<unsigned char> jpeg = {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x13, 0x00};
    jpeg.insert(jpeg.end(), 16, 0xFF);
    // An image data chunk of no bytes ahead of the real one.
    std::vector<unsigned char> png = encodeWithStb(sample, G_Image::FORMAT_PNG);
    // A complete PNG chunk: a length of 0, the tag, no data and then the checksum. The tag in its
    // middle also serves as the search pattern, here and further down.
    const unsigned char emptyIdat[12] = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
    const auto idat = std::search(png.begin(), png.end(), emptyIdat + 4, emptyIdat + 8);
    ASSERT_NE(idat, png.end());
    // The tag is preceded by its 4-byte length, so going back 4 puts the new chunk in front of the
    // whole old one. The insertion invalidates idat, which is not used afterwards.
    png.insert(idat - 4, emptyIdat, emptyIdat + 12);
    // A paletted BMP cut inside its header, its pixels said to start at byte 0: the library would read the rest of
    // the header as zeros and index a palette it never read.
    std::vector<unsigned char> headerCut = palettedBmp(40, 4, {{10, 20, 30}}, {0, 1, 2, 3});
    // The full file has 14 + 40 + 4 + 4 = 62 bytes and the headers alone take 54, so 43 ends
    // inside the second header. Bytes 10 to 13, cleared next, are the offset of the pixels.
    headerCut.resize(43);
    std::fill(headerCut.begin() + 10, headerCut.begin() + 14, 0);

    struct Row
    {
        const char* name;
        int format;
        std::vector<unsigned char> bytes;
    };
    // The saved TGA is 18 bytes of header and 24 of pixels. Taking off 5 loses the last pixel and
    // one byte more, and keeping 17 leaves the header one byte short.
    const Row rows[] = {
        {"TGA cut in its pixels", G_Image::FORMAT_TGA, std::vector<unsigned char>(tga.begin(), tga.end() - 5)},
        {"TGA cut in its header", G_Image::FORMAT_TGA, std::vector<unsigned char>(tga.begin(), tga.begin() + 17)},
        {"BMP cut in its pixels", G_Image::FORMAT_BMP, std::vector<unsigned char>(bmp.begin(), bmp.end() - 5)},
        {"BMP cut in its header", G_Image::FORMAT_BMP, headerCut},
        {"JPEG with an oversized Huffman table", G_Image::FORMAT_JPEG, jpeg},
        {"PNG whose first image data chunk is empty", G_Image::FORMAT_PNG, png},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        G_Image image;
        // Only the type is checked, as the rows fail for different reasons.
        messageOf<G_ImageLoaderException_Decode>(
            [&] { image.construct(row.format, row.bytes.data(), row.bytes.size()); });
        // The image was empty before the call and has to be so after it, with no half-decoded size
        // left behind.
        EXPECT_EQ(image.getWidth(), 0);
        // TGA is tried from a file as well, since that way decodes inside the read buffer; the
        // text then names the file instead of the format code.
        if (row.format == G_Image::FORMAT_TGA) {
            const std::string file =
                dir.write("cut.tga", std::string_view(reinterpret_cast<const char*>(row.bytes.data()), row.bytes.size()))
                    .string();
            const std::string text = messageOf<G_ImageLoaderException_Decode>([&] { G_Image{file.c_str()}; });
            EXPECT_NE(text.find("cut.tga: cannot decode image"), std::string::npos) << text;
        }
    }

    // A chunk claiming 2 GB in a file of a hundred bytes is refused before any memory is reserved for it.
    std::vector<unsigned char> claiming = encodeWithStb(sample, G_Image::FORMAT_PNG);
    const auto data = std::search(claiming.begin(), claiming.end(), emptyIdat + 4, emptyIdat + 8);
    ASSERT_NE(data, claiming.end());
    const unsigned char huge[4] = {0x7F, 0xFF, 0xFF, 0xF0};
    // PNG lengths are big-endian, so the four bytes before the tag now claim 0x7FFFFFF0 =
    // 2147483632 bytes.
    std::copy(huge, huge + 4, data - 4);
    G_Image image;
    const std::string text = messageOf<G_ImageLoaderException_Decode>(
        [&] { image.construct(G_Image::FORMAT_PNG, claiming.data(), claiming.size()); });
    EXPECT_NE(text.find("chunk runs past the end"), std::string::npos) << text;
}

// The library leaves the entries a short palette lacks unset: pixels that index them would show what happened
// to lie there, different at each decode. They come out black, every time, and the others as their entry says.
TEST(GImageTest, aBmpPaletteShorterThanItsPixelsIndexDecodesTheSameEveryTimeWithTheMissingEntriesBlack)
{
    const std::vector<std::array<unsigned char, 3>> palette = {{10, 20, 30}, {200, 100, 50}};
    struct Row
    {
        const char* name;
        int headerSize, bits;
        std::vector<unsigned char> indices;
    };
    // With two palette entries, every index above 1 is a missing one. Each row mixes both kinds,
    // so the test also notices a decoder that turns the whole picture black.
    const Row rows[] = {
        {"8 bits, 40-byte header", 40, 8, {0, 1, 2, 255, 7, 1}},
        {"4 bits, 40-byte header", 40, 4, {0, 1, 15, 3, 1, 0}},
        {"8 bits, 12-byte header", 12, 8, {1, 0, 200, 1, 2, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<unsigned char> bytes = palettedBmp(row.headerSize, row.bits, palette, row.indices);
        G_Image first;
        first.construct(G_Image::FORMAT_BMP, bytes.data(), bytes.size());
        // Something else on the stack in between, where the library keeps its palette.
        G_Image other;
        // All 256 entries are white, so values left over from this decode would come out as white
        // where black is expected. It is 8 bits wide for every row, which also suits the 4-bit
        // indices.
        const std::vector<unsigned char> bright = palettedBmp(40, 8, std::vector<std::array<unsigned char, 3>>(
                                                                         256, {255, 255, 255}),
                                                              row.indices);
        other.construct(G_Image::FORMAT_BMP, bright.data(), bright.size());
        G_Image second;
        second.construct(G_Image::FORMAT_BMP, bytes.data(), bytes.size());
        // Fatal on purpose: the loop below reads one pixel for each index and relies on this
        // width.
        ASSERT_EQ(first.getWidth(), static_cast<int>(row.indices.size()));
        EXPECT_TRUE(samePixels(first, second));
        for (std::size_t x = 0; x < row.indices.size(); ++x) {
            SCOPED_TRACE(x);
            const unsigned index = row.indices[x];
            // An index past the palette expects a zero-filled array, which is black.
            const std::array<unsigned char, 3> expected = index < palette.size() ? palette[index]
                                                                                  : std::array<unsigned char, 3>{};
            const unsigned char* p = first.getPixel(static_cast<int>(x), 0);
            // Palette entries are blue, green, red like the pixels, so no reordering is needed.
            // Alpha is 255 for the missing entries too: they are opaque black, not transparent.
            EXPECT_EQ((std::array<unsigned char, 4>{p[0], p[1], p[2], p[3]}),
                      (std::array<unsigned char, 4>{expected[0], expected[1], expected[2], 255}));
        }
    }
}

TEST(GImageTest, savedTgaLoadsBackTopRowFirst)
{
    const ScratchDir dir;
    const std::string file = (dir.path() / "shot0001.tga").string();
    const G_Image sample = makeSample();
    sample.save(file.c_str());

    const G_Image loaded(file.c_str());
    EXPECT_TRUE(samePixels(loaded, sample));
    // The name is kept as it was passed, directory included.
    EXPECT_EQ(loaded.getFileName(), file);

    const std::string bytes = dir.read("shot0001.tga");
    ASSERT_GE(bytes.size(), 18u);
    EXPECT_EQ(bytes[2], 2) << "uncompressed true colour";
    EXPECT_EQ(static_cast<unsigned char>(bytes[17]) & 0x20, 0x20) << "top-left origin";
    // 18 bytes of header and 3 x 2 pixels of 4 bytes make 42, so nothing is written between them
    // or after them.
    EXPECT_EQ(bytes.size(), 18u + 3 * 2 * 4);
}

TEST(GImageTest, backslashPathsReachTheFile)
{
    const ScratchDir dir;
    makeSample().save((dir.path() / "pic.tga").string().c_str());
    // On a POSIX system a backslash is an ordinary character in a file name, so without a
    // conversion this would look for one oddly named file beside the directory.
    const std::string windowsStyle = dir.path().string() + "\\pic.tga";
    EXPECT_EQ(G_Image(windowsStyle.c_str()).getWidth(), 3);
}

TEST(GImageTest, filesThatCannotBeReadThrowNamingThemAndWhy)
{
    const ScratchDir dir;
    // The link points at itself, so following it ends with ELOOP and not with a missing file.
    std::filesystem::create_symlink("loop.png", dir.path() / "loop.png");
    // Opening a pipe for reading normally waits for a writer, and none ever comes here, so a
    // loader that opened it that way before looking at its type would hang.
    ASSERT_EQ(::mkfifo((dir.path() / "pipe.png").c_str(), 0600), 0);
    struct Row
    {
        std::string file;
        std::string reason;
    };
    // The expected reason for the loop comes from strerror, so it follows the wording of the
    // system the test runs on. All three rows arrive as the same exception type and differ in the
    // reason only.
    const Row rows[] = {
        {"/nonexistent/dir/missing.png", "file not found"},
        {(dir.path() / "loop.png").string(), std::strerror(ELOOP)},
        {(dir.path() / "pipe.png").string(), "not a regular file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string text =
            messageOf<G_ImageLoaderException_FileNotFound>([&] { G_Image image(row.file.c_str()); });
        EXPECT_NE(text.find(row.file), std::string::npos) << text;
        EXPECT_NE(text.find(row.reason), std::string::npos) << text;
    }
}

TEST(GImageTest, refusalsRepeatTheFileNameEscaped)
{
    const ScratchDir dir;
    // The name contains a real escape character, which starts terminal control sequences; repeated
    // unchanged in a message, it would be acted on by a terminal instead of shown.
    dir.write("Bad\x1b[2J.tga", "not a picture");
    dir.write("Bad\x1b[2J.dds", std::string(200, 'x'));
    dir.write("Bad\x1b[2J.xyz", "not a picture");
    // The four extensions reach four refusals: a TGA that does not decode, a bad DDS, an unknown
    // format and, as no .png was written, a missing file.
    for (const char* extension : {".tga", ".dds", ".xyz", ".png"}) {
        SCOPED_TRACE(extension);
        const std::string file = (dir.path() / "Bad\x1b[2J").string() + extension;
        // Here the backslash is doubled, so the expected text has the four visible characters \x1b
        // where the file name has a single byte.
        const std::string shown = (dir.path() / "Bad\\x1b[2J").string() + extension;
        const std::string loaded = messageOf<G_ImageLoaderException>([&] { G_Image image(file.c_str()); });
        // The header check has to escape the name just as loading does, hence the same two checks
        // on both texts.
        const std::string checked = messageOf<G_ImageLoaderException>([&] { G_Image::checkHeader(file.c_str()); });
        for (const std::string& text : {loaded, checked}) {
            // Searching backwards from position 0 can match at the start only, so this tests for a
            // prefix.
            EXPECT_EQ(text.rfind(shown + ": ", 0), 0u) << text;
            EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
        }
    }
}

// What a header check finds in a file: nothing, or the exception the loading constructor would throw, by kind.
enum class Found
{
    Nothing,
    NotFound,
    UnknownFormat,
    Decode,
    DDSDecode,
};

// Sorts the outcome of a header check into one of the kinds and returns the exception's text,
// empty if there was none. There is no handler for a common base, so an exception of another kind
// leaves the function and fails the test instead of being reported as Nothing.
std::string checkHeaderOf(const std::string& file, Found& found)
{
    found = Found::Nothing;
    try {
        G_Image::checkHeader(file.c_str());
    } catch (G_ImageLoaderException_FileNotFound* e) {
        found = Found::NotFound;
        return e->getErrorMessage();
    } catch (G_ImageLoaderException_UnknownFormat* e) {
        found = Found::UnknownFormat;
        return e->getErrorMessage();
    } catch (G_ImageLoaderException_Decode* e) {
        found = Found::Decode;
        return e->getErrorMessage();
    } catch (G_ImageLoaderException_DDSDecode* e) {
        found = Found::DDSDecode;
        return e->getErrorMessage();
    }
    return {};
}

TEST(GImageTest, aHeaderCheckRefusesWhatCannotBeAPictureWithoutDecodingThePixels)
{
    const ScratchDir dir;
    G_Image large(64, 64);
    large.save((dir.path() / "whole.tga").string().c_str());
    const std::string whole = dir.read("whole.tga");
    // The full picture has 64 * 64 * 4 = 16384 bytes of pixels, of which 40 remain, enough for ten
    // pixels.
    dir.write("cut.tga", whole.substr(0, 18 + 40)); // a sound header, most of the pixels gone
    const std::vector<unsigned char> png = encodeWithStb(makeSample(), G_Image::FORMAT_PNG);
    dir.write("sample.png", std::string(png.begin(), png.end()));
    const std::vector<unsigned char> jpeg = encodeWithStb(makeSample(), G_Image::FORMAT_JPEG);
    dir.write("sample.jpg", std::string(jpeg.begin(), jpeg.end()));
    // These 13 bytes are shorter than the 18-byte TGA header.
    dir.write("text.tga", "not a picture");
    dir.write("text.png", "not a picture either");
    dir.write("text.jpg", "no JPEG");
    // At 200 bytes the text is longer than the 128 bytes in front of DDS pixel data, so it is not
    // refused for being short.
    dir.write("text.dds", std::string(200, 'x'));
    // The content is a good TGA, so only the extension can be the reason for the refusal.
    dir.write("picture.xyz", whole);

    const struct
    {
        const char* file;
        Found found;
    } rows[] = {
        {"whole.tga", Found::Nothing},
        {"cut.tga", Found::Nothing},
        {"sample.png", Found::Nothing},
        {"sample.jpg", Found::Nothing},
        {"missing.tga", Found::NotFound},
        {"picture.xyz", Found::UnknownFormat},
        {"text.tga", Found::Decode},
        {"text.png", Found::Decode},
        {"text.jpg", Found::Decode},
        {"text.dds", Found::DDSDecode},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string file = (dir.path() / row.file).string();
        Found found = Found::Nothing;
        const std::string text = checkHeaderOf(file, found);
        // The text is added to a failure, as the kind alone would not tell why the check refused
        // the file.
        EXPECT_EQ(found, row.found) << text;
        if (row.found != Found::Nothing) {
            EXPECT_NE(text.find(file), std::string::npos) << "the text names the file: " << text;
        }
    }
    // Only decoding finds the pixels missing behind the sound header.
    const std::string cut = (dir.path() / "cut.tga").string();
    messageOf<G_ImageLoaderException_Decode>([&] { G_Image image(cut.c_str()); });
}

TEST(GImageTest, aMovedImageHandsOverItsPixelsAndIsLeftEmpty)
{
    G_Image source = makeSample();
    // Taken before the move, because afterwards the source no longer owns this buffer; an equal
    // address shows that it changed hands.
    const unsigned char* pixels = source.getPixels();
    G_Image taken(std::move(source));
    EXPECT_EQ(taken.getPixels(), pixels) << "the pixels are not copied";
    EXPECT_TRUE(samePixels(taken, makeSample()));
    // Reading a moved-from object is intended here: being empty afterwards is part of what the
    // class promises, in size as well as in byte count.
    EXPECT_EQ(source.getWidth(), 0);
    EXPECT_EQ(source.getHeight(), 0);
    EXPECT_EQ(source.getPixelBytes(), 0u);

    // The target has pixels of its own, so the assignment must replace an existing picture and not
    // just fill an empty one.
    G_Image assigned(5, 5);
    assigned = std::move(taken);
    EXPECT_EQ(assigned.getPixels(), pixels);
    EXPECT_EQ(assigned.getWidth(), 3);
    EXPECT_EQ(taken.getWidth(), 0);
    EXPECT_EQ(taken.getPixelBytes(), 0u);
}

TEST(GImageTest, failedSaveThrowsAndLeavesNoFile)
{
    const ScratchDir dir;
    // The parent folder does not exist, so the file cannot be created and save has to report it.
    const std::filesystem::path target = dir.path() / "no-such-folder" / "shot.tga";
    const std::string text = messageOf<G_ImageWriterException>([&] { makeSample().save(target.string().c_str()); });
    EXPECT_NE(text.find("shot.tga"), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(target));
}

struct Extension
{
    const char* name;
    int format;
};

// The names vary in case, and one has a backslash before the file name; both spellings of the JPEG
// extension give the same format.
constexpr Extension kExtensions[] = {
    {"a.tga", G_Image::FORMAT_TGA}, {"dir\\B.TGA", G_Image::FORMAT_TGA}, {"c.Png", G_Image::FORMAT_PNG},
    {"d.bmp", G_Image::FORMAT_BMP}, {"e.jpg", G_Image::FORMAT_JPEG},     {"f.JPEG", G_Image::FORMAT_JPEG},
    {"g.dds", G_Image::FORMAT_DDS},
};

TEST(GImageTest, formatFollowsTheExtensionInAnyCase)
{
    for (const Extension& row : kExtensions) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(G_Image::determineImageFormat(row.name), row.format);
    }
    // "tga" has no dot, so it counts as a bare name and not as an extension.
    for (const char* bad : {"h.gif", "noextension", "tga", ""}) {
        SCOPED_TRACE(bad);
        messageOf<G_ImageLoaderException_UnknownFormat>([&] { G_Image::determineImageFormat(bad); });
    }
}

TEST(GImageTest, copyPlacesTheSourceAndCutsAtTheEdges)
{
    G_Image page(4, 4);
    const G_Image sample = makeSample();
    page.copy(sample, 2, 3); // only the top-left 2 x 1 of the sample fits
    // Columns 2 and 3 of the page's last row receive the sample's first two pixels, 8 bytes in
    // all; its third column and second row fall outside.
    EXPECT_EQ(std::memcmp(page.getPixel(2, 3), sample.getPixel(0, 0), 8), 0);
    // Alpha tells whether a pixel was written: a new picture has 0 there, while the sample's alpha
    // is never below 135.
    EXPECT_EQ(page.getPixel(1, 3)[3], 0) << "left of the copy untouched";
    EXPECT_EQ(page.getPixel(2, 2)[3], 0) << "above the copy untouched";

    G_Image other(4, 4);
    // Sample pixel (x, y) lands at (x - 2, y - 1), so negative positions cut off the left and top
    // of the source.
    other.copy(sample, -2, -1); // the sample's bottom-right pixel lands at (0, 0)
    EXPECT_EQ(std::memcmp(other.getPixel(0, 0), sample.getPixel(2, 1), 4), 0);
    EXPECT_EQ(other.getPixel(1, 0)[3], 0);
}

TEST(GImageTest, copyWithScaleAveragesWhenShrinkingAndFillsOnlyTheScaledPart)
{
    G_Image source(4, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // A chequerboard with all four channels alike: any 2 x 2 box holds two pixels of 100
            // and two of 200, averaging 150. Picking the nearest pixel would give 100 or 200
            // instead.
            std::memset(source.getPixel(x, y), ((x + y) % 2) ? 200 : 100, 4);
        }
    }
    G_Image half(2, 2);
    // The scale is relative to the target, not the source: 1.0 squeezes the 4 x 4 source into the
    // whole 2 x 2 picture, and 0.5 on a 4 x 4 target fills its top-left 2 x 2.
    half.copyWithScale(source, 1.0f);
    for (int i = 0; i < 4; ++i) {
        // The margin of 1 leaves room for rounding in the filter. The loop covers the four
        // channels of the first pixel.
        EXPECT_NEAR(half.getPixels()[i], 150, 1) << "a 2 x 2 box of 100 and 200";
    }

    G_Image target(4, 4);
    target.copyWithScale(source, 0.5f);
    EXPECT_NEAR(target.getPixel(1, 1)[0], 150, 1);
    EXPECT_EQ(target.getPixel(2, 2)[0], 0) << "outside the scaled part";
}

// A DDS file built the way the texture tools lay it out.
std::vector<unsigned char> makeDDS(std::uint32_t width, std::uint32_t height, std::uint32_t pixelFlags,
                                   std::uint32_t fourCC, std::uint32_t bits, std::uint32_t r, std::uint32_t g,
                                   std::uint32_t b, std::uint32_t a, const std::vector<unsigned char>& payload)
{
    // The 4-byte magic and the 124-byte header make 128 bytes, zero unless set below; offsets
    // count from the start of the file, magic included.
    std::vector<unsigned char> out(128, 0);
    auto put = [&](std::size_t offset, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            out[offset + i] = static_cast<unsigned char>(v >> (8 * i));
        }
    };
    std::memcpy(out.data(), "DDS ", 4);
    put(4, 124);
    put(8, 0x1007);
    // Height comes before width in a DDS header, the reverse of the parameter order.
    put(12, height);
    put(16, width);
    put(76, 32);
    put(80, pixelFlags);
    // Compressed files are described by this code and leave the bit count and masks at 0;
    // uncompressed ones do the opposite.
    put(84, fourCC);
    put(88, bits);
    put(92, r);
    put(96, g);
    put(100, b);
    put(104, a);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

TEST(GImageTest, dxtImagesDecodeAndKeepTheirFileBytes)
{
    // One DXT1 block: colour 0 pure red, colour 1 pure blue, indices 0, 1, 2, 3 across each row.
    const std::vector<unsigned char> dxt1 = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    const auto file = makeDDS(4, 4, G_DDS::kPixelFormatFourCC, G_DDS::kFourCC_DXT1, 0, 0, 0, 0, 0, dxt1);
    G_Image image;
    image.construct(G_Image::FORMAT_DDS, file.data(), file.size());
    ASSERT_EQ(image.getWidth(), 4);
    const unsigned char* p = image.getPixel(0, 2);
    EXPECT_EQ(p[2], 255) << "red";
    EXPECT_EQ(image.getPixel(1, 2)[0], 255) << "blue";
    // Blending two parts red with one part blue gives 255 * 2 / 3 = 170, and the next pixel has
    // the opposite mix, 85.
    EXPECT_EQ(image.getPixel(2, 2)[2], 170) << "two thirds red";
    EXPECT_EQ(image.getPixel(3, 2)[2], 85) << "one third red";
    ASSERT_TRUE(image.hasDDSData());
    // The kept copy covers the whole file, magic and header included, not just the compressed
    // blocks.
    EXPECT_EQ(image.getDDSDataSize(), file.size());
    EXPECT_EQ(std::memcmp(image.getDDSData(), file.data(), file.size()), 0);

    // DXT5 alpha: a0 = 255, a1 = 0; indices alternate 0 (alpha 255) and 1 (alpha 0).
    std::vector<unsigned char> dxt5 = {255, 0, 0x08, 0x82, 0x20, 0x08, 0x82, 0x20};
    // A DXT5 block is 8 bytes of alpha followed by 8 bytes of colour laid out as in DXT1.
    dxt5.insert(dxt5.end(), dxt1.begin(), dxt1.end());
    const auto file5 = makeDDS(4, 4, G_DDS::kPixelFormatFourCC, G_DDS::kFourCC_DXT5, 0, 0, 0, 0, 0, dxt5);
    G_Image alpha;
    alpha.construct(G_Image::FORMAT_DDS, file5.data(), file5.size());
    EXPECT_EQ(alpha.getPixel(0, 0)[3], 255);
    EXPECT_EQ(alpha.getPixel(1, 0)[3], 0);
}

TEST(GImageTest, uncompressedDdsLayoutsDecodeByTheirMasks)
{
    // A8R8G8B8: bytes B, G, R, A.
    const auto argb = makeDDS(1, 1, G_DDS::kPixelFormatRGB | G_DDS::kPixelFormatAlphaPixels, 0, 32, 0xFF0000, 0xFF00,
                              0xFF, 0xFF000000, {1, 2, 3, 4});
    G_Image a;
    a.construct(G_Image::FORMAT_DDS, argb.data(), argb.size());
    EXPECT_EQ(std::memcmp(a.getPixel(0, 0), "\x01\x02\x03\x04", 4), 0);

    // R5G6B5 pure green, no alpha: opaque.
    const auto rgb565 = makeDDS(1, 1, G_DDS::kPixelFormatRGB, 0, 16, 0xF800, 0x7E0, 0x1F, 0, {0xE0, 0x07});
    G_Image g;
    g.construct(G_Image::FORMAT_DDS, rgb565.data(), rgb565.size());
    // Green is 63 of 63 in its six bits and has to widen to 255, not to 252 as a bare shift would
    // give. With an alpha mask of 0, alpha is filled with 255.
    EXPECT_EQ(std::memcmp(g.getPixel(0, 0), "\x00\xFF\x00\xFF", 4), 0);
}

struct BrokenDDS
{
    const char* name;
    std::vector<unsigned char> bytes;
    const char* reason;
};

TEST(GImageTest, brokenDdsFilesThrowTheDdsDecodeText)
{
    // 16 bytes are one DXT5 block or two DXT1 blocks, enough for the 4 x 4 rows, so those are not
    // refused for missing data.
    const std::vector<unsigned char> block(16, 0);
    std::vector<unsigned char> badMagic =
        makeDDS(4, 4, G_DDS::kPixelFormatFourCC, G_DDS::kFourCC_DXT1, 0, 0, 0, 0, 0, block);
    badMagic[0] = 'X';
    // The 8 x 8 DXT5 row needs four blocks, 64 bytes, and has 16. The 16384 x 16384 row claims 1
    // GiB of pixels with none present. The last row also has the wrong magic yet expects the text
    // about length, so the length must be checked before the magic.
    const BrokenDDS rows[] = {
        {"DXT2 is not supported",
         makeDDS(4, 4, G_DDS::kPixelFormatFourCC, g_makeFourCC('D', 'X', 'T', '2'), 0, 0, 0, 0, 0, block),
         "\"Unsupported compression type (only DXT1, DXT3 and DXT5 are supported)\""},
        {"data ends early", makeDDS(8, 8, G_DDS::kPixelFormatFourCC, G_DDS::kFourCC_DXT5, 0, 0, 0, 0, 0, block),
         "ends early"},
        {"huge size with no data", makeDDS(16384, 16384, G_DDS::kPixelFormatRGB, 0, 32, 1, 2, 4, 0, {}), "ends early"},
        {"zero size", makeDDS(0, 4, G_DDS::kPixelFormatRGB, 0, 32, 1, 2, 4, 0, {}), "Invalid surface size"},
        {"not a DDS file", badMagic, "Missing DDS magic"},
        {"header only", std::vector<unsigned char>(badMagic.begin(), badMagic.begin() + 40), "shorter"},
    };
    for (const BrokenDDS& row : rows) {
        SCOPED_TRACE(row.name);
        G_Image image;
        const std::string text = messageOf<G_ImageLoaderException_DDSDecode>(
            [&] { image.construct(G_Image::FORMAT_DDS, row.bytes.data(), row.bytes.size()); });
        EXPECT_NE(text.find("Failed to decode DDS image: "), std::string::npos) << text;
        EXPECT_NE(text.find(row.reason), std::string::npos) << text;
        // A refused file leaves the new image empty, even where the header already gave a
        // believable size.
        EXPECT_EQ(image.getWidth(), 0);
    }
}

} // namespace
