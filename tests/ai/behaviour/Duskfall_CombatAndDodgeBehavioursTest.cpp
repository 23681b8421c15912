// The range-driven fight and the jumps and dodges as an enemy runs them: clones from the registry, bound to a
// stand-in enemy whose behaviour names stack as the character's do, so a request in one update decides which
// behaviour runs the next.

#include "ai/behaviour/Duskfall_AIStateMachine.h"
#include "ai/behaviour/Duskfall_AIStateMachineRegistry.h"
#include "tests/ai/behaviour/AIBehaviourTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using L = Duskfall_AILeaf;

constexpr float kRangeNoTarget = std::numeric_limits<float>::max(); // the distance the enemy's input reports then
constexpr float kRangeUnchanged = -1.0f;                            // a step that leaves the value as it was

// The leaves whose arguments decide the fight read a world of numbers: the distance to the target, the AI clock
// (Periodic), the random counter (RandomPick) and the random draw (Chance), with the comparisons the enemy's
// input makes. Every other leaf is scripted.
class RangeLeaves final : public Duskfall_AIConditionEvaluationInterface
{
public:
    ScriptedLeaves scripted;
    float distance = kRangeNoTarget;
    float clock = 0.0f;
    float counter = 0.0f;
    float draw = 1.0f;

    bool evaluateTwoArguments(const X_TimeUpdate& behaviourTimer, const X_TimeUpdate& stateTimer, std::int32_t code,
                              float a, float b) override
    {
        switch (static_cast<L>(code)) {
        case L::Periodic:
            return std::fmod(clock, a + b) <= a;
        case L::RandomPick:
            return static_cast<int>(counter) % static_cast<int>(b) + 1 == static_cast<int>(a);
        default:
            return scripted.evaluateTwoArguments(behaviourTimer, stateTimer, code, a, b);
        }
    }
    bool evaluateOneArgument(const X_TimeUpdate& behaviourTimer, const X_TimeUpdate& stateTimer, std::int32_t code,
                             float a) override
    {
        switch (static_cast<L>(code)) {
        case L::TargetCloserThan:
            return distance < a;
        case L::TargetFartherThan:
            return distance >= a;
        case L::Chance:
            return draw <= a;
        default:
            return scripted.evaluateOneArgument(behaviourTimer, stateTimer, code, a);
        }
    }
    bool evaluateNoArgument(const X_TimeUpdate& behaviourTimer, const X_TimeUpdate& stateTimer,
                            std::int32_t code) override
    {
        return scripted.evaluateNoArgument(behaviourTimer, stateTimer, code);
    }
};

// An enemy's behaviour-name stack in small: a request pushes its name, the empty name pops (never the last
// name), and after the update in which a request arrived a fresh clone of the name on top runs.
class NameStackRun
{
public:
    explicit NameStackRun(std::vector<std::string> stack) : m_stack(std::move(stack)) { start(); }

    RangeLeaves leaves;

    const std::string& running() const { return m_stack.back(); }
    bool exists() const { return m_machine != nullptr; }
    int current() const { return m_lastState; }

    // One update: the presses, then " | " and each message the enemy received.
    std::string update(float seconds)
    {
        RecordingOutput output;
        m_enemy.received.clear();
        m_machine->execute(behaviourFrame(seconds), output, leaves);
        m_lastState = m_machine->getCurrentState();
        std::string text = output.joined();
        bool requested = false;
        const std::string request = "C_RequestStateMachineChange(";
        for (const std::string& message : m_enemy.received) {
            text += " | " + message;
            if (message.rfind(request, 0) == 0) {
                requested = true;
                const std::string name = message.substr(request.size(), message.size() - request.size() - 1);
                if (!name.empty()) {
                    m_stack.push_back(name);
                } else if (m_stack.size() > 1) {
                    m_stack.pop_back();
                }
            }
        }
        if (requested) {
            start();
        }
        return text;
    }

private:
    void start()
    {
        m_machine = Duskfall_AIStateMachineRegistry::createByName(running());
        if (m_machine) {
            m_machine->bindMessagesAndSender(m_enemy.names());
        }
    }

    std::vector<std::string> m_stack;
    BehaviourTestReceiver m_enemy;
    std::unique_ptr<Duskfall_AIStateMachine> m_machine;
    int m_lastState = -1;
};

struct NameStackStep
{
    const char* running;                    // the behaviour that runs the update
    std::vector<std::pair<L, bool>> leaves; // set before the update, kept after
    float distance = kRangeUnchanged;
    float clock = kRangeUnchanged;
    float counter = kRangeUnchanged;
    float draw = kRangeUnchanged;
    std::string expected = ""; // the presses and messages of the update
    int state = 0;             // the running behaviour's state after it
};

void takeGivenValue(float& value, float given)
{
    if (given != kRangeUnchanged) {
        value = given;
    }
}

void runNameStackSteps(NameStackRun& run, const std::vector<NameStackStep>& steps, float seconds = 0.1f)
{
    ASSERT_TRUE(run.exists()) << run.running();
    int number = 0;
    for (const NameStackStep& step : steps) {
        ++number;
        ASSERT_EQ(run.running(), step.running) << "step " << number;
        for (const auto& [leaf, value] : step.leaves) {
            run.leaves.scripted.set(leaf, value);
        }
        takeGivenValue(run.leaves.distance, step.distance);
        takeGivenValue(run.leaves.clock, step.clock);
        takeGivenValue(run.leaves.counter, step.counter);
        takeGivenValue(run.leaves.draw, step.draw);
        EXPECT_EQ(run.update(seconds), step.expected) << step.running << ", step " << number;
        EXPECT_EQ(run.current(), step.state) << step.running << ", step " << number;
    }
}

const std::string kPressShoot = "setFire(true, false)";
const std::string kHandBackReceived = " | C_RequestStateMachineChange()";

std::string requestReceived(const char* name)
{
    return std::string(" | C_RequestStateMachineChange(") + name + ")";
}

TEST(Duskfall_CombatAndDodgeBehavioursTest, TheCombatTestChooserHandsTheFightToItsBandsAndTakesItBack)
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
         .counter = 0.0f,
         .expected = "setJumpLeft(true)",
         .state = 1},
        {.running = "CombatTest_sub1", .leaves = {}, .counter = 2.0f, .expected = "setJumpRight(true)", .state = 2},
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
         .counter = 0.0f,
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
        {.running = "CombatTest_CloseCombat", .leaves = {}, .counter = 3.0f, .expected = kPressShoot, .state = 5},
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

TEST(Duskfall_CombatAndDodgeBehavioursTest, EveryJumpAndDodgeNamePressesItsOwnMove)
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
            EXPECT_EQ(run.current(), c.state) << c.name << ", update " << update;
        }
    }
}

TEST(Duskfall_CombatAndDodgeBehavioursTest, ASingleJumpWaitsForItsOutputsThenJumpsForOneNestedSecond)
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

TEST(Duskfall_CombatAndDodgeBehavioursTest, TheShootingDodgesReloadFirstAndOnlyTheSingleOnesShoot)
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
        EXPECT_EQ(run.running(), "Idle");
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
        EXPECT_EQ(run.running(), "ShootDodgeLeft");
    }
}

} // namespace
