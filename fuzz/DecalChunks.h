#pragma once

// The decal service's chunk as fuzz_decal_chunks reads it and its seed writer writes it: the docks loaded once, with
// the sample database's decals, effects and sounds, and two marks as a game holds them when it is saved, a bullet
// hole in the quay's west wall and one in the warehouse door, which the door carries.

#include "tests/level/SampleLevelRunner.h"

#include "audio/X_AudioImplementation.h"
#include "effects/X_DecalImplementation.h"
#include "effects/X_DecalMeshCombination.h"
#include "effects/X_DecalMessage.h"
#include "effects/X_ParticleSystemImplementation.h"
#include "runtime/X_LevelRuntimeObjectBase.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "shareddb/X_SharedDBParticle.h"
#include "shareddb/X_SharedDBSurfaceMaterial.h"

#include "O_File.h"
#include "O_Random.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

class DecalChunksWorld
{
public:
    using V3 = M_Vector3Template<float>;
    using M3 = M_Matrix3Template<float>;
    using M43 = M_Matrix4x3Template<float>;

    explicit DecalChunksWorld(const char* contentDir) : m_docks(contentDir, "Docks")
    {
        X_SharedDBParticle::setParticleDetailLevel(2);
        X_SharedDB& db = *m_docks.sharedDB();
        m_audio = std::make_unique<X_AudioImplementation>(db.getSoundCategories(), db.getMusic());
        const O_FileDirectoryChange data((std::string(contentDir) + "/data").c_str());
        m_particles = std::make_unique<X_ParticleSystemImplementation>(db.getParticles(), "Particles/Combination.rps",
                                                                       false);
        m_service = std::make_unique<X_DecalImplementation>(db.getDecals(), m_audio.get(), m_particles.get(), false);
    }

    X_DecalImplementation& service() { return *m_service; }
    X_LevelRuntimeRoomContainer& rooms() { return *m_docks.level().getRoomContainer(); }

    // The two marks of a saved game, made afresh; aborts when either finds nothing to mark, which would waste every
    // input on an empty service.
    void makeMarks()
    {
        m_service->reset();
        m_audio->releaseAllSounds();
        O_Random::seed(3);
        X_SharedDBSurfaceMaterialContainer& materials = *m_docks.sharedDB()->getSurfaceMaterials();
        X_LevelRuntimeRoom* quay = rooms().findRoomByName("Quay");
        X_LevelRuntimeObjectBase* door = rooms().findObjectByName("Door");
        if (!quay || !door) {
            std::fprintf(stderr, "DecalChunksWorld: the docks have no %s\n", quay ? "Door" : "Quay");
            std::abort();
        }
        hit(quay, M43(M3(0, 0, 1, 1, 0, 0, 0, 1, 0), V3(0, 2, 10)), materials.find("concrete"));
        const M3& axes = door->getMatrix().R;
        const V3 normal = axes.row[2] * -1.0f;
        const V3 point = door->getPosition() + normal * 0.1f;
        hit(door->getRoom(), M43(M3(axes.row[0].x, axes.row[0].y, axes.row[0].z, normal.x, normal.y, normal.z,
                                    axes.row[1].x, axes.row[1].y, axes.row[1].z),
                                 point),
            materials.find("wood"));
        const X_DecalMeshCombination* wall = m_service->getRoomMarks(quay);
        const X_DecalMeshCombination* onDoor = m_service->getObjectMarks(door);
        if (!wall || wall->getTriangleCount() == 0 || !onDoor || onDoor->getTriangleCount() == 0) {
            std::fprintf(stderr, "DecalChunksWorld: the marks were not made (wall %d, door %d triangles)\n",
                         wall ? wall->getTriangleCount() : -1, onDoor ? onDoor->getTriangleCount() : -1);
            std::abort();
        }
    }

private:
    void hit(X_LevelRuntimeRoom* room, const M43& where, const X_SharedDBSurfaceMaterial* material)
    {
        X_DecalMessage_CreateDecal line;
        line.parseArguments("BulletHole");
        m_service->checkCreateDecal(line);
        m_service->createDecal(line, room, where, material, V3());
    }

    leveltest::SampleLevelRunner m_docks;
    std::unique_ptr<X_AudioImplementation> m_audio;
    std::unique_ptr<X_ParticleSystemImplementation> m_particles;
    std::unique_ptr<X_DecalImplementation> m_service;
};
