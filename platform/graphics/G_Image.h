#pragma once

// 32-bit pictures: decoded from files or bytes, written as TGA, copied and scaled. Pixels are four bytes each
// in the order blue, green, red, alpha, rows packed top row first. Images loaded from DDS files also keep the
// original file bytes for the render driver. Used by the game, the engine (maps and fonts) and the driver.

#include "O_String.h"
#include "O_UnfilledAllocator.h"

#include <cstddef>
#include <vector>

class G_Image
{
public:
    // Whoever makes a pixel buffer writes it whole (a decoder, a file read): it is not zero-filled first.
    using Pixels = std::vector<unsigned char, O_UnfilledAllocator<unsigned char>>;

    // Format codes stored in level files and save games. 6 is taken by the level database to mark released
    // bytes and is never a real format.
    enum Format
    {
        FORMAT_RAW = 0, // our lossless container: a small header, then the rows as stored in memory
        FORMAT_TGA = 1,
        FORMAT_PNG = 2,
        FORMAT_BMP = 3,
        FORMAT_JPEG = 4,
        FORMAT_DDS = 5,
    };

    G_Image();
    // Loads and decodes the file; the name may use "\\" and any letter case. Throws G_ImageLoaderException_*
    // naming the file.
    explicit G_Image(const char* fileName);
    // What can be told from the start of the file alone, without decoding it: the file can be opened, its name
    // gives a known format and its header describes a picture. Throws the exceptions the loading constructor
    // throws for those faults; pixel data that is broken past a sound header is found only by decoding.
    static void checkHeader(const char* fileName);
    G_Image(int width, int height); // zeroed pixels
    G_Image(const G_Image& other);
    G_Image& operator=(const G_Image& other);
    // Takes the pixels over; the other image is left empty (0 x 0).
    G_Image(G_Image&& other) noexcept;
    G_Image& operator=(G_Image&& other) noexcept;
    virtual ~G_Image();

    // A zeroed picture of that size (the DDS bytes are dropped).
    void construct(int width, int height);
    // Decodes bytes held in memory; bad bytes throw G_ImageLoaderException_* naming "embedded image" and the
    // format, and leave the image as it was.
    void construct(int format, const void* data, std::size_t size);

    // The picture encoded in a format that construct decodes back to the same pixels. Only FORMAT_RAW is
    // written; other codes throw G_ImageWriterException.
    std::ov<unsigned char> saveBuffer(int format) const;
    // Writes a TGA file (32 bits, top-left origin) through a temporary file, so a failure leaves no partial
    // file. Throws G_ImageWriterException naming the file.
    void save(const char* fileName) const;

    // Fills the top-left (width x factor, height x factor) of this image with the whole source, scaled: box
    // filter when shrinking, bilinear when enlarging.
    void copyWithScale(const G_Image& source, float factor);
    // Copies the whole source into this image with its top-left corner at (x, y); what falls outside is cut.
    void copy(const G_Image& source, int x, int y);

    // The format code for a file name, by its extension (any case). Throws G_ImageLoaderException_UnknownFormat.
    static int determineImageFormat(const char* fileName);

    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    unsigned char* getPixels() { return m_pixels.data(); }
    const unsigned char* getPixels() const { return m_pixels.data(); }
    unsigned char* getPixel(int x, int y) { return m_pixels.data() + (std::size_t(y) * m_width + x) * 4; }
    const unsigned char* getPixel(int x, int y) const { return m_pixels.data() + (std::size_t(y) * m_width + x) * 4; }
    std::size_t getPixelBytes() const { return m_pixels.size(); }

    // The original bytes of a DDS file (empty otherwise); the surface description follows the four-byte magic
    // and the pixel data starts at byte 128.
    bool hasDDSData() const { return !m_ddsData.empty(); }
    const unsigned char* getDDSData() const { return m_ddsData.data(); }
    std::size_t getDDSDataSize() const { return m_ddsData.size(); }

    // The file the picture came from, or empty.
    const std::os& getFileName() const { return m_fileName; }

private:
    void decode(int format, const unsigned char* data, std::size_t size, const char* source);

    int m_width = 0;
    int m_height = 0;
    Pixels m_pixels;
    std::ov<unsigned char> m_ddsData;
    std::os m_fileName;
};
