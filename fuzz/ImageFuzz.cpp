// Image bytes as level files, save games and content carry them: the first byte picks the format code, the
// rest is decoded. Any input must end in a picture or in the graphics library's exception. TGA bytes are also
// read from a file, which decodes them in the buffer they were read into: the same picture or a refusal.
#include "FuzzScratch.h"
#include "G_Image.h"
#include "O_Exception.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    G_Image image;
    bool decoded = true;
    try {
        image.construct(data[0] % 7, data + 1, size - 1);
    } catch (O_Exception*) {
        decoded = false;
    }
    // A decoded picture must have exactly its pixels.
    if (decoded && image.getPixelBytes() != static_cast<std::size_t>(image.getWidth()) * image.getHeight() * 4) {
        __builtin_trap();
    }
    if (data[0] % 7 == G_Image::FORMAT_TGA) {
        const std::string file = FuzzScratch::write("image.tga", data + 1, size - 1);
        try {
            const G_Image read(file.c_str());
            if (!decoded || read.getWidth() != image.getWidth() || read.getHeight() != image.getHeight() ||
                read.getPixelBytes() != image.getPixelBytes() ||
                (image.getPixelBytes() > 0 &&
                 std::memcmp(read.getPixels(), image.getPixels(), image.getPixelBytes()) != 0)) {
                __builtin_trap();
            }
        } catch (O_Exception*) {
            if (decoded) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
