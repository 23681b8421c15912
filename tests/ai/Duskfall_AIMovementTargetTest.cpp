// An enemy's movement target in a level described in code (rooms A, B and C in a row, D apart) with its movement
// network written beside it: orders and their paths, the walk leg by leg, perception and the line of fire between
// sample Thugs and the player, the orientation queries, and the chunk.

#include "ai/navigation/Duskfall_AIMovementTarget.h"

#include "ai/network/X_MovementNode.h"
#include "characters/X_Character.h"
#include "level/Duskfall_Level.h"
#include "messages/X_TimeUpdate.h"
#include "runtime/X_LevelRuntimeExit.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "shareddb/X_SharedDBSkeleton.h"
#include "tests/ai/AINetworkLevel.h"
#include "tests/support/DumpCapture.h"
#include "tests/support/ForgedNumbers.h"
#include "tests/support/MemoryFileBytes.h"
#include "tests/support/SampleCharacters.h"
#include "weapons/X_WeaponArsenal.h"

#include "G_Color.h"
#include "O_MemoryFile.h"
#include "O_Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {
using namespace aitest;
using V3 = M_Vector3Template<float>;
using M3 = M_Matrix3Template<float>;

constexpr float kCentreY = 0.95f; // a sample capsule's centre, just above the floor

// Facing +x instead of +z: the x axis turns to -z.
const M3 kFacingEast(0, 0, -1, 0, 1, 0, 1, 0, 0);
// The third row is the direction faced, so this matrix looks along (-1, 0, 0) and the next one
// along (0, 0, -1); the first row is the turned x axis.
const M3 kFacingWest(0, 0, 1, 0, 1, 0, -1, 0, 0);
const M3 kFacingSouth(-1, 0, 0, 0, 1, 0, 0, 0, -1);

X_TimeUpdate frame(float seconds)
{
    return X_TimeUpdate(seconds, 0.0f, 1.0f);
}

// Catches the NaN or infinity that dividing by the length of a zero vector would put into a
// direction.
bool finite(const V3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Sets up afresh for each test the three rooms in a row with their network file, an enemy in A, a
// player in C, an ally in D, and the movement target that steers the enemy. The members are public
// because the rows of the perception test reach them through an AIMovementTargetTest reference,
// which protected access would not allow.
class AIMovementTargetTest : public ::testing::Test
{
public:
    // When edit is given, it changes the network after it was made from the world and before it is
    // written, so the change is in the file by the time init runs. A null function is skipped.
    explicit AIMovementTargetTest(bool aiEnabled = true, const std::function<void(lw::NetworkDesc&)>& edit = nullptr)
    {
        const lw::WorldDesc world = threeRooms();
        m_level = std::make_unique<AINetworkLevel>(world);
        lw::NetworkDesc network = lw::makeNetwork(world);
        if (edit) {
            edit(network);
        }
        m_level->writeNetworkFile(network);
        m_level->init(aiEnabled);
        // The characters come after the level because the materials of their skins want its
        // drawing engine.
        m_sample = std::make_unique<SampleCharacters>();
        // The enemy looks east along z = 2. The player is 23 away, beyond the visual radius of 15
        // set below, and the ally stands in D, which no exit joins, so a test starts with nobody
        // in sight.
        m_sample->place(m_enemy, "MoverThug", room(0), {2, kCentreY, 2}, kFacingEast);
        m_sample->place(m_ally, "MoverAlly", room(3), {105, kCentreY, 5});
        m_sample->place(m_player, "MoverPlayer", room(2), {25, kCentreY, 5}, M3(), true);
        // With sight reaching 15 and general perception only 1, a player 3 away behind the enemy's
        // back stays unnoticed; one row of the perception test relies on it.
        m_enemy.getProperties().setAIVisualPerceivingRadius(15.0f);
        m_enemy.getProperties().setAIGeneralPerceivingRadius(1.0f);
        // A fixed seed makes whatever draws from O_Random repeat from run to run.
        O_Random::seed(7);
        m_target = std::make_unique<Duskfall_AIMovementTarget>();
        m_target->setGlobalAIObject(&m_level->ai());
        m_target->setCharacter(&m_enemy);
        m_target->setTargetCharacter(&m_player);
    }
    // The debug drawing switch is static and outlives the fixture, so the value found at the start
    // is put back for the tests that follow.
    ~AIMovementTargetTest() override { X_LevelRuntimeRoom::setDebugDrawingEnabled(m_debugDrawing); }

    X_LevelRuntimeRoom* room(int index) { return m_level->room(index); }
    X_GlobalAIObject& ai() { return m_level->ai(); }
    Duskfall_AIMovementTarget& target() { return *m_target; }
    X_MovementNode* nodeAt(int roomIndex, const V3& position) { return ai().findNode(room(roomIndex), position); }
    // Moves without any test, as a teleport would.
    static void put(X_Character& character, X_LevelRuntimeRoom* where, const V3& position, const M3& facing = M3())
    {
        character.place(where, position, facing);
        // Has to follow place, so that the memberships are worked out for the new position and not
        // for the one just left.
        character.updateRoomMemberships();
    }
    X_LevelRuntimeExit* exit(const char* name) { return m_level->level().findExit(name); }

    // Walks the enemy node by node, as its input would steer it, while the order runs and until done holds; the
    // rooms it passed.
    std::vector<X_LevelRuntimeRoom*> walk(const std::function<bool()>& done = nullptr, int steps = 300)
    {
        // Begins with the room the enemy stands in, so a walk that never leaves it returns one
        // entry.
        std::vector<X_LevelRuntimeRoom*> rooms{m_enemy.getRoom()};
        // done is asked before each step, also before the first, so a test can use it as a probe
        // as well as a stop. The step limit ends a walk that would go on for ever.
        for (int i = 0;
             i < steps && target().isMovementTargetSet() && !target().isOrientingCharacter() && !(done && done());
             ++i) {
            target().updateMovement();
            X_MovementNode* next = target().getNextNode();
            // The state is asked again because updateMovement itself may have ended the last leg
            // and begun the turn; the enemy must then stay where it is.
            if (next && !target().isOrientingCharacter()) {
                const V3 p = next->getPosition();
                // Takes x and z from the node but keeps the height of a capsule's centre, and
                // keeps the facing, so walking never turns the enemy.
                put(m_enemy, next->getRoom(), {p.x, kCentreY, p.z}, m_enemy.getMatrix().R);
                // Compares with the last entry only, so a room that is entered a second time is
                // listed a second time.
                if (rooms.back() != next->getRoom()) {
                    rooms.push_back(next->getRoom());
                }
            }
        }
        return rooms;
    }

    // Its initialiser runs before the constructor's body, so it holds the state from before this
    // test.
    const bool m_debugDrawing = X_LevelRuntimeRoom::isDebugDrawingEnabled();
    // Members are destroyed in reverse order: the target, the three characters, the sample and the
    // level last. The level has to stay declared before whatever stands in its rooms.
    std::unique_ptr<AINetworkLevel> m_level;
    std::unique_ptr<SampleCharacters> m_sample;
    X_Character m_enemy;
    X_Character m_ally;
    X_Character m_player;
    std::unique_ptr<Duskfall_AIMovementTarget> m_target; // goes first: its probes may stand in the rooms
};

// ---- orders

class AIMovementTargetDisabledTest : public AIMovementTargetTest
{
protected:
    // TEST_F creates its fixture without arguments, so a different setup needs a class whose
    // default constructor passes them on.
    AIMovementTargetDisabledTest() : AIMovementTargetTest(false) {}
};

TEST_F(AIMovementTargetDisabledTest, ordersWithAIDisabledLogOneLinePerLevelAndAPatrolKeepsItsRoute)
{
    DumpCapture dump;
    target().setMovementTarget(room(0), {5, 0, 5}, M3(), 1.0f);
    target().setMovementTargetCharacter(0.0f);
    target().setMovementTarget(room(1), {15, 0, 5}, M3(), 1.0f);
    // Three orders were refused but one line was logged. take also empties the capture, so the
    // second take below shows that setPatrol added nothing.
    EXPECT_EQ(dump.take(), "Ignoring setMovementTarget (AI was disabled)\n");
    EXPECT_FALSE(target().isMovementTargetSet());
    EXPECT_FALSE(target().isTargetingCharacter());

    target().setPatrol(room(0), {5, 0, 5}, room(1), {15, 0, 5}, room(2), {25, 0, 5}, 1.0f);
    EXPECT_TRUE(target().isPatrolling());
    EXPECT_EQ(target().getPatrolIndex(), 0);
    EXPECT_FALSE(target().isMovementTargetSet()) << "nothing moves";
    EXPECT_EQ(dump.take(), "");
}

TEST_F(AIMovementTargetTest, aChaseReplansByDistanceTimeAndRoom)
{
    struct Row
    {
        const char* what;
        bool seen;
        int room;
        V3 moveTo;
        float frameTime;
        float timerAfter; // 2 after a new plan
    };
    // The chase was planned at (25, 5) in C and its timer already ran down to 1.5.
    const Row rows[] = {
        {"seen, still within 2.5: never", true, 2, {27, kCentreY, 5}, 5.0f, 1.5f},
        {"unseen, within 2.5: the timer runs", false, 2, {27, kCentreY, 5}, 1.0f, 0.5f},
        {"unseen, the timer runs out", false, 2, {25, kCentreY, 5}, 1.6f, 2.0f},
        {"seen, beyond 2.5: at once", true, 2, {28, kCentreY, 5}, 0.0f, 2.0f},
        {"another room: at once", true, 1, {15, kCentreY, 5}, 0.0f, 2.0f},
    };
    // Each row first plans a chase to (25, 5) in C and lets its timer run from 2 to 1.5, then
    // moves the player and looks at what the next call does to the timer.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        put(m_player, room(2), {25, kCentreY, 5});
        // Drops the chase of the row before, so the next call plans a new one instead of
        // continuing.
        target().clearMovementTarget();
        target().setMovementTargetCharacter(0.0f);
        ASSERT_TRUE(target().isTargetingCharacter());
        ASSERT_FALSE(target().getHighLevelPath().empty()) << "from A to C over the exits";
        // An enemy that sees its target does not run the timer down, so the step of 0.5 below
        // needs it unseen.
        target().clearPerception();
        target().setMovementTargetCharacter(0.5f);
        ASSERT_FLOAT_EQ(target().getReplanTimer(), 1.5f);
        // Sight is arranged on the spot: the player is put into A for one scan and moved back
        // afterwards. What a scan found stays valid until the next one, so the enemy still counts
        // the player as seen in C.
        if (row.seen) {
            // In view down the corridor: the enemy faces east and the player stands close in front.
            put(m_player, room(0), {6, kCentreY, 2});
            // Makes a scan due at once; otherwise the time left from an earlier scan could hold it
            // back.
            target().clearVisualScanTime();
            target().update(frame(0.01f));
            ASSERT_TRUE(target().isEnemySeen());
            ASSERT_FLOAT_EQ(target().getReplanTimer(), 1.5f);
        }
        // Planned in C: the player's last chase room stays C unless it changed room.
        put(m_player, room(row.room), row.moveTo);
        target().setMovementTargetCharacter(row.frameTime);
        // Unseen, 1.5 less 1.0 leaves 0.5, while 1.5 less 1.6 falls below zero and brings a new
        // plan with the timer at 2. Seen and 2 from the planned point, even 5 seconds leave 1.5;
        // seen and 3 from it, the plan is renewed without any time passing.
        EXPECT_FLOAT_EQ(target().getReplanTimer(), row.timerAfter);
    }
}

TEST_F(AIMovementTargetTest, aChaseOfATargetOnTheEnemysOwnNodeTurnsAtOnce)
{
    // Nodes lie 1 apart at the half units, so (2.5, 2.5) and (2.7, 2.3) both belong to the node at
    // (2.5, 2.5). Start and goal are then one node and there is no leg to walk, but the chase
    // itself stays set.
    put(m_enemy, room(0), {2.5f, kCentreY, 2.5f});
    put(m_player, room(0), {2.7f, kCentreY, 2.3f});
    target().setMovementTargetCharacter(0.0f);
    EXPECT_TRUE(target().getHighLevelPath().empty());
    EXPECT_TRUE(target().getLowLevelPath().empty());
    EXPECT_TRUE(target().isOrientingCharacter());
    EXPECT_TRUE(target().isMovementTargetSet());
}

// ---- requests and following

TEST_F(AIMovementTargetTest, requestsPlanOneLegInTheRoomAndLegsThroughTheExitsOtherwise)
{
    struct Row
    {
        const char* what;
        int room;
        V3 goal;
        bool highLevel;
        bool orienting;
    };
    const Row rows[] = {
        {"goal in the start's room: one leg", 0, {8, 0, 2}, false, false},
        {"start node is the goal node: turning at once", 0, {2.6f, 0, 2.4f}, false, true},
        {"goal two rooms on: the first leg to the first entry node", 2, {25, 0, 5}, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Puts the enemy exactly on a node and drops the last order, so the rows do not depend on
        // each other.
        put(m_enemy, room(0), {2.5f, kCentreY, 2.5f}, kFacingEast);
        target().clearMovementTarget();
        target().setMovementTarget(room(row.room), row.goal, M3(), 1.0f);
        EXPECT_TRUE(target().isMovementTargetSet());
        EXPECT_EQ(target().isOrientingCharacter(), row.orienting);
        EXPECT_EQ(!target().getHighLevelPath().empty(), row.highLevel);
        // The low level path is empty just when there is nothing to walk; in the third row it
        // holds the first leg, and the high level path the way through the exits.
        EXPECT_EQ(target().getLowLevelPath().empty(), row.orienting);
        if (!row.orienting) {
            ASSERT_FALSE(target().getLowLevelPath().empty());
            EXPECT_EQ(target().getLowLevelPath().front()->getRoom(), room(0)) << "each leg keeps to one array";
            // A leg just planned has no real reach yet, and kLargest stands for that;
            // updateMovement sets 0.35 or 2 on the way.
            EXPECT_EQ(target().getReachRadius(), Duskfall_AIMovementTarget::kLargest);
            EXPECT_TRUE(finite(target().getMovementDirection()));
        }
    }
}

TEST_F(AIMovementTargetTest, aWalkThroughTwoExitsEndsTurningAndTheTurnEndsWithinATenthOfADegree)
{
    target().setMovementTarget(room(2), {25, 0, 5}, M3(), 1.0f);
    const int firstLength = target().getPathLength();
    EXPECT_GT(firstLength, 5);
    bool tightSeen = false;
    std::vector<X_LevelRuntimeRoom*> rooms{m_enemy.getRoom()};
    // Steps by hand, without the walk helper, because the reach has to be compared with the path
    // after each update, before the enemy is moved.
    for (int i = 0; i < 300 && target().isMovementTargetSet() && !target().isOrientingCharacter(); ++i) {
        target().updateMovement();
        X_MovementNode* next = target().getNextNode();
        if (!next || target().isOrientingCharacter()) {
            continue;
        }
        const std::size_t left = target().getLowLevelPath().size();
        // Leaves out the moments between two legs, when the reach is kLargest and belongs to no
        // node.
        if (target().getReachRadius() < 1.0e30f && left > 0) {
            // left counts the nodes still in the leg, the next one included. The last two are
            // tight whatever their openness, and so is a node whose openness is below 0.75.
            const bool tight = left <= 2 || next->getOpenness() < 0.75f;
            EXPECT_FLOAT_EQ(target().getReachRadius(), tight ? 0.35f : 2.0f);
            tightSeen = tightSeen || left <= 2;
        }
        EXPECT_TRUE(finite(target().getMovementDirection()));
        const V3 p = next->getPosition();
        // The enemy faces east the whole way, so at the goal a quarter turn to the ordered +z is
        // left and the turning can be watched.
        put(m_enemy, next->getRoom(), {p.x, kCentreY, p.z}, kFacingEast);
        if (rooms.back() != next->getRoom()) {
            rooms.push_back(next->getRoom());
        }
    }
    EXPECT_TRUE(tightSeen) << "the last two nodes of a leg are reached within 0.35";

    ASSERT_TRUE(target().isOrientingCharacter());
    EXPECT_TRUE(target().isMovementTargetSet());
    // No nodes are left, yet the order still stands until the turn is done.
    EXPECT_EQ(target().getPathLength(), 0);
    EXPECT_EQ(m_enemy.getRoom(), room(2));
    EXPECT_EQ(rooms, (std::vector<X_LevelRuntimeRoom*>{room(0), room(1), room(2)})) << "leg by leg through B";

    // The wanted orientation faces +z: facing east the turn goes on, 0.05 degree off it ends.
    target().updateMovement();
    EXPECT_TRUE(target().isOrientingCharacter());
    // 0.05 degree in radians, about 0.00087: inside the tenth of a degree that ends a turn. The
    // matrix below faces (sin, 0, cos) of it, almost +z.
    const float off = 0.05f * 0.017453292f;
    put(m_enemy, m_enemy.getRoom(), m_enemy.getPosition(),
        M3(std::cos(off), 0, -std::sin(off), 0, 1, 0, std::sin(off), 0, std::cos(off)));
    target().updateMovement();
    EXPECT_FALSE(target().isOrientingCharacter());
    EXPECT_FALSE(target().isMovementTargetSet());
}

// Room A's grid made open ground, but for the node at (5.5, 0.5), which is just too narrow.
void openUpA(lw::NetworkDesc& network)
{
    // rooms[0] is A. With nodes 1 apart, the tolerance of 0.1 picks a single one, and 0.74 lies
    // just under the 0.75 at which a node counts as open.
    for (lw::NetworkNodeDesc& node : network.rooms[0].grid.nodes) {
        const bool narrow = std::fabs(node.position.x - 5.5f) < 0.1f && std::fabs(node.position.z - 0.5f) < 0.1f;
        node.openness = narrow ? 0.74f : 0.9f;
    }
}

class AIMovementTargetOpenGroundTest : public AIMovementTargetTest
{
protected:
    AIMovementTargetOpenGroundTest() : AIMovementTargetTest(true, openUpA) {}
};

TEST_F(AIMovementTargetOpenGroundTest, nodesAreReachedWithinTwoOnOpenGroundElseWithin035)
{
    put(m_enemy, room(0), {0.5f, kCentreY, 0.5f}, kFacingEast);
    target().setMovementTarget(room(0), {9.5f, 0, 0.5f}, M3(), 1.0f);
    // The nodes from x 0.5 to 9.5, the start's own included; no corner could be cut on a straight
    // row.
    ASSERT_EQ(target().getLowLevelPath().size(), 10u) << "straight along the row";
    std::vector<std::pair<float, float>> reached; // next node's x, reach radius
    // done works as a probe here: it notes the node and the reach before each step and returns
    // false, so it never stops the walk.
    walk([&] {
        if (target().getNextNode() && target().getReachRadius() < 1.0e30f) {
            reached.emplace_back(target().getNextNode()->getPosition().x, target().getReachRadius());
        }
        return false;
    });
    // Nine entries for ten nodes: at the first call the reach is still kLargest, so nothing is
    // noted for the start. 5.5 is tight for its openness, 8.5 and 9.5 for being the last two.
    const std::vector<std::pair<float, float>> expected = {{1.5f, 2.0f}, {2.5f, 2.0f},  {3.5f, 2.0f},
                                                           {4.5f, 2.0f}, {5.5f, 0.35f}, {6.5f, 2.0f},
                                                           {7.5f, 2.0f}, {8.5f, 0.35f}, {9.5f, 0.35f}};
    EXPECT_EQ(reached, expected) << "openness 0.74 and the last two nodes are tight";
    EXPECT_TRUE(target().isOrientingCharacter());
}

TEST_F(AIMovementTargetTest, smoothingCutsEveryOtherCornerOfAStaircaseOnly)
{
    X_MovementNode* start = nodeAt(0, {0.5f, 0, 0.5f});
    X_MovementNode* goal = nodeAt(0, {9.5f, 0, 9.5f});
    X_MovementPath raw;
    // Asks the AI object directly for the path between the nodes that the order below also joins,
    // to have the uncut path for comparison.
    ai().findLowLevelPath(start, goal, raw, false, false);
    put(m_enemy, room(0), {0.5f, kCentreY, 0.5f});
    target().setMovementTarget(room(0), {9.5f, 0, 9.5f}, M3(), 1.0f);
    const X_MovementPath& smooth = target().getLowLevelPath();
    ASSERT_LT(smooth.size(), raw.size()) << "a diagonal is a staircase of corners";
    // What is left is the raw path less single nodes: never two neighbours, never an end.
    std::size_t j = 0;
    bool lastCut = false;
    // Walks both paths together: j stands on the next kept node, and a raw node that does not
    // match it was cut. From a, b, c, d, e the result a, c, e passes, while a, d, e fails because
    // b and c are neighbours.
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (j < smooth.size() && smooth[j] == raw[i]) {
            ++j;
            lastCut = false;
            continue;
        }
        EXPECT_FALSE(lastCut) << "two neighbours cut at " << i;
        EXPECT_NE(i, 0u);
        EXPECT_NE(i + 1, raw.size());
        lastCut = true;
    }
    // Reaching the end of the smoothed path proves that its nodes all come from the raw path and
    // in the same order.
    EXPECT_EQ(j, smooth.size());
}

TEST(AIMovementTargetCornerTest, aCornerGoesOnlyWhenTheOtherTwoCornersOfItsSquareExist)
{
    // a, its neighbours along slots s and t, and the corner both reach: a full square of grid cells.
    const int pairs[4][2] = {{0, 3}, {0, 1}, {1, 2}, {3, 2}};
    // A target with neither character nor AI object is enough, as the answer rests on the links
    // between the nodes.
    const Duskfall_AIMovementTarget target;
    for (const auto& pair : pairs) {
        const int s = pair[0];
        const int t = pair[1];
        SCOPED_TRACE(::testing::Message() << "slots " << s << ", " << t);
        X_MovementNode a, b, c, d;
        // The links are set one way, from a towards c: b lies along s, d along t, and c is reached
        // from b by t and from d by s. The way round by b and the way round by d are then both
        // complete.
        a.setLink(s, &b);
        a.setLink(t, &d);
        b.setLink(t, &c);
        d.setLink(s, &c);
        EXPECT_TRUE(target.canSkipCorner(&a, &b, &c)) << "round by s then t";
        EXPECT_TRUE(target.canSkipCorner(&a, &d, &c)) << "round by t then s";
        EXPECT_FALSE(target.canSkipCorner(&a, &b, &b)) << "no corner";
        EXPECT_FALSE(target.canSkipCorner(&a, &b, nullptr));
        // Breaks the way by d while a, b, c stays whole, so a refusal can only come from the other
        // half of the square.
        d.setLink(s, nullptr);
        EXPECT_FALSE(target.canSkipCorner(&a, &b, &c)) << "the far corner's link is missing: a wall cuts across";
        a.setLink(t, nullptr);
        EXPECT_FALSE(target.canSkipCorner(&a, &b, &c)) << "the other corner is missing";
    }
}

TEST_F(AIMovementTargetTest, aChaseThatCameCloseStopsWalkingAndKeepsTurningToItsTarget)
{
    put(m_player, room(0), {5, kCentreY, 2});
    target().setMovementTargetCharacter(0.0f);
    ASSERT_FALSE(target().getLowLevelPath().empty());
    // Ends at the start of the turn; without that state a chase, which never finishes, would use
    // up all steps.
    walk();
    EXPECT_TRUE(target().isOrientingCharacter());
    EXPECT_TRUE(target().isMovementTargetSet());
    EXPECT_TRUE(target().getLowLevelPath().empty());
    // With the enemy's own x and a larger z, the direction to the player is exactly +z, so the
    // third row of the wanted orientation must have z 1.
    put(m_player, room(0), {m_enemy.getPosition().x, kCentreY, 8});
    target().updateMovement();
    const V3 facing = target().getTargetOrientation().row[2];
    EXPECT_NEAR(facing.z, 1.0f, 1e-4f) << "the turn follows the target";
    EXPECT_TRUE(target().isMovementTargetSet()) << "a chase never finishes by itself";
}

TEST_F(AIMovementTargetTest, standingOnTheGoalNodeKeepsAFiniteDirection)
{
    // (2, 2) lies midway between nodes, so the node found is asked for its own position. Enemy and
    // goal then coincide and the vector between them has no length, the case in which a careless
    // division gives NaN.
    X_MovementNode* node = nodeAt(0, {2, 0, 2});
    put(m_enemy, room(0), node->getPosition());
    target().setMovementTarget(room(0), node->getPosition(), M3(), 1.0f);
    EXPECT_TRUE(target().isOrientingCharacter());
    EXPECT_TRUE(finite(target().getMovementDirection()));
    EXPECT_TRUE(finite(target().getMoveVector()));
}

// A network whose node nearest to (5, 5) in A links nowhere and is reached from nowhere.
void isolateMiddleOfA(lw::NetworkDesc& network)
{
    std::vector<lw::NetworkNodeDesc>& nodes = network.rooms[0].grid.nodes;
    int isolated = 0;
    float best = 1.0e9f;
    // Finds the node with the smallest sum of the distances in x and z from (5.5, 5.5), which
    // works without knowing how the nodes are numbered.
    for (const lw::NetworkNodeDesc& node : nodes) {
        const float d = std::fabs(node.position.x - 5.5f) + std::fabs(node.position.z - 5.5f);
        if (d < best) {
            best = d;
            isolated = node.id;
        }
    }
    for (lw::NetworkNodeDesc& node : nodes) {
        if (node.id == isolated) {
            // 0 stands for no link. The count and the incoming list are cleared with the links, so
            // the three keep describing the same network.
            node.links = {0, 0, 0, 0};
            node.linkCount = 0;
            node.incoming.clear();
            continue;
        }
        // The neighbours lose their links to the node too, and each lost link lowers their count;
        // otherwise a path could still enter the middle.
        for (int& link : node.links) {
            if (link == isolated) {
                link = 0;
                --node.linkCount;
            }
        }
        std::erase(node.incoming, isolated);
    }
}

class AIMovementTargetIsolatedNodeTest : public AIMovementTargetTest
{
protected:
    AIMovementTargetIsolatedNodeTest() : AIMovementTargetTest(true, isolateMiddleOfA) {}
};

TEST_F(AIMovementTargetIsolatedNodeTest, noLegStopsTheWalkWithALogLine)
{
    DumpCapture dump;
    // The goal belongs to the cut-off node, so the search for the one leg fails within the order
    // itself and the order is dropped at once.
    target().setMovementTarget(room(0), {5.5f, 0, 5.5f}, M3(), 1.0f);
    EXPECT_FALSE(target().isMovementTargetSet());
    EXPECT_EQ(target().getNextNode(), nullptr);
    EXPECT_EQ(dump.take(), "No path found for " + std::string(m_enemy.getName().c_str()) +
                               " -- target \"A\" (5.5000, 0.0000, 5.5000)\n");
}

TEST_F(AIMovementTargetIsolatedNodeTest, aPatrolSkipsAnUnreachablePointAndEndsWithNoneReachable)
{
    DumpCapture dump;
    target().setPatrol(room(0), {8.5f, 0, 2.5f}, room(0), {5.5f, 0, 5.5f}, room(1), {15, 0, 5}, 1.0f);
    // Stops as soon as the index leaves 0, which is when the first point is done and the next one
    // is chosen.
    walk([this] { return target().getPatrolIndex() != 0; });
    // At the first point the second could not be reached: the walk goes on to the third.
    EXPECT_TRUE(target().isPatrolling());
    // Index 1 was tried and gave the log line checked below, then index 2 in B was found
    // reachable.
    EXPECT_EQ(target().getPatrolIndex(), 2);
    EXPECT_NE(dump.take().find("No path found"), std::string::npos);

    // From the middle node nothing leads anywhere.
    put(m_enemy, room(0), {5.5f, kCentreY, 5.5f});
    // From the cut-off node none of the three points can be reached, so the patrol ends within the
    // call.
    target().setPatrol(room(0), {8.5f, 0, 2.5f}, room(1), {15, 0, 5}, room(0), {2.5f, 0, 2.5f}, 1.0f);
    EXPECT_FALSE(target().isMovementTargetSet());
    // The first point is now the enemy's own node, which needs no path, so the patrol gets as far
    // as turning.
    target().setPatrol(room(0), {5.5f, 0, 5.5f}, room(1), {15, 0, 5}, room(0), {2.5f, 0, 2.5f}, 1.0f);
    ASSERT_TRUE(target().isOrientingCharacter()) << "standing on the first point";
    // Faces the enemy to +z, which completes the turn. The next update then looks for a further
    // point, finds neither reachable and ends the order.
    put(m_enemy, room(0), {5.5f, kCentreY, 5.5f}, M3());
    target().updateMovement();
    EXPECT_FALSE(target().isMovementTargetSet()) << "turned to the point, the order is done";
}

// ---- perception

TEST_F(AIMovementTargetTest, perceptionByGroupExitsDamageAndSight)
{
    struct Row
    {
        const char* what;
        std::function<void(AIMovementTargetTest&)> arrange;
        bool seen;
        bool perceived;
        float scanTimeAfter;
    };
    const Row rows[] = {
        {"group 1 at 9 within 10: perceived though behind",
         [](AIMovementTargetTest& t) {
             // 9 apart and within the 10 of group 1. The enemy faces east with the player to the
             // west, so sight plays no part.
             put(t.m_enemy, t.room(0), {9.5f, kCentreY, 3}, kFacingEast);
             put(t.m_player, t.room(0), {0.5f, kCentreY, 3});
             t.m_player.getProperties().setActivationGroup1(true);
         },
         false, true, 0.0f},
        {"group 2 at 19 within 20, two rooms on",
         [](AIMovementTargetTest& t) {
             // 19 apart and within the 20 of group 2, again with the enemy's back to the player.
             put(t.m_enemy, t.room(0), {5, kCentreY, 5}, kFacingWest);
             put(t.m_player, t.room(2), {24, kCentreY, 5});
             t.m_player.getProperties().setActivationGroup2(true);
         },
         false, true, 0.0f},
        {"an exit with AI activation off: neither heard nor seen",
         [](AIMovementTargetTest& t) {
             // The player is 4 ahead, in front and in group 1, so the exit switched off below is
             // what hides it from both senses.
             put(t.m_enemy, t.room(0), {8, kCentreY, 5}, kFacingEast);
             put(t.m_player, t.room(1), {12, kCentreY, 5});
             t.m_player.getProperties().setActivationGroup1(true);
             t.exit("AToB")->setAIActivationEnabled(false);
         },
         false, false, 0.0f},
        {"getting damage: perceived at any distance",
         [](AIMovementTargetTest& t) {
             // About 28 apart with the enemy facing away and no group set, so the damage alone
             // makes it notice the player.
             put(t.m_enemy, t.room(0), {1, kCentreY, 5}, kFacingWest);
             put(t.m_player, t.room(2), {29, kCentreY, 9});
             t.m_enemy.getProperties().setGettingDamage(true);
         },
         false, true, 0.0f},
        {"target behind: no scan",
         [](AIMovementTargetTest& t) {
             put(t.m_enemy, t.room(0), {5, kCentreY, 2}, kFacingWest);
             put(t.m_player, t.room(0), {8, kCentreY, 2});
         },
         false, false, 0.0f},
        {"in front and in range: seen, the next scan in 0.2 s",
         [](AIMovementTargetTest& t) {
             // 6 ahead, within the visual radius of 15 and with nothing between them.
             put(t.m_enemy, t.room(0), {2, kCentreY, 2}, kFacingEast);
             put(t.m_player, t.room(0), {8, kCentreY, 2});
         },
         true, true, 0.2f},
        {"in front behind the pillar: not seen",
         [](AIMovementTargetTest& t) {
             // Along z = 8 the pillar, x 4 to 6 and z 7 to 9, stands between them. The scan still
             // takes place, so its time is 0.2 although nothing was seen.
             put(t.m_enemy, t.room(0), {2, kCentreY, 8}, kFacingEast);
             put(t.m_player, t.room(0), {8, kCentreY, 8});
         },
         false, false, 0.2f},
        {"in front beyond the visual radius: not seen",
         [](AIMovementTargetTest& t) {
             // 17 apart, beyond the 15 of sight: no scan is made and its time stays 0.
             put(t.m_enemy, t.room(0), {2, kCentreY, 5}, kFacingEast);
             put(t.m_player, t.room(1), {19, kCentreY, 5});
         },
         false, false, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The rows share the characters and the level, so whatever a row may switch is set back
        // before the next one is arranged.
        m_player.getProperties().setActivationGroup1(false);
        m_player.getProperties().setActivationGroup2(false);
        m_enemy.getProperties().setGettingDamage(false);
        exit("AToB")->setAIActivationEnabled(true);
        // Forgets what the last row perceived, which would otherwise be remembered for the
        // interest time, and makes a scan due in this update.
        target().clearPerception();
        target().clearVisualScanTime();
        row.arrange(*this);
        target().update(frame(0.05f));
        EXPECT_EQ(target().isEnemySeen(), row.seen);
        EXPECT_EQ(target().isEnemyPerceived(), row.perceived);
        EXPECT_FLOAT_EQ(target().getVisualScanTime(), row.scanTimeAfter);
    }
}

TEST_F(AIMovementTargetTest, sightScansEveryFifthOfASecondAtVaryingPointsOfTheBody)
{
    put(m_enemy, room(0), {2, kCentreY, 2}, kFacingEast);
    put(m_player, room(0), {8, kCentreY, 2});
    std::vector<V3> points;
    // Twelve steps of 0.05 make 0.6 s. The first scans and sets the time to 0.2, which four more
    // steps use up, so the scans fall on steps 1, 5 and 9 and give three points.
    for (int i = 0; i < 12; ++i) {
        const float before = target().getVisualScanTime();
        target().update(frame(0.05f));
        // A time of exactly 0.2 can only be one set in this update, since any later step has
        // already taken something off.
        if (target().getVisualScanTime() == 0.2f) {
            EXPECT_LE(before, 0.05f + 1e-6f) << "a scan only once the last one is 0.2 s old";
            points.push_back(target().getSightTargetPoint());
        }
        // Holds between the scans as well, because the last result stays in force.
        EXPECT_TRUE(target().isEnemySeen());
    }
    ASSERT_EQ(points.size(), 3u);
    EXPECT_FALSE(points[0] == points[1]);
    EXPECT_FALSE(points[1] == points[2]);
    for (const V3& p : points) {
        // The point strays sideways from the body's middle by at most 0.35 * 0.9 = 0.315.
        EXPECT_NEAR(p.x, 8.0f, 0.35f * 0.9f + 1e-4f) << "in the body's width";
        EXPECT_GE(p.y - m_player.getPosition().y + 1e-4f, 0.1f + m_player.getCameraTargetOffset().y);
    }
}

TEST_F(AIMovementTargetTest, anEnemyIsForgottenAfterItsInterestTimeAndActivatesAgainAfterTheTimeout)
{
    put(m_enemy, room(0), {2, kCentreY, 2}, kFacingEast);
    put(m_player, room(0), {8, kCentreY, 2});
    target().update(frame(0.05f));
    ASSERT_TRUE(target().isEnemyPerceived());
    EXPECT_TRUE(m_enemy.getProperties().sendsOnActivateMessages());
    // Clears the flag that the first sighting set, so that finding it set at the end proves a
    // second activation.
    m_enemy.getProperties().setSendOnActivateMessages(false);
    target().resetActivationTimeout(true);
    EXPECT_FALSE(target().isActivationTimeoutOver());

    // About 7 away, far beyond the general radius of 1.
    put(m_player, room(0), {0.5f, kCentreY, 9}); // behind and out of hearing
    // 0.2 s uses up the time left from the scan, so the state is worked out again and the player
    // is no longer seen.
    target().update(frame(0.2f));                // seen stays what the last scan found until the next
    EXPECT_FALSE(target().isEnemySeen());
    // 0.2 s and 47 times 0.1 s make 4.9 s since the player was last seen, just short of the
    // interest time of 5; the 0.2 s that follow pass it.
    for (int i = 0; i < 47; ++i) {
        target().update(frame(0.1f));
    }
    EXPECT_TRUE(target().isEnemyPerceived()) << "4.9 s later";
    target().update(frame(0.2f));
    EXPECT_FALSE(target().isEnemyPerceived()) << "5.1 s later";
    EXPECT_TRUE(target().isActivationTimeoutOver());

    // Back in plain view: since the enemy had forgotten the player and the timeout is over, this
    // sighting counts as a new one.
    put(m_player, room(0), {8, kCentreY, 2});
    target().update(frame(0.05f));
    EXPECT_TRUE(target().isEnemyPerceived());
    EXPECT_TRUE(m_enemy.getProperties().sendsOnActivateMessages()) << "the behaviour hears OnActivate again";
}

TEST_F(AIMovementTargetTest, roomsThatNoLongerJoinHideTheTarget)
{
    put(m_enemy, room(0), {2, kCentreY, 2}, kFacingEast);
    put(m_player, room(0), {8, kCentreY, 2});
    target().update(frame(0.05f));
    ASSERT_TRUE(target().isEnemySeen());
    put(m_player, room(3), {105, kCentreY, 5});
    // Half a second is enough for a new scan but far less than the 5 s of interest, so seen and
    // perceived part here.
    target().update(frame(0.5f));
    EXPECT_FALSE(target().isEnemySeen());
    // D cannot be reached through any exit, so there is no distance, and kLargest stands for that.
    EXPECT_EQ(target().getDistanceToTarget(), Duskfall_AIMovementTarget::kLargest);
    EXPECT_TRUE(target().isEnemyPerceived()) << "still remembered for its interest time";
}

// ---- line of fire

TEST_F(AIMovementTargetTest, theLineOfFireIsBlockedByAnAllyAndMarksWhoIsAimedAt)
{
    struct Row
    {
        const char* what;
        V3 ally;
        bool allyDying;
        bool blocked;
        bool allyAimedAt;
        bool playerAimedAt;
    };
    const Row rows[] = {
        {"an ally in the line", {5, kCentreY, 2}, false, true, true, false},
        {"the target first", {9, kCentreY, 2}, false, false, false, true},
        {"a dying ally is looked through", {5, kCentreY, 2}, true, false, false, true},
        {"nobody: the wall", {105, kCentreY, 5}, false, false, false, false},
    };
    X_WeaponArsenal* arsenal = m_enemy.getWeaponArsenal();
    ASSERT_NE(arsenal, nullptr);
    // The ID alone does not change the weapon: the flag marks the change, and applyWeaponChange
    // carries it out and brings the crosshair that is checked next.
    m_enemy.getProperties().setCurrentWeaponID(arsenal->getWeaponIDByName("Pistol"));
    m_enemy.getProperties().setWeaponChanged(true);
    m_enemy.applyWeaponChange();
    // The reach has to exceed the 8 from the enemy to A's east wall, or the last row would end in
    // mid-air.
    ASSERT_EQ(m_enemy.getCrosshair().getDistance(), 100.0f) << "the pistol's crosshair reaches 100";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Everything lies on the line z = 2: the enemy at 2, the player at 7, the ally at 5 before
        // it or at 9 behind it, and the wall at 10.
        put(m_enemy, room(0), {2, kCentreY, 2}, kFacingEast);
        put(m_player, room(0), {7, kCentreY, 2});
        if (row.playerAimedAt || row.allyAimedAt) {
            put(m_ally, room(0), row.ally);
        } else {
            // When nobody is to be aimed at, both others go to D, so the line meets nothing in A
            // but the wall.
            put(m_player, room(3), {105, kCentreY, 8});
            put(m_ally, room(3), row.ally);
        }
        m_ally.getProperties().setDyingOrDead(row.allyDying);
        // The marks are left on the characters aimed at, so those of the last row are wiped before
        // the next line is cast.
        m_ally.getProperties().setAllyAiming(false);
        m_player.getProperties().setEnemyAiming(false);
        target().updateLineOfFire(frame(0.016f));
        EXPECT_EQ(target().isLineOfFireBlocked(), row.blocked);
        EXPECT_EQ(m_ally.getProperties().isAllyAiming(), row.allyAimedAt);
        EXPECT_EQ(m_player.getProperties().isEnemyAiming(), row.playerAimedAt);
        if (!row.allyAimedAt && !row.playerAimedAt) {
            // At z = 2 the wall is solid; the opening to B spans z 4 to 6, and a line through it
            // would not end here.
            EXPECT_NEAR(target().getLineOfFireEnd().x, 10.0f, 0.1f) << "the line ends at the wall";
        }
    }
}

TEST_F(AIMovementTargetTest, withTheUpdateFlagTheLinesAreDrawnInTheirColours)
{
    // The switch is static; the fixture's destructor sets it back.
    X_LevelRuntimeRoom::setDebugDrawingEnabled(true);
    room(0)->setDrawn(true);
    put(m_enemy, room(0), {2, kCentreY, 2}, kFacingEast);
    put(m_player, room(0), {8, kCentreY, 2});
    // Gives the enemy a path to walk, so that a move vector and path lines exist besides the two
    // lines towards the player.
    target().setMovementTarget(room(0), {8, 0, 8}, M3(), 1.0f);
    target().update(frame(0.05f));
    // The drawing switch and the drawn room are not enough; the character's own flag, set next, is
    // needed too.
    EXPECT_EQ(room(0)->getDebugLineCount(), 0) << "only for a character asked to show its update";

    m_enemy.getProperties().setUpdateRequired(true);
    target().update(frame(0.05f));
    std::vector<G_Color> colours;
    for (int i = 0; i < room(0)->getDebugLineCount(); ++i) {
        colours.push_back(room(0)->getDebugLine(i)->colour);
    }
    const auto has = [&](G_Color c) { return std::find(colours.begin(), colours.end(), c) != colours.end(); };
    EXPECT_TRUE(has(G_Color(0, 255, 255, 255))) << "a free line of fire";
    // The sight line has two possible colours, and either will do here.
    EXPECT_TRUE(has(G_Color(255, 255, 255, 255)) || has(G_Color(0, 0, 255, 255))) << "the sight line";
    EXPECT_TRUE(has(G_Color(255, 0, 0, 255))) << "the move vector";
    // Line of fire, sight line and move vector make three; whatever is beyond them belongs to the
    // path.
    EXPECT_GT(colours.size(), 3u) << "the path's lines too";
}

// ---- orientation

TEST_F(AIMovementTargetTest, whereTheTargetIsAgainstTheFacing)
{
    struct Row
    {
        const char* what;
        V3 player;
        bool left, right, behind, facing;
    };
    // The enemy at (5, 5) faces +z; its x axis is +x.
    const Row rows[] = {
        {"ahead", {5, kCentreY, 8}, false, false, false, true},
        {"straight behind", {5, kCentreY, 2}, false, false, true, false},
        {"towards -x", {2, kCentreY, 5}, true, false, false, false},
        {"towards +x and ahead", {8, kCentreY, 8}, false, true, false, false},
        {"straight above", {5, 8, 5}, false, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The default matrix faces +z, so left is -x and right is +x.
        put(m_enemy, room(0), {5, kCentreY, 5});
        put(m_player, room(0), row.player);
        EXPECT_EQ(target().isTargetOnLeft(0.0f), row.left);
        EXPECT_EQ(target().isTargetOnRight(0.0f), row.right);
        // For these positions the coarse queries have to give the same answers as the exact ones.
        EXPECT_EQ(target().isTargetOnLeftCoarse(), row.left);
        EXPECT_EQ(target().isTargetOnRightCoarse(), row.right);
        EXPECT_EQ(target().isTargetBehind(0.0f), row.behind);
        // The tolerance is in radians: 0.01 is about half a degree, so the target at 45 degrees
        // does not count as faced.
        EXPECT_EQ(target().isFacingTarget(0.01f, 0.0f), row.facing);
        if (row.behind) {
            // 3.2 is more than pi and would cover any angle, so the refusal must come from the
            // target being behind and not from the angle.
            EXPECT_FALSE(target().isFacingTarget(3.2f, 0.0f)) << "whatever the tolerance";
            EXPECT_FALSE(target().needsNegativePitch(5.0f));
            EXPECT_FALSE(target().needsPositivePitch(-5.0f));
        }
    }
    // An offset turns the axes: a quarter turn makes the target on the left ahead.
    put(m_player, room(0), {2, kCentreY, 5});
    // The enemy still stands at (5, 5) facing +z from the last row, so the target at -x is a
    // quarter turn off, and the offset makes up for just that.
    EXPECT_TRUE(target().isFacingTarget(0.01f, std::acos(-1.0f) / 2));
}

TEST_F(AIMovementTargetTest, thePitchQueriesAnswerAboveOneDegreeOnly)
{
    put(m_enemy, room(0), {2, kCentreY, 5}, kFacingEast);
    put(m_player, room(0), {8, kCentreY, 5});
    // The height at which the aim's line runs level to the target.
    const float level = m_enemy.getCameraTargetOffset().y +
                        (m_enemy.getSkeleton() ? m_enemy.getSkeleton()->getDefaultAimingPointOffset().y : 0.0f);
    struct Row
    {
        float h;
        bool negative, positive;
    };
    // The target is 6 away, where one degree makes a height of about 0.1. A difference of 0.05 is
    // about half a degree and asks for nothing; a difference of 1 is about 9.5 degrees and asks
    // for a pitch, negative above the level height and positive below it.
    const Row rows[] = {
        {level, false, false}, {level + 0.05f, false, false}, {level + 1.0f, true, false}, {level - 1.0f, false, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.h);
        EXPECT_EQ(target().needsNegativePitch(row.h), row.negative);
        EXPECT_EQ(target().needsPositivePitch(row.h), row.positive);
    }
    // Directly overhead there is no horizontal distance to measure an angle against, and both
    // queries answer no.
    put(m_player, room(0), {2, 8, 5});
    EXPECT_FALSE(target().needsNegativePitch(0.0f)) << "straight above";
    EXPECT_FALSE(target().needsPositivePitch(0.0f));
}

TEST_F(AIMovementTargetTest, aMovementDirectionStraightBehindCountsAsOnTheLeft)
{
    put(m_enemy, room(0), {2.5f, kCentreY, 2.5f});
    // The order leads to the enemy's own node, so it turns at once and the wanted facing, -z, is
    // exactly opposite to its own.
    target().setMovementTarget(room(0), {2.5f, 0, 2.5f}, kFacingSouth, 1.0f);
    ASSERT_TRUE(target().isOrientingCharacter());
    EXPECT_TRUE(target().isMovementDirectionBehind(0.0f));
    // At 180 degrees neither side is nearer; left is chosen and right denied, so a turn gets one
    // clear direction.
    EXPECT_TRUE(target().isMovementDirectionOnLeft(0.0f));
    EXPECT_FALSE(target().isMovementDirectionOnRight(0.0f));
    // A tolerance above pi does not help here either.
    EXPECT_FALSE(target().isFacingMovementDirection(3.2f, 0.0f));
    target().clearMovementTarget();
    EXPECT_FALSE(target().isMovementDirectionOnLeft(0.0f)) << "no order, no direction";
}

TEST(AIMovementTargetDirectionTest, chooseDirectionTakesTheBestCardinalOrTheQuadrantsDiagonal)
{
    // Without a character every diagonal keeps its geometric angle.
    Duskfall_AIMovementTarget target;
    target.setCharacter(nullptr);
    // Codes come in four groups of eight, and the place within the group sets the angle: code 19
    // is 8 * 2 + 3 and gives 135 degrees.
    for (int g = 0; g < 4; ++g) {
        for (int k = 0; k < 8; ++k) {
            EXPECT_FLOAT_EQ(target.getDirectionAngle(8 * g + k), 45.0f * static_cast<float>(k));
        }
    }
    // The square root of one half, about 0.707, gives the diagonals length 1.
    const float h = std::sqrt(0.5f);
    const V3 a(0, 0, 1);
    struct Row
    {
        V3 b;
        int code;
    };
    // The codes go round from +z by +x: 0 ahead, 2 at +x, 4 behind, 6 at -x, with the diagonals
    // between. (0.2, 5, 1) is 11 degrees off +z once its height is ignored, so it is 0; (3, 0,
    // 0.4) is 82 degrees off and nearer to 90, so it is 2.
    const Row rows[] = {{{0, 0, 1}, 0},   {{h, 0, h}, 1},  {{1, 0, 0}, 2},  {{h, 0, -h}, 3},   {{0, 0, -1}, 4},
                        {{-h, 0, -h}, 5}, {{-1, 0, 0}, 6}, {{-h, 0, h}, 7}, {{0.2f, 5, 1}, 0}, {{3, 0, 0.4f}, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.b.x << ", " << row.b.z);
        EXPECT_EQ(target.chooseDirection(a, row.b, 0), row.code);
        // The code returned stays within 0 to 7 even for the group that starts at 16, and the
        // length of the first vector does not matter.
        EXPECT_EQ(target.chooseDirection(a * 3.0f, row.b, 16), row.code) << "any group, any length";
    }
}

// Inserts the text before the first occurrence of where in the file.
void movementTargetInsertBefore(const std::filesystem::path& file, const std::string& where, const std::string& text)
{
    std::ifstream in(file);
    std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Closed before the same file is opened for writing below.
    in.close();
    const std::size_t at = contents.find(where);
    // The assertion leaves this helper but not the test that called it; the file is then left as
    // it was.
    ASSERT_NE(at, std::string::npos) << file << ": " << where;
    contents.insert(at, text);
    // The unnamed stream replaces the old contents and is closed at the end of the statement, so
    // the text is on disk when the helper returns.
    std::ofstream(file) << contents;
}

TEST(AIMovementTargetDirectionTest, theDiagonalsTakeTheHeadingsOfTheSkinsMovementAnimations)
{
    // The first group's diagonals as this skeleton gives them: 3 reverts to the forward walk, 5 is missing, 7 walks
    // back and to the left, 9 moves nowhere.
    const AINetworkLevel level(hallWorld()); // the skin's materials want the level's drawing engine
    SampleCharacters sample([](const std::filesystem::path& db) {
        std::string animations;
        std::string obligatory;
        // Two more animations: 7 ends back and to the left of its start, 9 ends where it began and
        // so has no heading.
        for (const auto& [index, endPosition] : {std::pair{"7", "(-1, 0, -1)"}, std::pair{"9", "(0, 0, 0)"}}) {
            animations += std::string("    [animation]\n    {\n        index = ") + index +
                          "\n        Filename = walk.kf\n    }\n    [properties]\n    {\n        [movement]\n"
                          "        {\n            EndPosition = " +
                          endPosition + "\n        }\n    }\n";
            obligatory += std::string("[Obligatory]\n{\n    index = ") + index + "\n}\n";
        }
        movementTargetInsertBefore(db / "Skeletons" / "Human.txt", "    [revert]", animations);
        movementTargetInsertBefore(db / "ObligatoryIndices.txt", "[WeaponSpecific]", obligatory);
    });
    X_Character thug;
    sample.setUp(thug, "DiagonalThug");
    Duskfall_AIMovementTarget target;
    target.setCharacter(&thug);
    // Direction d goes with animation d + 2 here. Direction 1 takes the forward walk's 0 instead
    // of 45, and direction 5 gets 225 from (-1, 0, -1). Direction 3, with no animation, and
    // direction 7, whose animation stays in place, keep their geometric 135 and 315.
    const float expected[8] = {0, 0, 90, 135, 180, 225, 270, 315};
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(target.getDirectionAngle(i), expected[i], 1e-3f) << "float " << i;
    }
}

// ---- the chunk

TEST_F(AIMovementTargetTest, theDumpOfAFreshTargetShowsZeros)
{
    // Has neither character nor AI object, so the dump must also work on a target that was never
    // set up.
    Duskfall_AIMovementTarget fresh;
    DumpCapture dump;
    fresh.dump();
    EXPECT_EQ(dump.take(), "Movement target\n"
                           "===============\n"
                           "Enemy seen: 0\n"
                           "Enemy perceived: 0\n"
                           "Enemy interest time: 0.0000\n"
                           "[OnActivate] timeout: 0.0000\n"
                           "Visual scan time: 0.0000\n"
                           "Movement target set: 0\n"
                           "Patrolling: 0\n"
                           "Orient character: 0\n"
                           "Target character: 0\n"
                           "High level path length: 0\n"
                           "Low level path length: 0\n"
                           "\n");
}

TEST_F(AIMovementTargetTest, aPatrolSavedOnTheWayIsResumedAndAChaseIsPlannedAnew)
{
    target().setPatrol(room(0), {8.5f, 0, 2.5f}, room(1), {15, 0, 5}, room(2), {25, 0, 5}, 1.0f);
    // Walks until the first point is done, so the state saved below is in the middle of the route
    // and not at its start.
    walk([this] { return target().getPatrolIndex() != 0; });
    ASSERT_EQ(target().getPatrolIndex(), 1);
    target().updateMovement();
    O_MemoryFile out;
    target().save(out);

    // Gets the AI object by hand; the two characters must come out of the chunk by name.
    Duskfall_AIMovementTarget loaded;
    loaded.setGlobalAIObject(&ai());
    O_MemoryFile in(out.getData(), out.getSize());
    loaded.load(in, m_level->level().getRoomContainer());
    // The load has to use up the whole chunk; bytes left over would mean that save and load
    // disagree about its layout.
    EXPECT_EQ(in.getBytesLeft(), 0u);
    EXPECT_EQ(loaded.getCharacter(), &m_enemy);
    EXPECT_EQ(loaded.getTargetCharacter(), &m_player);
    EXPECT_TRUE(loaded.isPatrolling());
    EXPECT_EQ(loaded.getPatrolIndex(), 1);
    EXPECT_EQ(loaded.getTargetRoom(), room(1));
    EXPECT_TRUE(loaded.isMovementTargetSet());
    EXPECT_EQ(loaded.getLowLevelPath().empty(), target().getLowLevelPath().empty()) << "planned again";
    EXPECT_EQ(loaded.getHighLevelPath().size(), target().getHighLevelPath().size());

    // The chase replaces the patrol, and loading it into the same object below must end the patrol
    // there too.
    target().setMovementTargetCharacter(0.0f);
    O_MemoryFile chase;
    target().save(chase);
    O_MemoryFile chaseIn(chase.getData(), chase.getSize());
    loaded.load(chaseIn, m_level->level().getRoomContainer());
    EXPECT_TRUE(loaded.isTargetingCharacter());
    EXPECT_FALSE(loaded.isPatrolling());
    // Enemy and player are in different rooms, so a plan made on loading has a way through exits.
    EXPECT_FALSE(loaded.getHighLevelPath().empty()) << "the chase to C planned anew";
}

TEST_F(AIMovementTargetTest, aBadChunkIsRefusedNamingWhatIsWrongAndChangesNothing)
{
    target().setMovementTarget(room(1), {15, 0, 5}, M3(), 1.0f);
    O_MemoryFile good;
    target().save(good);
    const std::vector<unsigned char> bytes(good.getData(), good.getData() + good.getSize());

    Duskfall_AIMovementTarget other;
    other.setGlobalAIObject(&ai());
    // Loads the chunk into a target that has only its AI object and expects an exception, thrown
    // as a pointer, whose message holds needle. Character, room and order must still be unset
    // afterwards, so a load that fails halfway may not leave anything behind.
    const auto refused = [&](const std::vector<unsigned char>& chunk, const char* needle) {
        O_MemoryFile in(chunk.data(), static_cast<unsigned>(chunk.size()));
        try {
            other.load(in, m_level->level().getRoomContainer());
            ADD_FAILURE() << "accepted";
        } catch (O_MemoryFileException* error) {
            EXPECT_NE(std::string(error->getErrorMessage()).find(needle), std::string::npos)
                << error->getErrorMessage();
        }
        EXPECT_EQ(other.getCharacter(), nullptr);
        EXPECT_EQ(other.getTargetRoom(), nullptr);
        EXPECT_FALSE(other.isMovementTargetSet());
    };
    // Swaps the first occurrence of a text in a copy of the chunk. The replacements used below
    // have the same length as what they replace, so stored lengths and the chunk's size stay right
    // and the name itself is what gets refused.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text(bytes.begin(), bytes.end());
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos);
        text.replace(at, from.size(), to);
        return std::vector<unsigned char>(text.begin(), text.end());
    };
    // The chunk's body again, under the version given, less the last bytes cut.
    const auto rewritten = [&](unsigned version, std::size_t cut) {
        O_MemoryFile out;
        out.createChunk(0, version);
        // The first 12 bytes are the chunk's header, which createChunk writes anew with the wanted
        // version; closeChunk then completes it for the shortened body.
        out.write(bytes.data() + 12, static_cast<unsigned>(bytes.size() - 12 - cut));
        out.closeChunk();
        return std::vector<unsigned char>(out.getData(), out.getData() + out.getSize());
    };
    // Checks the helper first: the same version with nothing cut must give the same bytes, so the
    // refusals below come from the change made and not from the rewriting.
    ASSERT_EQ(rewritten(1, 0), bytes);
    refused(rewritten(2, 0), "version 2");
    // Three bytes are missing from the end of the body while the chunk around it is complete. The
    // empty needle accepts any message.
    refused(rewritten(1, 3), "");
    refused(replaced("MoverPlayer", "MoverPlayez"), "\"MoverPlayez\"");
    // The name holds an escape character; the message must show it as the text \x1b and not pass
    // the raw byte on.
    refused(replaced("MoverPlayer", "Mover\x1b[2Jer"), "\"Mover\\x1b[2Jer\"");
    target().setPatrol(room(0), {8.5f, 0, 2.5f}, room(1), {15, 0, 5}, room(2), {25, 0, 5}, 1.0f);
    O_MemoryFile patrol;
    target().save(patrol);
    std::vector<unsigned char> badIndex(patrol.getData(), patrol.getData() + patrol.getSize());
    // The index stands right before the first patrol point's room name, the last "A" written: its low byte becomes 7.
    const std::string text(badIndex.begin(), badIndex.end());
    // A name is stored after its length in four bytes, low byte first, so 1 and "A" together find
    // the room's name and not some other letter A. The patrol index is the four bytes before that.
    const std::size_t firstPoint = text.rfind(std::string("\x01\x00\x00\x00", 4) + "A");
    ASSERT_NE(firstPoint, std::string::npos);
    // A route has three points, 0 to 2, so 7 points past its end.
    badIndex[firstPoint - 4] = 7;
    refused(badIndex, "patrol index 7");
    // Goes back to the chunk of the first order, whose goal is room B; no room is called Q.
    refused(replaced(std::string("\x01\x00\x00\x00", 4) + "B", std::string("\x01\x00\x00\x00", 4) + "Q"), "\"Q\"");
    refused(replaced(std::string("\x01\x00\x00\x00", 4) + "B", std::string("\x01\x00\x00\x00", 4) + "\x1b"),
            "\"\\x1b\"");
}

// A number no running game writes is refused naming the value's byte and changes nothing; the largest float, which
// stands for the reach between two legs, and countdowns run below zero are read.
TEST_F(AIMovementTargetTest, aSavedNumberNoGameWritesIsRefusedNamingItsByteAndTheReachBetweenLegsIsRead)
{
    target().setMovementTarget(room(1), {15, 0, 5}, M3(), 1.0f);
    // Saves once while noting where each float lands, so a row can overwrite a chosen number
    // without knowing the layout of the chunk.
    const LoggedSave good = saveLoggingFloats([this](O_MemoryFile& f) { target().save(f); });
    const int count = static_cast<int>(good.floats.size());
    struct Row
    {
        const char* what;
        int index; // of the float in the chunk; below 0 from its end: eye and sight points (6), 4 times, the reach
        float value;
        bool refused;
    };
    // Counted from the end, the sight and eye points take -6 to -1 and the four times -10 to -7,
    // so the reach is -11. It is read when it is exactly kLargest, while 1.0e30, smaller but no
    // reach the game sets, is refused.
    const Row rows[] = {
        {"line-of-fire timer", 0, -0.5f, true},
        {"line-of-fire start", 1, 2.0e6f, true},
        {"near distance", 7, -1.0f, true},
        {"reach radius", -11, 1.0e30f, true},
        {"reach radius", -11, Duskfall_AIMovementTarget::kLargest, false},
        {"enemy interest time", -10, -0.02f, false},
        {"activation timeout", -9, -30.0f, false},
        {"visual scan time", -8, -0.1f, true},
    };
    Duskfall_AIMovementTarget other;
    other.setGlobalAIObject(&ai());
    // The image of a target that was never loaded into; after each row other must still save the
    // same bytes.
    O_MemoryFile before;
    other.save(before);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.what) + " " + std::to_string(row.value));
        // A negative index is added to the number of floats: with 40 of them, -11 would be number
        // 29.
        const unsigned at = good.floats[static_cast<std::size_t>(row.index < 0 ? count + row.index : row.index)];
        // Rows that are to be read go into the fixture's target, so other stays untouched by them
        // and can be compared after every row.
        Duskfall_AIMovementTarget& into = row.refused ? other : target();
        const std::optional<std::string> refusal =
            refusalOf<O_MemoryFileException_WrongChunk>(forgedAt(good.bytes, at, row.value), [&](O_MemoryFile& f) {
                into.load(f, m_level->level().getRoomContainer());
            });
        EXPECT_EQ(refusal.has_value(), row.refused) << refusal.value_or("read");
        // The text behind << is built only when the check fails, which needs a refusal, so
        // *refusal is never read while it is empty.
        EXPECT_TRUE(!refusal || refusal->find(namedAt(row.what, at)) != std::string::npos) << *refusal;
        O_MemoryFile after;
        other.save(after);
        EXPECT_EQ(bytesOf(after), bytesOf(before));
    }
}

} // namespace
