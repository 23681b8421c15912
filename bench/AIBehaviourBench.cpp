// One frame of eight enemies' behaviours: eight clones of CrouchWaitAndShoot updated with leaves that turn the
// target from one side to the other every frame, so that each update changes state. Goal: under 20 us a frame,
// and no allocation in the frame (the "allocations" counter).

#include "aiengine/Duskfall_AIAction.h"
#include "aiengine/Duskfall_AICondition.h"
#include "aiengine/Duskfall_AIStateMachine.h"
#include "aiengine/Duskfall_AIStateMachineRegistry.h"

#include "messages/X_TimeUpdate.h"

#include "O_Exception.h"
#include "O_Memory.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// The target is seen and lies to the left in even frames, to the right in odd ones.
class BenchLeaves final : public Duskfall_AIConditionEvaluationInterface
{
public:
    bool left = false;
    bool evaluateTwoArguments(const X_TimeUpdate&, const X_TimeUpdate&, std::int32_t, float, float) override
    {
        return false;
    }
    // Every one-argument leaf is treated as a timer, whatever its code: with a = 0.5 it is false
    // at a state time of 0.4 and true from 0.5 on.
    bool evaluateOneArgument(const X_TimeUpdate&, const X_TimeUpdate& stateTimer, std::int32_t, float a) override
    {
        return stateTimer.getTime() >= a;
    }
    bool evaluateNoArgument(const X_TimeUpdate&, const X_TimeUpdate&, std::int32_t code) override
    {
        switch (static_cast<Duskfall_AILeaf>(code)) {
        case Duskfall_AILeaf::Always:
        case Duskfall_AILeaf::TargetVisible:
        case Duskfall_AILeaf::Alerted:
            return true;
        // The two sides are exact opposites, so in each frame one of them holds and flipping the
        // flag reverses both.
        case Duskfall_AILeaf::TargetOnLeft:
            return left;
        case Duskfall_AILeaf::TargetOnRight:
            return !left;
        // Leaves not named above stay false, so transitions that depend on them alone are not
        // taken.
        default:
            return false;
        }
    }
};

// Keeps the turn and crouch values and drops the rest. All eight enemies write to the same object,
// so it ends a frame with the last values written.
class BenchOutput final : public Duskfall_AIOutputInterface
{
public:
    float turn = 0.0f;
    bool crouch = false;
    void setForwardAxis(float) override {}
    void setStrafeAxis(float) override {}
    void setTurnAxis(float value) override { turn = value; }
    void setPitchAxis(float) override {}
    void setFire(bool, bool) override {}
    void reservedOutput6(bool) override {}
    void setReload(bool) override {}
    void setCrouch(bool value) override { crouch = value; }
    void setJumpLeft(bool) override {}
    void setJumpRight(bool) override {}
    void setJumpForward(bool) override {}
    void setJumpBackward(bool) override {}
    void setDodgeLeft(bool) override {}
    void setDodgeRight(bool) override {}
    void setDodgeForward(bool) override {}
    void setDodgeBackward(bool) override {}
    void setJump(bool) override {}
    void setChase(bool) override {}
    void setFollowOrder(bool) override {}
    void acquireOrderedTarget(bool) override {}
};

void BM_EightBehavioursOneFrame(benchmark::State& state)
{
    try {
        std::vector<std::unique_ptr<Duskfall_AIStateMachine>> enemies;
        for (int i = 0; i < 8; ++i) {
            enemies.push_back(Duskfall_AIStateMachineRegistry::createByName("CrouchWaitAndShoot"));
            // An unknown name yields a null pointer here; the run is then reported as skipped
            // before any machine is executed.
            if (!enemies.back()) {
                state.SkipWithError("CrouchWaitAndShoot is not registered");
                return;
            }
        }
        BenchLeaves leaves;
        BenchOutput output;
        const X_TimeUpdate frame(1.0f / 60.0f, 0.0f, 1.0f);
        const auto once = [&] {
            // Flipped once per frame and before the updates, so all eight machines see the target
            // on the same side. The warm-up call turns it to left, and the first measured frame to
            // right.
            leaves.left = !leaves.left;
            for (const std::unique_ptr<Duskfall_AIStateMachine>& enemy : enemies) {
                enemy->execute(frame, output, leaves);
            }
            // Makes the turn value count as used, so the optimizer cannot discard the work that
            // produced it.
            benchmark::DoNotOptimize(output.turn);
        };
        once(); // the shared evaluation stack reaches its size
        // Read after the warm-up frame, so that creating the machines and their first update are
        // left out of the difference.
        const std::int64_t allocations = O_Memory::getNewCount();
        for (auto _ : state) {
            once();
        }
        // kAvgIterations divides the difference by the number of iterations: 240 allocations over
        // 120 frames show as 2. The goal of no allocation shows as 0.
        state.counters["allocations"] = benchmark::Counter(static_cast<double>(O_Memory::getNewCount() - allocations),
                                                           benchmark::Counter::kAvgIterations);
    } catch (O_Exception* error) {
        // Exceptions arrive as pointers; the message becomes the skip reason, so a failure appears
        // in the results instead of ending the program.
        state.SkipWithError(error->getErrorMessage());
    }
}
BENCHMARK(BM_EightBehavioursOneFrame)->Unit(benchmark::kMicrosecond);

} // namespace
