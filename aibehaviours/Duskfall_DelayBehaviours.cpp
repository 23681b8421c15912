// The behaviours in which the enemy does nothing, or nothing but turn: three delays that stand still for a time
// of their own and then hand control back, the idle kinds (told apart only by name), waiting for a hit, and
// standing while turning toward the target. Prototypes built before main and registered by name.

#include "aiengine/Duskfall_AIBehaviourDefinition.h"
#include "aiengine/Duskfall_AIStateMachine.h"

#include <memory>
#include <string_view>

namespace {

constexpr const char* kDelayHandBack = "this->C_RequestStateMachineChange( \"\" );";

std::unique_ptr<Duskfall_AIStateMachine> buildDelay(std::string_view name, std::string_view after)
{
    return Duskfall_AIBehaviourText::build({
        name,
        {
            {after, "none", "always", {kDelayHandBack}},
            {"always", "none", "always"},
        },
    });
}

std::unique_ptr<Duskfall_AIStateMachine> buildIdle(std::string_view name)
{
    return Duskfall_AIBehaviourText::build({
        name,
        {
            {"always", "none", "always"},
        },
    });
}

const std::unique_ptr<Duskfall_AIStateMachine> sDelay500ms = buildDelay("Delay500ms", "TimeInBehaviour(0.5)");
const std::unique_ptr<Duskfall_AIStateMachine> sDelay1s = buildDelay("Delay1s", "TimeInBehaviour(1)");
const std::unique_ptr<Duskfall_AIStateMachine> sDelay2s = buildDelay("Delay2s", "TimeInBehaviour(2)");

const std::unique_ptr<Duskfall_AIStateMachine> sIdle = buildIdle("Idle");
const std::unique_ptr<Duskfall_AIStateMachine> sNonreactive = buildIdle("Nonreactive");
const std::unique_ptr<Duskfall_AIStateMachine> sIdleUntilEnemySeen = buildIdle("IdleUntilEnemySeen");

const std::unique_ptr<Duskfall_AIStateMachine> sIdleUntilHit = Duskfall_AIBehaviourText::build({
    "IdleUntilHit",
    {
        {"TargetOrdered", "AcquireTarget", "always", {kDelayHandBack}},
        {"always", "none", "always"},
    },
});

const std::unique_ptr<Duskfall_AIStateMachine> sStandAndIdle = Duskfall_AIBehaviourText::build({
    "StandAndIdle",
    {
        {"TargetOnLeft", "TurnLeft", "always"},
        {"TargetOnRight", "TurnRight", "always"},
        {"always", "none", "always"},
    },
});

} // namespace
