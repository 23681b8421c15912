// The range-driven fight and the jumps and dodges as an enemy runs them: clones from the registry, bound to a
// stand-in enemy whose behaviour names stack as the character's do, so a request in one update decides which
// behaviour runs the next.

#include "tests/aiengine/AIBehaviourTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using L = Duskfall_AILeaf;

constexpr float kRangeNoTarget = TargetLeaves::kNoTarget;
constexpr float kRangeUnchanged = -1.0f; // a step that leaves the value as it was
constexpr int kCounterUnchanged = -1;

// The leaves whose arguments decide the fight read a world of numbers from the start: the distance to the target,
// the AI clock (Periodic), the random counter (RandomPick) and the random draw (Chance, which a draw of 1 passes
// only for a chance of 1).
class NameStackRun : public BehaviourStackRun
{
public:
    explicit NameStackRun(std::vector<std::string> stack) : BehaviourStackRun(std::move(stack))
    {
        leaves.clock = 0.0f;
        leaves.randomCounter = 0;
        leaves.draw = 1.0f;
    }
};

struct NameStackStep
{
    const char* running;                    // the behaviour that runs the update
    std::vector<std::pair<L, bool>> leaves; // set before the update, kept after
    float distance = kRangeUnchanged;
    float clock = kRangeUnchanged;
    int counter = kCounterUnchanged;
    float draw = kRangeUnchanged;
    std::string expected = ""; // the presses and messages of the update
    int state = 0;             // the running behaviour's state after it
};

template <class Value, class Given> void takeGivenValue(Value& value, Given given, Given unchanged)
{
    if (given != unchanged) {
        value = given;
    }
}

void runNameStackSteps(NameStackRun& run, const std::vector<NameStackStep>& steps, float seconds = 0.1f)
{
    ASSERT_TRUE(run.exists()) << run.top();
    int number = 0;
    for (const NameStackStep& step : steps) {
        ++number;
        ASSERT_EQ(run.top(), step.running) << "step " << number;
        for (const auto& [leaf, value] : step.leaves) {
            run.leaves.scripted.set(leaf, value);
        }
        takeGivenValue(run.leaves.distance, step.distance, kRangeUnchanged);
        takeGivenValue(run.leaves.clock, step.clock, kRangeUnchanged);
        takeGivenValue(run.leaves.randomCounter, step.counter, kCounterUnchanged);
        takeGivenValue(run.leaves.draw, step.draw, kRangeUnchanged);
        EXPECT_EQ(run.update(seconds), step.expected) << step.running << ", step " << number;
        EXPECT_EQ(run.state(), step.state) << step.running << ", step " << number;
    }
}

const std::string kPressShoot = "setFire(true, false)";
const std::string kHandBackReceived = " | C_RequestStateMachineChange()";

std::string requestReceived(const char* name)
{
    return std::string(" | C_RequestStateMachineChange(") + name + ")";
}

TEST(DuskfallCombatAndDodgeBehavioursTest, theCombatTestChooserHandsTheFightToItsBandsAndTakesItBack)
{
    NameStackRun run({"Idle", "CombatTest"});
    const std::vector<NameStackStep> steps = {
        // Not alerted: silent, even with the target in sight and close.
        {.running = "CombatTest", .leaves = {}, .expected = "", .state = 0},
        {.running = "CombatTest", .leaves = {{L::TargetVisible, true}}, .distance = 2.0f, .state = 0},
        // Alerted with no target at all: the far band, which keeps it until there is a target nearer than 80.
        {.running = "CombatTest",
         .leaves = {{L::Alerted, true}, {L::TargetVisible, false}},
         .distance = kRangeNoTarget,
         .expected = requestReceived("CombatTest_sub2"),
         .state = 3},
        {.running = "CombatTest_sub2", .leaves = {}, .expected = kPressShoot, .state = 3},
        {.running = "CombatTest_sub2", .leaves = {}, .distance = 80.0f, .expected = kPressShoot, .state = 3},
        {.running = "CombatTest_sub2",
         .leaves = {{L::TargetOnRight, true}},
         .distance = 90.0f,
         .expected = "setTurnAxis(1) " + kPressShoot,
         .state = 2},
        {.running = "CombatTest_sub2",
         .leaves = {{L::TargetOnRight, false}},
         .distance = 79.9f,
         .expected = kHandBackReceived},
        // Visible at exactly 3.2 is not nearer than 3.2: the middle band, which keeps it there.
        {.running = "CombatTest",
         .leaves = {{L::TargetVisible, true}},
         .distance = 3.2f,
         .expected = requestReceived("CombatTest_sub1"),
         .state = 2},
        {.running = "CombatTest_sub1", .leaves = {}, .expected = kPressShoot, .state = 5},
        {.running = "CombatTest_sub1",
         .leaves = {{L::TargetOnLeft, true}},
         .distance = 5.9f,
         .expected = "setTurnAxis(-1) " + kPressShoot,
         .state = 3},
        // Aimed at, it jumps where the pick and the room allow; the two picks never hold together.
        {.running = "CombatTest_sub1",
         .leaves = {{L::EnemyAiming, true}, {L::CanDodgeLeft, true}, {L::CanDodgeRight, true}},
         .counter = 0,
         .expected = "setJumpLeft(true)",
         .state = 1},
        {.running = "CombatTest_sub1", .leaves = {}, .counter = 2, .expected = "setJumpRight(true)", .state = 2},
        {.running = "CombatTest_sub1",
         .leaves = {{L::EnemyAiming, false}, {L::AllyAiming, true}, {L::CanDodgeRight, false}},
         .expected = "setTurnAxis(-1) " + kPressShoot,
         .state = 3},
        {.running = "CombatTest_sub1",
         .leaves = {{L::AllyAiming, false}},
         .distance = 6.0f,
         .expected = kHandBackReceived},
        // Between the bands: the chase band, the facing turned on first.
        {.running = "CombatTest",
         .leaves = {{L::TargetOnLeft, false}},
         .expected = " | C_KeepOrientationToPlayer(1)" + requestReceived("CombatTest_sub3"),
         .state = 4},
        // It shoots in the first second of every four of the AI's clock, chasing all the while.
        {.running = "CombatTest_sub3",
         .leaves = {},
         .clock = 0.5f,
         .expected = kPressShoot + " setChase(true)",
         .state = 1},
        {.running = "CombatTest_sub3", .leaves = {}, .clock = 1.5f, .expected = "setChase(true)", .state = 2},
        {.running = "CombatTest_sub3", .leaves = {}, .clock = 3.9f, .expected = "setChase(true)", .state = 2},
        {.running = "CombatTest_sub3",
         .leaves = {},
         .distance = 4.8f,
         .clock = 4.2f,
         .expected = kPressShoot + " setChase(true)",
         .state = 1},
        // Out of sight it chases whatever the distance; in sight and near it hands back, then lets go of the facing.
        {.running = "CombatTest_sub3",
         .leaves = {{L::TargetVisible, false}},
         .distance = 1.0f,
         .clock = 2.0f,
         .expected = "setChase(true)",
         .state = 2},
        {.running = "CombatTest_sub3",
         .leaves = {{L::TargetVisible, true}},
         .distance = 3.0f,
         .expected = kHandBackReceived + " | C_KeepOrientationToPlayer(0)"},
        {.running = "CombatTest", .leaves = {}, .expected = requestReceived("CombatTest_CloseCombat"), .state = 1},
        // Close: with the target to one side it turns and shoots and never jumps, whatever the dice say.
        {.running = "CombatTest_CloseCombat",
         .leaves = {{L::TargetOnLeft, true}, {L::CanDodgeLeft, true}},
         .counter = 0,
         .draw = 0.0f,
         .expected = "setTurnAxis(-1) " + kPressShoot,
         .state = 1},
        {.running = "CombatTest_CloseCombat",
         .leaves = {{L::TargetOnLeft, false}, {L::TargetOnRight, true}},
         .expected = "setTurnAxis(1) " + kPressShoot,
         .state = 2},
        // Ahead: a jump when the chance, the pick (1 or 4 of 7) and the room all allow it.
        {.running = "CombatTest_CloseCombat",
         .leaves = {{L::TargetOnRight, false}},
         .expected = "setJumpLeft(true)",
         .state = 3},
        {.running = "CombatTest_CloseCombat", .leaves = {}, .counter = 3, .expected = kPressShoot, .state = 5},
        {.running = "CombatTest_CloseCombat",
         .leaves = {{L::CanDodgeRight, true}},
         .expected = "setJumpRight(true)",
         .state = 4},
        {.running = "CombatTest_CloseCombat", .leaves = {}, .draw = 0.61f, .expected = kPressShoot, .state = 5},
        {.running = "CombatTest_CloseCombat", .leaves = {}, .distance = 3.99f, .expected = kPressShoot, .state = 5},
        {.running = "CombatTest_CloseCombat", .leaves = {}, .distance = 4.0f, .expected = kHandBackReceived},
        // Back in the middle band at 4; out of sight it hands back at once.
        {.running = "CombatTest", .leaves = {}, .expected = requestReceived("CombatTest_sub1"), .state = 2},
        {.running = "CombatTest_sub1", .leaves = {{L::TargetVisible, false}}, .expected = kHandBackReceived},
        // The alert over, the chooser falls silent again.
        {.running = "CombatTest", .leaves = {{L::Alerted, false}}, .expected = "", .state = 0},
    };
    runNameStackSteps(run, steps);
}

TEST(DuskfallCombatAndDodgeBehavioursTest, everyJumpAndDodgeNamePressesItsOwnMove)
{
    struct MoveCase
    {
        const char* name;
        std::string press; // the first update's presses, ready and loaded
        int state;
    };
    const MoveCase cases[] = {
        {"DodgeLeft", "setJumpLeft(true)", 0},
        {"DodgeRight", "setJumpRight(true)", 0},
        {"DodgeForward", "setJumpForward(true)", 0},
        {"DodgeBackward", "setJumpBackward(true)", 0},
        {"SingleJump", "setJump(true)", 1},
        {"SingleDodgeLeft", "setJumpLeft(true)", 1},
        {"SingleDodgeRight", "setJumpRight(true)", 1},
        {"SingleDodgeForward", "setJumpForward(true)", 1},
        {"SingleDodgeBackward", "setJumpBackward(true)", 1},
        {"SingleShootDodgeLeft", "setDodgeLeft(true) " + kPressShoot, 2},
        {"SingleShootDodgeRight", "setDodgeRight(true) " + kPressShoot, 2},
        {"SingleShootDodgeForward", "setDodgeForward(true) " + kPressShoot, 2},
        {"SingleShootDodgeBackward", "setDodgeBackward(true) " + kPressShoot, 2},
        {"ShootDodgeLeft", "setDodgeLeft(true)", 1},
        {"ShootDodgeRight", "setDodgeRight(true)", 1},
        {"ShootDodgeForward", "setDodgeForward(true)", 1},
        {"ShootDodgeBackward", "setDodgeBackward(true)", 1},
    };
    for (const MoveCase& c : cases) {
        NameStackRun run({"Idle", c.name});
        ASSERT_TRUE(run.exists()) << c.name;
        run.leaves.scripted.set(L::Ready, true);
        run.leaves.scripted.set(L::TargetVisible, true);
        // The move repeats while the behaviour runs, a Single one until its second is over.
        for (int update = 1; update <= 3; ++update) {
            EXPECT_EQ(run.update(0.1f), c.press) << c.name << ", update " << update;
            EXPECT_EQ(run.state(), c.state) << c.name << ", update " << update;
        }
    }
}

TEST(DuskfallCombatAndDodgeBehavioursTest, aSingleJumpWaitsForItsOutputsThenJumpsForOneNestedSecond)
{
    // Frames of 0.25 s. The nested machine's time lags the outer machine's by an update and reads 1 s in its
    // sixth update; falling back to waiting resets it, so the second starts again.
    NameStackRun run({"Idle", "SingleJump"});
    const std::string jump = "setJump(true)";
    const std::vector<NameStackStep> steps = {
        // Not ready: the press takes no effect in the enemy's input, and nothing is handed back however long.
        {.running = "SingleJump", .leaves = {}, .expected = jump, .state = 0},
        {.running = "SingleJump", .leaves = {}, .expected = jump, .state = 0},
        {.running = "SingleJump", .leaves = {{L::Ready, true}}, .expected = jump, .state = 1},
        {.running = "SingleJump", .leaves = {}, .expected = jump, .state = 1},
        {.running = "SingleJump", .leaves = {}, .expected = jump, .state = 1},
        {.running = "SingleJump", .leaves = {{L::Ready, false}}, .expected = jump, .state = 0},
        {.running = "SingleJump", .leaves = {{L::Ready, true}}, .expected = jump, .state = 1},
        {.running = "SingleJump", .leaves = {}, .expected = jump, .state = 1},
        {.running = "SingleJump", .leaves = {}, .expected = jump, .state = 1},
        {.running = "SingleJump", .leaves = {}, .expected = jump, .state = 1},
        {.running = "SingleJump", .leaves = {}, .expected = jump, .state = 1},
        {.running = "SingleJump", .leaves = {}, .expected = jump + kHandBackReceived, .state = 1},
        {.running = "Idle", .leaves = {}, .expected = "", .state = 0},
    };
    runNameStackSteps(run, steps, 0.25f);
}

TEST(DuskfallCombatAndDodgeBehavioursTest, theShootingDodgesReloadFirstAndOnlyTheSingleOnesShoot)
{
    const std::string dodgeShoot = "setDodgeLeft(true) " + kPressShoot;
    {
        // Both sets empty: reloading holds until the clips are full, whatever else holds meanwhile.
        NameStackRun run({"Idle", "SingleShootDodgeLeft"});
        runNameStackSteps(
            run,
            {
                {.running = "SingleShootDodgeLeft",
                 .leaves = {{L::WeaponsEmpty, true}, {L::TargetVisible, true}},
                 .expected = "setReload(true)",
                 .state = 0},
                {.running = "SingleShootDodgeLeft",
                 .leaves = {{L::WeaponsEmpty, false}, {L::Ready, true}},
                 .expected = "setReload(true)",
                 .state = 0},
                {.running = "SingleShootDodgeLeft",
                 .leaves = {{L::ClipsFull, true}, {L::Ready, false}},
                 .expected = "setDodgeLeft(true)",
                 .state = 1},
                {.running = "SingleShootDodgeLeft", .leaves = {{L::Ready, true}}, .expected = dodgeShoot, .state = 2},
            },
            0.5f);
        // 0.5 s frames: the nested second reads 1 in the nested machine's fourth update.
        EXPECT_EQ(run.update(0.5f), dodgeShoot);
        EXPECT_EQ(run.update(0.5f), dodgeShoot);
        EXPECT_EQ(run.update(0.5f), dodgeShoot + kHandBackReceived);
        EXPECT_EQ(run.top(), "Idle");
    }
    {
        NameStackRun run({"Idle", "ShootDodgeLeft"});
        runNameStackSteps(run, {
                                   {.running = "ShootDodgeLeft",
                                    .leaves = {{L::WeaponsEmpty, true}, {L::Ready, true}},
                                    .expected = "setReload(true)",
                                    .state = 0},
                                   {.running = "ShootDodgeLeft",
                                    .leaves = {{L::WeaponsEmpty, false}},
                                    .expected = "setReload(true)",
                                    .state = 0},
                                   {.running = "ShootDodgeLeft",
                                    .leaves = {{L::ClipsFull, true}, {L::TargetVisible, true}, {L::Alerted, true}},
                                    .expected = "setDodgeLeft(true)",
                                    .state = 1},
                               });
        // It never fires and never hands back.
        for (int update = 0; update < 30; ++update) {
            ASSERT_EQ(run.update(0.5f), "setDodgeLeft(true)") << update;
        }
        EXPECT_EQ(run.top(), "ShootDodgeLeft");
    }
}

} // namespace
