/*
 * Supplies the shared device buffer pool with its texts for vertex buffers: a message prefix, a
 * dump heading and the function that puts a format into words. Pooling itself lies in the base
 * class template. describeFormat is static and works from the format alone, so the pool can hold
 * it as a plain callback.
 */
#include "P_D3DVertexBufferManager.h"

#include <cstdio>

P_D3DVertexBufferManager::P_D3DVertexBufferManager(P_D3D* driver)
    : P_D3DBufferPool(driver, {"P_D3DVertexBufferManager::request - ", "free vertex buffer dump\n", describeFormat})
{}

std::string P_D3DVertexBufferManager::describeFormat(const P_VertexFormat& format)
{
    const std::uint32_t usage = format.getUsage();
    std::string text = usage & P_VertexFormat::VF_SYSTEM_MEMORY ? "SysMem " : "VidMem ";
    text += usage & P_VertexFormat::VF_SOFTWARE ? "Software " : "Hardware ";
    text += usage & P_VertexFormat::VF_READ_ACCESS ? "Read/Write " : "Write only ";
    if (format.isTransformed()) {
        text += "Transformed ";
    } else {
        text += "Untransformed ";
        if (format.hasNormal()) {
            text += "VertexNormal ";
        }
    }
    if (format.hasDiffuse()) {
        text += "Diffuse ";
    }
    if (format.hasSpecular()) {
        text += "Specular ";
    }
    char word[48];
    if (const int bones = format.getBoneCount(); bones != 0) {
        std::snprintf(word, sizeof word, "Bones %d ", bones);
        text += word;
    }
    const int sets = format.getTextureSetCount();
    std::snprintf(word, sizeof word, "Textures %d ", sets);
    text += word;
    // Each set's dimension code takes two bits from VF_DIMENSION_SHIFT upward, so set 3 is read
    // six bits above it. Code 3 adds no word, and sets past the eighth are counted but not
    // described.
    for (int i = 0; i < sets && i < 8; ++i) {
        static const char* const kDimensions[] = {"2D ", "3D ", "4D ", ""};
        text += kDimensions[(format.getFormat() >> (P_VertexFormat::VF_DIMENSION_SHIFT + 2 * i)) & 3];
    }
    if (const int vectors = format.getVSVectorCount(); vectors > 0) {
        std::snprintf(word, sizeof word, "Vector%ds %d ", format.getVSVectorComponents(), vectors);
        text += word;
    }
    return text;
}
