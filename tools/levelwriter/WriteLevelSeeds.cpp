// Writes the seed files of the level fuzzer into the folder named on the command line: a byte that chooses
// whether the sample shared database gives the collision polygons their materials (odd) or not (even), then a
// level file as the game loads it (collision geometry, then the level record with the trees' descriptions).

#include "tools/levelwriter/LevelWriter.h"

#include "O_MemoryFile.h"

#include <cstdio>
#include <string>

namespace {
bool save(const std::string& folder, const char* name, unsigned char withSharedDB, void (*write)(O_MemoryFile&))
{
    O_MemoryFile f;
    f << withSharedDB;
    write(f);
    const std::string path = folder + "/" + name;
    if (!f.save(path.c_str())) {
        std::fprintf(stderr, "write_level_seeds: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

void sample(O_MemoryFile& f)
{
    levelwriter::GeometryDesc geometry;
    const levelwriter::LevelDesc level = levelwriter::makeSampleImportLevel(geometry);
    levelwriter::writeImportLevel(f, level, geometry);
}

void grid(O_MemoryFile& f)
{
    levelwriter::LevelDesc level;
    levelwriter::GeometryDesc geometry;
    levelwriter::TreeDesc tree;
    levelwriter::makeGridLevel(3, 2, level, geometry, tree);
    level.rooms[0].tree = tree;
    levelwriter::writeImportLevel(f, level, geometry);
}

void empty(O_MemoryFile& f)
{
    levelwriter::writeImportLevel(f, {}, {});
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_level_seeds <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const bool ok = save(folder, "sample.lvl", 1, sample) && save(folder, "sample-nodb.lvl", 0, sample) &&
                    save(folder, "grid.lvl", 1, grid) && save(folder, "empty.lvl", 0, empty);
    return ok ? 0 : 1;
}
