// Writes the seeds of the carried-things readers of fuzz_character_chunks into the folder given: each chunk as its
// object writes it, behind the byte that picks its reader.

#include "fuzz/WeaponChunkReaders.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"

#include <cstdio>
#include <string>
#include <vector>

// The rooms the objects stand in report to the loading screen of the modes, which this program does not link.
void stepLoadingScreen(const char*, float)
{}
void stepLoadingScreenItem(const char*, int, int)
{}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_weapon_chunk_seeds FOLDER\n");
        return 2;
    }
    try {
        for (int reader = 0; reader < weaponchunks::kReaders; ++reader) {
            const std::vector<unsigned char> chunk = weaponchunks::seed(reader);
            O_MemoryFile seed;
            seed << static_cast<unsigned char>(reader);
            seed.write(chunk.data(), static_cast<unsigned>(chunk.size()));
            const std::string path = std::string(argv[1]) + "/carried-" + std::to_string(reader) + ".bin";
            if (seed.save(path.c_str()) != 1) {
                std::fprintf(stderr, "write_weapon_chunk_seeds: cannot write %s\n", path.c_str());
                return 1;
            }
        }
    } catch (O_Exception* e) {
        std::fprintf(stderr, "write_weapon_chunk_seeds: %s\n", e->getErrorMessage());
        return 1;
    }
    return 0;
}
