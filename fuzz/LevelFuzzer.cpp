// Reads arbitrary bytes as a level file. The first byte chooses what stands in front of the level record:
// nothing, the collision geometry, or the geometry and one collision tree (as the importer reads them).
// Whatever is read is written back and dumped, so every record's writer and printer runs on it too.

#include "leveldb/X_LevelDBBSP.h"
#include "leveldb/X_LevelDBLevel.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"
#include "O_System.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    Sys.setVerboseCallback([](const char*) {});
    const int mode = data[0] % 3;
    O_MemoryFile f(data + 1, static_cast<unsigned>(size - 1));
    X_LevelDBLevel level;
    try {
        if (mode >= 1) {
            level.getGeometry().read(f);
        }
        if (mode == 2) {
            X_LevelDBBSP tree;
            tree.setLevel(&level);
            tree.read(f);
        }
        level.read(f);
    } catch (O_Exception*) {
        // Refused: what was read before stays usable and is written and dumped below.
    }
    O_MemoryFile out;
    level.write(out);
    level.getGeometry().write(out);
    level.dump();
    return 0;
}
