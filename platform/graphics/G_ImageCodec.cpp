#include "G_ImageCodec.h"

// The decoders run on outside bytes: only the formats the game uses, and no picture larger than any texture.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 16384
#include <stb/stb_image.h>

#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>

#include <climits>

namespace g_codec {

std::optional<Decoded> decodeCommon(const unsigned char* data, std::size_t size, std::string& error)
{
    if (size > std::size_t(INT_MAX)) {
        error = "too large";
        return std::nullopt;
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
    d.bgra.assign(rgba, rgba + std::size_t(width) * height * 4);
    stbi_image_free(rgba);
    for (std::size_t i = 0; i < d.bgra.size(); i += 4) {
        std::swap(d.bgra[i], d.bgra[i + 2]);
    }
    return d;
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
