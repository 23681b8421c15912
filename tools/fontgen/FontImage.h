#pragma once

// The sample bitmap font: a TrueType font rasterised into 16 x 16 cells, one per character code 0 to 255
// (Latin-1), white with the coverage in alpha, as the engine's P_Font reads it.

#include "G_Image.h"

#include <string>
#include <vector>

namespace fontgen {

struct Options
{
    int cellSize = 16;      // pixels per cell side; the image is 16 cells wide and high
    float pixelHeight = 14; // the font's height from its ascent to its descent, in pixels
};

// Throws std::runtime_error when the font data cannot be read.
G_Image renderFontImage(const std::vector<unsigned char>& trueTypeFont, const Options& options);

} // namespace fontgen
