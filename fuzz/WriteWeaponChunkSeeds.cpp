// Writes the seeds of the carried-things readers of fuzz_character_chunks, and the animator's, into the folder
// given: each chunk as its object writes it, behind the byte that picks its reader.

#include "fuzz/SeedFile.h"
#include "fuzz/WeaponChunkReaders.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"

#include <cstdio>
#include <string>
#include <vector>

// Writes one file per carried-things reader, then the animator's. The first seed that cannot be
// written ends the run with 1, and the files written before it stay in the folder.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_weapon_chunk_seeds FOLDER\n");
        return 2;
    }
    try {
        // The reader's number serves three times: it picks the seed's bytes, names the file and is
        // added to kFirstSelector for the leading byte. Reader 2 thus gives carried-2.bin, led by
        // kFirstSelector + 2.
        for (int reader = 0; reader < weaponchunks::kReaders; ++reader) {
            const std::vector<unsigned char> bytes = weaponchunks::seed(reader);
            O_MemoryFile chunk;
            chunk.write(bytes.data(), static_cast<unsigned>(bytes.size()));
            const std::string path = std::string(argv[1]) + "/carried-" + std::to_string(reader) + ".bin";
            if (!writeSeed(path, static_cast<unsigned char>(weaponchunks::kFirstSelector + reader), chunk)) {
                std::fprintf(stderr, "write_weapon_chunk_seeds: cannot write %s\n", path.c_str());
                return 1;
            }
        }
        // The animator has a selector of its own outside that run of numbers, so it is handled
        // apart from the loop.
        const std::vector<unsigned char> bytes = weaponchunks::animatorSeed();
        O_MemoryFile chunk;
        chunk.write(bytes.data(), static_cast<unsigned>(bytes.size()));
        const std::string path = std::string(argv[1]) + "/animator.bin";
        if (!writeSeed(path, static_cast<unsigned char>(weaponchunks::kAnimatorSelector), chunk)) {
            std::fprintf(stderr, "write_weapon_chunk_seeds: cannot write %s\n", path.c_str());
            return 1;
        }
    } catch (O_Exception* e) {
        std::fprintf(stderr, "write_weapon_chunk_seeds: %s\n", e->getErrorMessage());
        return 1;
    }
    return 0;
}
