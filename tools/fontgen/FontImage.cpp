#include "tools/fontgen/FontImage.h"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace fontgen {

namespace {

std::uint32_t be32(const unsigned char* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// stb_truetype trusts its input; the tool reads a system font, but a wrong path should still fail cleanly:
// the header must be a TrueType one and every table must lie inside the data.
bool looksLikeTrueType(const std::vector<unsigned char>& data)
{
    if (data.size() < 12 || (be32(data.data()) != 0x00010000u && be32(data.data()) != 0x74727565u)) {
        return false;
    }
    const std::size_t tables = std::size_t(data[4]) << 8 | data[5];
    if (12 + tables * 16 > data.size()) {
        return false;
    }
    for (std::size_t i = 0; i < tables; ++i) {
        const unsigned char* entry = data.data() + 12 + i * 16;
        if (std::uint64_t(be32(entry + 8)) + be32(entry + 12) > data.size()) {
            return false;
        }
    }
    return true;
}

} // namespace

G_Image renderFontImage(const std::vector<unsigned char>& trueTypeFont, const Options& options)
{
    stbtt_fontinfo font;
    if (!looksLikeTrueType(trueTypeFont) || !stbtt_InitFont(&font, trueTypeFont.data(), 0)) {
        throw std::runtime_error("not a TrueType font");
    }
    const int cell = options.cellSize;
    const float scale = stbtt_ScaleForPixelHeight(&font, options.pixelHeight);
    int ascent = 0, descent = 0, lineGap = 0;
    stbtt_GetFontVMetrics(&font, &ascent, &descent, &lineGap);
    const int baseline = std::min(cell - 1, static_cast<int>(std::lround(float(ascent) * scale)) + 1);

    G_Image image(cell * 16, cell * 16);
    std::vector<unsigned char> coverage(std::size_t(cell) * cell);
    for (int code = 0; code < 256; ++code) {
        // Control characters have no glyph; Latin-1 codes are Unicode code points.
        if (code < 32 || (code >= 127 && code < 160) || !stbtt_FindGlyphIndex(&font, code)) {
            continue;
        }
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetCodepointBitmapBox(&font, code, scale, scale, &x0, &y0, &x1, &y1);
        std::fill(coverage.begin(), coverage.end(), 0);
        // One free column on the left; glyphs wider than the cell are cut.
        const int left = 1, top = std::max(baseline + y0, 0);
        const int width = std::min(x1 - x0, cell - left), height = std::min(y1 - y0, cell - top);
        if (width <= 0 || height <= 0) {
            continue;
        }
        stbtt_MakeCodepointBitmap(&font, coverage.data() + top * cell + left, width, height, cell, scale, scale, code);
        const int cellX = (code % 16) * cell, cellY = (code / 16) * cell;
        for (int y = 0; y < cell; ++y) {
            for (int x = 0; x < cell; ++x) {
                unsigned char* p = image.getPixel(cellX + x, cellY + y);
                p[0] = p[1] = p[2] = 255;
                p[3] = coverage[std::size_t(y) * cell + x];
            }
        }
    }
    return image;
}

} // namespace fontgen
