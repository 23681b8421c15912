// The jumps and dodges, in four families of four directions (and one plain jump). The plain families repeat their
// move for as long as they stay selected; the "Single" ones wait until the enemy's outputs take effect, press the
// move for one second of a nested machine's own time and hand control back to the behaviour below. The two
// shooting families reload first when both weapon sets are empty. Each family is one table; its members differ
// only in the move. Prototypes built before main and registered by name.

#include "aiengine/Duskfall_AIBehaviourDefinition.h"
#include "aiengine/Duskfall_AIStateMachine.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kDodgeHandBack = "this->C_RequestStateMachineChange( \"\" );";

struct DodgeDirection
{
    std::string_view name; // "Left" in "DodgeLeft"
    std::string_view jump;
    std::string_view dodge;
};

constexpr DodgeDirection kDodgeDirections[] = {
    {"Left", "JumpLeft", "DodgeLeft"},
    {"Right", "JumpRight", "DodgeRight"},
    {"Forward", "JumpForward", "DodgeForward"},
    {"Backward", "JumpBackward", "DodgeBackward"},
};

// Both weapon sets empty: reload, and nothing else, until the clips are full.
Duskfall_AIStateDefinition dodgeReloadWhenEmpty()
{
    return {"WeaponsEmpty", "Reload", "ClipsFull"};
}

std::unique_ptr<Duskfall_AIStateMachine> buildDodge(std::string_view name, std::string_view move)
{
    return Duskfall_AIBehaviourText::build({
        name,
        {
            {"always", move, "always"},
        },
    });
}

// The move once: pressed while the outputs do not yet take effect (so to no effect), then for one second of the
// nested machine, once more as it hands back. The second starts when the outer state first runs the nested
// machine, since leaving that state resets it.
std::unique_ptr<Duskfall_AIStateMachine> buildSingleDodge(std::string_view name, std::string_view move,
                                                          std::string_view pressed, bool reloadsFirst)
{
    const Duskfall_AIBehaviourDefinition once{
        "",
        {
            {"not TimeInBehaviour(1)", pressed, "always"},
            {"always", pressed, "always", {kDodgeHandBack}},
        },
    };
    std::vector<Duskfall_AIStateDefinition> rows;
    if (reloadsFirst) {
        rows.push_back(dodgeReloadWhenEmpty());
    }
    rows.push_back({"not Ready", move, "Ready"});
    rows.push_back({"always", "", "always", {}, {}, &once});
    return Duskfall_AIBehaviourText::build({name, rows});
}

std::unique_ptr<Duskfall_AIStateMachine> buildShootDodge(std::string_view name, std::string_view move)
{
    return Duskfall_AIBehaviourText::build({
        name,
        {
            dodgeReloadWhenEmpty(),
            {"always", move, "always"},
        },
    });
}

std::vector<std::unique_ptr<Duskfall_AIStateMachine>> buildDodgeFamilies()
{
    std::vector<std::unique_ptr<Duskfall_AIStateMachine>> machines;
    machines.push_back(buildSingleDodge("SingleJump", "Jump", "Jump", false));
    for (const DodgeDirection& direction : kDodgeDirections) {
        const std::string side(direction.name);
        const std::string dodgeWithShot = std::string(direction.dodge) + ", Shoot";
        machines.push_back(buildDodge("Dodge" + side, direction.jump));
        machines.push_back(buildSingleDodge("SingleDodge" + side, direction.jump, direction.jump, false));
        machines.push_back(buildSingleDodge("SingleShootDodge" + side, direction.dodge, dodgeWithShot, true));
        machines.push_back(buildShootDodge("ShootDodge" + side, direction.dodge));
    }
    return machines;
}

const std::vector<std::unique_ptr<Duskfall_AIStateMachine>> sDodgeBehaviours = buildDodgeFamilies();

} // namespace
