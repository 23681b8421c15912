// Reading a level: the collision geometry and the level record of a generated grid level of 10,000 polygons
// (its static mesh and, separately, its collision polygons). The goal is well under 100 ms per level.

#include "leveldb/X_LevelDBBSP.h"
#include "leveldb/X_LevelDBLevel.h"
#include "tools/levelwriter/LevelWriter.h"

#include "O_MemoryFile.h"
#include "O_System.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {
std::vector<unsigned char> gridLevelBytes()
{
    levelwriter::LevelDesc level;
    levelwriter::GeometryDesc geometry;
    levelwriter::TreeDesc tree;
    levelwriter::makeGridLevel(100, 50, level, geometry, tree);
    O_MemoryFile f;
    levelwriter::writeGeometry(f, geometry);
    levelwriter::writeTree(f, tree);
    levelwriter::writeLevel(f, level);
    return {f.getData(), f.getData() + f.getSize()};
}

void readGridLevel(benchmark::State& state)
{
    const std::vector<unsigned char> bytes = gridLevelBytes();
    Sys.ceaseVerbose(1);
    for (auto _ : state) {
        O_MemoryFile f(bytes.data(), static_cast<unsigned>(bytes.size()));
        X_LevelDBLevel level;
        level.getGeometry().read(f);
        X_LevelDBBSP tree;
        tree.setLevel(&level);
        tree.read(f);
        level.read(f);
        benchmark::DoNotOptimize(level.getStaticMeshContainer());
    }
    Sys.ceaseVerbose(0);
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(readGridLevel)->Unit(benchmark::kMillisecond);
} // namespace
