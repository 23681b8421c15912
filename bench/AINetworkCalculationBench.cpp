// The movement network of the sample docks calculated from their geometry, as a level start that asks for it does:
// three rooms, two exits, every grid placed, linked, joined and finished. Goal: under 10 s in Release.

#include "ai/navigation/X_GlobalAIObject.h"
#include "ai/network/X_MovementNode.h"
#include "tests/level/SampleLevelRunner.h"

#include <benchmark/benchmark.h>

namespace {

void BM_CalculateDocksNetwork(benchmark::State& state)
{
    leveltest::SampleLevelRunner docks(DF_CONTENT_DIR, "Docks");
    for (auto _ : state) {
        X_GlobalAIObject ai;
        ai.init(&docks.level(), docks.level().getSharedLevel(), nullptr, 0.3f, 1.8f, 0.3f, false, false);
        ai.calculate(0.3f, 1.8f, 0.3f);
        benchmark::DoNotOptimize(ai.getRoomNetworkCount());
    }
}
BENCHMARK(BM_CalculateDocksNetwork)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
