// Writes the sample content's start-up video: clipgen <file>.

#include "ClipWriter.h"

#include <cstdio>
#include <exception>
#include <filesystem>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: clipgen <clip file>\n");
        return 2;
    }
    try {
        const std::filesystem::path target = argv[1];
        std::filesystem::create_directories(target.parent_path());
        ClipWriter::write(target, ClipWriter::introShape(), &ClipWriter::drawIntroFrame);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "clipgen: %s\n", failure.what());
        return 1;
    }
    return 0;
}
