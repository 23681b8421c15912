// Writes the seeds of fuzz_decal_chunks into the folder given: the decal service's chunk with no mark and with the
// two marks of a saved game.

#include "fuzz/DecalChunks.h"

#include "O_MemoryFile.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_decal_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    DecalChunksWorld world(DF_CONTENT_DIR);
    O_MemoryFile none;
    world.service().save(none);
    world.makeMarks();
    O_MemoryFile marks;
    world.service().save(marks);
    const bool ok = none.save((folder + "/decals_none.bin").c_str()) == 1 &&
                    marks.save((folder + "/decals_two_marks.bin").c_str()) == 1;
    return ok ? 0 : 1;
}
