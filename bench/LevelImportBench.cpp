// Building the engine object of a generated grid level's static mesh of 10,000 polygons on the recording
// render driver: fans, five tessellation passes (every diagonal splits in the first), grouping and the engine
// mesh. A level's geometry is built once per load, so the goal is well under a second per level.

#include "levelimport/X_LevelDBImportLevel.h"
#include "levelimport/X_LevelDBImportStaticMesh.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tools/levelwriter/LevelWriter.h"


#include "O_MemoryFile.h"
#include "O_System.h"
#include "P_Primitive.h"
#include "P_VirtualObject.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {
namespace lw = levelwriter;

std::vector<unsigned char> gridLevelBytes()
{
    lw::LevelDesc level;
    lw::GeometryDesc geometry;
    lw::TreeDesc tree;
    lw::makeGridLevel(100, 50, level, geometry, tree);
    level.rooms[0].tree = tree;
    level.materials.images = {{"tex", lw::tgaImage(2, 2, 90, 90, 90)}};
    level.materials.indexTable = {{0, {"default", "Grid"}}};
    level.materials.nameTable = {{{"default", "Grid"}, 0}};
    level.materials.categories = {{"default", {{"Grid", "tex", "", false, false}}}};
    level.lightmaps = {{0, lw::tgaImage(2, 2, 200, 200, 200)}};
    for (lw::PolygonDesc& polygon : level.staticMeshes[0].polygons) {
        polygon.maxEdgeLength = 1.2f; // the unit sides stay, the diagonals split
    }
    O_MemoryFile f;
    lw::writeImportLevel(f, level, geometry);
    return {f.getData(), f.getData() + f.getSize()};
}

void buildGridLevelMesh(benchmark::State& state)
{
    const std::vector<unsigned char> bytes = gridLevelBytes();
    Sys.ceaseVerbose(1);
    RecordingEngine engine;
    engine.log().setEnabled(false);
    {
        O_MemoryFile f(bytes.data(), static_cast<unsigned>(bytes.size()));
        X_LevelDBImportLevel level;
        level.load(f);
        auto* mesh = static_cast<X_LevelDBImportStaticMesh*>(level.getStaticMeshContainer()->find(0));
        int triangles = 0;
        for (auto _ : state) {
            P_VirtualObject* object = mesh->buildEngineObject("Grid");
            triangles = object->getTriangleMesh(0)->getTriangleCount();
            mesh->deleteEngineObject(object);
        }
        X_LevelDBImportStaticMesh::printStatistics();
        state.counters["polygons"] = static_cast<double>(mesh->getPolygons()->getCount());
        state.counters["triangles"] = static_cast<double>(triangles);
    }
    engine.log().setEnabled(true);
    Sys.ceaseVerbose(0);
}
BENCHMARK(buildGridLevelMesh)->Unit(benchmark::kMillisecond);
} // namespace
