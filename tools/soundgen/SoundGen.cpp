// soundgen <shared database folder> <generated shared database folder>: synthesises the sound files the
// database's scripts name and the content lacks.

#include "SoundGenerator.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: soundgen <shared database folder> <generated shared database folder>\n");
        return 2;
    }
    try {
        const int written = SoundGenerator::generate(argv[1], argv[2]);
        if (written > 0)
            std::printf("soundgen: wrote %d sound files under %s\n", written, argv[2]);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "soundgen: %s\n", e.what());
        return 1;
    }
}
