#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBSurfaceMaterial.h"

#include <benchmark/benchmark.h>

namespace {
// The whole sample database, as the mode switch loads it at start-up: every script read and every
// cross-reference checked.
void loadSampleDatabase(benchmark::State& state)
{
    for (auto _ : state) {
        X_SharedDB db(DF_CONTENT_DIR "/data/SharedDB");
        benchmark::DoNotOptimize(db.getStringTable());
    }
}
BENCHMARK(loadSampleDatabase)->Unit(benchmark::kMicrosecond);

// Name look-ups are on the frame path (sounds, particles, decals by material): a hit and a miss.
void lookUpByName(benchmark::State& state)
{
    const X_SharedDB db(DF_CONTENT_DIR "/data/SharedDB");
    const X_SharedDBSurfaceMaterialContainer& materials = *db.getSurfaceMaterials();
    int index = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(materials.findIndex("Concrete", index));
        benchmark::DoNotOptimize(materials.findIndex("marble", index));
    }
}
BENCHMARK(lookUpByName);
} // namespace
