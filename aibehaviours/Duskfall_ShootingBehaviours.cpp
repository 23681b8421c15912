// The behaviours that fight on their own: stand and shoot, walk or run to keep the target within a distance band
// while shooting, and the single accurate shot that turns until the target is straight ahead, fires once and
// hands control back. Each is a prototype built before main and registered by name; enemies run clones of it.

#include "aiengine/Duskfall_AIBehaviourDefinition.h"
#include "aiengine/Duskfall_AIStateMachine.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace {

// Without an alert the fighting behaviours do nothing at all.
const Duskfall_AIStateDefinition kWaitForAlert{"not Alerted", "none", "Alerted"};
// They run after a target they know of but cannot see, until they see it, whatever the alert does meanwhile.
const Duskfall_AIStateDefinition kChaseUnseen{"Alerted and not TargetVisible", "ChaseTarget", "TargetVisible"};

// Standing between the bands: turn toward the target and fire in every case.
std::vector<Duskfall_AIStateDefinition> aimAndFireRows()
{
    return {
        {"TargetOnLeft", "TurnLeft, Shoot", "always"},
        {"TargetOnRight", "TurnRight, Shoot", "always"},
        {"always", "Shoot", "always"},
    };
}

// One band's nested machine with the action texts its definition views; both only have to last while the
// behaviour that holds the band is built.
struct BandMachine
{
    std::string left;
    std::string right;
    std::string ahead;
    Duskfall_AIBehaviourDefinition definition;
};

// A band's nested machine moves the same way whichever side the target is on and turns toward it; the turn comes
// before or after the move as the band wants it, and the shot last when the band fires.
std::unique_ptr<BandMachine> bandMachine(const std::string& move, bool fire, bool turnFirst)
{
    auto band = std::make_unique<BandMachine>();
    const std::string shot = fire ? ", Shoot" : "";
    band->left = (turnFirst ? "TurnLeft, " + move : move + ", TurnLeft") + shot;
    band->right = (turnFirst ? "TurnRight, " + move : move + ", TurnRight") + shot;
    band->ahead = move + shot;
    band->definition = {"",
                        {
                            {"TargetOnLeft", band->left, "always"},
                            {"TargetOnRight", band->right, "always"},
                            {"always", band->ahead, "always"},
                        }};
    return band;
}

std::vector<Duskfall_AIStateDefinition> withAimAndFire(std::vector<Duskfall_AIStateDefinition> rows)
{
    for (Duskfall_AIStateDefinition& row : aimAndFireRows()) {
        rows.push_back(row);
    }
    return rows;
}

std::unique_ptr<Duskfall_AIStateMachine> standAndShoot(const char* name, bool chase)
{
    std::vector<Duskfall_AIStateDefinition> rows{kWaitForAlert};
    if (chase) {
        rows.push_back(kChaseUnseen);
    }
    return Duskfall_AIBehaviourText::build({name, withAimAndFire(rows)});
}

// Backs off from a target nearer than 1.3 until it is 3 away and closes in on one 4 or more away until it is
// nearer than 3; losing sight of the target ends either band. Only the shooting member fires while it moves.
std::unique_ptr<Duskfall_AIStateMachine> walkAndShoot(const char* name, bool fireWhileMoving)
{
    const std::unique_ptr<BandMachine> backOff = bandMachine("MoveBackward", fireWhileMoving, false);
    const std::unique_ptr<BandMachine> closeIn = bandMachine("WalkForward", fireWhileMoving, false);
    return Duskfall_AIBehaviourText::build(
        {name,
         withAimAndFire({
             kWaitForAlert,
             kChaseUnseen,
             {"TargetCloserThan(1.3)", "", "TargetFartherThan(3) or not TargetVisible", {}, {}, &backOff->definition},
             {"TargetFartherThan(4)", "", "TargetCloserThan(3) or not TargetVisible", {}, {}, &closeIn->definition},
         })});
}

// Runs in without firing from 6.1 until nearer than 5.9, backs off firing from below 0.9 until 1.1, walks in firing
// from 1.4 until nearer than 1.1999999 (one float step below 1.2: a target at exactly 1.2 still walks it in).
std::unique_ptr<Duskfall_AIStateMachine> runWalkAndShoot()
{
    const std::unique_ptr<BandMachine> runIn = bandMachine("MoveForward", false, false);
    const std::unique_ptr<BandMachine> backOff = bandMachine("MoveBackward", true, true);
    const std::unique_ptr<BandMachine> walkIn = bandMachine("WalkForward", true, false);
    return Duskfall_AIBehaviourText::build(
        {"RunWalkAndShoot",
         withAimAndFire({
             kWaitForAlert,
             kChaseUnseen,
             {"TargetFartherThan(6.1)", "", "TargetCloserThan(5.9) or not TargetVisible", {}, {}, &runIn->definition},
             {"TargetCloserThan(0.9)", "", "TargetFartherThan(1.1) or not TargetVisible", {}, {}, &backOff->definition},
             {"TargetFartherThan(1.4)",
              "",
              "TargetCloserThan(1.1999999) or not TargetVisible",
              {},
              {},
              &walkIn->definition},
         })});
}

const std::unique_ptr<Duskfall_AIStateMachine> sStandAndShootStatic = standAndShoot("StandAndShootStatic", false);
const std::unique_ptr<Duskfall_AIStateMachine> sStandAndShoot = standAndShoot("StandAndShoot", true);
const std::unique_ptr<Duskfall_AIStateMachine> sWalkAndShoot = walkAndShoot("WalkAndShoot", true);
const std::unique_ptr<Duskfall_AIStateMachine> sWalkStopAndShoot = walkAndShoot("WalkStopAndShoot", false);
const std::unique_ptr<Duskfall_AIStateMachine> sRunWalkAndShoot = runWalkAndShoot();

const std::unique_ptr<Duskfall_AIStateMachine> sSingleShootAccurately = Duskfall_AIBehaviourText::build({
    "SingleShootAccurately",
    {
        {"TargetOnLeftCoarse", "TurnLeft", "always"},
        {"TargetOnRightCoarse", "TurnRight", "always"},
        {"ShotsFiredAtLeast(1)", "none", "always", {"this->C_RequestStateMachineChange( \"\" );"}},
        {"always", "Shoot", "always"},
    },
});

} // namespace
