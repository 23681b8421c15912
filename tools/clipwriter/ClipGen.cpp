// Writes the sample content's start-up video: clipgen <file>. With --small first, a clip of the same kind (pictures
// in the intro's colours, its tone) 32 x 18 pixels and half a second long: the clip fuzzer's seed, whose mutations
// decode in a moment where the intro's take a second.

#include "ClipWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string_view>
#include <vector>

int main(int argc, char** argv)
{
    const bool small = argc == 3 && std::string_view(argv[1]) == "--small";
    if (argc != 2 && !small) {
        std::fprintf(stderr, "usage: clipgen [--small] <clip file>\n");
        return 2;
    }
    try {
        const std::filesystem::path target = argv[argc - 1];
        std::filesystem::create_directories(target.parent_path());
        if (small) {
            ClipShape shape = ClipWriter::introShape();
            shape.width = 32;
            shape.height = 18;
            shape.frameCount = 5;
            ClipWriter::write(target, shape, [](int frame, std::vector<std::uint8_t>& rgb) {
                std::uint8_t colour[3];
                ClipWriter::introBackground(frame, colour);
                for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
                    rgb[i] = colour[0];
                    rgb[i + 1] = colour[1];
                    rgb[i + 2] = colour[2];
                }
            });
            return 0;
        }
        ClipWriter::write(target, ClipWriter::introShape(), &ClipWriter::drawIntroFrame);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "clipgen: %s\n", failure.what());
        return 1;
    }
    return 0;
}
