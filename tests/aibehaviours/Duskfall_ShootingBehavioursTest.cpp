// The fighting behaviours as enemies run them: a clone from the registry, bound to a stand-in enemy, driven
// update by update with scripted leaves, a scripted distance to the target and a scripted burst counter.

#include "tests/aiengine/AIBehaviourTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using L = Duskfall_AILeaf;

constexpr float kShootingNoTarget = TargetLeaves::kNoTarget;

struct ShootingCase
{
    const char* behaviour;
    std::vector<std::pair<L, bool>> leaves; // set before the update, kept after
    float distance;                         // to the target during the update
    std::string expected;                   // the presses and messages of the update
    int current;                            // the state after it
    int shots = 0;                          // the burst counter during the update
};

// Each row is one update of a run of its behaviour; a row naming another behaviour starts a new run.
void runCases(const std::vector<ShootingCase>& cases)
{
    std::string running;
    std::unique_ptr<BehaviourTestReceiver> enemy;
    std::unique_ptr<TargetLeaves> leaves;
    std::unique_ptr<Duskfall_AIStateMachine> machine;
    int step = 0;
    for (const ShootingCase& c : cases) {
        if (c.behaviour != running) {
            enemy = std::make_unique<BehaviourTestReceiver>();
            leaves = std::make_unique<TargetLeaves>();
            machine = Duskfall_AIStateMachineRegistry::createByName(c.behaviour);
            ASSERT_NE(machine, nullptr) << c.behaviour;
            machine->bindMessagesAndSender(enemy->names());
            running = c.behaviour;
            step = 0;
        }
        ++step;
        for (const auto& [leaf, value] : c.leaves) {
            leaves->scripted.set(leaf, value);
        }
        leaves->distance = c.distance;
        leaves->shots = c.shots;
        RecordingOutput output;
        enemy->received.clear();
        machine->execute(behaviourFrame(0.1f), output, *leaves);
        std::string done = output.joined();
        for (const std::string& message : enemy->received) {
            done += " | " + message;
        }
        EXPECT_EQ(done, c.expected) << c.behaviour << ", update " << step << ", distance " << c.distance;
        EXPECT_EQ(machine->getCurrentState(), c.current) << c.behaviour << ", update " << step;
    }
}

const std::string kShootingFire = "setFire(true, false)";
const std::string kLeft = "setTurnAxis(-1)";
const std::string kRight = "setTurnAxis(1)";
const std::string kBack = "setForwardAxis(-1)";
const std::string kWalk = "setForwardAxis(0.5)";
const std::string kRun = "setForwardAxis(1)";
const std::string kChase = "setChase(true)";

TEST(DuskfallShootingBehavioursTest, standingTheyTurnTowardTheTargetAndFireOnceAlerted)
{
    const std::vector<ShootingCase> cases = {
        // Before the alert nothing happens, even with the target in sight on one side.
        {"StandAndShootStatic", {{L::TargetVisible, true}, {L::TargetOnLeft, true}}, 5.0f, "", 0},
        {"StandAndShootStatic", {{L::Alerted, true}}, 5.0f, kLeft + " " + kShootingFire, 1},
        {"StandAndShootStatic", {{L::TargetOnLeft, false}, {L::TargetOnRight, true}}, 5.0f, kRight + " " + kShootingFire, 2},
        {"StandAndShootStatic", {{L::TargetOnRight, false}}, 5.0f, kShootingFire, 3},
        // The static one never chases: a target out of sight is fired at where it stands.
        {"StandAndShootStatic", {{L::TargetVisible, false}}, kShootingNoTarget, kShootingFire, 3},
        {"StandAndShootStatic", {{L::Alerted, false}}, kShootingNoTarget, "", 0},
        // The other chases a target it knows of but cannot see, and keeps chasing after the alert ends, until it
        // sees it.
        {"StandAndShoot", {}, 5.0f, "", 0},
        {"StandAndShoot", {{L::Alerted, true}}, 5.0f, kChase, 1},
        {"StandAndShoot", {{L::Alerted, false}}, 5.0f, kChase, 1},
        {"StandAndShoot", {}, 5.0f, kChase, 1},
        {"StandAndShoot", {{L::TargetVisible, true}}, 5.0f, "", 0},
        {"StandAndShoot", {{L::Alerted, true}, {L::TargetOnRight, true}}, 5.0f, kRight + " " + kShootingFire, 3},
        {"StandAndShoot", {{L::TargetOnRight, false}}, 5.0f, kShootingFire, 4},
        {"StandAndShoot", {{L::TargetVisible, false}}, 5.0f, kChase, 1},
    };
    runCases(cases);
}

TEST(DuskfallShootingBehavioursTest, walkingTheyKeepTheTargetBetweenTheirBands)
{
    const std::vector<std::pair<L, bool>> fighting = {{L::Alerted, true}, {L::TargetVisible, true}};
    const std::vector<ShootingCase> cases = {
        // Standing between the bands it fires; the back-off band starts below 1.3 and lasts until 3.
        {"WalkAndShoot", fighting, 2.0f, kShootingFire, 6},
        {"WalkAndShoot", {}, 1.3f, kShootingFire, 6},
        {"WalkAndShoot", {{L::TargetOnLeft, true}}, 1.2f, kBack + " " + kLeft + " " + kShootingFire, 2},
        {"WalkAndShoot", {{L::TargetOnLeft, false}}, 2.9f, kBack + " " + kShootingFire, 2},
        {"WalkAndShoot", {}, 3.0f, kShootingFire, 6},
        // The close-in band starts at 4 and lasts until nearer than 3.
        {"WalkAndShoot", {}, 3.9f, kShootingFire, 6},
        {"WalkAndShoot", {{L::TargetOnRight, true}}, 4.0f, kWalk + " " + kRight + " " + kShootingFire, 3},
        {"WalkAndShoot", {{L::TargetOnRight, false}}, 3.0f, kWalk + " " + kShootingFire, 3},
        {"WalkAndShoot", {}, 2.9f, kShootingFire, 6},
        // Losing sight ends a band and the chase takes over.
        {"WalkAndShoot", {}, 5.0f, kWalk + " " + kShootingFire, 3},
        {"WalkAndShoot", {{L::TargetVisible, false}}, 5.0f, kChase, 1},
        // Moving it never fires: only standing.
        {"WalkStopAndShoot", fighting, 5.0f, kWalk, 3},
        {"WalkStopAndShoot", {{L::TargetOnRight, true}}, 3.5f, kWalk + " " + kRight, 3},
        {"WalkStopAndShoot", {}, 2.9f, kRight + " " + kShootingFire, 5},
        {"WalkStopAndShoot", {{L::TargetOnRight, false}}, 1.0f, kBack, 2},
        {"WalkStopAndShoot", {{L::TargetOnLeft, true}}, 2.0f, kBack + " " + kLeft, 2},
        {"WalkStopAndShoot", {{L::TargetOnLeft, false}}, 3.0f, kShootingFire, 6},
        // Without the alert a band ends in the idle state.
        {"WalkStopAndShoot", {}, 1.0f, kBack, 2},
        {"WalkStopAndShoot", {{L::Alerted, false}}, 1.0f, "", 0},
    };
    runCases(cases);
}

TEST(DuskfallShootingBehavioursTest, runningInTheyHoldFireUntilTheyWalk)
{
    const std::vector<std::pair<L, bool>> fighting = {{L::Alerted, true}, {L::TargetVisible, true}};
    // A target at one float step below 1.2 is not yet closer than the walk band's exit.
    const float justBelow12 = std::nextafter(1.2f, 0.0f);
    const std::vector<ShootingCase> cases = {
        {"RunWalkAndShoot", fighting, 10.0f, kRun, 2},
        {"RunWalkAndShoot", {{L::TargetOnLeft, true}}, 6.0f, kRun + " " + kLeft, 2},
        {"RunWalkAndShoot", {{L::TargetOnLeft, false}}, 5.9f, kRun, 2},
        {"RunWalkAndShoot", {}, 5.8f, kWalk + " " + kShootingFire, 4},
        {"RunWalkAndShoot", {}, 1.3f, kWalk + " " + kShootingFire, 4},
        {"RunWalkAndShoot", {}, justBelow12, kWalk + " " + kShootingFire, 4},
        {"RunWalkAndShoot", {}, 1.19f, kShootingFire, 7},
        // The back-off band turns before it moves, and fires.
        {"RunWalkAndShoot", {{L::TargetOnLeft, true}}, 0.85f, kLeft + " " + kBack + " " + kShootingFire, 3},
        {"RunWalkAndShoot", {{L::TargetOnLeft, false}}, 1.05f, kBack + " " + kShootingFire, 3},
        {"RunWalkAndShoot", {{L::TargetOnRight, true}}, 1.1f, kRight + " " + kShootingFire, 6},
        {"RunWalkAndShoot", {{L::TargetOnRight, false}}, 0.9f, kShootingFire, 7},
        // Between the bands it stands; far off it runs again; out of sight it chases.
        {"RunWalkAndShoot", {}, 6.1f, kRun, 2},
        {"RunWalkAndShoot", {{L::TargetVisible, false}}, 6.1f, kChase, 1},
        // Seen again far off, a distance equal to the run band's threshold runs.
        {"RunWalkAndShoot", {{L::TargetVisible, true}}, 6.1f, kRun, 2},
    };
    runCases(cases);
}

TEST(DuskfallShootingBehavioursTest, theAccurateShotTurnsFiresAndHandsBackOnItsFirstCountedShot)
{
    const std::string handBack = " | C_RequestStateMachineChange()";
    const std::vector<ShootingCase> cases = {
        // It does not wait for an alert: it turns without firing while the target is off to one side.
        {"SingleShootAccurately", {{L::TargetOnLeftCoarse, true}}, 5.0f, kLeft, 0},
        {"SingleShootAccurately", {}, 5.0f, kLeft, 0},
        {"SingleShootAccurately", {{L::TargetOnLeftCoarse, false}}, 5.0f, kShootingFire, 3},
        {"SingleShootAccurately", {}, 5.0f, kShootingFire, 3},
        // A shot counted while the target is off to one side turns first; straight ahead it hands back.
        {"SingleShootAccurately", {{L::TargetOnRightCoarse, true}}, 5.0f, kRight, 1, 1},
        {"SingleShootAccurately", {{L::TargetOnRightCoarse, false}}, 5.0f, handBack, 2, 1},
    };
    runCases(cases);
}

} // namespace
