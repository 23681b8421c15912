// A shotgun blast at a character: eight pellets, each tested against the triangles of every object of the
// sample thug's skeleton, as a projectile's hit on a character tests them. One iteration is the whole blast.

#include "characters/X_Character.h"
#include "characters/X_CharacterFactory.h"

#include "kf2/KF_ObjectAnimation.h"
#include "kf2/KF_VertexAnimationLODs.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBSkin.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/TestWorld.h"

#include "P_VirtualObject.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kPellets = 8;

void BM_CharacterHitTestSkinEightPellets(benchmark::State& state)
{
    RecordingEngine engine;
    X_SharedDB* db = testworld::sampleSharedDB();
    X_CharacterFactory factory(db->getSkeletons(), db->getSkins());
    int thug = -1;
    if (!db->getSkins()->findIndex("Thug", thug)) {
        state.SkipWithError("no Thug skin in the sample content");
        return;
    }
    X_Character character;
    character.init("Thug", 0.35f, X_Character::V3(0, 0.55f, 0), nullptr, X_Character::V3(), X_Character::M3(), false);
    character.setMesh(factory.getMesh(thug, 0));

    // Each pellet crosses the small triangle of one bone, front to back, so every object's bounds and most
    // triangles are tested as for a blast that hits.
    KF2::KF_ObjectAnimation* skeleton = character.getMesh()->getSkeleton();
    X_Character::V3 starts[kPellets];
    X_Character::V3 ends[kPellets];
    for (int i = 0; i < kPellets; ++i) {
        X_Character::M43 bone;
        character.getObjectWorldTransform(*skeleton->getNode(i), bone);
        starts[i] = bone.transformPoint(X_Character::V3(0.005f, 0.005f, -3.0f));
        ends[i] = bone.transformPoint(X_Character::V3(0.005f, 0.005f, 3.0f));
    }
    int hits = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPellets; ++i) {
            float fraction = 0.0f;
            hits += character.hitTestSkin(starts[i], ends[i], &fraction) ? 1 : 0;
            benchmark::DoNotOptimize(fraction);
        }
    }
    state.counters["hits per blast"] =
        static_cast<double>(hits) / static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
    KF2::KF_VertexAnimationLODs* mesh = character.getMesh();
    character.setMesh(nullptr);
    factory.releaseMesh(thug, mesh);
}
BENCHMARK(BM_CharacterHitTestSkinEightPellets);

} // namespace
