// The mobster's fighting behaviours as an enemy runs them: clones from the registry bound to a stand-in enemy,
// scripted leaves with a target distance that the two distance leaves measure, and a behaviour-name stack that
// takes the requests and hand-backs the way the character's does.

#include "tests/aiengine/AIBehaviourTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using L = Duskfall_AILeaf;

constexpr float kMobsterNoTarget = TargetLeaves::kNoTarget;
constexpr float kJustBelow72 = 7.2f;          // 7.1999998
constexpr float kDefensiveClose = 7.2000003f; // one float step above it

static_assert(kJustBelow72 < kDefensiveClose);

// An enemy's behaviour-name stack whose leaves measure the distance to the target and, once given a random
// counter and an AI clock, read them as the enemy's input does.
class MobsterStack : public BehaviourStackRun
{
public:
    explicit MobsterStack(const std::string& bottom) : BehaviourStackRun({bottom}) {}

    // One update at the given distance.
    std::string update(float distance, float seconds = 0.1f)
    {
        leaves.distance = distance;
        return BehaviourStackRun::update(seconds);
    }
};

constexpr const char* kMobsterBack = " | C_RequestStateMachineChange()";
const std::string kMobsterFire = "setFire(true, false)";

std::string mobsterRequest(const std::string& name)
{
    return " | C_RequestStateMachineChange(" + name + ")";
}

struct MobsterStep
{
    std::vector<std::pair<L, bool>> leaves; // set before the update, kept after
    float distance;
    std::string expected; // the presses and messages of the update
    int state;            // the state of the behaviour that ran
    std::string top;      // the behaviour on top of the stack after it
};

void runMobsterSteps(const std::string& dispatcher, const std::vector<MobsterStep>& steps)
{
    MobsterStack stack(dispatcher);
    int number = 0;
    for (const MobsterStep& step : steps) {
        ++number;
        ASSERT_TRUE(stack.exists()) << "before step " << number;
        stack.set(step.leaves);
        EXPECT_EQ(stack.update(step.distance), step.expected) << dispatcher << ", step " << number;
        EXPECT_EQ(stack.state(), step.state) << dispatcher << ", step " << number;
        EXPECT_EQ(stack.top(), step.top) << dispatcher << ", step " << number;
    }
}

TEST(DuskfallMobsterCombatBehavioursTest, theDispatchersRequestTheBandOfTheDistance)
{
    struct DispatchCase
    {
        const char* dispatcher;
        bool visible;
        float distance;
        std::string expected; // the messages of the dispatcher's update
    };
    const std::string chase = " | C_KeepOrientationToPlayer(1)" + mobsterRequest("MobsterCombat_ApproachEnemy");
    const DispatchCase cases[] = {
        {"MobsterCombat", true, 0.999f, mobsterRequest("MobsterCombat_BackAway")},
        {"MobsterCombat", true, 1.0f, mobsterRequest("MobsterCombat_CloseCombat")},
        {"MobsterCombat", true, 3.999f, mobsterRequest("MobsterCombat_CloseCombat")},
        {"MobsterCombat", true, 4.0f, mobsterRequest("MobsterCombat_MidCombat")},
        {"MobsterCombat", true, 9.599f, mobsterRequest("MobsterCombat_MidCombat")},
        {"MobsterCombat", true, 9.6f, chase},
        {"MobsterCombat", true, 50.0f, chase},
        {"MobsterCombat", true, 99.99f, chase},
        {"MobsterCombat", true, 100.0f, mobsterRequest("MobsterCombat_MaximumCombatDistance")},
        // Out of sight the target is chased whatever its distance.
        {"MobsterCombat", false, 0.5f, chase},
        {"MobsterCombat", false, 3.0f, chase},
        {"MobsterCombat", false, 500.0f, chase},
        {"MobsterCombat", false, kMobsterNoTarget, chase},
        {"MobsterCombatDefensive", true, 0.5f, mobsterRequest("MobsterCombatDefensive_CloseCombat")},
        {"MobsterCombatDefensive", true, kJustBelow72, mobsterRequest("MobsterCombatDefensive_CloseCombat")},
        {"MobsterCombatDefensive", true, kDefensiveClose, mobsterRequest("MobsterCombatDefensive_MidCombat")},
        {"MobsterCombatDefensive", true, 12.79f, mobsterRequest("MobsterCombatDefensive_MidCombat")},
        {"MobsterCombatDefensive", true, 12.8f, mobsterRequest("MobsterCombatDefensive_MaximumCombatDistance")},
        {"MobsterCombatDefensive", true, 40.0f, mobsterRequest("MobsterCombatDefensive_MaximumCombatDistance")},
        {"MobsterCombatDefensive", false, 3.0f, mobsterRequest("MobsterCombatDefensive_TurnToEnemy")},
        {"MobsterCombatDefensive", false, kMobsterNoTarget, mobsterRequest("MobsterCombatDefensive_TurnToEnemy")},
    };
    for (const DispatchCase& c : cases) {
        MobsterStack stack(c.dispatcher);
        ASSERT_TRUE(stack.exists()) << c.dispatcher;
        stack.set({{L::Alerted, true}, {L::TargetVisible, c.visible}});
        EXPECT_EQ(stack.update(c.distance), c.expected)
            << c.dispatcher << (c.visible ? ", visible at " : ", unseen at ") << c.distance;
    }
}

TEST(DuskfallMobsterCombatBehavioursTest, eachBandHandsBackAtItsThresholdAndNotBefore)
{
    struct Sight
    {
        bool visible;
        float distance;
    };
    struct HandBackCase
    {
        const char* behaviour;
        Sight kept; // the behaviour still runs
        Sight handsBack;
    };
    const HandBackCase cases[] = {
        {"MobsterCombat_BackAway", {true, 1.2499f}, {true, 1.25f}},
        {"MobsterCombat_BackAway", {true, 0.5f}, {false, 0.5f}},
        {"MobsterCombat_CloseCombat", {true, 4.999f}, {true, 5.0f}},
        {"MobsterCombat_CloseCombat", {true, 1.0f}, {true, 0.999f}},
        {"MobsterCombat_CloseCombat", {true, 3.0f}, {false, 3.0f}},
        {"MobsterCombat_MidCombat", {true, 4.0f}, {true, 3.999f}},
        {"MobsterCombat_MidCombat", {true, 11.99f}, {true, 12.0f}},
        {"MobsterCombat_MidCombat", {true, 8.0f}, {false, 8.0f}},
        {"MobsterCombat_MaximumCombatDistance", {true, 80.0f}, {true, 79.99f}},
        {"MobsterCombat_MaximumCombatDistance", {true, 120.0f}, {false, 120.0f}},
        {"MobsterCombat_TurnToEnemy", {false, 3.0f}, {true, 3.0f}},
        {"MobsterCombatDefensive_CloseCombat", {true, 8.999f}, {true, 9.0f}},
        {"MobsterCombatDefensive_CloseCombat", {false, 8.0f}, {false, 9.0f}},
        {"MobsterCombatDefensive_CloseCombat", {true, 0.1f}, {false, kMobsterNoTarget}},
        {"MobsterCombatDefensive_MidCombat", {true, kDefensiveClose}, {true, kJustBelow72}},
        {"MobsterCombatDefensive_MidCombat", {true, 15.99f}, {true, 16.0f}},
        {"MobsterCombatDefensive_MidCombat", {true, 10.0f}, {false, 10.0f}},
        {"MobsterCombatDefensive_MaximumCombatDistance", {true, 12.8f}, {true, 12.79f}},
        {"MobsterCombatDefensive_MaximumCombatDistance", {true, 40.0f}, {false, 40.0f}},
        {"MobsterCombatDefensive_TurnToEnemy", {false, 5.0f}, {true, 5.0f}},
    };
    for (const HandBackCase& c : cases) {
        MobsterStack band(c.behaviour);
        ASSERT_TRUE(band.exists()) << c.behaviour;
        band.set({{L::Alerted, true}, {L::TargetVisible, c.kept.visible}});
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(band.update(c.kept.distance).find(kMobsterBack), std::string::npos)
                << c.behaviour << " at " << c.kept.distance << ", update " << i + 1;
        }
        band.set({{L::TargetVisible, c.handsBack.visible}});
        EXPECT_EQ(band.update(c.handsBack.distance), kMobsterBack)
            << c.behaviour << (c.handsBack.visible ? ", visible at " : ", unseen at ") << c.handsBack.distance;
    }
}

TEST(DuskfallMobsterCombatBehavioursTest, theMobsterBacksOffStrafesAdvancesAndChases)
{
    const std::string dispatcher = "MobsterCombat";
    const std::string close = "MobsterCombat_CloseCombat";
    const std::string chase = "MobsterCombat_ApproachEnemy";
    const std::vector<MobsterStep> steps = {
        // Without an alert nothing happens, even with the target in sight.
        {{{L::TargetVisible, true}, {L::TargetOnLeft, true}}, 1.0f, "", 0, dispatcher},
        // Exactly 1 unit away is close combat, not backing off.
        {{{L::Alerted, true}}, 1.0f, mobsterRequest(close), 2, close},
        {{}, 1.0f, "setTurnAxis(-1) " + kMobsterFire, 3, close},
        {{{L::TargetOnLeft, false}}, 2.0f, kMobsterFire, 5, close},
        // A free side picked: strafe that way, turning toward the target and firing.
        {{{L::RandomPick, true}, {L::CanDodgeLeft, true}, {L::TargetOnRight, true}},
         2.0f,
         "setTurnAxis(1) setStrafeAxis(1) " + kMobsterFire,
         1,
         close},
        {{{L::CanDodgeLeft, false}, {L::CanDodgeRight, true}, {L::TargetOnRight, false}},
         2.0f,
         "setStrafeAxis(-1) " + kMobsterFire,
         2,
         close},
        {{{L::RandomPick, false}, {L::CanDodgeRight, false}}, 0.9f, kMobsterBack, 0, dispatcher},
        // Too close: back off while turning and firing, until 1.25.
        {{}, 0.9f, mobsterRequest("MobsterCombat_BackAway"), 1, "MobsterCombat_BackAway"},
        {{{L::TargetOnLeft, true}}, 0.9f, "setTurnAxis(-1) setForwardAxis(-1) " + kMobsterFire, 1, "MobsterCombat_BackAway"},
        {{{L::TargetOnLeft, false}}, 1.25f, kMobsterBack, 0, dispatcher},
        // Mid band: advance while firing.
        {{}, 6.0f, mobsterRequest("MobsterCombat_MidCombat"), 3, "MobsterCombat_MidCombat"},
        {{{L::TargetOnRight, true}}, 7.0f, "setForwardAxis(1) setTurnAxis(1) " + kMobsterFire, 2, "MobsterCombat_MidCombat"},
        {{{L::TargetOnRight, false}}, 12.0f, kMobsterBack, 0, dispatcher},
        // Farther: face the player and chase, firing one second in four while the target is in sight.
        {{}, 50.0f, " | C_KeepOrientationToPlayer(1)" + mobsterRequest(chase), 5, chase},
        {{}, 50.0f, "setChase(true)", 2, chase},
        {{{L::Periodic, true}}, 30.0f, kMobsterFire + " setChase(true)", 1, chase},
        {{{L::TargetVisible, false}}, 3.0f, "setChase(true)", 2, chase},
        {{{L::TargetVisible, true}}, 9.6f, kMobsterFire + " setChase(true)", 1, chase},
        // Within 9.6 the chase ends and lets go of the facing after its hand-back.
        {{}, 9.5f, kMobsterBack + std::string(" | C_KeepOrientationToPlayer(0)"), 0, dispatcher},
        {{}, 9.5f, mobsterRequest("MobsterCombat_MidCombat"), 3, "MobsterCombat_MidCombat"},
        // Out of sight the band hands back and the unseen target is chased, however near.
        {{{L::TargetVisible, false}}, 5.0f, kMobsterBack, 0, dispatcher},
        {{}, 5.0f, " | C_KeepOrientationToPlayer(1)" + mobsterRequest(chase), 5, chase},
        {{}, 0.5f, "setChase(true)", 2, chase},
        // The alert over, the chase hands back and the dispatcher falls silent.
        {{{L::Alerted, false}}, 0.5f, kMobsterBack + std::string(" | C_KeepOrientationToPlayer(0)"), 0, dispatcher},
        {{}, 0.5f, "", 0, dispatcher},
    };
    runMobsterSteps(dispatcher, steps);
}

TEST(DuskfallMobsterCombatBehavioursTest, theDefensiveMobsterHoldsItsGroundAndTurnsToAnUnseenTarget)
{
    const std::string dispatcher = "MobsterCombatDefensive";
    const std::string close = "MobsterCombatDefensive_CloseCombat";
    const std::string mid = "MobsterCombatDefensive_MidCombat";
    const std::string maximum = "MobsterCombatDefensive_MaximumCombatDistance";
    const std::string turn = "MobsterCombatDefensive_TurnToEnemy";
    const std::vector<MobsterStep> steps = {
        {{{L::TargetVisible, true}}, 40.0f, "", 0, dispatcher},
        // 40 units away: aim and fire without moving until the target comes within 12.8.
        {{{L::Alerted, true}}, 40.0f, mobsterRequest(maximum), 3, maximum},
        {{{L::TargetOnLeft, true}}, 40.0f, "setTurnAxis(-1) " + kMobsterFire, 1, maximum},
        {{{L::TargetOnLeft, false}}, 12.8f, kMobsterFire, 3, maximum},
        {{}, kDefensiveClose, kMobsterBack, 0, dispatcher},
        // 7.2000003 is the mid band: advance while firing.
        {{}, kDefensiveClose, mobsterRequest(mid), 2, mid},
        {{}, kDefensiveClose, "setForwardAxis(1) " + kMobsterFire, 3, mid},
        // 7.2f is closer than that: close combat.
        {{}, kJustBelow72, kMobsterBack, 0, dispatcher},
        {{}, kJustBelow72, mobsterRequest(close), 1, close},
        {{{L::RandomPick, true}, {L::CanDodgeRight, true}, {L::TargetOnLeft, true}},
         5.0f,
         "setTurnAxis(-1) setStrafeAxis(-1) " + kMobsterFire,
         2,
         close},
        // Out of sight at 8 the strafe stops, but close combat goes on until 9.
        {{{L::TargetVisible, false}, {L::RandomPick, false}, {L::TargetOnLeft, false}}, 8.0f, kMobsterFire, 5, close},
        {{}, 8.999f, kMobsterFire, 5, close},
        {{}, 9.0f, kMobsterBack, 0, dispatcher},
        // Known but unseen: turn toward it and fire until it comes into sight.
        {{}, 9.0f, mobsterRequest(turn), 4, turn},
        {{{L::TargetOnRight, true}}, 20.0f, "setTurnAxis(1) " + kMobsterFire, 2, turn},
        {{{L::TargetVisible, true}, {L::TargetOnRight, false}}, 20.0f, kMobsterBack, 0, dispatcher},
        {{}, 14.0f, mobsterRequest(maximum), 3, maximum},
        // The turn also ends with the alert.
        {{{L::TargetVisible, false}}, 14.0f, kMobsterBack, 0, dispatcher},
        {{}, 14.0f, mobsterRequest(turn), 4, turn},
        {{{L::Alerted, false}}, 14.0f, kMobsterBack, 0, dispatcher},
        {{}, 14.0f, "", 0, dispatcher},
    };
    runMobsterSteps(dispatcher, steps);
}

TEST(DuskfallMobsterCombatBehavioursTest, theSidePickAndTheFiringSecondFollowTheirArguments)
{
    struct PickCase
    {
        int counter;
        std::string expected;
    };
    // Both sides free: a counter ending in 0 picks the left, one ending in 5 the right, any other none.
    const PickCase picks[] = {{0, "setStrafeAxis(1) " + kMobsterFire},
                              {10, "setStrafeAxis(1) " + kMobsterFire},
                              {5, "setStrafeAxis(-1) " + kMobsterFire},
                              {25, "setStrafeAxis(-1) " + kMobsterFire},
                              {1, kMobsterFire},
                              {6, kMobsterFire},
                              {9, kMobsterFire}};
    for (const char* behaviour : {"MobsterCombat_CloseCombat", "MobsterCombatDefensive_CloseCombat"}) {
        for (const PickCase& c : picks) {
            MobsterStack stack(behaviour);
            stack.set(
                {{L::Alerted, true}, {L::TargetVisible, true}, {L::CanDodgeLeft, true}, {L::CanDodgeRight, true}});
            stack.leaves.randomCounter = c.counter;
            EXPECT_EQ(stack.update(2.0f), c.expected) << behaviour << ", counter " << c.counter;
        }
    }

    struct ClockCase
    {
        float clock;
        bool fires;
    };
    const ClockCase clocks[] = {{0.0f, true},   {1.0f, true}, {1.01f, false},
                                {3.99f, false}, {4.0f, true}, {9.5f, false}};
    for (const ClockCase& c : clocks) {
        MobsterStack stack("MobsterCombat_ApproachEnemy");
        stack.set({{L::Alerted, true}, {L::TargetVisible, true}});
        stack.leaves.clock = c.clock;
        EXPECT_EQ(stack.update(20.0f), c.fires ? kMobsterFire + " setChase(true)" : "setChase(true)") << "clock " << c.clock;
    }
}

TEST(DuskfallMobsterCombatBehavioursTest, aStrafeOutlastsItsPickForThreeSecondsUnlessItsSideIsTaken)
{
    for (const char* behaviour : {"MobsterCombat_CloseCombat", "MobsterCombatDefensive_CloseCombat"}) {
        MobsterStack stack(behaviour);
        stack.set({{L::Alerted, true}, {L::TargetVisible, true}, {L::CanDodgeLeft, true}, {L::RandomPick, true}});
        ASSERT_EQ(stack.update(2.0f, 0.5f), "setStrafeAxis(1) " + kMobsterFire) << behaviour;
        stack.set({{L::RandomPick, false}});
        int strafing = 0;
        while (stack.update(2.0f, 0.5f) == "setStrafeAxis(1) " + kMobsterFire && strafing < 20) {
            ++strafing;
        }
        // The state's time reads one update late: 0 s in the second update, 3 s in the eighth.
        EXPECT_EQ(strafing, 6) << behaviour;
        EXPECT_EQ(stack.state(), 5) << behaviour;

        MobsterStack taken(behaviour);
        taken.set({{L::Alerted, true}, {L::TargetVisible, true}, {L::CanDodgeLeft, true}, {L::RandomPick, true}});
        taken.update(2.0f, 0.5f);
        taken.set({{L::RandomPick, false}, {L::CanDodgeLeft, false}});
        EXPECT_EQ(taken.update(2.0f, 0.5f), kMobsterFire) << behaviour;
    }
}

} // namespace
