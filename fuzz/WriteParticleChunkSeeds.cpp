// Writes the particle seeds of fuzz_runtime_chunks into the folder given: a level particle system's chunk and an
// object's particle-system part running two effects, as their saves lay them out.

#include "fuzz/ParticleChunks.h"

#include "O_Exception.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_particle_chunk_seeds FOLDER\n");
        return 2;
    }
    try {
        if (!writeParticleChunkSeeds(argv[1], 10, 11)) {
            std::fprintf(stderr, "write_particle_chunk_seeds: cannot write into %s\n", argv[1]);
            return 1;
        }
    } catch (O_Exception* e) {
        std::fprintf(stderr, "write_particle_chunk_seeds: %s\n", e->getErrorMessage());
        return 1;
    }
    return 0;
}
