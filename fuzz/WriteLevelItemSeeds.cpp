// Writes the level-item seeds of fuzz_runtime_chunks into the folder given: an item's chunk and a service's chunk
// as their own saves lay them out, each behind the byte that picks its reader.

#include "fuzz/SeedFile.h"
#include "scripting/X_LevelItem.h"

#include "O_MemoryFile.h"

#include <cstdio>
#include <string>

namespace {

constexpr unsigned char kItemReader = 6;
constexpr unsigned char kServiceReader = 7;

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_level_item_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];

    X_LevelItem spawned;
    spawned.X_LevelRuntimeSphereObjectBase::reinitialise(0.5f, X_LevelRuntimeObjectBase::kNoCollisionClasses);
    O_MemoryFile spawnedChunk;
    spawned.save(spawnedChunk);

    X_LevelItem placed;
    placed.X_LevelRuntimeSphereObjectBase::reinitialise(0.5f, X_LevelRuntimeObjectBase::kNoCollisionClasses);
    placed.assignObjectID("Kit1");
    O_MemoryFile placedChunk;
    placed.save(placedChunk);

    // The service's layout: placed items by name, spawned ones by definition ("Thing", the fuzzer's only one),
    // then the pickup history.
    O_MemoryFile service;
    service.createChunk(0, 1);
    service << 1 << std::os("Kit1");
    service.write(placedChunk.getData(), placedChunk.getSize());
    service << 2 << std::os("Thing");
    service.write(spawnedChunk.getData(), spawnedChunk.getSize());
    service << std::os("Gone");
    service.write(spawnedChunk.getData(), spawnedChunk.getSize());
    service << 1 << std::os("Thing");
    service.closeChunk();

    const bool ok = writeSeed(folder + "/level_item", kItemReader, placedChunk) &&
                    writeSeed(folder + "/level_item_service", kServiceReader, service);
    if (!ok) {
        std::fprintf(stderr, "write_level_item_seeds: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
