// One frame of character shadows in the sample docks: eight characters' sixteen foot shadows (the sample's foot
// radius, 0.25) laid on the quay's floor, in pairs half a metre apart spread over the quay. One iteration is the
// whole frame: every shadow placed and its mesh rebuilt from the geometry under it.

#include "characters/X_CharacterShadow.h"

#include "levelimport/X_LevelDBImportLevel.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/TestWorld.h"

#include "O_MemoryFile.h"
#include "P_Primitive.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kShadowBenchShadows = 16;

void BM_SixteenFootShadowsOnTheQuay(benchmark::State& state)
{
    using V3 = X_CharacterShadow::V3;
    using M43 = X_CharacterShadow::M43;
    RecordingEngine engine;
    O_MemoryFile file(DF_CONTENT_DIR "/data/SharedDB/Levels/Docks/docks.lvl");
    X_LevelDBImportLevel level(testworld::sampleSharedDB());
    level.load(file);
    X_LevelRuntimeRoomContainer rooms;
    rooms.build(&level, {0, 1, 0});
    X_LevelRuntimeRoom* quay = rooms.findRoomByName("Quay");
    X_CharacterShadow::initClass(DF_CONTENT_DIR "/data/Textures/Shadows/FootShadow.tga",
                                 DF_CONTENT_DIR "/data/Textures/Shadows/FootShadowAlpha.tga", 0.25f, true);
    {
        std::vector<std::unique_ptr<X_CharacterShadow>> shadows;
        std::vector<M43> places;
        V3 centre;
        quay->getBoxCentre(centre);
        const float floor = 0.0f; // the quay's floor; its room box has a margin about the walls
        for (int i = 0; i < kShadowBenchShadows; ++i) {
            shadows.push_back(std::make_unique<X_CharacterShadow>());
            const int character = i / 2;
            const V3 feet(centre.x + 2.0f * static_cast<float>(character % 4 - 2) + 0.5f * static_cast<float>(i % 2),
                          floor, centre.z + 2.0f * static_cast<float>(character / 4 - 1));
            places.emplace_back(X_CharacterShadow::M3(), feet);
        }
        long triangles = 0;
        for (auto _ : state) {
            for (int i = 0; i < kShadowBenchShadows; ++i) {
                shadows[static_cast<std::size_t>(i)]->build(quay, places[static_cast<std::size_t>(i)]);
            }
            for (const std::unique_ptr<X_CharacterShadow>& shadow : shadows) {
                triangles += shadow->getShadowMesh()->getTriangleCount();
            }
        }
        state.counters["shadow triangles per frame"] =
            static_cast<double>(triangles) / static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
    }
    X_CharacterShadow::deinitClass();
}
BENCHMARK(BM_SixteenFootShadowsOnTheQuay)->Unit(benchmark::kMicrosecond);

} // namespace
