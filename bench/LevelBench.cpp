// Reading a level: the collision geometry, one collision tree per room and the level record of a generated level
// shaped like the game's (six rooms joined by exits, about 11,500 tiled triangles in four materials over a
// lightmap per room, each room's tree split down to leaves of at most eight polygons). The goal is well under
// 100 ms per level.

#include "leveldb/X_LevelDBBSP.h"
#include "leveldb/X_LevelDBExit.h"
#include "leveldb/X_LevelDBLevel.h"
#include "leveldb/X_LevelDBRoom.h"
#include "tools/levelwriter/LevelWriter.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"
#include "O_System.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {
constexpr int kRooms = 6;
constexpr int kCells = 24;

std::vector<unsigned char> buildingLevelBytes(int& trees, int& polygons, int& nodes)
{
    levelwriter::LevelDesc level;
    levelwriter::GeometryDesc geometry;
    std::vector<levelwriter::TreeDesc> roomTrees;
    levelwriter::makeBuildingLevel(kRooms, kCells, level, geometry, roomTrees);
    O_MemoryFile f;
    levelwriter::writeGeometry(f, geometry);
    for (const levelwriter::TreeDesc& tree : roomTrees)
        levelwriter::writeTree(f, tree);
    levelwriter::writeLevel(f, level);
    trees = static_cast<int>(roomTrees.size());
    polygons = static_cast<int>(geometry.polygons.size());
    nodes = static_cast<int>(geometry.nodes.size());
    return {f.getData(), f.getData() + f.getSize()};
}

// The geometry, the rooms' trees and the level record, as the importer reads them.
void readLevel(const std::vector<unsigned char>& bytes, int treeCount, X_LevelDBLevel& level)
{
    O_MemoryFile f(bytes.data(), static_cast<unsigned>(bytes.size()));
    level.getGeometry().read(f);
    std::vector<X_LevelDBBSP> trees(static_cast<std::size_t>(treeCount));
    for (X_LevelDBBSP& tree : trees) {
        tree.setLevel(&level);
        tree.read(f);
    }
    level.read(f);
}

void readBuildingLevel(benchmark::State& state)
{
    int treeCount = 0, polygons = 0, nodes = 0;
    const std::vector<unsigned char> bytes = buildingLevelBytes(treeCount, polygons, nodes);
    Sys.ceaseVerbose(1);
    // A level the reader refuses would time the way to the first error: check it whole once.
    try {
        X_LevelDBLevel level;
        readLevel(bytes, treeCount, level);
        if (level.getRoomContainer()->getCount() != kRooms ||
            level.getExitContainer()->getCount() != 2 * (kRooms - 1)) {
            state.SkipWithError("the generated level lost rooms or exits");
        }
    } catch (O_Exception* e) {
        state.SkipWithError(e->getErrorMessage());
    }
    while (state.KeepRunning()) {
        X_LevelDBLevel level;
        readLevel(bytes, treeCount, level);
        benchmark::DoNotOptimize(level.getStaticMeshContainer());
    }
    Sys.ceaseVerbose(0);
    state.counters["bytes"] = static_cast<double>(bytes.size());
    state.counters["polygons"] = polygons;
    state.counters["tree nodes"] = nodes;
}
BENCHMARK(readBuildingLevel)->Unit(benchmark::kMillisecond);
} // namespace
