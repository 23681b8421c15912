// The behaviours that hold a stance (crouch, shoot from where the enemy stands, turn toward the target) and those
// that carry out the movement orders "GoTo", "GoToPlayer" and "Retreat", handing control back when done. Each is
// a prototype built before main and registered by name; enemies run clones of it.

#include "ai/behaviour/Duskfall_AIBehaviourDefinition.h"
#include "ai/behaviour/Duskfall_AIStateMachine.h"

#include <memory>

namespace {

// One text for the order behaviours below, so they all hand back in the same way. It is parsed
// only when a machine's messages are bound to a name table, so a slip in it shows up then and not
// at compile time.
constexpr const char* kStanceHandBack = "this->C_RequestStateMachineChange( \"\" );";

// The brackets make the chance apply to either kind of aiming; without them the grouping would
// hang on how the parser ranks "and" against "or".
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

// No row chases, so the enemy fights from where it is. The last row is the turning rows without
// the turn, for a target on neither side.
const std::unique_ptr<Duskfall_AIStateMachine> sCrouchAndShootStatic = Duskfall_AIBehaviourText::build({
    "CrouchAndShootStatic",
    {
        {"not Alerted", "none", "Alerted"},
        {"TargetOnLeft", "TurnLeft, Shoot, Crouch", "always"},
        {"TargetOnRight", "TurnRight, Shoot, Crouch", "always"},
        {"always", "Shoot, Crouch", "always"},
    },
});

// The rows of CrouchAndShootStatic with a chase added. It stands above the shooting rows because
// their conditions do not ask for a visible target.
const std::unique_ptr<Duskfall_AIStateMachine> sCrouchAndShoot = Duskfall_AIBehaviourText::build({
    "CrouchAndShoot",
    {
        {"not Alerted", "none", "Alerted"},
        {"Alerted and not TargetVisible", "ChaseTarget", "TargetVisible"},
        {"TargetOnLeft", "TurnLeft, Shoot, Crouch", "always"},
        {"TargetOnRight", "TurnRight, Shoot, Crouch", "always"},
        {"always", "Shoot, Crouch", "always"},
    },
});

// Here turning comes without Shoot, and the shooting row without Crouch. The reload row ends on
// ClipsFull and TimeInState(20) together, so full clips alone do not end it.
const std::unique_ptr<Duskfall_AIStateMachine> sCrouchWaitAndShootStatic = Duskfall_AIBehaviourText::build({
    "CrouchWaitAndShootStatic",
    {
        {"not TargetVisible", "none", "TargetVisible"},
        {"WeaponsEmpty", "Crouch, Reload", "ClipsFull and TimeInState(20)"},
        {"TargetOnLeft", "TurnLeft, Crouch", "always"},
        {"TargetOnRight", "TurnRight, Crouch", "always"},
        {"TargetVisible", "Shoot", "always"},
        {"always", "none", "always"},
    },
});

// The chase row has to stand above "not TargetVisible", which also holds for an alerted enemy that
// has lost sight of its target and would answer with "none".
const std::unique_ptr<Duskfall_AIStateMachine> sCrouchWaitAndShoot = Duskfall_AIBehaviourText::build({
    "CrouchWaitAndShoot",
    {
        {"Alerted and not TargetVisible", "ChaseTarget", "TargetVisible"},
        {"not TargetVisible", "none", "TargetVisible"},
        {"WeaponsEmpty", "Crouch, Reload", "ClipsFull and TimeInState(20)"},
        {"TargetOnLeft", "TurnLeft, Crouch", "always"},
        {"TargetOnRight", "TurnRight, Crouch", "always"},
        {"TargetVisible", "Shoot", "always"},
        {"always", "none", "always"},
    },
});

// Both ways out stand above the catch-all row, which would otherwise take every case.
const std::unique_ptr<Duskfall_AIStateMachine> sGoto = Duskfall_AIBehaviourText::build({
    "Goto",
    {
        {"OrderCompleted", "none", "always", {kStanceHandBack}},
        {"CombatBehaviourBelowOrders", "none", "always", {kStanceHandBack}},
        {"always", "FollowOrder", "always"},
    },
});

// Unlike Goto it has no OrderCompleted row: reaching the player does not hand back.
const std::unique_ptr<Duskfall_AIStateMachine> sGotoPlayer = Duskfall_AIBehaviourText::build({
    "GotoPlayer",
    {
        {"CombatBehaviourBelowOrders", "none", "always", {kStanceHandBack}},
        {"always", "ChaseTarget", "always"},
    },
});

// The two orientation messages are a pair, 1 while the order is followed and 0 once it is
// completed; the 0 is listed before the hand-back. There is no CombatBehaviourBelowOrders row, so
// a waiting combat behaviour does not cut the retreat short.
const std::unique_ptr<Duskfall_AIStateMachine> sRetreat = Duskfall_AIBehaviourText::build({
    "Retreat",
    {
        {"OrderCompleted", "none", "always", {"this->C_KeepOrientationToPlayer( 0 );", kStanceHandBack}},
        {"always", "FollowOrder, ShootOnSight", "always", {"this->C_KeepOrientationToPlayer( 1 );"}},
    },
});

} // namespace
