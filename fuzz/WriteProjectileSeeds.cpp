// Writes the projectile seeds of fuzz_runtime_chunks into the folder given: a projectile's chunk and a service's
// chunk as their own saves lay them out, each behind the byte that picks its reader.

#include "fuzz/SeedFile.h"
#include "projectiles/X_Projectile.h"

#include "O_MemoryFile.h"

#include <cstdio>
#include <string>

namespace {

constexpr unsigned char kProjectileReader = 8;
constexpr unsigned char kProjectileServiceReader = 9;

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_projectile_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];

    X_Projectile shot;
    O_MemoryFile shotChunk;
    shot.save(shotChunk);

    // The service's layout: per description its name and its live projectiles ("Shot", the fuzzer's only one),
    // then one the fuzzer does not know, which is skipped.
    O_MemoryFile service;
    service.createChunk(0, 1);
    service << 2 << std::os("Shot") << 2;
    service.write(shotChunk.getData(), shotChunk.getSize());
    service.write(shotChunk.getData(), shotChunk.getSize());
    service << std::os("Gone") << 1;
    service.write(shotChunk.getData(), shotChunk.getSize());
    service.closeChunk();

    const bool ok = writeSeed(folder + "/projectile", kProjectileReader, shotChunk) &&
                    writeSeed(folder + "/projectile_service", kProjectileServiceReader, service);
    if (!ok) {
        std::fprintf(stderr, "write_projectile_seeds: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
