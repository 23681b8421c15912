// The follow camera's update in the sample docks with the sample's camera settings (four prediction passes): a
// target in the open quay, and one in the corner by the entry aiming out of it, so that the offset behind it runs
// into the walls. The frame has about a millisecond for everything.

#include "cameras/Duskfall_PlayerCamera.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "tests/cameras/PlayerCameraTestSupport.h"
#include "tests/level/SampleLevelRunner.h"

#include "messages/X_TimeUpdate.h"

#include "O_Script.h"

#include <benchmark/benchmark.h>

namespace {

using V3 = M_Vector3Template<float>;

void followInTheDocks(benchmark::State& state, const V3& point, const V3& aim)
{
    leveltest::SampleLevelRunner runner(DF_CONTENT_DIR, "Docks");
    O_Script script(DF_CONTENT_DIR "/data/globalconfig.txt");
    const Duskfall_CameraConfig settings(script);
    X_LevelRuntimeRoom* quay = runner.level().getRoomContainer()->findRoomByName("Quay");
    cameratest::TestCameraTarget target;
    target.room = quay;
    target.matrix = M_Matrix4x3Template<float>(M_Matrix3Template<float>(), point - V3(0, 1.5f, 0));
    target.cameraPoint = point;
    target.aimOrigin = target.cameraPoint;
    target.aimTarget = target.cameraPoint + aim * 10.0f;
    Duskfall_PlayerCamera camera;
    camera.init(nullptr, {}, false, {}, 0.0f, 0.0f, quay, target.cameraPoint, M_Matrix3Template<float>(), &settings,
                nullptr);
    X_TimeUpdate clock;
    for (auto _ : state) {
        clock.advance(0.016f);
        camera.update(&target, clock);
    }
    state.counters["ratio"] = camera.getDistanceRatio();
    camera.release();
}

void followInTheOpenQuay(benchmark::State& state)
{
    followInTheDocks(state, V3(12, 3.5f, 10), V3(1, 0, 0));
}
BENCHMARK(followInTheOpenQuay)->Unit(benchmark::kMicrosecond);

void followInTheEntrysCorner(benchmark::State& state)
{
    followInTheDocks(state, V3(1.8f, 1.5f, 1.8f), V3(1, 0, 1));
}
BENCHMARK(followInTheEntrysCorner)->Unit(benchmark::kMicrosecond);

} // namespace
