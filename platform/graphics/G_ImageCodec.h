#pragma once

// The third-party codecs behind G_Image, kept in one translation unit. Internal to the graphics library.

#include "G_Image.h"

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace g_codec {

// A pixel buffer of that size filled with one memset or memcpy: with the allocator that leaves bytes unfilled the
// standard library would fill or copy it a byte at a time. The buffer's memory is reused when it is large enough.
inline void fillPixels(G_Image::Pixels& to, std::size_t size, unsigned char value)
{
    to.clear();
    to.resize(size);
    if (size > 0) {
        std::memset(to.data(), value, size);
    }
}
inline void copyPixels(G_Image::Pixels& to, const unsigned char* from, std::size_t size)
{
    to.clear();
    to.resize(size);
    if (size > 0) {
        std::memcpy(to.data(), from, size);
    }
}

struct Decoded
{
    int width = 0;
    int height = 0;
    G_Image::Pixels bgra;
};

// TGA, PNG or BMP bytes to pixels; on failure the decoder's reason in error.
std::optional<Decoded> decodeCommon(const unsigned char* data, std::size_t size, std::string& error);
// Bytes of an uncompressed 32-bit TGA (what the game's own pictures are) turned into its pixels within their own
// buffer: the header and anything after the pixels dropped, the rows put top first. Decodes to what decodeCommon
// gives. False, with the bytes untouched, for anything else, which decodeCommon takes (and refuses with a reason).
bool decodeTgaInPlace(G_Image::Pixels& bytes, int& width, int& height);
// Whether the start of TGA, PNG or BMP bytes is a header the decoder takes; on failure its reason in error.
bool checkCommonHeader(const unsigned char* data, std::size_t size, std::string& error);
// JPEG bytes to pixels (opaque); on failure the decoder's reason in error.
std::optional<Decoded> decodeJpeg(const unsigned char* data, std::size_t size, std::string& error);

// Resamples a whole BGRA picture into another size (box filter when shrinking, bilinear when enlarging).
void resize(const unsigned char* source, int sourceWidth, int sourceHeight, unsigned char* target, int targetWidth,
            int targetHeight, int targetStride);

} // namespace g_codec
