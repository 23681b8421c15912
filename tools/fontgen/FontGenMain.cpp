// fontgen <TrueType font> <output .tga> [cell size]: writes the sample bitmap font image.
#include "tools/fontgen/FontImage.h"

#include "O_Exception.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: fontgen <font.ttf> <output.tga> [cell size]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    // A file that cannot be opened gives an empty vector, which renderFontImage refuses as not a
    // TrueType font.
    const std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fontgen::Options options;
    if (argc > 3) {
        // Text that is no number reads as 0 and so becomes 8, the smallest cell. The factor 0.875
        // keeps the default proportion of 14 pixels of height to a cell of 16, so 32 gives 28.
        options.cellSize = std::max(8, std::atoi(argv[3]));
        options.pixelHeight = float(options.cellSize) * 0.875f;
    }
    try {
        fontgen::renderFontImage(ttf, options).save(argv[2]);
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "fontgen: %s: %s\n", argv[1], e.what());
        return 1;
    } catch (O_Exception* e) {
        std::fprintf(stderr, "fontgen: %s\n", e->getErrorMessage());
        return 1;
    }
    return 0;
}
