// soundgen <shared database folder>: synthesises the sound files the database's scripts name and lack.

#include "SoundGenerator.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: soundgen <shared database folder>\n");
        return 2;
    }
    try
    {
        const int written = SoundGenerator::generate(argv[1]);
        if (written > 0)
            std::printf("soundgen: wrote %d sound files under %s\n", written, argv[1]);
        return 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "soundgen: %s\n", e.what());
        return 1;
    }
}
