// The behaviours as enemies run them: a clone from the registry, bound to a stand-in enemy, driven update by
// update with scripted leaves.

#include "aiengine/Duskfall_AIStateMachine.h"
#include "aiengine/Duskfall_AIStateMachineRegistry.h"
#include "tests/aiengine/AIBehaviourTestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using L = Duskfall_AILeaf;

class BehaviourRun
{
public:
    explicit BehaviourRun(const char* name) : m_machine(Duskfall_AIStateMachineRegistry::createByName(name))
    {
        if (m_machine) {
            m_machine->bindMessagesAndSender(m_enemy.names());
        }
    }
    bool exists() const { return m_machine != nullptr; }

    void set(std::initializer_list<std::pair<L, bool>> values)
    {
        for (const auto& [leaf, value] : values) {
            m_leaves.set(leaf, value);
        }
    }

    // One update: the presses, then " | " and the messages the enemy received, when there are any.
    std::string update(float seconds = 0.1f)
    {
        RecordingOutput output;
        m_enemy.received.clear();
        m_machine->execute(behaviourFrame(seconds), output, m_leaves);
        std::string text = output.joined();
        for (const std::string& message : m_enemy.received) {
            text += " | " + message;
        }
        return text;
    }
    int current() const { return m_machine->getCurrentState(); }

private:
    BehaviourTestReceiver m_enemy;
    ScriptedLeaves m_leaves;
    std::unique_ptr<Duskfall_AIStateMachine> m_machine;
};

constexpr const char* kHandBack = "C_RequestStateMachineChange()";
const std::string kShootCrouch = "setFire(true, false) setCrouch(true)";

struct UpdateCase
{
    const char* behaviour;
    std::vector<std::pair<L, bool>> leaves; // set before the update, kept after
    std::string expected;                   // the presses and messages of the update
    int current;                            // the state after it
};

// Each row is one update of a run of its behaviour; a row naming another behaviour starts a new run.
void runCases(const std::vector<UpdateCase>& cases)
{
    std::unique_ptr<BehaviourRun> run;
    std::string running;
    int step = 0;
    for (const UpdateCase& c : cases) {
        if (c.behaviour != running) {
            run = std::make_unique<BehaviourRun>(c.behaviour);
            ASSERT_TRUE(run->exists()) << c.behaviour;
            running = c.behaviour;
            step = 0;
        }
        ++step;
        for (const auto& [leaf, value] : c.leaves) {
            run->set({{leaf, value}});
        }
        EXPECT_EQ(run->update(), c.expected) << c.behaviour << ", update " << step;
        EXPECT_EQ(run->current(), c.current) << c.behaviour << ", update " << step;
    }
}

TEST(DuskfallAIBehavioursTest, theStanceAndOrderBehavioursActByTheirTables)
{
    const std::string turnLeftShoot = "setTurnAxis(-1) " + kShootCrouch;
    const std::string turnRightShoot = "setTurnAxis(1) " + kShootCrouch;
    const std::vector<UpdateCase> cases = {
        // Crouch crouches whatever the leaves say.
        {"Crouch", {}, "setCrouch(true)", 0},
        {"Crouch", {{L::Alerted, true}, {L::TargetVisible, true}, {L::EnemyAiming, true}}, "setCrouch(true)", 0},
        // Test: nobody aiming, it crouches; aimed at, it crouches only when the chance fails.
        {"Test", {{L::Chance, true}}, "setCrouch(true)", 1},
        {"Test", {{L::EnemyAiming, true}}, "", 0},
        {"Test", {{L::Chance, false}}, "setCrouch(true)", 1},
        {"Test", {{L::EnemyAiming, false}, {L::AllyAiming, true}, {L::Chance, true}}, "", 0},
        // Before it is alerted nothing happens, even with the target in sight on one side.
        {"CrouchAndShootStatic", {{L::TargetVisible, true}, {L::TargetOnLeft, true}}, "", 0},
        {"CrouchAndShootStatic", {}, "", 0},
        {"CrouchAndShootStatic", {{L::Alerted, true}}, turnLeftShoot, 1},
        {"CrouchAndShootStatic", {{L::TargetOnLeft, false}, {L::TargetOnRight, true}}, turnRightShoot, 2},
        {"CrouchAndShootStatic", {{L::TargetOnRight, false}}, kShootCrouch, 3},
        // The chasing variant runs after a target it knows of but cannot see.
        {"CrouchAndShoot", {}, "", 0},
        {"CrouchAndShoot", {{L::Alerted, true}}, "setChase(true)", 1},
        {"CrouchAndShoot", {}, "setChase(true)", 1},
        {"CrouchAndShoot", {{L::TargetVisible, true}}, kShootCrouch, 4},
        {"CrouchAndShoot", {{L::TargetOnLeft, true}}, turnLeftShoot, 2},
        // Waiting standing, shooting standing at a target ahead, crouching while turning without shooting.
        {"CrouchWaitAndShootStatic", {}, "", 0},
        {"CrouchWaitAndShootStatic", {{L::TargetVisible, true}}, "setFire(true, false)", 4},
        {"CrouchWaitAndShootStatic", {{L::TargetOnLeft, true}}, "setTurnAxis(-1) setCrouch(true)", 2},
        {"CrouchWaitAndShootStatic",
         {{L::TargetOnLeft, false}, {L::TargetOnRight, true}},
         "setTurnAxis(1) setCrouch(true)",
         3},
        {"CrouchWaitAndShootStatic", {{L::WeaponsEmpty, true}}, "setCrouch(true) setReload(true)", 1},
        {"CrouchWaitAndShoot", {{L::Alerted, true}}, "setChase(true)", 0},
        {"CrouchWaitAndShoot", {{L::TargetVisible, true}}, "setFire(true, false)", 5},
        // Orders: follow, and hand control back once done or when a combat behaviour waits below while alerted.
        {"Goto", {}, "setFollowOrder(true)", 2},
        {"Goto",
         {{L::OrderCompleted, true}, {L::CombatBehaviourBelowOrders, true}},
         (std::string(" | ") + kHandBack),
         0},
        {"Goto", {}, "", 0},
        {"GoTo", {{L::CombatBehaviourBelowOrders, true}}, (std::string(" | ") + kHandBack), 1},
        {"GotoPlayer", {}, "setChase(true)", 1},
        {"GoToPlayer", {{L::CombatBehaviourBelowOrders, true}}, (std::string(" | ") + kHandBack), 0},
        // Retreat faces the player on its way and lets go of the facing before it hands back.
        {"Retreat", {}, "setFollowOrder(true) setFire(true, true) | C_KeepOrientationToPlayer(1)", 1},
        {"Retreat", {}, "setFollowOrder(true) setFire(true, true)", 1},
        {"Retreat", {{L::OrderCompleted, true}}, (std::string(" | C_KeepOrientationToPlayer(0) | ") + kHandBack), 0},
    };
    runCases(cases);
}

TEST(DuskfallAIBehavioursTest, aReloadLastsTwentySecondsWithFullClips)
{
    for (const char* name : {"CrouchWaitAndShootStatic", "CrouchWaitAndShoot"}) {
        BehaviourRun run(name);
        run.set({{L::TargetVisible, true}, {L::WeaponsEmpty, true}, {L::ClipsFull, true}});
        int reloads = 0;
        while (run.update(1.0f) == "setCrouch(true) setReload(true)" && reloads < 30) {
            ++reloads;
            // Whatever else holds meanwhile, only the clips and the time end a reload.
            run.set({{L::WeaponsEmpty, false}, {L::Alerted, true}});
        }
        // Entered in the first update, its time reads 0 in the second and 19 in the 21st.
        EXPECT_EQ(reloads, 21) << name;
    }
    BehaviourRun notFull("CrouchWaitAndShootStatic");
    notFull.set({{L::TargetVisible, true}, {L::WeaponsEmpty, true}});
    for (int i = 0; i < 40; ++i) {
        notFull.update(1.0f);
    }
    EXPECT_EQ(notFull.update(1.0f), "setCrouch(true) setReload(true)");
}

TEST(DuskfallAIBehavioursTest, theIdleAndDelayBehavioursActByTheirTables)
{
    const std::string handBack = std::string(" | ") + kHandBack;
    std::vector<UpdateCase> cases;
    // The idle kinds do nothing and send nothing, whatever holds.
    for (const char* name : {"Idle", "Nonreactive", "IdleUntilEnemySeen"}) {
        cases.push_back({name, {}, "", 0});
        cases.push_back(
            {name,
             {{L::Alerted, true}, {L::TargetVisible, true}, {L::TargetOrdered, true}, {L::OrderCompleted, true}},
             "",
             0});
    }
    // Waiting for a hit: the ordered target is taken and control handed back in the same update.
    cases.push_back({"IdleUntilHit", {}, "", 1});
    cases.push_back({"IdleUntilHit", {{L::TargetOrdered, true}}, ("acquireOrderedTarget(true)" + handBack), 0});
    cases.push_back({"IdleUntilHit", {{L::TargetOrdered, false}}, "", 1});
    // Standing: nothing with the target ahead or absent, turning toward a target off to one side.
    cases.push_back({"StandAndIdle", {}, "", 2});
    cases.push_back({"StandAndIdle", {{L::TargetOnLeft, true}}, "setTurnAxis(-1)", 0});
    cases.push_back({"StandAndIdle", {}, "setTurnAxis(-1)", 0});
    cases.push_back({"StandAndIdle", {{L::TargetOnLeft, false}, {L::TargetOnRight, true}}, "setTurnAxis(1)", 1});
    cases.push_back({"StandAndIdle", {{L::TargetOnRight, false}}, "", 2});
    runCases(cases);
}

TEST(DuskfallAIBehavioursTest, aDelayHandsBackOnceAfterItsTimeAndWaitsAgainWhenEnteredAgain)
{
    struct DelayCase
    {
        const char* name;
        int handBackUpdate; // in updates of 0.25 s: the time read lags two updates behind
    };
    const DelayCase cases[] = {{"Delay500ms", 4}, {"Delay1s", 6}, {"Delay2s", 10}};
    for (const DelayCase& c : cases) {
        for (int entry = 0; entry < 2; ++entry) {
            // Every selection runs a fresh clone, so the second entry waits its full time again.
            BehaviourRun run(c.name);
            std::vector<int> handBacks;
            for (int update = 1; update <= 14; ++update) {
                const std::string done = run.update(0.25f);
                if (done == std::string(" | ") + kHandBack) {
                    handBacks.push_back(update);
                } else {
                    EXPECT_EQ(done, "") << c.name << ", update " << update;
                }
            }
            EXPECT_EQ(handBacks, std::vector<int>{c.handBackUpdate}) << c.name;
        }
    }
}

} // namespace
