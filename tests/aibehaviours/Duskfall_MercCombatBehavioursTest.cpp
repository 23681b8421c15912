// The melee rush and the mercenaries' fighting as an enemy runs them: clones from the registry, driven update by
// update with scripted leaves that also know the distance to the target, the random pick and the AI clock, and
// stacked as the enemy's behaviour-name stack stacks them (a request pushes a fresh clone of the named behaviour,
// the empty name pops back to a fresh clone of the one below).

#include "tests/aiengine/AIBehaviourTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using L = Duskfall_AILeaf;

// An enemy's behaviour-name stack with the clone of its top running; the random counter and the AI clock are
// given from the start, and the clock runs on by each update's length before its behaviour, as the input's does.
class StackRun : public BehaviourStackRun
{
public:
    explicit StackRun(const std::string& bottom) : BehaviourStackRun({bottom})
    {
        leaves.randomCounter = 0;
        leaves.clock = 0.0f;
    }
    std::string update(float seconds)
    {
        *leaves.clock += seconds;
        return BehaviourStackRun::update(seconds);
    }
};

constexpr float kKeep = -1.0f;
constexpr int kKeepPick = -1;
const std::string kFire = "setFire(true, false)";
const std::string kMercHandBack = " | C_RequestStateMachineChange()";

std::string request(const std::string& name)
{
    return " | C_RequestStateMachineChange(" + name + ")";
}

struct Step
{
    std::vector<std::pair<L, bool>> leaves; // set before the update, kept after
    float distance;                         // kKeep keeps the last one
    std::string expected;                   // the presses and messages of the update
    std::string stack;                      // the stack after it, bottom first
    int pick = kKeepPick;                   // the random counter, kKeepPick keeps it
    float seconds = 0.1f;
};

// Each step is one update of the run started from bottom.
void runSteps(const std::string& bottom, const std::vector<Step>& steps)
{
    StackRun run(bottom);
    ASSERT_TRUE(run.exists()) << bottom;
    int number = 0;
    for (const Step& step : steps) {
        ++number;
        for (const auto& [leaf, value] : step.leaves) {
            run.leaves.scripted.set(leaf, value);
        }
        if (step.distance != kKeep) {
            run.leaves.distance = step.distance;
        }
        if (step.pick != kKeepPick) {
            run.leaves.randomCounter = step.pick;
        }
        EXPECT_EQ(run.update(step.seconds), step.expected) << bottom << ", update " << number;
        EXPECT_EQ(run.stack(), step.stack) << bottom << ", update " << number;
    }
}

// Alerted, and the target in sight or not.
const std::vector<std::pair<L, bool>> kSeen = {{L::Alerted, true}, {L::TargetVisible, true}};
const std::vector<std::pair<L, bool>> kUnseen = {{L::Alerted, true}, {L::TargetVisible, false}};

TEST(DuskfallMercCombatBehavioursTest, theDispatchersRequestTheBandOfTheDistanceToAVisibleTarget)
{
    struct DispatchCase
    {
        const char* dispatcher;
        bool alerted;
        bool visible;
        float distance;
        std::string expected;
        int state;
    };
    const std::string approach = " | C_KeepOrientationToPlayer(1)" + request("MercCombat_ApproachEnemy");
    const DispatchCase cases[] = {
        {"MercCombat", false, true, 3.0f, "", 0},
        {"MercCombat", true, true, 6.3f, request("MercCombat_CloseCombat"), 1},
        {"MercCombat", true, true, 6.4f, request("MercCombat_MidCombat"), 2},
        {"MercCombat", true, true, 9.5f, request("MercCombat_MidCombat"), 2},
        {"MercCombat", true, true, 9.6f, request("MercCombat_FarCombat"), 3},
        {"MercCombat", true, true, 19.1f, request("MercCombat_FarCombat"), 3},
        {"MercCombat", true, true, 19.2f, approach, 5},
        {"MercCombat", true, true, 99.9f, approach, 5},
        {"MercCombat", true, true, 100.0f, request("MercCombat_MaximumCombatDistance"), 4},
        {"MercCombat", true, false, 3.0f, approach, 5},
        {"MercCombat", true, false, 150.0f, approach, 5},
        {"MercCombatDefensive", false, true, 3.0f, "", 0},
        {"MercCombatDefensive", false, false, 3.0f, "", 0},
        {"MercCombatDefensive", true, true, 7.9f, request("MercCombatDefensive_CloseCombat"), 1},
        {"MercCombatDefensive", true, true, 8.0f, request("MercCombatDefensive_MidCombat"), 2},
        // 14.4 as a float lies below the threshold, the float just above 14.4.
        {"MercCombatDefensive", true, true, 14.4f, request("MercCombatDefensive_MidCombat"), 2},
        {"MercCombatDefensive", true, true, 14.400001f, request("MercCombatDefensive_FarCombat"), 3},
        {"MercCombatDefensive", true, true, 23.9f, request("MercCombatDefensive_FarCombat"), 3},
        {"MercCombatDefensive", true, true, 24.0f, "", 6},
        {"MercCombatDefensive", true, true, 50.0f, "", 6},
        {"MercCombatDefensive", true, true, 99.9f, "", 6},
        {"MercCombatDefensive", true, true, 100.0f, request("MercCombatDefensive_MaximumCombatDistance"), 4},
        {"MercCombatDefensive", true, false, 5.0f, request("MercCombatDefensive_TurnToEnemy"), 5},
        {"MercCombatDefensive", true, false, 150.0f, request("MercCombatDefensive_TurnToEnemy"), 5},
    };
    for (const DispatchCase& c : cases) {
        StackRun run(c.dispatcher);
        ASSERT_TRUE(run.exists()) << c.dispatcher;
        run.leaves.scripted.set(L::Alerted, c.alerted);
        run.leaves.scripted.set(L::TargetVisible, c.visible);
        run.leaves.distance = c.distance;
        EXPECT_EQ(run.update(0.1f), c.expected) << c.dispatcher << " at " << c.distance << ", seen " << c.visible;
        EXPECT_EQ(run.state(), c.state) << c.dispatcher << " at " << c.distance << ", seen " << c.visible;
    }
}

TEST(DuskfallMercCombatBehavioursTest, eachBandHandsBackOnlyOnceTheTargetLeavesIt)
{
    struct BandCase
    {
        const char* behaviour;
        bool visible;
        float distance;
        bool handsBack;
    };
    const BandCase cases[] = {
        {"MercCombat_CloseCombat", true, 7.9f, false},
        {"MercCombat_CloseCombat", true, 8.0f, true},
        {"MercCombat_CloseCombat", false, 1.0f, true},
        {"MercCombat_CloseCombat_Move", true, 7.9f, false},
        {"MercCombat_CloseCombat_Move", true, 8.0f, true},
        {"MercCombat_CloseCombat_Move", false, 1.0f, true},
        {"MercCombat_CloseCombat_CrouchAndDodge", true, 7.9f, false},
        {"MercCombat_CloseCombat_CrouchAndDodge", true, 8.0f, true},
        {"MercCombat_CloseCombat_CrouchAndDodge", false, 1.0f, true},
        {"MercCombat_MidCombat", true, 6.4f, false},
        {"MercCombat_MidCombat", true, 6.3f, true},
        {"MercCombat_MidCombat", true, 11.9f, false},
        {"MercCombat_MidCombat", true, 12.0f, true},
        {"MercCombat_MidCombat", false, 9.0f, true},
        {"MercCombat_FarCombat", true, 9.6f, false},
        {"MercCombat_FarCombat", true, 9.5f, true},
        {"MercCombat_FarCombat", true, 23.9f, false},
        {"MercCombat_FarCombat", true, 24.0f, true},
        {"MercCombat_FarCombat", false, 15.0f, true},
        {"MercCombat_MaximumCombatDistance", true, 80.0f, false},
        {"MercCombat_MaximumCombatDistance", true, 79.9f, true},
        {"MercCombat_MaximumCombatDistance", false, 120.0f, true},
        {"MercCombat_TurnToEnemy", true, 5.0f, false},
        {"MercCombat_TurnToEnemy", false, 5.0f, true},
        {"MercCombatDefensive_CloseCombat", true, 9.9f, false},
        {"MercCombatDefensive_CloseCombat", true, 10.0f, true},
        {"MercCombatDefensive_CloseCombat", false, 1.0f, true},
        {"MercCombatDefensive_CloseCombat_Move", true, 9.9f, false},
        {"MercCombatDefensive_CloseCombat_Move", true, 10.0f, true},
        {"MercCombatDefensive_CloseCombat_CrouchAndDodge", true, 9.9f, false},
        {"MercCombatDefensive_CloseCombat_CrouchAndDodge", true, 10.0f, true},
        {"MercCombatDefensive_MidCombat", true, 8.0f, false},
        {"MercCombatDefensive_MidCombat", true, 7.9f, true},
        {"MercCombatDefensive_MidCombat", true, 17.9f, false},
        {"MercCombatDefensive_MidCombat", true, 18.0f, true},
        {"MercCombatDefensive_MidCombat", false, 10.0f, true},
        {"MercCombatDefensive_FarCombat", true, 14.400001f, false},
        {"MercCombatDefensive_FarCombat", true, 14.4f, true},
        {"MercCombatDefensive_FarCombat", true, 29.9f, false},
        {"MercCombatDefensive_FarCombat", true, 30.0f, true},
        {"MercCombatDefensive_FarCombat", false, 20.0f, true},
        {"MercCombatDefensive_MaximumCombatDistance", true, 80.0f, false},
        {"MercCombatDefensive_MaximumCombatDistance", true, 79.9f, true},
        {"MercCombatDefensive_MaximumCombatDistance", false, 120.0f, true},
        // It turns toward a target it cannot see and gives the band back to the dispatcher once it sees it.
        {"MercCombatDefensive_TurnToEnemy", false, 5.0f, false},
        {"MercCombatDefensive_TurnToEnemy", true, 5.0f, true},
    };
    for (const BandCase& c : cases) {
        StackRun run(c.behaviour);
        ASSERT_TRUE(run.exists()) << c.behaviour;
        run.leaves.scripted.set(L::Alerted, true);
        run.leaves.scripted.set(L::TargetVisible, c.visible);
        run.leaves.distance = c.distance;
        const std::string done = run.update(0.1f);
        EXPECT_EQ(done == kMercHandBack, c.handsBack)
            << c.behaviour << " at " << c.distance << ", seen " << c.visible << ": " << done;
        EXPECT_EQ(done.find(kMercHandBack) != std::string::npos, c.handsBack)
            << c.behaviour << " at " << c.distance << ", seen " << c.visible << ": " << done;
    }
}

TEST(DuskfallMercCombatBehavioursTest, theMercenaryApproachesFacingThePlayerAndFightsInTheBandItReaches)
{
    const std::string approaching = "MercCombat > MercCombat_ApproachEnemy";
    runSteps("MercCombat",
             {
                 {{{L::TargetVisible, true}}, 3.0f, "", "MercCombat"},
                 // Out of sight it runs after the target facing the player, and fires in the first second of four
                 // once it sees it again.
                 {kUnseen, kKeep, " | C_KeepOrientationToPlayer(1)" + request("MercCombat_ApproachEnemy"), approaching},
                 {{}, kKeep, "setChase(true)", approaching},
                 {kSeen, 30.0f, kFire + " setChase(true)", approaching},
                 {{}, 20.0f, "setChase(true)", approaching, kKeepPick, 2.0f},
                 {{}, 9.6f, "setChase(true)", approaching},
                 // Near enough, it hands back before it lets go of the facing.
                 {{}, 9.5f, kMercHandBack + " | C_KeepOrientationToPlayer(0)", "MercCombat"},
                 {{}, kKeep, request("MercCombat_MidCombat"), "MercCombat > MercCombat_MidCombat"},
                 {{{L::TargetOnLeft, true}},
                  7.0f,
                  "setForwardAxis(1) setTurnAxis(-1) " + kFire,
                  "MercCombat > MercCombat_MidCombat"},
                 {{}, 6.3f, kMercHandBack, "MercCombat"},
                 // The close band stacks the chooser and a style; out of sight both hand back at once.
                 {{}, kKeep, request("MercCombat_CloseCombat"), "MercCombat > MercCombat_CloseCombat", 0},
                 {{},
                  kKeep,
                  request("MercCombat_CloseCombat_Move"),
                  "MercCombat > MercCombat_CloseCombat > MercCombat_CloseCombat_Move"},
                 {{},
                  kKeep,
                  "setTurnAxis(-1) " + kFire,
                  "MercCombat > MercCombat_CloseCombat > MercCombat_CloseCombat_Move"},
                 {{{L::TargetVisible, false}}, kKeep, kMercHandBack, "MercCombat > MercCombat_CloseCombat"},
                 {{}, kKeep, kMercHandBack, "MercCombat"},
                 {{}, kKeep, " | C_KeepOrientationToPlayer(1)" + request("MercCombat_ApproachEnemy"), approaching},
                 // The alert over, it gives up the chase.
                 {{{L::Alerted, false}}, kKeep, kMercHandBack + " | C_KeepOrientationToPlayer(0)", "MercCombat"},
                 {{}, kKeep, "", "MercCombat"},
             });
}

TEST(DuskfallMercCombatBehavioursTest, aCloseCombatStyleEndsAfterFiveSecondsAndTheChooserDrawsAgain)
{
    const std::string moving = "MercCombat > MercCombat_CloseCombat > MercCombat_CloseCombat_Move";
    const std::string crouching = "MercCombat > MercCombat_CloseCombat > MercCombat_CloseCombat_CrouchAndDodge";
    // Pick 4 of 7 strafes left while there is room; the strafing does not hold off the hand-back.
    std::vector<Step> steps = {
        // 10 gives the chooser its first style and the style pick 4 of 7.
        {kSeen, 3.0f, request("MercCombat_CloseCombat"), "MercCombat > MercCombat_CloseCombat", 10, 0.5f},
        {{{L::CanDodgeLeft, true}}, kKeep, request("MercCombat_CloseCombat_Move"), moving, kKeepPick, 0.5f},
    };
    // Its time reads 0 in its first two updates and 5 in its twelfth.
    for (int update = 1; update <= 11; ++update) {
        steps.push_back({{}, kKeep, "setStrafeAxis(1) " + kFire, moving, kKeepPick, 0.5f});
    }
    steps.push_back({{}, kKeep, kMercHandBack, "MercCombat > MercCombat_CloseCombat", kKeepPick, 0.5f});
    steps.push_back({{}, kKeep, request("MercCombat_CloseCombat_CrouchAndDodge"), crouching, 1, 0.5f});
    for (int update = 1; update <= 11; ++update) {
        steps.push_back({{}, kKeep, "setCrouch(true) " + kFire, crouching, kKeepPick, 0.5f});
    }
    steps.push_back({{}, kKeep, kMercHandBack, "MercCombat > MercCombat_CloseCombat", kKeepPick, 0.5f});
    runSteps("MercCombat", steps);
}

TEST(DuskfallMercCombatBehavioursTest, theStylesMoveAsideOnlyOnTheirPicksAndWhereThereIsRoom)
{
    struct PickCase
    {
        const char* behaviour;
        int counter; // the random counter; RandomPick(n, m) holds for n = counter % m + 1
        bool aimedAt;
        bool room; // CanDodgeLeft and CanDodgeRight
        std::string expected;
    };
    const std::string strafeLeft = "setStrafeAxis(1) " + kFire;
    const std::string strafeRight = "setStrafeAxis(-1) " + kFire;
    const std::string crouchFire = "setCrouch(true) " + kFire;
    std::vector<PickCase> cases;
    for (const char* move : {"MercCombat_CloseCombat_Move", "MercCombatDefensive_CloseCombat_Move"}) {
        // Picks 1 to 3 of 7 neither jump nor strafe.
        for (int counter : {0, 1, 2, 7}) {
            cases.push_back({move, counter, true, true, kFire});
        }
        cases.push_back({move, 3, false, true, strafeLeft});
        cases.push_back({move, 4, false, true, "setJumpLeft(true)"});
        cases.push_back({move, 5, false, true, strafeRight});
        cases.push_back({move, 6, false, true, "setJumpRight(true)"});
        for (int counter : {3, 4, 5, 6}) {
            cases.push_back({move, counter, true, false, kFire});
        }
    }
    for (const char* crouch :
         {"MercCombat_CloseCombat_CrouchAndDodge", "MercCombatDefensive_CloseCombat_CrouchAndDodge"}) {
        cases.push_back({crouch, 0, true, true, "setJumpLeft(true)"});
        cases.push_back({crouch, 2, true, true, "setJumpRight(true)"});
        cases.push_back({crouch, 1, true, true, crouchFire});
        cases.push_back({crouch, 0, false, true, crouchFire});
        cases.push_back({crouch, 0, true, false, crouchFire});
    }
    for (const char* band : {"MercCombat_MidCombat", "MercCombatDefensive_MidCombat"}) {
        cases.push_back({band, 0, true, true, "setJumpLeft(true)"});
        cases.push_back({band, 1, true, true, "setJumpRight(true)"});
        cases.push_back({band, 1, false, true, "setForwardAxis(1) " + kFire});
        cases.push_back({band, 1, true, false, "setForwardAxis(1) " + kFire});
    }
    for (const char* band : {"MercCombat_FarCombat", "MercCombatDefensive_FarCombat"}) {
        cases.push_back({band, 0, true, true, "setJumpLeft(true)"});
        cases.push_back({band, 1, true, true, "setJumpRight(true)"});
        cases.push_back({band, 0, false, true, crouchFire});
        cases.push_back({band, 0, true, false, crouchFire});
    }
    for (const PickCase& c : cases) {
        StackRun run(c.behaviour);
        ASSERT_TRUE(run.exists()) << c.behaviour;
        run.leaves.scripted.set(L::Alerted, true);
        run.leaves.scripted.set(L::TargetVisible, true);
        run.leaves.scripted.set(L::AllyAiming, c.aimedAt);
        run.leaves.scripted.set(L::CanDodgeLeft, c.room);
        run.leaves.scripted.set(L::CanDodgeRight, c.room);
        // Inside every band these behaviours belong to.
        run.leaves.distance = 15.0f;
        const bool close = std::string(c.behaviour).find("CloseCombat") != std::string::npos;
        const bool defensive = std::string(c.behaviour).find("Defensive") != std::string::npos;
        if (close) {
            run.leaves.distance = 3.0f;
        } else if (std::string(c.behaviour).find("MidCombat") != std::string::npos) {
            run.leaves.distance = defensive ? 10.0f : 7.0f;
        }
        run.leaves.randomCounter = c.counter;
        EXPECT_EQ(run.update(0.1f), c.expected)
            << c.behaviour << ", counter " << c.counter << ", aimed at " << c.aimedAt << ", room " << c.room;
    }
}

TEST(DuskfallMercCombatBehavioursTest, aStrafeLastsASecondInItsStateOrUntilItsSideIsBlocked)
{
    const std::string moving = "MercCombat_CloseCombat_Move";
    const std::string strafeLeft = "setStrafeAxis(1) " + kFire;
    runSteps(moving,
             {
                 {{{L::Alerted, true}, {L::TargetVisible, true}, {L::CanDodgeLeft, true}},
                  3.0f,
                  strafeLeft,
                  moving,
                  3,
                  0.25f},
                 // A new pick does not end it before its second is over...
                 {{}, kKeep, strafeLeft, moving, 0, 0.25f},
                 {{}, kKeep, strafeLeft, moving, kKeepPick, 0.25f},
                 {{}, kKeep, strafeLeft, moving, kKeepPick, 0.25f},
                 {{}, kKeep, strafeLeft, moving, kKeepPick, 0.25f},
                 {{}, kKeep, kFire, moving, kKeepPick, 0.25f},
                 // ...but a blocked side does at once; the strafe turns toward the target as it goes.
                 {{{L::TargetOnRight, true}}, kKeep, "setTurnAxis(1) setStrafeAxis(1) " + kFire, moving, 3, 0.25f},
                 {{{L::CanDodgeLeft, false}}, kKeep, "setTurnAxis(1) " + kFire, moving, kKeepPick, 0.25f},
             });
}

TEST(DuskfallMercCombatBehavioursTest, theMeleeFighterRunsInFromOneUnitAndShootsNearer)
{
    runSteps(
        "MeleeCombat",
        {
            {{{L::TargetVisible, true}}, 0.5f, "", "MeleeCombat"},
            {{{L::Alerted, true}, {L::TargetVisible, false}}, 5.0f, "setChase(true)", "MeleeCombat"},
            {{{L::TargetVisible, true}}, kKeep, "setForwardAxis(1)", "MeleeCombat"},
            {{{L::TargetOnLeft, true}}, 1.0f, "setForwardAxis(1) setTurnAxis(-1)", "MeleeCombat"},
            {{}, 0.9f, "setTurnAxis(-1) " + kFire, "MeleeCombat"},
            {{{L::TargetOnLeft, false}, {L::TargetOnRight, true}}, kKeep, "setTurnAxis(1) " + kFire, "MeleeCombat"},
            {{{L::TargetOnRight, false}}, kKeep, kFire, "MeleeCombat"},
            {{{L::TargetOnRight, true}}, 3.0f, "setForwardAxis(1) setTurnAxis(1)", "MeleeCombat"},
            // Losing sight while running in, it chases.
            {{{L::TargetVisible, false}}, kKeep, "setChase(true)", "MeleeCombat"},
        });
}

TEST(DuskfallMercCombatBehavioursTest, theDefensiveMercenaryKeepsItsBandsAndTurnsTowardAnUnseenTarget)
{
    const std::string dispatcher = "MercCombatDefensive";
    const std::string chooser = dispatcher + " > MercCombatDefensive_CloseCombat";
    const std::string moving = chooser + " > MercCombatDefensive_CloseCombat_Move";
    const std::string mid = dispatcher + " > MercCombatDefensive_MidCombat";
    const std::string turning = dispatcher + " > MercCombatDefensive_TurnToEnemy";
    runSteps(dispatcher,
             {
                 {kSeen, 7.0f, request("MercCombatDefensive_CloseCombat"), chooser, 0},
                 {{}, kKeep, request("MercCombatDefensive_CloseCombat_Move"), moving},
                 {{}, kKeep, kFire, moving},
                 // From 7 to 9 the close band holds; at 10 the style and the chooser hand back in turn.
                 {{}, 9.0f, kFire, moving},
                 {{}, 9.9f, kFire, moving},
                 {{}, 10.0f, kMercHandBack, chooser},
                 {{}, kKeep, kMercHandBack, dispatcher},
                 {{}, kKeep, request("MercCombatDefensive_MidCombat"), mid},
                 {{}, 17.0f, "setForwardAxis(1) " + kFire, mid},
                 // Far off it hands back and the dispatcher waits there, silent, without a band for 24 to 100.
                 {{}, 50.0f, kMercHandBack, dispatcher},
                 {{}, kKeep, "", dispatcher},
                 {{}, kKeep, "", dispatcher},
                 // Unseen, it turns toward the target and fires, and stays on it until it sees the target again.
                 {{{L::TargetVisible, false}}, kKeep, request("MercCombatDefensive_TurnToEnemy"), turning},
                 {{{L::TargetOnLeft, true}}, kKeep, "setTurnAxis(-1) " + kFire, turning},
                 {{}, kKeep, "setTurnAxis(-1) " + kFire, turning},
                 {{{L::TargetOnLeft, false}}, kKeep, kFire, turning},
                 {{{L::TargetVisible, true}}, 12.0f, kMercHandBack, dispatcher},
                 {{}, kKeep, request("MercCombatDefensive_MidCombat"), mid},
                 // Never an approach, never the facing toward the player.
                 {{{L::Alerted, false}, {L::TargetVisible, false}}, kKeep, kMercHandBack, dispatcher},
                 {{}, kKeep, "", dispatcher},
             });
}

} // namespace
