// One range-driven fight made of five behaviours: a chooser that waits for the alert and then, by the distance to
// the target, hands the fight to one of four bands. Each band fights its own way and hands control back once the
// distance leaves it; the chooser then starts afresh. A band is left only a quarter beyond the distance at which
// it is entered (3.2 and 4, 4.8 and 6; the far band 100 and 80), so an enemy at a band's edge does not swap
// behaviours every frame. Prototypes built before main and registered by name.

#include "aiengine/Duskfall_AIBehaviourDefinition.h"
#include "aiengine/Duskfall_AIStateMachine.h"

#include <memory>

namespace {

constexpr const char* kCombatTestHandBack = "this->C_RequestStateMachineChange( \"\" );";

const std::unique_ptr<Duskfall_AIStateMachine> sCombatTest = Duskfall_AIBehaviourText::build({
    "CombatTest",
    {
        {"not Alerted", "none", "Alerted"},
        {"TargetVisible and TargetCloserThan(3.2)",
         "none",
         "always",
         {"this->C_RequestStateMachineChange( CombatTest_CloseCombat );"}},
        {"TargetVisible and TargetCloserThan(4.8)",
         "none",
         "always",
         {"this->C_RequestStateMachineChange( CombatTest_sub1 );"}},
        {"TargetFartherThan(100)", "none", "always", {"this->C_RequestStateMachineChange( CombatTest_sub2 );"}},
        // The chase band keeps the enemy facing the player; the band itself lets go of the facing when it hands
        // back.
        {"always",
         "none",
         "always",
         {"this->c_keeporientationtoplayer( 1 );", "this->C_RequestStateMachineChange( CombatTest_sub3 );"}},
    },
});

// The turn rows come before the jumps: an enemy jumps only at a target straight ahead.
const std::unique_ptr<Duskfall_AIStateMachine> sCombatTestCloseCombat = Duskfall_AIBehaviourText::build({
    "CombatTest_CloseCombat",
    {
        {"TargetFartherThan(4)", "none", "always", {kCombatTestHandBack}},
        {"TargetOnLeft", "TurnLeft, Shoot", "always"},
        {"TargetOnRight", "TurnRight, Shoot", "always"},
        {"Chance(0.6) and RandomPick(1, 7) and CanDodgeLeft", "JumpLeft", "always"},
        {"Chance(0.6) and RandomPick(4, 7) and CanDodgeRight", "JumpRight", "always"},
        {"always", "Shoot", "always"},
    },
});

const std::unique_ptr<Duskfall_AIStateMachine> sCombatTestSub1 = Duskfall_AIBehaviourText::build({
    "CombatTest_sub1",
    {
        {"not TargetVisible or TargetCloserThan(3.2) or TargetFartherThan(6)", "none", "always", {kCombatTestHandBack}},
        {"(EnemyAiming or AllyAiming) and RandomPick(1, 5) and CanDodgeLeft", "JumpLeft", "always"},
        {"(EnemyAiming or AllyAiming) and RandomPick(3, 5) and CanDodgeRight", "JumpRight", "always"},
        {"TargetOnLeft", "TurnLeft, Shoot", "always"},
        {"TargetOnRight", "TurnRight, Shoot", "always"},
        {"always", "Shoot", "always"},
    },
});

const std::unique_ptr<Duskfall_AIStateMachine> sCombatTestSub2 = Duskfall_AIBehaviourText::build({
    "CombatTest_sub2",
    {
        {"TargetCloserThan(80)", "none", "always", {kCombatTestHandBack}},
        {"TargetOnLeft", "TurnLeft, Shoot", "always"},
        {"TargetOnRight", "TurnRight, Shoot", "always"},
        {"always", "Shoot", "always"},
    },
});

// The facing is let go after the hand-back request: the request takes effect only once this update is over, so
// the message that follows it still reaches the enemy.
const std::unique_ptr<Duskfall_AIStateMachine> sCombatTestSub3 = Duskfall_AIBehaviourText::build({
    "CombatTest_sub3",
    {
        {"TargetVisible and TargetCloserThan(4.8)",
         "none",
         "always",
         {kCombatTestHandBack, "this->c_keeporientationtoplayer( 0 );"}},
        {"Periodic(1, 3)", "Shoot, ChaseTarget", "always"},
        {"always", "ChaseTarget", "always"},
    },
});

} // namespace
