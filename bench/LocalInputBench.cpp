// The characters' command sources for one sub-step: eight local inputs, each attached over the sample weapons with
// a scripted player input that runs, strafes and holds the shoot control, update their evaluators and are asked for
// both halves' animation states and the shot timing, as the character input asks them. The game frame has about
// 1 ms; the time per sub-step of all eight is the figure to note.

#include "fuzz/AttachedPlayerInput.h"
#include "messages/X_TimeUpdate.h"
#include "tests/player/FakePlayerInput.h"

#include <benchmark/benchmark.h>

#include <array>

namespace {

constexpr int kLocalInputs = 8;

void BM_LocalInputSubStep(benchmark::State& state)
{
    std::array<AttachedLocalInput, kLocalInputs> locals;
    std::array<FakePlayerInput, kLocalInputs> players;
    for (int i = 0; i < kLocalInputs; ++i) {
        players[i].forward = 1.0f;
        players[i].strafe = (i % 2 == 0) ? 0.5f : -0.5f;
        players[i].shootDown = true;
        locals[i].input.setPlayerInput(&players[i]);
        locals[i].properties.setShootingFrequencyMultiplier(1.0f);
    }
    const X_TimeUpdate subStep(1.0f / 60.0f, 0.0f, 1.0f);
    int step = 0;
    for (auto _ : state) {
        for (int i = 0; i < kLocalInputs; ++i) {
            Duskfall_LocalCharacterInput& input = locals[i].input;
            // Every few sub-steps an animation ends and a shot event lets the weapon fire again.
            if (step % 8 == 0) {
                input.onUpperBodyAnimationFinished();
                input.onShotEvent(0);
            }
            input.update(subStep);
            benchmark::DoNotOptimize(input.getLowerBodyAnimationState() + input.getUpperBodyAnimationState());
            benchmark::DoNotOptimize(input.getShotEventTime());
        }
        ++step;
    }
}
BENCHMARK(BM_LocalInputSubStep);

} // namespace
