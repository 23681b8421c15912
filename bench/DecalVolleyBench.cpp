// A shotgun volley in the sample docks: eight bullet holes made in one frame on the quay's concrete west wall, each
// projected onto the wall, clipped and added to the quay's marks, its spark and impact sound started. The marks are
// cleared between frames (not timed), so every frame starts from the same empty room. Goal: under 0.5 ms of CPU.

#include "audio/X_AudioImplementation.h"
#include "effects/X_DecalImplementation.h"
#include "effects/X_DecalMeshCombination.h"
#include "effects/X_DecalMessage.h"
#include "effects/X_ParticleSystemImplementation.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "shareddb/X_SharedDBParticle.h"
#include "shareddb/X_SharedDBSurfaceMaterial.h"
#include "tests/level/SampleLevelRunner.h"

#include "O_Exception.h"
#include "O_File.h"
#include "O_Random.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using V3 = M_Vector3Template<float>;
using M3 = M_Matrix3Template<float>;
using M43 = M_Matrix4x3Template<float>;

void shotgunVolleyOnTheDocksWall(benchmark::State& state)
{
    try {
        leveltest::SampleLevelRunner docks(DF_CONTENT_DIR, "Docks");
        X_SharedDB& db = *docks.sharedDB();
        X_SharedDBParticle::setParticleDetailLevel(2);
        X_AudioImplementation audio(db.getSoundCategories(), db.getMusic());
        std::unique_ptr<X_ParticleSystemImplementation> particles;
        {
            const O_FileDirectoryChange data(DF_CONTENT_DIR "/data");
            particles = std::make_unique<X_ParticleSystemImplementation>(db.getParticles(), "Particles/Combination.rps",
                                                                         false);
        }
        X_DecalImplementation decals(db.getDecals(), &audio, particles.get(), false);
        X_LevelRuntimeRoom* quay = docks.level().getRoomContainer()->findRoomByName("Quay");
        const X_SharedDBSurfaceMaterial* concrete = db.getSurfaceMaterials()->find("concrete");
        X_DecalMessage_CreateDecal line;
        line.parseArguments("BulletHole");
        decals.checkCreateDecal(line);
        O_Random::seed(11);
        // The wall x = 0 faces +x; the pellets spread over half a metre around (0, 1.5, 10).
        const auto volley = [&] {
            for (int pellet = 0; pellet < 8; ++pellet) {
                const V3 at(0.0f, 1.3f + 0.06f * static_cast<float>(pellet % 4), 9.8f + 0.1f * static_cast<float>(pellet));
                decals.createDecal(line, quay, M43(M3(0, 0, 1, 1, 0, 0, 0, 1, 0), at), concrete, V3(1, 0, 0));
            }
        };
        volley();
        if (!decals.getRoomMarks(quay) || decals.getRoomMarks(quay)->getTriangleCount() == 0) {
            state.SkipWithError("the volley left no mark");
        }
        int triangles = 0;
        for (auto _ : state) {
            state.PauseTiming();
            decals.reset();
            audio.releaseAllSounds();
            state.ResumeTiming();
            volley();
            triangles = decals.getRoomMarks(quay)->getTriangleCount();
        }
        state.counters["triangles"] = triangles;
        decals.reset();
        audio.releaseAllSounds();
    } catch (O_Exception* e) {
        state.SkipWithError(e->getErrorMessage());
    }
}
BENCHMARK(shotgunVolleyOnTheDocksWall)->Unit(benchmark::kMicrosecond);

} // namespace
