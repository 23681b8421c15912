#pragma once

// The objects whose chunks fuzz_ai_chunks reads, made the same way by the fuzzer and by its seed writer: the first
// byte of an input picks the reader, the rest is the chunk.

#include "aiengine/Duskfall_AIAction.h"
#include "aiengine/Duskfall_AIBehaviourDefinition.h"
#include "aiengine/Duskfall_AICondition.h"
#include "aiengine/Duskfall_AIStateMachine.h"
#include "aiengine/Duskfall_AIStateMachineRegistry.h"

#include "messages/X_TimeUpdate.h"

#include <memory>

namespace aichunks {

constexpr int kReaders = 5;

// Leaves that hold by a fixed pattern, so a few updates leave a machine in some state with running timers.
class PatternLeaves final : public Duskfall_AIConditionEvaluationInterface
{
public:
    bool evaluateTwoArguments(const X_TimeUpdate&, const X_TimeUpdate&, std::int32_t code, float, float) override
    {
        return code % 2 == 0;
    }
    bool evaluateOneArgument(const X_TimeUpdate&, const X_TimeUpdate& stateTimer, std::int32_t, float a) override
    {
        return stateTimer.getTime() >= a;
    }
    bool evaluateNoArgument(const X_TimeUpdate&, const X_TimeUpdate&, std::int32_t code) override
    {
        return code == static_cast<std::int32_t>(Duskfall_AILeaf::Always) || code % 3 == 0;
    }
};

class IgnoredOutput final : public Duskfall_AIOutputInterface
{
public:
    void setForwardAxis(float) override {}
    void setStrafeAxis(float) override {}
    void setTurnAxis(float) override {}
    void setPitchAxis(float) override {}
    void setFire(bool, bool) override {}
    void reservedOutput6(bool) override {}
    void setReload(bool) override {}
    void setCrouch(bool) override {}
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

inline void run(Duskfall_AIStateMachine& machine, int updates)
{
    PatternLeaves leaves;
    IgnoredOutput output;
    for (int i = 0; i < updates; ++i) {
        machine.execute(X_TimeUpdate(0.25f, 0.0f, 1.0f), output, leaves);
    }
}

// A registered behaviour of the game, run a few updates.
inline std::unique_ptr<Duskfall_AIStateMachine> runningBehaviour()
{
    std::unique_ptr<Duskfall_AIStateMachine> machine =
        Duskfall_AIStateMachineRegistry::createByName("CrouchWaitAndShoot");
    if (machine) {
        run(*machine, 3);
    }
    return machine;
}

// A machine with a nested one, whose chunk nests the inner machine's.
inline std::unique_ptr<Duskfall_AIStateMachine> nestingBehaviour()
{
    static const Duskfall_AIBehaviourDefinition inner{
        "", {{"TimeInState(0.5)", "Crouch", "always"}, {"always", "TurnLeft", "always"}}};
    static const std::unique_ptr<Duskfall_AIStateMachine> definition = Duskfall_AIBehaviourText::build(
        {"FuzzNesting", {{"TargetVisible", "", "always", {}, {}, &inner}, {"always", "none", "always"}}});
    std::unique_ptr<Duskfall_AIStateMachine> machine = definition->cloneMachine();
    run(*machine, 4);
    return machine;
}

} // namespace aichunks
