// One frame of the level container on the docks sample level, every state machine object awake: the roots'
// activity and update with their children, as the game mode's frame runs them.

#include "tests/level/LevelPlayerStandIn.h"
#include "tests/level/SampleLevelRunner.h"

#include "messages/X_TimeUpdate.h"
#include "runtime/X_LevelRuntimeObjectBase.h"
#include "scripting/X_LevelRuntimeFSM.h"

#include <benchmark/benchmark.h>

namespace {

void levelUpdateEveryObjectAwake(benchmark::State& state)
{
    static const LevelPlayerStandIn player; // the docks' start names the player
    static leveltest::SampleLevelRunner runner(DF_CONTENT_DIR, "Docks");
    Duskfall_Level& level = runner.level();
    level.bindActivator(X_ObjectID(1, 1));
    level.sendOnInitMessages();
    // Every object was drawn in the frame before the current one, so each stays awake.
    setGameFrameNumber(2);
    for (X_LevelRuntimeFSM* object : level.getFSMObjects()) {
        object->setLastRenderedFrame(1);
    }
    float time = 0.0f;
    for (auto _ : state) {
        time += 1.0f / 60.0f;
        level.update(X_TimeUpdate(1.0f / 60.0f, time, 1.0f));
    }
    state.counters["objects"] = static_cast<double>(level.getFSMObjects().size());
}
BENCHMARK(levelUpdateEveryObjectAwake);

} // namespace
