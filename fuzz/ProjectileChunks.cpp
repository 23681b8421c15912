/*
 * Builds a database of one projectile on disk, then feeds arbitrary chunk bytes to a projectile
 * and to the projectile service. The world is made on first use and shared by later inputs, so
 * neither function may leave traces in it: projectiles go back to the pool, and the service is
 * cleared after a chunk it accepts. The projectile check hands its save and load calls to
 * checkChunkReader; the service check makes its own comparisons, working on the one service
 * throughout.
 */
#include "fuzz/ProjectileChunks.h"

#include "fuzz/ChunkReaderCheck.h"
#include "fuzz/FuzzEngine.h"
#include "fuzz/FuzzScratch.h"
#include "projectiles/X_Projectile.h"
#include "projectiles/X_ProjectileImplementation.h"
#include "projectiles/X_ProjectilePool.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "shareddb/X_SharedDBProjectile.h"
#include "tools/kfwriter/KFWriter.h"

#include "O_Exception.h"
#include "O_File.h"
#include "O_MemoryFile.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The two file names in here, fly.kf and mesh.kf, must match the files that the ProjectileWorld
// constructor saves under Projectiles/Shot.
const char* const kFuzzProjectileRecord =
    "[attributes]\n{\nSpeed = 10\nDamage = 25\nRicochetMaximumAngle = 15\nRicochetSpeedMultiplier = 0.5\n"
    "RicochetMinimumSpeed = 50\nRicochetUntilOnGround = 0\nVisibilityMaximumSpeed = 400\nDebris = 0\n"
    "Direction = (0, 0, 1)\nAccuracy = 0\nSpeedRandom = 0\nCollisionExplosion = 0\nDelayedExplosion = 0\n"
    "ExplosionDelay = 0\nRandomizeDirection = 0\nRandomizeRotation = 0\nGravityMultiplier = 1\n"
    "SmallProjectile = 1\nUseLookAt = 1\nDamagesCharacter = 1\nItemsToCache = 1\nMeshesToCache = 1\n"
    "DeathCause = 1\nAdultContent = 0\nBloodProjectile = 0\n}\n"
    "[AnimationSet]\n{\n[animation]\n{\nindex = 0\nFilename = fly.kf\n}\n[properties]\n{\n}\n}\n"
    "[LOD]\n{\n[geometry]\n{\nexportdata = mesh.kf\n}\n}\n";

// The description, a pool of it and a service over it; made once and kept until the process ends.
struct ProjectileWorld
{
    ProjectileWorld()
    {
        fuzzEngine();
        const std::string folder = FuzzScratch::folder();
        std::filesystem::create_directories(folder + "/Projectiles/Shot");
        std::FILE* f = std::fopen((folder + "/Projectiles/Shot.txt").c_str(), "wb");
        // The result of fclose counts as well, since buffered text may fail to reach the disk only
        // at that point.
        if (!f || std::fputs(kFuzzProjectileRecord, f) < 0 || std::fclose(f) != 0) {
            std::abort();
        }
        O_MemoryFile mesh;
        kfwriter::writeMesh(mesh, kfwriter::makeNodeMesh("Shot", ""));
        if (mesh.save((folder + "/Projectiles/Shot/mesh.kf").c_str()) != 1) {
            std::abort();
        }
        // Its flight: a still clip of three frames, long enough for the set-up's checks.
        O_MemoryFile flight;
        kfwriter::writeKeyframe(flight, kfwriter::makeTurnKeyframe("Shot", 10, 3, 0.0f));
        if (flight.save((folder + "/Projectiles/Shot/fly.kf").c_str()) != 1) {
            std::abort();
        }
        // Has to follow the writing of the files and precede the container, which is given the
        // relative folder "Projectiles"; it stays in force until the constructor ends.
        const O_FileDirectoryChange into(folder.c_str());
        descriptions = new X_SharedDBProjectileContainer("Projectiles");
        pool = new X_ProjectilePool();
        pool->init(descriptions->find("Shot"), nullptr, nullptr, 1.0f);
        service = new X_ProjectileImplementation(descriptions, nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    X_SharedDBProjectileContainer* descriptions = nullptr;
    X_ProjectilePool* pool = nullptr;
    X_ProjectileImplementation* service = nullptr;
    X_LevelRuntimeRoomContainer noRooms;
};

ProjectileWorld& projectileWorld()
{
    static ProjectileWorld* w = new ProjectileWorld(); // lives until the process ends
    return *w;
}

} // namespace

// Without rooms every room name takes the projectile out of the level and every trigger name is dropped.
void fuzzProjectileChunk(O_MemoryFile& f)
{
    ProjectileWorld& w = projectileWorld();
    X_Projectile* shot = w.pool->allocate();
    checkChunkReader(
        f, [&](O_MemoryFile& out) { shot->save(out); }, [&](O_MemoryFile& in) { shot->load(in, w.noRooms); },
        [&](O_MemoryFile& in, O_MemoryFile& out) {
            X_Projectile* again = w.pool->allocate();
            again->load(in, w.noRooms);
            again->save(out);
            w.pool->release(again);
        });
    w.pool->release(shot);
}

void fuzzProjectileServiceChunk(O_MemoryFile& f)
{
    ProjectileWorld& w = projectileWorld();
    X_ProjectileImplementation& service = *w.service;
    O_MemoryFile before;
    service.save(before);
    try {
        service.load(f, &w.noRooms);
    } catch (O_Exception*) {
        O_MemoryFile after;
        service.save(after);
        if (!sameBytes(before, after)) {
            std::abort(); // a refused chunk changed the service
        }
        // No clearLevel on this path: the comparison has just shown that the service saves byte
        // for byte what it did before the load.
        return;
    }
    O_MemoryFile written;
    service.save(written);
    O_MemoryFile in(written.getData(), written.getSize());
    // Outside the try block, so an exception here is not taken for a refusal: a chunk that the
    // service wrote itself has to load.
    service.load(in, &w.noRooms);
    O_MemoryFile rewritten;
    service.save(rewritten);
    // Equal bytes alone could miss a load that stops early: with 40 bytes written and 36 read, the
    // position test still aborts.
    if (!sameBytes(written, rewritten) || in.getPosition() != in.getSize()) {
        std::abort(); // what was written does not read back the same
    }
    service.clearLevel();
}
