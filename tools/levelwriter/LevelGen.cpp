// Writes the level files of the sample content's shared database, generated at build time into build/content:
// levelgen <tutorial level file> <docks level file>. The docks, the one sample level whose enemies think, get their
// movement network beside their level file.

#include "tools/levelwriter/NetworkWriter.h"
#include "tools/levelwriter/SampleLevels.h"

#include "O_MemoryFile.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {
bool writeLevel(const char* name, const levelwriter::WrittenWorld& world)
{
    const std::filesystem::path file = name;
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    O_MemoryFile f;
    levelwriter::writeImportLevel(f, world.level, world.geometry);
    if (error || !f.save(file.string().c_str())) {
        std::fprintf(stderr, "levelgen: cannot write %s\n", file.string().c_str());
        return false;
    }
    return true;
}

// The network file of a level file: its name less the extension, plus ".ai".
bool writeNetworkBeside(const char* levelName, const levelwriter::NetworkDesc& network)
{
    const std::filesystem::path file = std::filesystem::path(levelName).replace_extension(".ai");
    O_MemoryFile f;
    levelwriter::writeNetwork(f, network);
    if (!f.save(file.string().c_str())) {
        std::fprintf(stderr, "levelgen: cannot write %s\n", file.string().c_str());
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: levelgen <tutorial level file> <docks level file>\n");
        return 2;
    }
    // The capsule of the sample settings' "character" block and the docks' gravity.
    const bool written = writeLevel(argv[1], levelwriter::makeTutorialLevel()) &&
                         writeLevel(argv[2], levelwriter::makeDocksLevel()) &&
                         writeNetworkBeside(argv[2], levelwriter::makeNetwork(levelwriter::docksWorld()));
    return written ? 0 : 1;
}
