// The level camera's frame on the recording render driver: the walk over the rooms seen and every scene prepared
// and taken back, without drawing. On the sample docks from the quay facing the warehouse, and in a loop of four
// rooms whose wide portals lead on round without end, so that the walk goes to its depth limit.

#include "cameras/X_LevelRuntimeCamera.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "tests/cameras/CameraTestSupport.h"
#include "tests/level/SampleLevelRunner.h"
#include "tests/support/TestWorlds.h"

#include <benchmark/benchmark.h>

namespace {

void runFrames(benchmark::State& state, X_LevelRuntimeCamera& camera)
{
    int scenes = 0;
    for (auto _ : state) {
        scenes = cameratest::walkFrame(camera);
    }
    state.counters["scenes"] = scenes;
}

void cameraFrameInTheDocks(benchmark::State& state)
{
    leveltest::SampleLevelRunner runner(DF_CONTENT_DIR, "Docks");
    cameratest::TestCamera camera;
    cameratest::setUp(camera, runner.level().getRoomContainer()->findRoomByName("Quay"), {12, 2, 10}, {1, 0, 0});
    camera.setFOV(1.3089969f);
    runFrames(state, camera);
}
BENCHMARK(cameraFrameInTheDocks)->Unit(benchmark::kMicrosecond);

void cameraFrameInALoopToTheDepthLimit(benchmark::State& state)
{
    RecordingLog::instance().setEnabled(false);
    cameratest::CameraWorld world(testworld::corridor(4, 8.0f, true));
    cameratest::TestCamera camera;
    cameratest::setUp(camera, world.room("R0"), {2, 5, 5}, {1, 0, 0});
    camera.setFOV(1.3089969f);
    runFrames(state, camera);
    state.counters["nodes"] = static_cast<double>(camera.getNodes().size());
}
BENCHMARK(cameraFrameInALoopToTheDepthLimit)->Unit(benchmark::kMicrosecond);

} // namespace
