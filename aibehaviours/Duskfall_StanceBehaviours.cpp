// The behaviours that hold a stance (crouch, shoot from where the enemy stands, turn toward the target) and those
// that carry out the movement orders "GoTo", "GoToPlayer" and "Retreat", handing control back when done. Each is
// a prototype built before main and registered by name; enemies run clones of it.

#include "aiengine/Duskfall_AIBehaviourDefinition.h"
#include "aiengine/Duskfall_AIStateMachine.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace {

constexpr const char* kStanceHandBack = "this->C_RequestStateMachineChange( \"\" );";

const std::unique_ptr<Duskfall_AIStateMachine> sTest = Duskfall_AIBehaviourText::build({
    "Test",
    {
        {"Chance(0.99) and (EnemyAiming or AllyAiming)", "none", "always"},
        {"always", "Crouch", "always"},
    },
});

const std::unique_ptr<Duskfall_AIStateMachine> sCrouch = Duskfall_AIBehaviourText::build({
    "Crouch",
    {
        {"always", "Crouch", "always"},
    },
});

// The chasing variants are the static ones with this row inserted: they run after a target they know of but
// cannot see.
std::vector<Duskfall_AIStateDefinition> withStanceChase(std::vector<Duskfall_AIStateDefinition> rows, std::size_t place)
{
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(place),
                Duskfall_AIStateDefinition{"Alerted and not TargetVisible", "ChaseTarget", "TargetVisible"});
    return rows;
}

std::vector<Duskfall_AIStateDefinition> crouchAndShootRows()
{
    return {
        {"not Alerted", "none", "Alerted"},
        {"TargetOnLeft", "TurnLeft, Shoot, Crouch", "always"},
        {"TargetOnRight", "TurnRight, Shoot, Crouch", "always"},
        {"always", "Shoot, Crouch", "always"},
    };
}

std::vector<Duskfall_AIStateDefinition> crouchWaitAndShootRows()
{
    return {
        {"not TargetVisible", "none", "TargetVisible"},
        {"WeaponsEmpty", "Crouch, Reload", "ClipsFull and TimeInState(20)"},
        {"TargetOnLeft", "TurnLeft, Crouch", "always"},
        {"TargetOnRight", "TurnRight, Crouch", "always"},
        {"TargetVisible", "Shoot", "always"},
        {"always", "none", "always"},
    };
}

const std::unique_ptr<Duskfall_AIStateMachine> sCrouchAndShootStatic =
    Duskfall_AIBehaviourText::build({"CrouchAndShootStatic", crouchAndShootRows()});

const std::unique_ptr<Duskfall_AIStateMachine> sCrouchAndShoot =
    Duskfall_AIBehaviourText::build({"CrouchAndShoot", withStanceChase(crouchAndShootRows(), 1)});

const std::unique_ptr<Duskfall_AIStateMachine> sCrouchWaitAndShootStatic =
    Duskfall_AIBehaviourText::build({"CrouchWaitAndShootStatic", crouchWaitAndShootRows()});

const std::unique_ptr<Duskfall_AIStateMachine> sCrouchWaitAndShoot =
    Duskfall_AIBehaviourText::build({"CrouchWaitAndShoot", withStanceChase(crouchWaitAndShootRows(), 0)});

const std::unique_ptr<Duskfall_AIStateMachine> sGoto = Duskfall_AIBehaviourText::build({
    "Goto",
    {
        {"OrderCompleted", "none", "always", {kStanceHandBack}},
        {"CombatBehaviourBelowOrders", "none", "always", {kStanceHandBack}},
        {"always", "FollowOrder", "always"},
    },
});

const std::unique_ptr<Duskfall_AIStateMachine> sGotoPlayer = Duskfall_AIBehaviourText::build({
    "GotoPlayer",
    {
        {"CombatBehaviourBelowOrders", "none", "always", {kStanceHandBack}},
        {"always", "ChaseTarget", "always"},
    },
});

const std::unique_ptr<Duskfall_AIStateMachine> sRetreat = Duskfall_AIBehaviourText::build({
    "Retreat",
    {
        {"OrderCompleted", "none", "always", {"this->C_KeepOrientationToPlayer( 0 );", kStanceHandBack}},
        {"always", "FollowOrder, ShootOnSight", "always", {"this->C_KeepOrientationToPlayer( 1 );"}},
    },
});

} // namespace
