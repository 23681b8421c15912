// Image bytes as level files, save games and content carry them: the first byte picks the format code, the
// rest is decoded. Any input must end in a picture or in the graphics library's exception.
#include "G_Image.h"
#include "O_Exception.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    G_Image image;
    try {
        image.construct(data[0] % 7, data + 1, size - 1);
    } catch (O_Exception*) {
        return 0;
    }
    // A decoded picture must have exactly its pixels.
    if (image.getPixelBytes() != static_cast<std::size_t>(image.getWidth()) * image.getHeight() * 4) {
        __builtin_trap();
    }
    return 0;
}
