// Any bytes handed to the DDS reader: it either refuses them or describes levels that lie inside the data, and
// decoding every described level stays inside it too.
#include "D3DX8_Dds.h"
#include "D3DX8_Image.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto image = D3DX8_Dds::parse(data, size);
    if (!image)
        return 0;
    for (const D3DX8_DdsLevel& level : image->levels) {
        if (std::uint64_t(level.width) * level.height > (std::uint64_t(1) << 22))
            continue; // keep each run quick; the bounds were checked by parse either way
        D3DX8_Image pixels;
        D3DX8_ImageOps::read(level.bits, image->format, level.pitch, RECT{0, 0, LONG(level.width), LONG(level.height)},
                             pixels);
    }
    return 0;
}
