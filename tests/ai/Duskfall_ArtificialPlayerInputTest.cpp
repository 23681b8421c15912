// An enemy's input in a level described in code: rooms A, B and C in a row (a door, a dynamic box, stands in the
// opening from B to C), room D apart with a ledge 3 high. Three sample Thugs in A, each driven through a local input
// by its own AI input, and the player. The leaves, the outputs, the orders, the chain of activation, the frame's
// update, the probes and the chunk.

#include "ai/input/Duskfall_ArtificialPlayerInput.h"

#include "aiengine/Duskfall_AIBehaviourDefinition.h"
#include "aiengine/Duskfall_AIStateMachine.h"
#include "aiengine/Duskfall_AIStateMachineRegistry.h"
#include "characters/X_AimSetup.h"
#include "characters/X_Character.h"
#include "control/X_CharacterStateMachineStack.h"
#include "level/Duskfall_Level.h"
#include "messages/X_TimeUpdate.h"
#include "player/Duskfall_LocalCharacterInput.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "scripting/X_LevelRuntimeDynamicObject.h"
#include "shareddb/X_SharedDBSkeleton.h"
#include "tests/ai/AINetworkLevel.h"
#include "tests/aiengine/AIBehaviourTestSupport.h"
#include "tests/support/DumpCapture.h"
#include "tests/support/ForgedNumbers.h"
#include "tests/support/SampleCharacters.h"
#include "weapons/X_WeaponArsenal.h"

#include "M_Matrix3Template.h"
#include "O_MemoryFile.h"
#include "O_Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {
using namespace aitest;
using V3 = M_Vector3Template<float>;
using M3 = M_Matrix3Template<float>;
using Leaf = Duskfall_AILeaf;

constexpr float kInputY = 0.95f; // a sample capsule's centre, just above the floor
// The rows are the character's own axes in the room: its x axis is (0, 0, -1), up is (0, 1, 0) and
// forward is (1, 0, 0). So +x of the room is ahead, -z is to its right and +z to its left, which
// the left and right rows below rely on.
const M3 kInputFacingEast(0, 0, -1, 0, 1, 0, 1, 0, 0);

// A frame that lasts the given seconds, with the elapsed time left at 0. Tests that ask about
// elapsed time, such as TimeInState or the dodge leaves, build their own X_TimeUpdate with the
// second value set.
X_TimeUpdate inputStep(float seconds)
{
    return X_TimeUpdate(seconds, 0.0f, 1.0f);
}

// Behaviours of the tests' own, registered once.
const std::unique_ptr<Duskfall_AIStateMachine> sInputShootAndCrouch = Duskfall_AIBehaviourText::build({
    "TestShootAndCrouch",
    {{"always", "Shoot, Crouch", "always"}},
});
const std::unique_ptr<Duskfall_AIStateMachine> sInputShootOnSight = Duskfall_AIBehaviourText::build({
    "TestShootOnSight",
    {{"always", "ShootOnSight", "always"}},
});
// Serves twice: to show both movement axes set by one action, and as a second behaviour whose name
// tells that a requested change has taken place.
const std::unique_ptr<Duskfall_AIStateMachine> sInputForwardStrafe = Duskfall_AIBehaviourText::build({
    "TestForwardStrafe",
    {{"always", "MoveForwardStrafeLeft", "always"}},
});
const std::unique_ptr<Duskfall_AIStateMachine> sInputFollow = Duskfall_AIBehaviourText::build({
    "TestFollow",
    {{"always", "FollowOrder", "always"}},
});
const std::unique_ptr<Duskfall_AIStateMachine> sInputChase = Duskfall_AIBehaviourText::build({
    "TestChase",
    {{"always", "ChaseTarget", "always"}},
});
// Asks for a change from its on-entry list, as a delay hands control back.
const std::unique_ptr<Duskfall_AIStateMachine> sInputAskOnEntry = Duskfall_AIBehaviourText::build({
    "TestAskOnEntry",
    {{"always", "Crouch", "always", {"this->C_SetStateMachine( TestShootAndCrouch );"}}},
});

// Takes the shared three rooms and adds what the probes need. The door is centred at x 20, where B
// meets C, and belongs to room index 1 (B). The ledge fills D (index 3) from x 104 to 110, so its
// edge to the west drops 3 units to the floor at x 104.
lw::WorldDesc inputWorld()
{
    lw::WorldDesc world = threeRooms();
    world.addDynamicBox(1, "Door", {20, 1, 5}, {0.2f, 1.0f, 1.0f});
    world.addBlock(3, "Ledge", {104, 0, 0}, {110, 3, 10});
    return world;
}

// Holds a level, three Thugs with their AI inputs, and the player. Tests mostly call evaluate on
// an input directly; the characters are not updated, so nothing walks or turns unless a test moves
// it with put. That keeps each position exact, but a test that needs progress along a path must
// make it itself.
class ArtificialPlayerInputTest : public ::testing::Test
{
public:
    // The edit, if given, changes the sample characters' data before any character is placed from
    // it, so a derived fixture can alter a skin setting without repeating the setup.
    explicit ArtificialPlayerInputTest(const SampleCharacters::Edit& edit = nullptr)
    {
        const lw::WorldDesc world = inputWorld();
        m_level = std::make_unique<AINetworkLevel>(world);
        // The network is made from the same world description as the rooms and written before
        // init, so that the level finds it when it starts up.
        m_level->writeNetworkFile(lw::makeNetwork(world));
        m_level->init(true);
        // A closed door: it blocks characters.
        X_LevelRuntimeDynamicObject* door = m_level->level().findDynamicObject("Door.DO");
        // The object is looked up with the .DO suffix first and then without it, so the setup does
        // not depend on which of the two forms the level keeps.
        if (!door) {
            door = m_level->level().findDynamicObject("Door");
        }
        // A constructor cannot use the ASSERT macros, as they return from the function. So the
        // missing door is recorded as a failure here and the pointer is tested again before use.
        EXPECT_NE(door, nullptr);
        if (door) {
            door->setTouchable(true);
            door->setSensesContacts(true);
        }
        // The seed must come before the inputs are made, because an input's AI clock starts at a
        // random phase. With it fixed, that phase and the later random picks repeat from run to
        // run.
        O_Random::seed(11);
        m_sample = edit ? std::make_unique<SampleCharacters>(edit) : std::make_unique<SampleCharacters>();
        // Guard, Watchman and Docker stand close together: about 3.2 from one to the next and 6
        // from the first to the last. All of these lie within the skin's activation radius of 12,
        // which the activation test depends on.
        const V3 places[3] = {{2, kInputY, 2}, {3, kInputY, 5}, {2, kInputY, 8}};
        const char* names[3] = {"Guard", "Watchman", "Docker"};
        for (int i = 0; i < 3; ++i) {
            m_inputs[i] = std::make_unique<Duskfall_ArtificialPlayerInput>(&m_level->ai());
            m_locals[i].bind(m_inputs[i].get(), 0.5f);
            m_sample->place(m_thugs[i], names[i], room(0), places[i], kInputFacingEast);
            // The link goes both ways: the character asks its local input, which is bound to the
            // AI input, and the AI input holds the character it steers. The destructor undoes the
            // character's side first.
            m_thugs[i].setInputObject(&m_locals[i]);
            m_inputs[i]->attachCharacter(&m_thugs[i]);
        }
        // The player starts in C, behind the door and out of the Guard's sight, so a test begins
        // with no enemy perceived unless it brings the player closer.
        m_sample->place(m_player, "Hero", room(2), {25, kInputY, 5}, M3(), true);
        for (auto& input : m_inputs) {
            input->setTargetCharacter(&m_player);
        }
    }
    ~ArtificialPlayerInputTest() override
    {
        for (int i = 0; i < 3; ++i) {
            // The character lets go of its input before that input is destroyed, so that nothing
            // it does while being torn down can reach a deleted object. The inputs then go while
            // the level and its rooms still exist.
            m_thugs[i].setInputObject(nullptr);
            m_inputs[i].reset();
        }
    }

    X_LevelRuntimeRoom* room(int index) { return m_level->room(index); }
    Duskfall_ArtificialPlayerInput& ai(int i = 0) { return *m_inputs[i]; }
    X_Character& thug(int i = 0) { return m_thugs[i]; }
    // The movement target holds both the place to go to and what the enemy perceives: sight,
    // alertness and the scan time. That is why tests clear perception here and not on the input.
    Duskfall_AIMovementTarget& target(int i = 0) { return m_inputs[i]->getAIMovementTarget(); }
    // Moves a character at once, without walking. The room memberships are brought up to date by
    // hand because no character update runs to do it. The default facing is the identity, which
    // looks along +z.
    static void put(X_Character& character, X_LevelRuntimeRoom* where, const V3& position, const M3& facing = M3())
    {
        character.place(where, position, facing);
        character.updateRoomMemberships();
    }
    // Changes only the behaviour in charge and leaves the character's stack as it is. A test that
    // depends on the stack must set it first, since the input classifies the stack when the
    // behaviour is set. The ASSERT leaves this helper only, so after a failure the test itself
    // goes on.
    void setBehaviour(const char* name, int i = 0)
    {
        ASSERT_TRUE(ai(i).setStateMachine(name, thug(i).getLocalNames()));
    }
    // The player close in front of the Guard, in its view, with the perception brought up to date.
    void inView()
    {
        put(m_player, room(0), {6, kInputY, 2});
        // With the scan time cleared, the next update looks at once. Otherwise it could wait for
        // the next scan and still report what was seen before the player moved.
        target().clearVisualScanTime();
        target().update(inputStep(0.01f));
    }
    // Runs the input alone for count frames of dt seconds each. Outputs, clocks and countdowns
    // move on, but the character stays where it is.
    void frames(int count, float dt = 0.05f, int i = 0)
    {
        for (int n = 0; n < count; ++n) {
            ai(i).evaluate(inputStep(dt));
        }
    }
    // Gives the character a Pistol and 30 rounds and takes it in hand. Inventory entry, ammunition
    // and selection all go by the same weapon id, and the weapon is in the inventory before it is
    // selected.
    void arm(int i = 0)
    {
        X_WeaponArsenal& arsenal = *thug(i).getWeaponArsenal();
        const int pistol = arsenal.getWeaponIDByName("Pistol");
        arsenal.getInventoryEntry(pistol)->addWeapon(pistol, true);
        arsenal.addAmmo(pistol, 30);
        thug(i).selectStartWeapon(pistol);
    }

    // Members are destroyed in the reverse of this order: inputs, local inputs, characters, sample
    // data and the level last. Characters and inputs point into the rooms and the sample data, so
    // keep the level and the sample at the top.
    std::unique_ptr<AINetworkLevel> m_level;
    std::unique_ptr<SampleCharacters> m_sample;
    X_Character m_thugs[3];
    X_Character m_player;
    Duskfall_LocalCharacterInput m_locals[3];
    std::unique_ptr<Duskfall_ArtificialPlayerInput> m_inputs[3]; // go first: their probes may stand in the rooms
};

// ---- the leaves

TEST_F(ArtificialPlayerInputTest, eachLeafAnswersOnceTrueAndOnceFalse)
{
    // These two clocks are captured by reference, so a row can change the time in the behaviour or
    // in the state just before its leaf is asked.
    X_TimeUpdate behaviour(0.0f, 0.0f, 1.0f);
    X_TimeUpdate state(0.0f, 0.0f, 1.0f);
    // There is one evaluator for each number of arguments. A code handed to the wrong one answers
    // false, which the last row checks by asking Always with an argument.
    const auto none = [&](Leaf code) { return ai().evaluateNoArgument(behaviour, state, static_cast<int>(code)); };
    const auto one = [&](Leaf code, float a) {
        return ai().evaluateOneArgument(behaviour, state, static_cast<int>(code), a);
    };
    const auto two = [&](Leaf code, float a, float b) {
        return ai().evaluateTwoArguments(behaviour, state, static_cast<int>(code), a, b);
    };
    // One leaf with a setup for each answer. A leaf that can give only one of the answers, such as
    // Always, leaves the other setup null and that half is skipped; a row without a question is
    // skipped whole.
    struct Row
    {
        const char* what;
        std::function<void()> makeTrue;
        std::function<void()> makeFalse;
        std::function<bool()> ask;
    };
    X_CharacterProperties& self = thug().getProperties();
    // Returns a setup to be run later, so the position is copied into it while the fixture is held
    // by reference.
    const auto at = [&](const V3& p) { return [&, p] { put(m_player, room(0), p); }; };
    // The Guard stands at (2, 2) facing +x. A player at (6, 4) is 4 ahead and 2 to the left; at
    // (6, 0.5) it is 1.5 to the right. For distance 5, the player at x 6 is 4 away and at x 9 it
    // is 7 away. RandomPick(k, n) cuts both numbers to integers and holds when counter mod n + 1
    // is k: with an even counter, (1.5, 2.9) reads as 1 of 2 and holds, while 2 of 2 does not. An
    // n of 0.5 becomes 0 and must answer false, not divide.
    const Row rows[] = {
        {"Always", [] {}, nullptr, [&] { return none(Leaf::Always); }},
        {"Never", nullptr, [] {}, [&] { return none(Leaf::Never); }},
        {"TargetVisible", [&] { inView(); },
         [&] {
             // Moving the player away is not enough: visibility is what the last scan found, so a
             // new scan is forced for the leaf to see the change.
             put(m_player, room(2), {25, kInputY, 5});
             target().clearVisualScanTime();
             target().update(inputStep(0.01f));
         },
         [&] { return none(Leaf::TargetVisible); }},
        {"Alerted", [&] { ai().onAlerted(); }, [&] { target().clearPerception(); },
         [&] { return none(Leaf::Alerted); }},
        {"TargetNear", at({3.5f, kInputY, 2}), at({6, kInputY, 2}), [&] { return none(Leaf::TargetNear); }},
        // Facing east, the Guard's x axis points to -z: its left is +z.
        {"TargetOnLeft", at({6, kInputY, 4}), at({6, kInputY, 0.5f}), [&] { return none(Leaf::TargetOnLeft); }},
        {"TargetOnRight", at({6, kInputY, 0.5f}), at({6, kInputY, 4}), [&] { return none(Leaf::TargetOnRight); }},
        {"TargetOnLeftCoarse", at({6, kInputY, 4}), at({6, kInputY, 2}), [&] { return none(Leaf::TargetOnLeftCoarse); }},
        {"TargetOnRightCoarse", at({6, kInputY, 0.5f}), at({6, kInputY, 2}), [&] { return none(Leaf::TargetOnRightCoarse); }},
        {"TargetBehind", at({1, kInputY, 2}), at({6, kInputY, 2}), [&] { return none(Leaf::TargetBehind); }},
        {"WeaponsEmpty", [&] { thug().getWeaponArsenal()->emptyWeaponSets(); },
         [&] { thug().getWeaponArsenal()->fillClips(); }, [&] { return none(Leaf::WeaponsEmpty); }},
        {"ClipsFull", [&] { thug().getWeaponArsenal()->fillClips(); },
         [&] { thug().getWeaponArsenal()->emptyWeaponSets(); }, [&] { return none(Leaf::ClipsFull); }},
        {"TargetInSameRoom", at({6, kInputY, 2}), [&] { put(m_player, room(2), {25, kInputY, 5}); },
         [&] { return none(Leaf::TargetInSameRoom); }},
        {"EnemyAiming", [&] { self.setEnemyAiming(true); }, [&] { self.setEnemyAiming(false); },
         [&] { return none(Leaf::EnemyAiming); }},
        {"AllyAiming", [&] { self.setAllyAiming(true); }, [&] { self.setAllyAiming(false); },
         [&] { return none(Leaf::AllyAiming); }},
        {"Ready", [&] { ai().setReactionTime(0.0f); }, [&] { ai().setReactionTime(0.5f); },
         [&] { return none(Leaf::Ready); }},
        {"TargetOrdered", [&] { ai().onHitBy(&m_player); }, [&] { ai().evaluate(inputStep(0.01f)); },
         [&] { return none(Leaf::TargetOrdered); }},
        {"OrderCompleted (before any order)", nullptr, [] {}, [&] { return none(Leaf::OrderCompleted); }},
        {"TargetCloserThan(5)", at({6, kInputY, 2}), at({9, kInputY, 2}), [&] { return one(Leaf::TargetCloserThan, 5.0f); }},
        {"TargetFartherThan(5)", at({9, kInputY, 2}), at({6, kInputY, 2}), [&] { return one(Leaf::TargetFartherThan, 5.0f); }},
        {"Chance(1)", [] {}, nullptr, [&] { return one(Leaf::Chance, 1.0f); }},
        {"Chance(-1)", nullptr, [] {}, [&] { return one(Leaf::Chance, -1.0f); }},
        {"TimeInState(1)", [&] { state = X_TimeUpdate(0.1f, 1.0f, 1.0f); },
         [&] { state = X_TimeUpdate(0.1f, 0.9f, 1.0f); }, [&] { return one(Leaf::TimeInState, 1.0f); }},
        {"TimeInBehaviour(1)", [&] { behaviour = X_TimeUpdate(0.1f, 1.0f, 1.0f); },
         [&] { behaviour = X_TimeUpdate(0.1f, 0.9f, 1.0f); }, [&] { return one(Leaf::TimeInBehaviour, 1.0f); }},
        {"TargetWithinAngle(0.1)", at({6, kInputY, 2}), at({6, kInputY, 4}), [&] { return one(Leaf::TargetWithinAngle, 0.1f); }},
        {"TargetOutsideAngle(0.1)", at({6, kInputY, 4}), at({6, kInputY, 2}),
         [&] { return one(Leaf::TargetOutsideAngle, 0.1f); }},
        {"TargetHealthAtLeast(50)", [&] { m_player.getProperties().setHealth(50.0f); },
         [&] { m_player.getProperties().setHealth(49.0f); }, [&] { return one(Leaf::TargetHealthAtLeast, 50.0f); }},
        {"TargetHealthAtMost(50)", [&] { m_player.getProperties().setHealth(50.0f); },
         [&] { m_player.getProperties().setHealth(51.0f); }, [&] { return one(Leaf::TargetHealthAtMost, 50.0f); }},
        {"ShotsFiredAtLeast(2.9) reads 2", [&] { ai().setBurstCounter(2); }, [&] { ai().setBurstCounter(1); },
         [&] { return one(Leaf::ShotsFiredAtLeast, 2.9f); }},
        {"ShotsFiredAtMost(2.9) reads 2", [&] { ai().setBurstCounter(2); }, [&] { ai().setBurstCounter(3); },
         [&] { return one(Leaf::ShotsFiredAtMost, 2.9f); }},
        {"Periodic(on, off)", nullptr, nullptr, nullptr},
        {"RandomPick(counter mod 2 + 1, 2)", [] {}, nullptr,
         [&] { return two(Leaf::RandomPick, static_cast<float>(ai().getRandomCounter() % 2 + 1) + 0.5f, 2.9f); }},
        {"RandomPick(the other one, 2)", nullptr, [] {},
         [&] { return two(Leaf::RandomPick, static_cast<float>(2 - ai().getRandomCounter() % 2), 2.0f); }},
        {"RandomPick(1, 0.5): nothing to pick from", nullptr, [] {},
         [&] { return two(Leaf::RandomPick, 1.0f, 0.5f); }},
        {"a code asked the wrong way", nullptr, [] {}, [&] { return one(Leaf::Always, 1.0f); }},
    };
    // The weapon rows empty and fill the clips, so there must be a weapon before the table runs.
    arm();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Periodic is listed without a question because its arguments depend on the clock's random
        // phase; it is asked after the loop.
        if (!row.ask) {
            continue;
        }
        // True is set up before false, so each makeFalse also has to undo what makeTrue left
        // behind. All rows share one Guard and player, and what a row leaves is carried into the
        // next.
        if (row.makeTrue) {
            row.makeTrue();
            EXPECT_TRUE(row.ask());
        }
        if (row.makeFalse) {
            row.makeFalse();
            EXPECT_FALSE(row.ask());
        }
    }
    // The AI clock started at a random phase and runs on: on time 0 holds only at a whole period.
    const float clock = ai().getAIClock();
    // The arguments are built round the current clock. With a clock of 3, on 4 and off 1 make a
    // period of 5, and 3 falls in the on part. In the next line on 0 and off 7 make a period of 7,
    // and 3 falls in the off part.
    EXPECT_TRUE(two(Leaf::Periodic, clock + 1.0f, 1.0f));
    EXPECT_FALSE(two(Leaf::Periodic, 0.0f, clock * 2.0f + 1.0f));
}

TEST_F(ArtificialPlayerInputTest, withoutATargetItIsFarAndThePickHoldsForAboutHalfTheWindows)
{
    ai().setTargetCharacter(nullptr);
    const X_TimeUpdate t;
    // Without a target the distance counts as beyond any usual range, so even 80 is exceeded. The
    // opposite leaves then answer false instead of reading a missing character.
    EXPECT_TRUE(ai().evaluateOneArgument(t, t, static_cast<int>(Leaf::TargetFartherThan), 80.0f));
    EXPECT_FALSE(ai().evaluateOneArgument(t, t, static_cast<int>(Leaf::TargetCloserThan), 80.0f));
    EXPECT_FALSE(ai().evaluateNoArgument(t, t, static_cast<int>(Leaf::TargetNear)));

    // Half-second windows: the counter grows by 0 to 7 at each.
    int held = 0;
    int never = 0;
    constexpr int kWindows = 400;
    for (int w = 0; w < kWindows; ++w) {
        // One frame spans a whole window, so every pass through the loop gives the counter one
        // chance to grow.
        frames(1, 0.5f);
        held += ai().evaluateTwoArguments(t, t, static_cast<int>(Leaf::RandomPick), 1.0f, 2.0f) ? 1 : 0;
        never += ai().evaluateTwoArguments(t, t, static_cast<int>(Leaf::RandomPick), 1.0f, 0.5f) ? 1 : 0;
    }
    // Of the steps 0 to 7, four are even and four are odd, so after each window the counter is
    // even or odd with equal chance and pick 1 of 2 should hold about 200 times. The bounds are
    // 140 and 260. A chance spread of about 10 leaves them wide enough that another seed should
    // pass too.
    EXPECT_GT(held, kWindows * 35 / 100);
    EXPECT_LT(held, kWindows * 65 / 100);
    EXPECT_EQ(never, 0);
}

TEST_F(ArtificialPlayerInputTest, combatBelowOrdersLooksPastTheOrdersToTheFirstBehaviour)
{
    struct Row
    {
        std::vector<const char*> bottomFirst;
        bool alerted;
        bool expected;
    };
    // Orders such as GoTo, SingleShot, GoToPlayer and Retreat are passed over from the top down.
    // In the first row that leads to CrouchAndShoot, which fights. In the second Idle is on top
    // and is no order, so the search ends there and the fighter below it does not count. The last
    // row has the same stack as the first, but an enemy that is not alerted answers false.
    const Row rows[] = {
        {{"Idle", "CrouchAndShoot", "GoTo", "SingleShot"}, true, true},
        {{"CrouchAndShoot", "Idle"}, true, false},
        {{"IdleUntilHit", "GoToPlayer"}, true, false},
        {{"Nonreactive", "Retreat"}, true, false},
        {{"Idle", "CrouchAndShoot", "GoTo"}, false, false},
    };
    const X_TimeUpdate t;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bottomFirst.back());
        X_CharacterStateMachineStack& stack = *thug().getStateMachineStack();
        // The stack is rebuilt for each row: resetTo leaves only the bottom entry and the others
        // are pushed on top in order.
        stack.resetTo(row.bottomFirst.front());
        for (std::size_t i = 1; i < row.bottomFirst.size(); ++i) {
            stack.push(row.bottomFirst[i]);
        }
        // The alert of the row before would otherwise still stand, and the row without an alert
        // would answer true.
        target().clearPerception();
        if (row.alerted) {
            ai().onAlerted();
        }
        EXPECT_EQ(ai().evaluateNoArgument(t, t, static_cast<int>(Leaf::CombatBehaviourBelowOrders)), row.expected);
    }
}

// ---- the probes

TEST_F(ArtificialPlayerInputTest, theDodgeLeavesFindWallsAndLedgesAndSweepOnceIn0_35Seconds)
{
    struct Row
    {
        const char* what;
        int room;
        V3 at;
        Leaf leaf;
        bool expected;
    };
    // Facing east, +x of the Guard is -z of the room; its back is -x.
    const Row rows[] = {
        {"right, the wall 2 away", 0, {2, kInputY, 2}, Leaf::CanDodgeRight, false},
        {"left, open floor", 0, {2, kInputY, 2}, Leaf::CanDodgeLeft, true},
        {"forward, open floor", 0, {2, kInputY, 2}, Leaf::CanDodgeForward, true},
        {"backward into the west wall", 0, {2, kInputY, 2}, Leaf::CanDodgeBackward, false},
        {"off the ledge, 3 deep", 3, {105, 3 + kInputY, 5}, Leaf::CanDodgeBackward, false},
        {"along the ledge", 3, {107, 3 + kInputY, 5}, Leaf::CanDodgeLeft, true},
    };
    // Grows by a whole second per row, well past the 0.35 s for which an answer is kept. Without
    // that, a row could be given the answer of an earlier one.
    float time = 0.0f;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        put(thug(), room(row.room), row.at, kInputFacingEast);
        time += 1.0f;
        const X_TimeUpdate behaviour(0.0f, time, 1.0f);
        // Counted from the value before, since the counter runs on over all rows.
        const int before = ai().getDodgeSweeps();
        EXPECT_EQ(ai().evaluateNoArgument(behaviour, behaviour, static_cast<int>(row.leaf)), row.expected);
        EXPECT_EQ(ai().getDodgeSweeps(), before + 1);
        // Within 0.35 s the answer is the one kept, even though the Guard moved.
        put(thug(), room(0), {5, kInputY, 5}, kInputFacingEast);
        // 0.3 s later is still inside the 0.35 s. In the first row the Guard now stands at (5, 5)
        // with open floor to its right, yet the answer must stay false and the sweep count
        // unchanged.
        const X_TimeUpdate soon(0.0f, time + 0.3f, 1.0f);
        EXPECT_EQ(ai().evaluateNoArgument(soon, soon, static_cast<int>(row.leaf)), row.expected);
        EXPECT_EQ(ai().getDodgeSweeps(), before + 1);
    }
}

TEST_F(ArtificialPlayerInputTest, onlyTheDoorBlocksThePathProbeAndTheFlagSticks)
{
    // Chasing the player in C from just before the door: the path leads through it.
    put(thug(), room(1), {19.4f, kInputY, 5}, kInputFacingEast);
    setBehaviour("TestChase");
    ai().goToPlayer(1.0f);
    // Longer than the stuck time without progress: the probe runs and meets the door.
    for (int n = 0; n < 40; ++n) {
        // Forty frames of 0.05 s make 2.0 s. Putting the Guard back after each one keeps it from
        // making progress, which is what starts the probe.
        ai().evaluate(inputStep(0.05f));
        put(thug(), room(1), {19.4f, kInputY, 5}, kInputFacingEast);
    }
    // 2.0 s is long enough for one probe and too short for the next, so the count must be exactly
    // 1.
    EXPECT_EQ(ai().getPathProbeRuns(), 1);
    EXPECT_TRUE(ai().getPathBlockedProbe().blocked);
    const float blockedFor = ai().getPathBlockedTime();
    EXPECT_GT(blockedFor, 0.0f);
    // Every frame replans and the time grows by the frame's time; from 1.0 s on nothing walks forward.
    for (int n = 0; n < 30; ++n) {
        ai().evaluate(inputStep(0.05f));
    }
    // Thirty frames of 0.05 s add 1.5 s. The time is summed frame by frame in floats, hence the
    // tolerance. The total is now beyond 1.0 s, which is why the forward axis must be 0.
    EXPECT_NEAR(ai().getPathBlockedTime(), blockedFor + 1.5f, 1e-3f);
    EXPECT_EQ(ai().getForwardAxis(), 0.0f);

    EXPECT_EQ(ai().getPathProbeRuns(), 2) << "once more after a further 1.5 s";

    // A wall in the way blocks nothing: pinned in A beside the opening, the probe runs into the east wall.
    setBehaviour("TestChase");
    // The blocked time and the blocked flag of the first half must not carry over, or the wall
    // would seem to block the path. The order to go to the player is given again after the
    // teleport.
    ai().onTeleported();
    ai().goToPlayer(1.0f);
    // The counter is not assumed to start again at 0, so new runs are counted from here.
    const int runs = ai().getPathProbeRuns();
    for (int n = 0; n < 40; ++n) {
        ai().evaluate(inputStep(0.05f));
        put(thug(), room(0), {9.4f, kInputY, 2.5f}, kInputFacingEast);
    }
    // Shows first that a probe did run; only then does the missing block say something about
    // walls.
    EXPECT_GT(ai().getPathProbeRuns(), runs);
    EXPECT_FALSE(ai().getPathBlockedProbe().blocked);
    EXPECT_EQ(ai().getPathBlockedTime(), 0.0f);
}

// ---- the outputs

TEST_F(ArtificialPlayerInputTest, outputsWaitForTheReactionAndFireNeedsAFreeLineToALivingTargetInTheCone)
{
    arm();
    inView();
    X_TimeUpdate t(0.05f, 0.0f, 1.0f);
    // set changes one condition of the scene, and fire tells whether the action may then hold the
    // trigger.
    struct Row
    {
        const char* what;
        std::function<void()> set;
        Duskfall_AIActionCode action;
        bool fire;
    };
    // In the last row the player is 4 ahead and 1.5 to the side, about 20.6 degrees off, which is
    // outside half the shooting cone. The dead target stands straight ahead, so only its health
    // can hold the fire back.
    const Row rows[] = {
        {"in view, in the cone", [] {}, Duskfall_AIActionCode::Shoot, true},
        {"seen 2.9 s ago: Shoot", [&] { put(m_player, room(0), {6, kInputY, 2}); }, Duskfall_AIActionCode::Shoot, true},
        {"a dead target", [&] { m_player.getProperties().setHealth(0.0f); }, Duskfall_AIActionCode::Shoot, false},
        {"outside half the shooting cone", [&] { put(m_player, room(0), {6, kInputY, 3.5f}); },
         Duskfall_AIActionCode::Shoot, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Health and place are restored before each row, so that only the row's own change counts.
        m_player.getProperties().setHealth(100.0f);
        put(m_player, room(0), {6, kInputY, 2});
        row.set();
        // Releases what the row before pressed. Otherwise a fire button still held would look like
        // this row's answer.
        ai().resetAngles();
        // The action is executed straight on the input, outside a frame's update, so no state
        // machine has a say in the result.
        Duskfall_AIAction({row.action}).execute(t, ai(), ai());
        EXPECT_EQ(ai().isShootDown(), row.fire);
    }

    // Unseen for 2.9 s: Shoot still fires, ShootOnSight no more.
    put(m_player, room(2), {25, kInputY, 5});
    // A fresh scan with the player in C makes the input lose sight of it. The player is then put
    // back without another scan: the line of fire is free again, but the enemy still counts as
    // unseen.
    target().clearVisualScanTime();
    target().update(inputStep(0.01f));
    ASSERT_FALSE(target().isEnemySeen());
    put(m_player, room(0), {6, kInputY, 2}); // where it was, though not seen again
    // Just under 3.0, the value a fresh input starts with, as the dump test shows. This parts the
    // two actions: Shoot works from the memory of the enemy, ShootOnSight needs to see it now.
    ai().setEnemyLastSeenTime(2.9f);
    ai().resetAngles();
    Duskfall_AIAction({Duskfall_AIActionCode::ShootOnSight}).execute(t, ai(), ai());
    EXPECT_FALSE(ai().isShootDown());
    Duskfall_AIAction({Duskfall_AIActionCode::Shoot}).execute(t, ai(), ai());
    EXPECT_TRUE(ai().isShootDown());

    // While the reaction runs, Shoot and Crouch change nothing; the frame after it ends they hold both.
    inView();
    ai().resetAngles();
    // Any reaction time above 0 holds both outputs back. The same two actions are executed again
    // with 0 below, so the reaction time is the only difference.
    ai().setReactionTime(0.1f);
    Duskfall_AIAction({Duskfall_AIActionCode::Shoot, Duskfall_AIActionCode::Crouch}).execute(t, ai(), ai());
    EXPECT_FALSE(ai().isShootDown());
    EXPECT_FALSE(ai().isCrouchDown());
    ai().setReactionTime(0.0f);
    Duskfall_AIAction({Duskfall_AIActionCode::Shoot, Duskfall_AIActionCode::Crouch}).execute(t, ai(), ai());
    EXPECT_TRUE(ai().isShootDown());
    EXPECT_TRUE(ai().isCrouchDown());
}

TEST_F(ArtificialPlayerInputTest, afterTheReactionTheFireIsHeldAndPressedOncePerRandomInterval)
{
    arm();
    thug().getProperties().setAIActivationReactionTime(0.6f);
    setBehaviour("TestShootAndCrouch");
    put(m_player, room(0), {6, kInputY, 2});
    // The property gives the behaviour its reaction time; here the countdown itself is started
    // from the full 0.6 s, so that the loop begins at a known point.
    ai().setReactionTime(0.6f);
    int held = 0;
    int pressed = 0;
    bool heldBefore = false;
    float time = 0.0f;
    for (int n = 0; n < 60; ++n) {
        // A scan every frame keeps the player seen for the whole run, so a gap in the fire cannot
        // come from a lost target.
        target().clearVisualScanTime();
        ai().evaluate(inputStep(0.05f));
        time += 0.05f;
        // The reaction ends after 12 frames, at 0.6 s. The check stops a little earlier, at 0.55,
        // so that float rounding cannot put a firing frame on the wrong side. About 50 of the 60
        // frames are left to count, of which more than 40 must hold the fire.
        if (time < 0.55f) {
            heldBefore = heldBefore || ai().isShootDown() || ai().isCrouchDown();
        } else {
            held += ai().isShootDown() ? 1 : 0;
            pressed += ai().isShootPressed() ? 1 : 0;
        }
    }
    EXPECT_FALSE(heldBefore) << "nothing while the reaction runs";
    EXPECT_GT(held, 40);
    EXPECT_GE(pressed, 1);
    EXPECT_LT(pressed, held) << "pressed only when the random interval ends";
}

TEST_F(ArtificialPlayerInputTest, aForwardStrafeActionOnFreeGroundSetsBothAxes)
{
    setBehaviour("TestForwardStrafe");
    ai().evaluate(inputStep(0.05f));
    EXPECT_EQ(ai().getForwardAxis(), 1.0f);
    // Strafing left is +1 on this axis. The aiming axis has the opposite sign: there +1 turns
    // right and -1 turns left.
    EXPECT_EQ(ai().getStrafeAxis(), 1.0f);
}

// ---- the orders

TEST_F(ArtificialPlayerInputTest, ordersClampTheirSpeedAndAnAlertedFighterIgnoresAPlaceToGo)
{
    struct Row
    {
        float speed;
        float stored;
    };
    // Speeds are cut to the range 0 to 1: 1.7 is stored as 1 and -0.2 as 0. Keep 0.4 as the last
    // row, because the check after the ignored moveTo expects to find that speed still there.
    for (const Row& row : {Row{1.7f, 1.0f}, Row{-0.2f, 0.0f}, Row{0.4f, 0.4f}}) {
        ai().patrol(room(0), {5, kInputY, 5}, room(0), {8, kInputY, 5}, room(0), {5, kInputY, 8}, row.speed);
        EXPECT_EQ(ai().getSpeed(), row.stored);
        EXPECT_EQ(ai().getOrderSpeed(), row.stored);
        EXPECT_TRUE(ai().isGoToWaypoint());
    }

    // Alerted and fighting (not passive), without a waypoint order: a place to go changes nothing.
    thug().getStateMachineStack()->resetTo("CrouchAndShoot");
    setBehaviour("CrouchAndShoot");
    // The patrols above left a waypoint order behind. It has to be gone before moveTo, as the rule
    // tested holds for a fighter without such an order.
    ai().onTeleported();
    ai().resetAngles();
    ai().onAlerted();
    ASSERT_FALSE(ai().isPassive());
    ai().moveTo(room(0), {8, kInputY, 8}, M3(), 0.5f);
    EXPECT_FALSE(target().isMovementTargetSet());
    EXPECT_EQ(ai().getSpeed(), 0.4f) << "not even the speed";
    // goTo gets through where moveTo with the same place and speed was ignored, so an alerted
    // fighter still obeys it.
    ai().goTo(room(0), {8, kInputY, 8}, M3(), 0.5f);
    EXPECT_TRUE(target().isMovementTargetSet());
    EXPECT_EQ(ai().getSpeed(), 0.5f);
}

TEST_F(ArtificialPlayerInputTest, settingABehaviourClassifiesTheStackAndOrdersForgetTheEnemy)
{
    struct Row
    {
        std::vector<const char*> bottomFirst;
        bool passive, nonreactive, idleUntilSeen;
    };
    // The flags come from the first behaviour below the orders, not from the name on top. With
    // Nonreactive under GoTo, GoTo is passed over and both passive and nonreactive hold; with
    // CrouchAndShoot on top of Idle, the fighter decides and nothing holds.
    const Row rows[] = {
        {{"Idle"}, true, false, false},
        {{"Nonreactive", "GoTo"}, true, true, false},
        {{"IdleUntilEnemySeen", "SingleShot", "Retreat"}, true, false, true},
        {{"Idle", "CrouchAndShoot"}, false, false, false},
        {{"IdleUntilHit"}, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bottomFirst.back());
        X_CharacterStateMachineStack& stack = *thug().getStateMachineStack();
        stack.resetTo(row.bottomFirst.front());
        for (std::size_t i = 1; i < row.bottomFirst.size(); ++i) {
            stack.push(row.bottomFirst[i]);
        }
        // Set last, when the stack is complete, because the stack is classified at this moment.
        setBehaviour(row.bottomFirst.back());
        EXPECT_EQ(ai().isPassive(), row.passive);
        EXPECT_EQ(ai().isNonreactive(), row.nonreactive);
        EXPECT_EQ(ai().isIdleUntilEnemySeen(), row.idleUntilSeen);
    }

    // An order's name: no scan time, the enemy forgotten; "GoToPlayer" leaves no place of its own to go to.
    thug().getStateMachineStack()->resetTo("Idle");
    // Gives the input a place to go and, with the next lines, an enemy it perceives, so that the
    // checks after the order's name show both being dropped.
    ai().goTo(room(0), {8, kInputY, 8}, M3(), 1.0f);
    ai().onAlerted();
    inView();
    ASSERT_TRUE(target().isEnemyPerceived());
    thug().getStateMachineStack()->push("GoToPlayer");
    setBehaviour("GoToPlayer");
    EXPECT_FALSE(target().isEnemyPerceived());
    EXPECT_EQ(target().getVisualScanTime(), 0.0f);
    EXPECT_FALSE(target().isMovementTargetSet());
    // The behaviour's name alone does not make the order. Only the call to goToPlayer sets the
    // flag and makes the player the thing to move to.
    EXPECT_FALSE(ai().isGoToPlayerOrder());
    ai().goToPlayer(1.0f);
    EXPECT_TRUE(ai().isGoToPlayerOrder());
    EXPECT_TRUE(target().isTargetingCharacter());
}

// ---- a fighting behaviour across its bands

TEST_F(ArtificialPlayerInputTest, aMercenaryPushesTheBandOfTheDistanceAndIsBackInItsDispatcherOnceTheTargetLeavesIt)
{
    // The Guard in a corner of A facing along its diagonal, so that the target stays in sight up to 12 units away;
    // the others out of the way in D.
    const float s = std::sqrt(0.5f);
    // Forward is (s, 0, s), halfway between +x and +z, and the x axis (s, 0, -s) stands at a right
    // angle to it, to the right.
    const M3 facingDiagonal(s, 0, -s, 0, 1, 0, s, 0, s);
    const V3 corner(0.7f, kInputY, 0.7f);
    put(thug(0), room(0), corner, facingDiagonal);
    put(thug(1), room(3), {102, kInputY, 8});
    put(thug(2), room(3), {108, kInputY, 8});
    // The distance is measured from the Guard along its line of sight. At 12 the player stands at
    // 0.7 + 8.5 = 9.2 on both axes, still inside A, so the distance can change without the target
    // leaving the room or the view.
    const auto targetAt = [&](float distance) {
        put(m_player, room(0), corner + V3(s, 0, s) * distance);
    };
    // The stack counts its entries from the top, so it is walked from the last one to get the
    // bottom first, in the order the expected lists are written.
    const auto stackBottomFirst = [&] {
        X_CharacterStateMachineStack& stack = *thug().getStateMachineStack();
        std::vector<std::string> names;
        for (int i = stack.getEntryCount() - 1; i >= 0; --i) {
            names.emplace_back(stack.entryFromTop(i).c_str());
        }
        return names;
    };
    // Frames until the behaviour in charge changes; its name then, or "" if it kept the same one.
    const auto nextBehaviour = [&] {
        const std::string before = ai().getStateMachineName().c_str();
        // At most 40 frames, 2 s. Returning at the first change lets a test see each step of a
        // chain of changes, and an empty string proves that the name held for the full 2 s.
        for (int n = 0; n < 40; ++n) {
            ai().evaluate(inputStep(0.05f));
            if (before != ai().getStateMachineName().c_str()) {
                return std::string(ai().getStateMachineName().c_str());
            }
        }
        return std::string();
    };

    struct Row
    {
        float from;
        const char* band;
        float to; // across the band's edge
    };
    // The edges are 6.4 and 9.6: close below, middle between, far above. Each row starts inside
    // one band and then crosses at least one edge.
    const Row rows[] = {
        {8.0f, "MercCombat_MidCombat", 5.0f},     // in through 9.6, out through 6.4
        {11.0f, "MercCombat_FarCombat", 8.0f},    // out through 9.6
        {5.0f, "MercCombat_CloseCombat", 10.0f},  // out through 6.4 and 9.6 at once
    };
    const std::vector<std::string> dispatcherOnly = {"MercCombat"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.band);
        // Stack and behaviour are set separately and must agree, or the band would be pushed on
        // top of something other than its dispatcher.
        thug().getStateMachineStack()->resetTo("MercCombat");
        setBehaviour("MercCombat");
        ai().onAlerted();
        targetAt(row.from);
        ASSERT_EQ(stackBottomFirst(), dispatcherOnly);

        EXPECT_EQ(nextBehaviour(), row.band);
        ASSERT_TRUE(target().isEnemySeen());
        // The band is pushed above the dispatcher and does not replace it, so there is something
        // to return to when the band ends.
        EXPECT_EQ(stackBottomFirst(), (std::vector<std::string>{"MercCombat", row.band}));
        // Still inside the band, the band keeps it; the close band's chooser hands it to one of its styles.
        const std::string kept = nextBehaviour();
        if (row.band == std::string("MercCombat_CloseCombat")) {
            EXPECT_TRUE(kept == "MercCombat_CloseCombat_Move" || kept == "MercCombat_CloseCombat_CrouchAndDodge")
                << kept;
        } else {
            EXPECT_EQ(kept, "");
        }

        targetAt(row.to);
        std::string name = nextBehaviour();
        // A close-combat style hands back to its chooser, which hands back in turn.
        if (name == "MercCombat_CloseCombat") {
            name = nextBehaviour();
        }
        EXPECT_EQ(name, "MercCombat");
        EXPECT_EQ(stackBottomFirst(), dispatcherOnly);
    }
}

// ---- activation

TEST_F(ArtificialPlayerInputTest, theChainWakesEachSleeperInReachOnceAndSkipsTheDead)
{
    struct Row
    {
        const char* what;
        bool secondDead;
        bool awake[3];
    };
    // The dead Watchman in the second row does not break the chain: Docker is 6 from the Guard,
    // within the reach of 12, and is woken all the same.
    const Row rows[] = {
        {"all in reach", false, {true, true, true}},
        {"the second dead", true, {true, false, true}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Everyone is put back to sleep, healthy and without perception, since the first row
        // leaves all three awake.
        for (int i = 0; i < 3; ++i) {
            thug(i).getProperties().setAIActive(false);
            thug(i).getProperties().setHealth(60.0f);
            ai(i).getAIMovementTarget().clearPerception();
        }
        if (row.secondDead) {
            thug(1).getProperties().setHealth(0.0f);
        }
        // With no alerter named, the Guard becomes aware itself and passes it on. Those woken must
        // both be active and perceive the enemy, which the two checks below compare for each Thug.
        ai(0).becomeAware(nullptr);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(thug(i).getProperties().isAIActive(), row.awake[i]) << i;
            EXPECT_EQ(ai(i).getAIMovementTarget().isEnemyPerceived(), row.awake[i]) << i;
        }
    }
    // An alerter other than its target changes nothing.
    thug(2).getProperties().setAIActive(false);
    ai(2).getAIMovementTarget().clearPerception();
    // The input's target is the player, so an alert that names the Watchman is not about its enemy
    // and must leave it asleep.
    ai(2).becomeAware(&thug(1));
    EXPECT_FALSE(thug(2).getProperties().isAIActive());
}

// Thugs whose skin reaches nobody.
void inputTestZeroReach(const std::filesystem::path& db)
{
    const std::filesystem::path file = db / "Skins" / "Thug.txt";
    std::ifstream in(file);
    std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Closed before the same file is opened again for writing.
    in.close();
    const std::string from = "ActivateOtherCharactersRadius = 12";
    const std::size_t at = contents.find(from);
    // If the setting is not found as written here, the test fails. Without this check it would run
    // on with the radius of 12 and fail in a way that hides the cause.
    ASSERT_NE(at, std::string::npos);
    contents.replace(at, from.size(), "ActivateOtherCharactersRadius = 0");
    // Opening for writing empties the file, and the temporary stream is flushed and closed at the
    // end of this statement, before the characters' data is read.
    std::ofstream(file) << contents;
}

class ArtificialPlayerInputZeroReachTest : public ArtificialPlayerInputTest
{
protected:
    // The edit is handed to the base constructor because the characters are placed there; by the
    // time this body runs it would be too late to change the skin.
    ArtificialPlayerInputZeroReachTest() : ArtificialPlayerInputTest(inputTestZeroReach) {}
};

TEST_F(ArtificialPlayerInputZeroReachTest, aReachOf0WakesNobodyNotEvenItself)
{
    // With a radius of 0 even the one who becomes aware stays asleep: it is woken through the same
    // reach as its neighbours.
    ai(0).becomeAware(nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(thug(i).getProperties().isAIActive()) << i;
        EXPECT_FALSE(ai(i).getAIMovementTarget().isEnemyPerceived()) << i;
    }
}

// ---- the update

TEST_F(ArtificialPlayerInputTest, aPausedFrameTurnsNothingAndADeadEnemyLetsGoOfEverything)
{
    // Crouch is used because it needs no target and no weapon, so its output is held after a
    // single frame.
    setBehaviour("TestShootAndCrouch");
    ai().evaluate(inputStep(0.05f));
    ASSERT_TRUE(ai().isCrouchDown());
    const int counter = ai().getRandomCounter();
    const float clock = ai().getAIClock();
    ai().evaluate(inputStep(0.0f));
    EXPECT_TRUE(ai().isCrouchDown()) << "dt 0 keeps the outputs";
    EXPECT_EQ(ai().getTurnAngle(), 0.0f);
    // Compared for equality on purpose: a frame of length 0 must not move the clock at all, nor
    // draw a new random step.
    EXPECT_EQ(ai().getAIClock(), clock);
    EXPECT_EQ(ai().getRandomCounter(), counter);

    // At health 0 the outputs are released, unlike in the paused frame, and the update ends there:
    // the clock stays at its value although this frame has a length.
    thug().getProperties().setHealth(0.0f);
    ai().evaluate(inputStep(0.05f));
    EXPECT_FALSE(ai().isCrouchDown());
    EXPECT_EQ(ai().getAIClock(), clock) << "nothing else runs";
}

TEST_F(ArtificialPlayerInputTest, anAlertedEnemyKeepsItsCharacterUpdatedUntilItHasForgottenTheEnemy)
{
    // Standing, no order: only being alerted can ask for the character's update. The character's own update clears
    // the flag every frame; here the test does.
    thug().getStateMachineStack()->resetTo("Idle");
    setBehaviour("Idle");
    // Clears the flag, runs one frame and reads the flag again, so a true answer can only come
    // from that frame.
    const auto updateAsked = [&] {
        thug().getProperties().setUpdateRequired(false);
        ai().evaluate(inputStep(0.05f));
        return thug().getProperties().isUpdateRequired();
    };
    EXPECT_FALSE(updateAsked()) << "not alerted";
    inView();
    ASSERT_TRUE(target().isEnemyPerceived());
    EXPECT_TRUE(updateAsked()) << "the player in view";

    // Out of sight and out of hearing: the interest counts down, frame by frame, and so long the update is asked.
    put(m_player, room(3), {105, kInputY, 5});
    // The first frame with the player gone must still ask for the update; it is the 1 that
    // framesAlerted starts from.
    ASSERT_TRUE(updateAsked());
    EXPECT_FALSE(target().isEnemySeen());
    int framesAlerted = 1;
    // The limit of 400 frames, 20 s, ends the loop if the enemy is not forgotten; the ASSERT after
    // it then reports that.
    for (int n = 0; n < 400 && target().isEnemyPerceived(); ++n) {
        const bool asked = updateAsked();
        // Request and perception must agree in each frame, including the one in which the enemy is
        // forgotten. There both turn false together.
        ASSERT_EQ(asked, target().isEnemyPerceived()) << "frame " << n << " out of sight";
        framesAlerted += asked ? 1 : 0;
    }
    ASSERT_FALSE(target().isEnemyPerceived()) << "forgotten after the interest time";
    EXPECT_GT(framesAlerted, 2) << "the interest outlasts the sight";
    EXPECT_FALSE(updateAsked()) << "forgotten: the character may fall asleep again";
}

TEST_F(ArtificialPlayerInputTest, theWaypointReachedEndsTheOrderInThatUpdateAndCompletesUntilTheNextFollow)
{
    setBehaviour("TestFollow");
    ai().goTo(room(0), {4, kInputY, 2}, kInputFacingEast, 1.0f);
    bool reached = false;
    for (int n = 0; n < 200 && !reached; ++n) {
        ai().evaluate(inputStep(0.05f));
        // Stands in for walking: the Guard is set on the next node of the path, in that node's
        // room, with the height kept at the capsule's centre and the facing unchanged. Without
        // this it would not come nearer to the waypoint.
        if (X_MovementNode* next = target().getNextNode()) {
            put(thug(), next->getRoom(), {next->getPosition().x, kInputY, next->getPosition().z}, thug().getMatrix().R);
        }
        reached = ai().isWaypointReached();
    }
    ASSERT_TRUE(reached);
    EXPECT_FALSE(ai().isGoToWaypoint()) << "cleared in the same update";
    const X_TimeUpdate t;
    EXPECT_TRUE(ai().evaluateNoArgument(t, t, static_cast<int>(Leaf::OrderCompleted)));
    // Following again starts a new order, so the old one no longer counts as completed.
    ai().setFollowOrder(true);
    EXPECT_FALSE(ai().evaluateNoArgument(t, t, static_cast<int>(Leaf::OrderCompleted)));
}

TEST_F(ArtificialPlayerInputTest, steeringMovesAndTurnsWithin85DegreesAndTurnsInPlaceBeyond)
{
    struct Row
    {
        const char* what;
        float degreesRight;
        bool moves;
        bool turningInPlace;
    };
    // The two angles lie on either side of the 85 degree limit, both to the right so that the
    // expected signs are the same.
    const Row rows[] = {
        {"60 degrees right: move and turn", 60.0f, true, false},
        {"100 degrees right: turn in place", 100.0f, false, true},
    };
    setBehaviour("Idle");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Walking toward (8, 5): first facing the way the path leads, then turned to its left by the angle, so
        // that the way lies that far to its right.
        const auto facing = [](float radians) {
            // The forward axis is (cos, 0, sin) of the angle. 0 gives the same matrix as
            // kInputFacingEast, and a growing angle turns toward +z, which is left.
            return M3(std::sin(radians), 0, -std::cos(radians), 0, 1, 0, std::cos(radians), 0, std::sin(radians));
        };
        put(thug(), room(0), {3, kInputY, 5}, kInputFacingEast);
        ai().onTeleported();
        ai().goTo(room(0), {8, kInputY, 5}, kInputFacingEast, 1.0f);
        // The direction to walk exists only once a path has been planned, so one frame runs before
        // it is read.
        ai().evaluate(inputStep(0.05f));
        V3 way;
        target().getMovementDirectionInRoom(way);
        const float along = std::atan2(way.z, way.x);
        put(thug(), room(0), {3, kInputY, 5}, facing(along));
        // A frame facing exactly along the path ends any turning in place left by the row before.
        // That state persists, so the row must start without it.
        ai().evaluate(inputStep(0.05f));
        ASSERT_FALSE(ai().isTurningInPlace());
        // The Guard is turned left by the angle, which puts the path as far to its right. The
        // factor is pi / 180.
        put(thug(), room(0), {3, kInputY, 5}, facing(along + row.degreesRight * 0.017453292f));
        ai().evaluate(inputStep(0.05f));
        EXPECT_EQ(ai().getForwardAxis() != 0.0f, row.moves);
        EXPECT_EQ(ai().isTurningInPlace(), row.turningInPlace);
        EXPECT_EQ(ai().getAimLeftRightAxis(), 1.0f) << "toward the path, on the right";
        EXPECT_GT(ai().getTurnAngle(), 0.0f);
    }
    // Turning in place goes on until the way lies within 40 degrees.
    for (const auto& [degrees, inPlace] : {std::pair{100.0f, true}, std::pair{60.0f, true}, std::pair{30.0f, false}}) {
        SCOPED_TRACE(degrees);
        V3 way;
        target().getMovementDirectionInRoom(way);
        const float a = std::atan2(way.z, way.x) + degrees * 0.017453292f;
        put(thug(), room(0), {3, kInputY, 5},
            M3(std::sin(a), 0, -std::cos(a), 0, 1, 0, std::cos(a), 0, std::sin(a)));
        ai().evaluate(inputStep(0.05f));
        EXPECT_EQ(ai().isTurningInPlace(), inPlace);
        EXPECT_EQ(ai().getForwardAxis() == 0.0f, inPlace);
    }
}

TEST_F(ArtificialPlayerInputTest, aYawStepPastTheAngleLeftIsCutToHalfOfItAndThereIsNoPitchWithoutABone)
{
    // The target 2 degrees to the left; a turn speed of 1000 degrees a second would overshoot.
    thug().getProperties().setAITurnLeftRightSpeed(1000.0f);
    thug().getProperties().setAiming(true);
    setBehaviour("StandAndIdle");
    const float angle = 2.0f * 0.017453292f;
    // Five units away and turned 2 degrees toward +z, the Guard's left. At 1000 degrees a second a
    // frame of 0.05 s could turn 50 degrees, far past the 2 that are left.
    put(m_player, room(0), {2 + 5 * std::cos(angle), kInputY, 2 + 5 * std::sin(angle)});
    ai().evaluate(inputStep(0.05f));
    ASSERT_EQ(ai().getAimLeftRightAxis(), -1.0f);
    // Half of the 2 degrees, so 1 degree or about 0.0175 radians, and negative because it turns
    // left.
    EXPECT_NEAR(ai().getTurnAngle(), -angle * 0.5f, 1e-4f);
    EXPECT_EQ(ai().getPitchAngle(), 0.0f) << "the target has no skeleton in the scene";
    EXPECT_TRUE(std::isfinite(ai().getTurnAngle()));
}

// The pitch the input answers, applied to the Guard's aim frame after frame as the character's frame applies it, brings
// the aim onto the player's chest (the skeleton's aiming bone) 6 ahead, whether the player floats above or the
// Guard does.
TEST_F(ArtificialPlayerInputTest, thePitchBringsTheAimOntoTheTargetsAimingBoneAboveOrBelow)
{
    thug().getProperties().setAiming(true);
    setBehaviour("StandAndIdle");
    // The chest's position comes from the player's skeleton in the scene. The test before this one
    // leaves the player out of the scene and gets no pitch at all.
    m_player.attachToScene();
    const X_SharedDBSkeleton& skeleton = *thug().getSkeleton();
    X_Character::M43 chest;
    m_player.getBoneTransform(skeleton.getAIAimingTargetBoneName().c_str(), chest, true);
    struct Row
    {
        const char* what;
        float guardRise;
        float playerRise;
    };
    for (const Row& row : {Row{"the player 3 above", 0.0f, 3.0f}, Row{"the player 3 below", 3.0f, 0.0f}}) {
        SCOPED_TRACE(row.what);
        put(thug(), room(0), {2, kInputY + row.guardRise, 2}, kInputFacingEast);
        put(m_player, room(0), {8, kInputY + row.playerRise, 2});
        X_AimSetup& aim = *thug().getAimSetup();
        // The setup keeps its pitch between rows, so it is brought back to 0 for both rows to
        // start level.
        aim.addPitch(-aim.getPitch());
        // From the Guard's aiming point up (or down) to the chest, 6 ahead.
        const V3 from = thug().getPosition() + thug().getCameraTargetOffset() + skeleton.getDefaultAimingPointOffset();
        const V3 to = m_player.getPosition() + V3(0.0f, chest.t.y, 0.0f);
        // The Guard looks along +x, so the angle wanted is the height difference over the distance
        // in x. With 3 of rise over 6 it is roughly 27 degrees, a little more or less for the
        // heights of chest and aiming point.
        const float wanted = std::atan2(to.y - from.y, to.x - from.x);
        float first = 0.0f;
        for (int frame = 0; frame < 80; ++frame) {
            ai().evaluate(inputStep(0.05f));
            if (frame == 0) {
                first = ai().getPitchAngle();
            }
            // The input only answers a step. Adding it here closes the loop, so that the next
            // frame measures what is left.
            aim.addPitch(ai().getPitchAngle());
        }
        EXPECT_NE(first, 0.0f) << "the first frame already pitches";
        // At 30 degrees a second a frame of 0.05 s may pitch by 1.5 degrees. Some 27 degrees
        // therefore take about 18 frames, and the 80 frames leave ample time to settle.
        EXPECT_LT(std::fabs(first), 30.0f * 0.05f * 0.017453292f + 1e-6f) << "no faster than AimUpDownSpeed";
        // The aim direction is taken in the character's own frame, where z is forward and y is up,
        // so its elevation compares with the angle worked out in the room.
        const float elevation = std::atan2(aim.getAimDirection().y, aim.getAimDirection().z);
        EXPECT_NEAR(elevation, wanted, 2.0f * 0.017453292f);
    }
    // The player was attached by this test and is taken out of the scene again before the fixture
    // is torn down.
    m_player.detachFromScene(false);
}

TEST_F(ArtificialPlayerInputTest, aChangeAskedWhileTheBehaviourRunsTakesEffectTheNextFrame)
{
    setBehaviour("TestAskOnEntry");
    // The stack gets the same behaviour on top as the one in charge, so the change asked for on
    // entry replaces this entry.
    thug().getStateMachineStack()->resetTo("TestAskOnEntry");
    ai().evaluate(inputStep(0.05f));
    // The old behaviour ran once (crouching) and was then replaced, ending the update.
    EXPECT_TRUE(ai().isCrouchDown());
    // The request came from the on-entry list during the update, and it was carried out at the end
    // of that same update.
    EXPECT_EQ(ai().getStateMachineName(), "TestShootAndCrouch");
    EXPECT_FALSE(ai().isChangePending());
    ai().requestStateMachineChange("TestForwardStrafe");
    // Asked from outside an update, the change is only noted: the old name stands until the next
    // evaluate.
    EXPECT_EQ(ai().getStateMachineName(), "TestShootAndCrouch");
    ai().evaluate(inputStep(0.05f));
    EXPECT_TRUE(ai().isCrouchDown()) << "the old behaviour ran once more";
    EXPECT_EQ(ai().getStateMachineName(), "TestForwardStrafe");
}

// ---- the chunk

TEST_F(ArtificialPlayerInputTest, aSaveAndLoadReproducesEveryOutputAndTheOrderedTarget)
{
    arm();
    setBehaviour("TestShootAndCrouch");
    inView();
    // Hit before the frame, so that the frame runs with an ordered target. That frame also drops
    // it, which is why onHitBy is called once more before saving.
    ai().onHitBy(&m_player);
    ai().patrol(room(0), {5, kInputY, 5}, room(0), {8, kInputY, 5}, room(0), {5, kInputY, 8}, 0.7f);
    ai().evaluate(inputStep(0.05f));
    ai().onHitBy(&m_player);
    ai().setKeepOrientationToPlayer(true);

    O_MemoryFile out;
    ai().save(out);
    // A second input that has never run a frame, on the same character, so any matching output can
    // only have come from the chunk.
    Duskfall_ArtificialPlayerInput other(&m_level->ai());
    other.attachCharacter(&thug());
    O_MemoryFile in(out.getData(), out.getSize());
    other.load(in, m_level->level().getRoomContainer());

    EXPECT_EQ(other.getForwardAxis(), ai().getForwardAxis());
    EXPECT_EQ(other.getStrafeAxis(), ai().getStrafeAxis());
    EXPECT_EQ(other.getTurnAngle(), ai().getTurnAngle());
    EXPECT_EQ(other.getAimLeftRightAxis(), ai().getAimLeftRightAxis());
    EXPECT_EQ(other.isShootDown(), ai().isShootDown());
    EXPECT_EQ(other.isShootPressed(), ai().isShootPressed());
    EXPECT_EQ(other.isCrouchDown(), ai().isCrouchDown());
    EXPECT_EQ(other.getSpeed(), 0.7f);
    // The chunk holds the name, and loading looks it up in the level; the result must be the very
    // same character object.
    EXPECT_EQ(other.getOrderedTarget(), &m_player);
    EXPECT_TRUE(other.hasOrderedTarget());
    EXPECT_EQ(other.getStateMachineName(), "TestShootAndCrouch");
    EXPECT_EQ(other.getRandomCounter(), ai().getRandomCounter());
    EXPECT_EQ(other.getAIClock(), ai().getAIClock());
    EXPECT_EQ(other.getRandomizedShootingTime(), ai().getRandomizedShootingTime());
    EXPECT_EQ(other.isGoToWaypoint(), ai().isGoToWaypoint());
    EXPECT_EQ(other.getReactionTime(), ai().getReactionTime());
    EXPECT_EQ(other.isIdling(), ai().isIdling());
    EXPECT_EQ(other.isPassive(), ai().isPassive());
    EXPECT_TRUE(other.isKeepOrientationToPlayer()) << "setting the loaded behaviour leaves the orders as saved";
}

TEST_F(ArtificialPlayerInputTest, aBadChunkIsRefusedNamingWhatIsWrongAndChangesNothing)
{
    setBehaviour("TestShootAndCrouch");
    ai().onHitBy(&thug(2));
    O_MemoryFile good;
    ai().save(good);
    const std::vector<unsigned char> bytes(good.getData(), good.getData() + good.getSize());
    // Overwrites the first place where the text is found. Each replacement in the table has the
    // same length as the original, so lengths and offsets in the chunk stay right and only the
    // name itself is wrong.
    const auto replace = [&](const std::string& from, const std::string& to) {
        std::vector<unsigned char> edited = bytes;
        const auto at = std::search(edited.begin(), edited.end(), from.begin(), from.end());
        EXPECT_NE(at, edited.end());
        std::copy(to.begin(), to.end(), at);
        return edited;
    };
    struct Row
    {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* text;
    };
    std::vector<unsigned char> newer = bytes;
    // The id takes the first 4 bytes, so byte 4 is the lowest byte of the version.
    newer[4] = 2; // the version after the id
    // The last five bytes gone, and the chunk's size saying so.
    std::vector<unsigned char> shorter(bytes.begin(), bytes.end() - 5);
    std::uint32_t size = 0;
    // The chunk's size stands at byte 8. It is lowered by the same 5 bytes, so the header agrees
    // with the shorter data and the load must notice by itself that its values run out.
    std::memcpy(&size, &shorter[8], sizeof size);
    size -= 5;
    std::memcpy(&shorter[8], &size, sizeof size);
    const Row rows[] = {
        {"a behaviour nobody defined", replace("TestShootAndCrouch", "TestShootAndCrawl!"), "TestShootAndCrawl!"},
        {"an ordered target the level lacks", replace("Docker", "Dozzer"), "Dozzer"},
        // Names read from the save are repeated with their unprintable bytes escaped.
        {"a behaviour of unprintable bytes", replace("TestShootAndCrouch", "TestShoo\x1b[2JCrouch"),
         "\"TestShoo\\x1b[2JCrouch\""},
        {"an ordered target of unprintable bytes", replace("Docker", "Do\x1b[2J"), "\"Do\\x1b[2J\""},
        {"version 2", newer, "version 2"},
        {"a short chunk", shorter, "Duskfall_ArtificialPlayerInput"},
    };
    // Belongs to the Watchman and has a state of its own, so a load that got partly through would
    // show up as a difference.
    Duskfall_ArtificialPlayerInput other(&m_level->ai());
    other.attachCharacter(&thug(1));
    other.setTargetCharacter(&m_player);
    O_MemoryFile before;
    // The saved bytes serve as a picture of the whole state. Saving again after each refused load
    // and comparing byte for byte covers every value the chunk holds.
    other.save(before);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        O_MemoryFile in(row.bytes.data(), row.bytes.size());
        // The load reports an error by throwing a pointer, so the handler catches a pointer.
        // Reaching the line after load means that the bad chunk was accepted.
        try {
            other.load(in, m_level->level().getRoomContainer());
            ADD_FAILURE() << "accepted";
        } catch (O_MemoryFileException* e) {
            EXPECT_NE(std::string(e->getErrorMessage()).find(row.text), std::string::npos) << e->getErrorMessage();
        }
        O_MemoryFile after;
        other.save(after);
        ASSERT_EQ(after.getSize(), before.getSize());
        EXPECT_TRUE(std::equal(before.getData(), before.getData() + before.getSize(), after.getData()));
        EXPECT_EQ(other.getStateMachineName(), "Idle");
        // The loading mark must be taken back even when the load ends with an exception.
        EXPECT_FALSE(other.isLoading());
    }
}

// Every name the chunk holds is looked up as it is read: one the level or the behaviours lack is refused naming its
// byte, and the input and its movement target stay as they were.
TEST_F(ArtificialPlayerInputTest, aSavedNameTheLevelOrTheBehavioursLackIsRefusedNamingItsByteAndChangesNothing)
{
    setBehaviour("TestShootAndCrouch");
    ai().onHitBy(&thug(2));
    ai().setTargetCharacter(&m_player);
    // The second point lies in B, so that this room's name is in the chunk and can be replaced.
    ai().patrol(room(0), {5, kInputY, 5}, room(1), {8, kInputY, 5}, room(0), {5, kInputY, 8}, 0.7f);
    // Left pending on purpose, as no frame runs before the save: the chunk then holds the name of
    // a requested behaviour as well as the current one.
    ai().requestStateMachineChange("TestForwardStrafe");
    O_MemoryFile good;
    ai().save(good);
    const std::vector<unsigned char> bytes(good.getData(), good.getData() + good.getSize());
    const std::string patrolRoom = *room(1)->getName();
    std::string otherRoom = patrolRoom;
    // Changes only the last letter, so the length stays the same. Q is used unless the name
    // already ends in it; then R makes sure that the name really differs.
    otherRoom.back() = otherRoom.back() == 'Q' ? 'R' : 'Q';
    // nth picks which occurrence of the name is replaced, and lacking is the end of the message
    // expected.
    struct Row
    {
        const char* what;
        std::string from;
        std::string to;
        int nth;
        const char* lacking;
    };
    const Row rows[] = {
        // The movement target's chunk comes first.
        {"patrol room", patrolRoom, otherRoom, 0, "which the level lacks"},
        {"target character", "Hero", "Herx", 0, "which the level lacks"},
        {"character", "Guard", "Guarx", 0, "which the level lacks"},
        {"ordered target", "Docker", "Dockex", 0, "which the level lacks"},
        {"pending behaviour", "TestForwardStrafe", "TestForwardStrafX", 0, "which no behaviour has"},
        {"behaviour", "TestShootAndCrouch", "TestShootAndCrouck", 0, "which no behaviour has"},
    };
    Duskfall_ArtificialPlayerInput other(&m_level->ai());
    other.attachCharacter(&thug(1));
    O_MemoryFile before;
    other.save(before);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const RenamedSave forged = renamedIn(bytes, row.from, row.to, row.nth);
        // Guards against a name that was not found in the save, which would leave the row with
        // nothing to test.
        ASSERT_FALSE(forged.bytes.empty());
        const std::optional<std::string> refusal = refusalOf<O_MemoryFileException_WrongChunk>(
            forged.bytes, [&](O_MemoryFile& f) { other.load(f, m_level->level().getRoomContainer()); });
        ASSERT_TRUE(refusal.has_value()) << "read";
        // The message must give the field, the byte where the forged name stands, the name itself
        // and who lacks it, so the position returned by renamedIn goes into the expected text.
        EXPECT_NE(refusal->find(namedAt(row.what, forged.at, row.to) + ", " + row.lacking), std::string::npos)
            << *refusal;
        O_MemoryFile after;
        other.save(after);
        ASSERT_EQ(after.getSize(), before.getSize());
        EXPECT_TRUE(std::equal(before.getData(), before.getData() + before.getSize(), after.getData()));
        EXPECT_FALSE(other.isLoading());
    }
    // The unchanged chunk reads.
    EXPECT_FALSE(refusalOf<O_MemoryFileException_WrongChunk>(
        bytes, [&](O_MemoryFile& f) { other.load(f, m_level->level().getRoomContainer()); }));
}

// A number no running game writes is refused naming the value's byte, and the input and its movement target stay as
// they were; an angle and a countdown run below zero are read.
TEST_F(ArtificialPlayerInputTest, aSavedNumberNoGameWritesIsRefusedNamingItsByteAndChangesNothing)
{
    setBehaviour("TestShootAndCrouch");
    frames(2);
    // The movement target's chunk comes first in the input's save. The number of floats it writes
    // on its own is therefore the index of the input's first float.
    const int ownFirst =
        static_cast<int>(saveLoggingFloats([this](O_MemoryFile& f) { target().save(f); }).floats.size());
    // Records the save along with the byte offset of each float written, so a row can name a value
    // by its order and not by a fixed offset.
    const LoggedSave good = saveLoggingFloats([this](O_MemoryFile& f) { ai().save(f); });
    const int count = static_cast<int>(good.floats.size());
    struct Row
    {
        const char* what;
        // Of the input's floats: from 0 its first, the pick countdown; below 0 from the last, the reaction time. The
        // integers stand shift bytes after that float.
        int index;
        unsigned shift;
        bool integer;
        float value;
        bool refused;
    };
    // Each value breaks a rule of its field: countdowns and clocks are not negative, speeds lie
    // from 0 to 1, and a reaction time of 1e30 is out of all range. The yaw step of -0.3 is only a
    // turn to the left and is read. The burst counter stands 4 + 1 bytes after its float: the
    // float's own 4 and one more.
    const Row rows[] = {
        {"random pick countdown", 0, 0, false, -0.5f, true},
        {"random pick counter", 0, 4, true, -1.0f, true},
        {"AI clock", 1, 0, false, -1.0f, true},
        {"reserved value", 2, 0, false, 1.0e30f, true},
        {"path re-evaluation time", -14, 0, false, -0.25f, true},
        {"speed", -13, 0, false, 1.5f, true},
        {"order speed", -12, 0, false, -0.1f, true},
        {"yaw step", -11, 0, false, -0.3f, false},
        {"enemy last seen time", -2, 0, false, -1.0f, true},
        {"burst counter", -2, 4 + 1, true, -3.0f, true},
        {"shots fired", -2, 4 + 1 + 8, true, -1.0f, true},
        {"reaction time", -1, 0, false, 1.0e30f, true},
        {"reaction time", -1, 0, false, 0.25f, false},
    };
    O_MemoryFile before;
    ai(1).save(before);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.what) + " " + std::to_string(row.value));
        // An index from 0 counts on from the input's first float; one below 0 counts back from the
        // end, so -1 is count - 1, the last float. New floats at either end of the input's own
        // would shift these rows.
        const int index = row.index < 0 ? count + row.index : ownFirst + row.index;
        const unsigned at = good.floats[static_cast<std::size_t>(index)] + row.shift;
        const std::vector<unsigned char> forged =
            row.integer ? forgedAt(good.bytes, at, static_cast<int>(row.value)) : forgedAt(good.bytes, at, row.value);
        // Chunks that should be refused go to the Watchman's input and those that should be read
        // go to Docker's. The Watchman's therefore stays untouched and can be compared with the
        // same first save in every row.
        const std::optional<std::string> refusal = refusalOf<O_MemoryFileException_WrongChunk>(
            forged, [&](O_MemoryFile& f) { ai(row.refused ? 1 : 2).load(f, m_level->level().getRoomContainer()); });
        EXPECT_EQ(refusal.has_value(), row.refused) << refusal.value_or("read");
        // The streamed refusal is read only if the check fails, and it can fail only when there is
        // a refusal, so an empty optional is not dereferenced.
        EXPECT_TRUE(!refusal || refusal->find(namedAt(row.what, at)) != std::string::npos) << *refusal;
        O_MemoryFile after;
        ai(1).save(after);
        ASSERT_EQ(after.getSize(), before.getSize());
        EXPECT_TRUE(std::equal(before.getData(), before.getData() + before.getSize(), after.getData()));
        EXPECT_FALSE(ai(1).isLoading());
    }
}

TEST_F(ArtificialPlayerInputTest, theDumpListsItsLabelsThenTheBehaviourThenTheMovementTarget)
{
    // Set before the behaviour, which takes its total reaction time from it. The dump then shows
    // 0.6 as the total while the current countdown is still 0.
    thug().getProperties().setAIActivationReactionTime(0.6f);
    setBehaviour("Crouch");
    DumpCapture dump;
    // The movement target is dumped on its own first. The input's dump must end with exactly this
    // text, so its layout need not be written out here.
    target().dump();
    const std::string movementTarget = dump.take();
    ai().dump();
    EXPECT_EQ(dump.take(), "Artificial player input\n"
                           "===================\n"
                           "Re-evaluate path time: 0.0000\n"
                           "Path to the enemy calculated: 0\n"
                           "Idling: 0\n"
                           "Keep orientation to player: 0\n"
                           "Randomized shooting time elapsed: 0\n"
                           "Randomized shooting time: 0.0000\n"
                           "Go to player: 0\n"
                           "Go to waypoint: 0\n"
                           "Enemy last seen time: 3.0000\n"
                           "Total reaction time: 0.6000\n"
                           "Current reaction time: 0.0000\n"
                           "Path blocked time: 0.0000\n"
                           "\n"
                           "State machine: Crouch\n  Current state:  not selected\n\n"
                           "\n" +
                               movementTarget);
}

TEST_F(ArtificialPlayerInputTest, aCharacterThatLeftTheLevelIsLetGoOf)
{
    ai().onHitBy(&thug(1));
    // Forgetting the player clears the target only. The Watchman, ordered by the hit, stays until
    // it is forgotten in turn, and then the mark of having an ordered target goes with the
    // pointer.
    ai().forgetCharacter(&m_player);
    EXPECT_EQ(ai().getTarget(), nullptr);
    EXPECT_EQ(ai().getOrderedTarget(), &thug(1));
    ai().forgetCharacter(&thug(1));
    EXPECT_EQ(ai().getOrderedTarget(), nullptr);
    EXPECT_FALSE(ai().hasOrderedTarget());
    ai().forgetCharacter(&thug());
    EXPECT_EQ(ai().getCharacter(), nullptr);
    ai().evaluate(inputStep(0.05f)); // nothing left to read
    EXPECT_EQ(ai().getForwardAxis(), 0.0f);
}

// ---- without a level

TEST(DuskfallArtificialPlayerInputTest, anEnemyStartsIdleAndTakesAFreshCloneByName)
{
    // The registry counts the clones in use under the name in lower case. The count is compared
    // with its value before, since other objects may hold clones too.
    const int before = Duskfall_AIStateMachineRegistry::getMap().at("idle").count;
    // An input can be made without a network, so the parts tested here need no level.
    Duskfall_ArtificialPlayerInput input(nullptr);
    EXPECT_EQ(input.getStateMachineName(), "Idle");
    EXPECT_TRUE(input.isPassive());
    EXPECT_TRUE(input.isArtificial());
    EXPECT_EQ(Duskfall_AIStateMachineRegistry::getMap().at("idle").count, before + 1);

    BehaviourTestReceiver enemy;
    ASSERT_TRUE(input.setStateMachine("retreat", enemy.names()));
    // The name is kept as it was asked for, in lower case, although the search ignores letter
    // case.
    EXPECT_EQ(input.getStateMachineName(), "retreat");
    // Replacing the behaviour gave the idle clone back, so the count is where it started.
    EXPECT_EQ(Duskfall_AIStateMachineRegistry::getMap().at("idle").count, before);
    // Sends the on-entry message of the second state, to show that the clone was bound to the
    // names passed in: the call must arrive at this receiver.
    input.getStateMachine()->getState(1).getOnEntry().send();
    EXPECT_EQ(enemy.received, (std::vector<std::string>{"C_KeepOrientationToPlayer(1)"}));
    EXPECT_FALSE(input.setStateMachine("NoSuchBehaviour", enemy.names()));
    // An unknown name is refused and leaves the behaviour in charge as it was.
    EXPECT_EQ(input.getStateMachineName(), "retreat");
    int weapon = 7;
    // When it answers false, the argument must stay as the caller set it, hence the arbitrary 7.
    EXPECT_FALSE(input.getWeaponToSelect(weapon));
    EXPECT_EQ(weapon, 7);
    EXPECT_EQ(input.getPreferredWeapon(), 0);
}

// A character's input object answers the level's C_SetStateMachine checks from the behaviours registered.
TEST(DuskfallArtificialPlayerInputTest, theLocalInputKnowsTheRegisteredBehavioursLetterCaseAside)
{
    Duskfall_LocalCharacterInput local;
    for (const char* name : {"goto", "GOTO", "Crouch", "idleuntilhit"}) {
        EXPECT_TRUE(local.isStateMachineDefined(name)) << name;
    }
    // Only letter case is forgiven: the trailing space in the last name is not trimmed, and an
    // empty name matches nothing.
    for (const char* name : {"NoSuchBehaviour", "", "Goto "}) {
        EXPECT_FALSE(local.isStateMachineDefined(name)) << name;
    }
    const std::vector<std::string> names = local.getStateMachineNames();
    ASSERT_FALSE(names.empty());
    // The place of a name in the list, or the list's size if it is not there. The last check uses
    // this to show that StandAndIdle is listed; the others check that the names come in
    // alphabetical order.
    const auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    EXPECT_LT(at("Crouch"), at("Delay1s"));
    EXPECT_LT(at("Goto"), at("GotoPlayer"));
    EXPECT_LT(at("IdleUntilEnemySeen"), at("IdleUntilHit"));
    EXPECT_LT(at("StandAndIdle"), static_cast<std::ptrdiff_t>(names.size()));
}

} // namespace
