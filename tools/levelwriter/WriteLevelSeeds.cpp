// Writes the seed files of the level fuzzer into the folder named on the command line: a mode byte (0 the
// level record alone, 1 geometry first, 2 geometry and a tree first) and then the level.

#include "tools/levelwriter/LevelWriter.h"

#include "O_MemoryFile.h"

#include <cstdio>
#include <string>

namespace {
bool save(const std::string& folder, const char* name, unsigned char mode, void (*write)(O_MemoryFile&))
{
    O_MemoryFile f;
    f << mode;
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
    levelwriter::writeLevel(f, levelwriter::makeSampleLevel());
}

void grid(O_MemoryFile& f)
{
    levelwriter::LevelDesc level;
    levelwriter::GeometryDesc geometry;
    levelwriter::TreeDesc tree;
    levelwriter::makeGridLevel(3, 2, level, geometry, tree);
    levelwriter::writeGeometry(f, geometry);
    levelwriter::writeTree(f, tree);
    levelwriter::writeLevel(f, level);
}

void empty(O_MemoryFile& f)
{
    levelwriter::writeGeometry(f, {});
    levelwriter::writeLevel(f, {});
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_level_seeds <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const bool ok = save(folder, "sample.lvl", 0, sample) && save(folder, "grid.lvl", 2, grid) &&
                    save(folder, "empty.lvl", 1, empty);
    return ok ? 0 : 1;
}
