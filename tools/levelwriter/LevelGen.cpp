// Writes the sample level, with its collision geometry as the game loads it, to every file named on the command
// line: the level files of the sample content's shared database, generated at build time into build/content.

#include "tools/levelwriter/LevelWriter.h"

#include "O_MemoryFile.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: levelgen <level file>...\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path file = argv[i];
        std::error_code error;
        std::filesystem::create_directories(file.parent_path(), error);
        O_MemoryFile f;
        levelwriter::GeometryDesc geometry;
        const levelwriter::LevelDesc level = levelwriter::makeSampleImportLevel(geometry);
        levelwriter::writeImportLevel(f, level, geometry);
        if (error || !f.save(file.string().c_str())) {
            std::fprintf(stderr, "levelgen: cannot write %s\n", file.string().c_str());
            return 1;
        }
    }
    return 0;
}
