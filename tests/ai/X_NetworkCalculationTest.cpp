// The movement network calculated from a level's geometry: nodes placed down columns, room grids linked by walks,
// exits joined to both rooms, the finishing passes, and the whole calculation as a level start asks for it, behind
// its loading screen and with Escape to abandon it.

#include "ai/navigation/X_GlobalAIObject.h"
#include "ai/network/X_MovementNode.h"
#include "ai/network/X_MovementNodeArray.h"
#include "ai/network/X_RoomMovementNetwork.h"
#include "leveldb/X_LevelDBExit.h"
#include "leveldb/X_LevelDBRoom.h"
#include "leveldb/X_LevelDBStartpoint.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "runtime/X_LevelRuntimeShapes.h"
#include "tests/ai/AINetworkLevel.h"
#include "tests/level/SampleLevelRunner.h"
#include "tests/support/DumpCapture.h"
#include "tests/support/HeldKey.h"
#include "tests/support/RecordingLoadingScreen.h"
#include "tests/support/TestWorlds.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {
using namespace aitest;
using V3 = M_Vector3Template<float>;

// The capsule spans 0.3 to 1.8, a height of 1.5, so its centre rests 0.75 above a floor. The level
// start and calculate take bottom before top, while the grid's generate and the network's build
// take top before bottom.
constexpr float kBottom = 0.3f;
constexpr float kTop = 1.8f;
constexpr float kRadius = 0.3f;
// Where the capsule's centre rests over a floor.
constexpr float kOverFloor = (kTop - kBottom) / 2.0f;
const V3 kGravity(0.0f, -9.81f, 0.0f);

// The registries are static and shared by all levels in the process. Clearing them after a level
// is built and before grids are generated makes the IDs start afresh for the case.
void clearAllRegistries()
{
    X_RoomMovementNetwork::clearRegistry();
    X_MovementNodeArray::clearRegistry();
    X_MovementNode::clearRegistry();
}

// A room grid of the level's room over the box, as a room network generates it.
void generateGrid(X_MovementNodeArray& grid, AINetworkLevel& level, int room, float spacing, const V3& min,
                  const V3& max, bool exit = false, float maximumRise = 5.0f)
{
    // Top comes before bottom here. Swapping the two compiles without complaint, as both are
    // floats.
    grid.generate(level.room(room), &level.level(), kGravity, kTop, kBottom, kRadius, spacing, maximumRise, 3.0f, 0.05f,
                  min, max, exit);
}

// Keeps the order in which the cell stores its nodes, which the placement rows rely on: the upper
// floor's node comes first.
std::vector<float> cellHeights(const X_MovementNodeArray& grid, int cell)
{
    std::vector<float> heights;
    for (int i = 0; i < grid.getCellNodeCount(cell); ++i) {
        heights.push_back(grid.getCellNode(cell, i)->getPosition().y);
    }
    return heights;
}

// Room "Upper", the box y 10..20 over "Lower", the box y 0..10, joined through a 4 x 4 opening in Upper's floor
// centred on (5, 10, 5); both frames the level's.
lw::WorldDesc stackedRooms()
{
    lw::WorldDesc world;
    // One description of the opening serves Lower's ceiling, the centre and size of Upper's floor
    // opening and the join, so the two sides cannot drift apart.
    const lw::Portal hole{lw::Face::Ceiling, {5, 10, 5}, 4};
    const int lower = world.addRoom("Lower");
    world.addBox(lower, {0, 0, 0}, {10, 10, 10}, {{}, {hole}});
    const int upper = world.addRoom("Upper");
    world.addBox(upper, {0, 10, 0}, {10, 20, 10}, {{}, {{lw::Face::Floor, hole.centre, 4}}});
    world.joinRooms(lower, upper, hole, "LowerToUpper", "UpperToLower");
    world.addStartpoint(lower, "Entry", {1, 0, 1}, 2);
    return world;
}

// Each row generates one grid over a box and checks its size, the nodes of cell 0 and the dumped
// line. Bad spacings and oversized grids must end with no cells and a warning, while FLT_MAX gives
// no cells silently.
TEST(XNetworkPlacementTest, columnsDropTheCapsuleOntoEveryFloorTheyMeet)
{
    struct Row
    {
        const char* name;
        lw::WorldDesc world;
        int room;
        float spacing;
        V3 min, max;
        // Whether the grid is generated as an exit's. The stacked rooms show the difference: the
        // same column through the opening keeps Lower's floor for an exit grid and drops it for a
        // room grid.
        bool exit;
        int rows, columns;
        std::vector<float> firstCell; // node heights of cell 0, upper first
        V3 firstNode;                 // x and z of cell 0's first node, when it has one
        const char* line;             // the start of the dump line; null for none
    };
    lw::WorldDesc balcony = hallWorld();
    // The balcony covers x 0..5 and z 0..5 at height 4, so the column tested, near (2.17, 2.33),
    // meets it and then the hall's floor. The nodes are expected at 4.75 and 0.75.
    balcony.addPolygon(0, "Balcony", lw::facing({{0, 4, 0}, {5, 4, 0}, {5, 4, 5}, {0, 4, 5}}, {0, 1, 0}));
    // A wall closer to the column than the capsule's radius, facing it, reaching far above and below the room.
    lw::WorldDesc blade = hallWorld();
    // The blade stands at x = 2 and the column at about x = 2.17, a gap of 0.17 against a radius
    // of 0.3. The capsule touches it at every height of the column, so the descent has to end by
    // its limit and not by finding room.
    blade.addPolygon(0, "Blade", lw::facing({{2, -100, 0}, {2, -100, 10}, {2, 100, 10}, {2, 100, 0}}, {1, 0, 0}));
    // The box edges are 0.5 long, so a third is about 0.167. The single column stands that far
    // from the low edge in x and from the high edge in z: for the box 2..2.5 this is x 2.167 and z
    // 2.333.
    const float third = 0.5f / 3.0f;
    const Row rows[] = {
        {"a box narrower than the spacing: one column at a third of each edge",
         hallWorld(),
         0,
         1.0f,
         {2, 0, 2},
         {2.5f, 10, 2.5f},
         false,
         1,
         1,
         {kOverFloor},
         {2.0f + third, 0, 2.5f - third},
         nullptr},
        {"two floors stacked: two nodes in one cell, the upper first",
         balcony,
         0,
         1.0f,
         {2, 0, 2},
         {2.5f, 10, 2.5f},
         false,
         1,
         1,
         {4.0f + kOverFloor, kOverFloor},
         {2.0f + third, 0, 2.5f - third},
         nullptr},
        {"a room grid's column into the room below keeps none of its floor",
         stackedRooms(),
         1,
         1.0f,
         {4.5f, 10, 4.5f},
         {5, 20, 5},
         false,
         1,
         1,
         {},
         {},
         nullptr},
        {"an exit grid's column keeps the floor of the room below",
         stackedRooms(),
         1,
         1.0f,
         {4.5f, 10, 4.5f},
         {5, 20, 5},
         true,
         1,
         1,
         {kOverFloor},
         {4.5f + third, 0, 5 - third},
         nullptr},
        {"with no cast height a floor 15 below the box is found",
         hallWorld(),
         0,
         1.0f,
         {2, 15, 2},
         {2.5f, 25, 2.5f},
         false,
         1,
         1,
         {kOverFloor},
         {2.0f + third, 0, 2.5f - third},
         nullptr},
        {"a floor 50 below the box is not",
         hallWorld(),
         0,
         1.0f,
         {2, 50, 2},
         {2.5f, 60, 2.5f},
         false,
         1,
         1,
         {},
         {},
         nullptr},
        {"a column the capsule never fits ends at its lower limit",
         blade,
         0,
         1.0f,
         {2, 0, 2},
         {2.5f, 10, 2.5f},
         false,
         1,
         1,
         {},
         {},
         nullptr},
        {"the largest float: no grid, as the room asks",
         hallWorld(),
         0,
         FLT_MAX,
         {0, 0, 0},
         {10, 10, 10},
         false,
         0,
         0,
         {},
         {},
         nullptr},
        {"spacing 0",
         hallWorld(),
         0,
         0.0f,
         {0, 0, 0},
         {10, 10, 10},
         false,
         0,
         0,
         {},
         {},
         "WARNING: no AI nodes in room \"Hall\": node spacing 0\n"},
        {"spacing -1",
         hallWorld(),
         0,
         -1.0f,
         {0, 0, 0},
         {10, 10, 10},
         false,
         0,
         0,
         {},
         {},
         "WARNING: no AI nodes in room \"Hall\": node spacing -1\n"},
        {"spacing not a number",
         hallWorld(),
         0,
         std::numeric_limits<float>::quiet_NaN(),
         {0, 0, 0},
         {10, 10, 10},
         false,
         0,
         0,
         {},
         {},
         "WARNING: no AI nodes in room \"Hall\": node spacing nan\n"},
        {"a grid past a million cells (its edges measured as every length of the grid is, a little short)",
         hallWorld(),
         0,
         1.0f,
         {0, 0, 0},
         {2000, 10, 2000},
         false,
         0,
         0,
         {},
         {},
         "WARNING: no AI nodes in room \"Hall\": 1999 x 1999 cells at node spacing 1, at most 1000000\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AINetworkLevel level(row.world);
        clearAllRegistries();
        // Started after the level is built, so only what generate prints is compared.
        const DumpCapture dump;
        X_MovementNodeArray grid;
        generateGrid(grid, level, row.room, row.spacing, row.min, row.max, row.exit);
        EXPECT_EQ(dump.text(), row.line ? row.line : "");
        EXPECT_EQ(grid.getRowCount(), row.rows);
        EXPECT_EQ(grid.getColumnCount(), row.columns);
        EXPECT_EQ(grid.getCellCount(), row.rows * row.columns);
        EXPECT_EQ(grid.getAreaSetCount(), 1) << "the empty set, always";
        // Rows without cells stop here, since the checks below read cell 0.
        if (grid.getCellCount() == 0) {
            continue;
        }
        const std::vector<float> heights = cellHeights(grid, 0);
        // The sizes must agree before the loop, which indexes the row's heights by the grid's
        // count.
        ASSERT_EQ(heights.size(), row.firstCell.size());
        for (std::size_t i = 0; i < heights.size(); ++i) {
            // The height comes from dropping the capsule and is allowed 0.06, while x and z come
            // straight from the grid's arithmetic and are held to 0.0001 below.
            EXPECT_NEAR(heights[i], row.firstCell[i], 0.06f);
        }
        if (!heights.empty()) {
            const V3& p = grid.getCellNode(0, 0)->getPosition();
            EXPECT_NEAR(p.x, row.firstNode.x, 1e-4f);
            EXPECT_NEAR(p.z, row.firstNode.z, 1e-4f);
            EXPECT_EQ(grid.getCellNode(0, 0)->getArray(), &grid);
        }
    }
}

// Each row tries one walk between two nodes set by hand. The grid has no cells and only supplies
// the settings, of which the maximum rise changes by row.
TEST(XNetworkLinkingTest, theWalkTestKeepsToTheRiseAndTheModesRoom)
{
    struct Row
    {
        const char* name;
        bool twoRoomWorld;
        V3 from, to; // in the first room's frame
        float maximumRise;
        // The rows show the rule for each mode: 0 arrives within the room, 1 arrives only after
        // leaving it, and 2 fails as soon as the walk leads into another room.
        int mode;
        bool walks;
    };
    const Row rows[] = {
        {"across open floor", false, {2, kOverFloor, 2}, {4, kOverFloor, 2}, 5.0f, 2, true},
        {"a rise above the maximum, though the walk arrives",
         false,
         {2, kOverFloor, 2},
         {4, kOverFloor + 0.05f, 2},
         0.01f,
         2,
         false},
        {"the same rise within the maximum", false, {2, kOverFloor, 2}, {4, kOverFloor + 0.05f, 2}, 5.0f, 2, true},
        {"mode 2 through the opening into the next room",
         true,
         {8, kOverFloor, 5},
         {12, kOverFloor, 5},
         5.0f,
         2,
         false},
        {"mode 1 through the opening: it arrives once it left",
         true,
         {8, kOverFloor, 5},
         {12, kOverFloor, 5},
         5.0f,
         1,
         true},
        {"mode 1 within the room never arrives", false, {2, kOverFloor, 2}, {4, kOverFloor, 2}, 5.0f, 1, false},
        {"mode 0 within the room arrives", false, {2, kOverFloor, 2}, {4, kOverFloor, 2}, 5.0f, 0, true},
        {"into a wall", false, {2, kOverFloor, 2}, {-2, kOverFloor, 2}, 5.0f, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AINetworkLevel level(row.twoRoomWorld ? twoRooms() : hallWorld());
        clearAllRegistries();
        X_MovementNodeArray grid;
        // No grid of its own: only the walk's settings.
        generateGrid(grid, level, 0, FLT_MAX, {0, 0, 0}, {10, 10, 10}, false, row.maximumRise);
        X_MovementNode from;
        X_MovementNode to;
        from.init(row.from, &grid);
        to.init(row.to, &grid);
        // The offset is 0.75 - 0.3 = 0.45, the distance from the capsule's centre to the centre of
        // its round end. With the radius added it gives the half height of 0.75 again.
        X_LevelRuntimeCapsuleObjectBase capsule(kRadius, V3(0, kOverFloor - kRadius, 0), 0);
        // The target is passed before the start. The walk into the wall is one that would change
        // its meaning if they were swapped.
        EXPECT_EQ(grid.testWalk(level.room(0), capsule, to, from, row.mode), row.walks);
    }
}

// Builds a whole room network rather than a bare grid, because build also links the cells. The
// links are then compared with the neighbours worked out from row and column.
TEST(XNetworkLinkingTest, eachSlotLeadsToItsNeighbourCellAndTheGridsEdgesHaveNone)
{
    AINetworkLevel level(hallWorld());
    clearAllRegistries();
    X_RoomMovementNetwork network;
    network.build(level.room(0), &level.level(), kGravity, kTop, kBottom, kRadius, 1.0f, 3.0f, 5.0f, 0.05f);
    const X_MovementNodeArray& grid = *network.getRoomGrid();
    const int rows = grid.getRowCount();
    const int columns = grid.getColumnCount();
    ASSERT_GE(rows, 10);
    ASSERT_GE(columns, 10);
    // Cells are numbered row by row, so with 10 columns row 2, column 3 is cell 23. The first node
    // stands for the cell, and an empty cell gives null.
    const auto nodeAt = [&](int row, int column) -> X_MovementNode* {
        const int cell = row * columns + column;
        return grid.getCellNodeCount(cell) ? grid.getCellNode(cell, 0) : nullptr;
    };
    int linked = 0;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            SCOPED_TRACE("cell " + std::to_string(i) + ", " + std::to_string(j));
            const X_MovementNode* node = nodeAt(i, j);
            if (!node) {
                continue;
            }
            const V3& p = node->getPosition();
            EXPECT_EQ(node->getLinkCount(), 4) << "one per direction, empty or not";
            // Slot k leads into neighbour cell k or nowhere; the grid's edges lead nowhere.
            const X_MovementNode* neighbour[4] = {
                i > 0 ? nodeAt(i - 1, j) : nullptr, j + 1 < columns ? nodeAt(i, j + 1) : nullptr,
                i + 1 < rows ? nodeAt(i + 1, j) : nullptr, j > 0 ? nodeAt(i, j - 1) : nullptr};
            for (int slot = 0; slot < 4; ++slot) {
                const X_MovementNode* link = node->getLink(slot);
                // A missing link is accepted here because near a wall a walk may fail. What must
                // not happen is a link into a cell other than the slot's own.
                EXPECT_TRUE(link == nullptr || link == neighbour[slot]) << "slot " << slot;
            }
            // On open floor, away from the walls, every neighbour is walked to.
            const bool open = p.x > 1.5f && p.x < 8.5f && p.z > 1.5f && p.z < 8.5f;
            // The flag sits in the loop condition, so nodes within 1.5 of a wall skip this
            // stricter check altogether.
            for (int slot = 0; slot < 4 && open; ++slot) {
                EXPECT_NE(node->getLink(slot), nullptr) << "slot " << slot;
            }
            ++linked;
        }
    }
    // Without this count the test would also pass on a grid with no nodes, as each empty cell is
    // skipped.
    EXPECT_GT(linked, 50);
    EXPECT_GT(grid.getCellNodeCount(columns + 1), 0) << "the floor has nodes";
}

TEST(XNetworkLinkingTest, aNodeWhoseProbeCannotStandThereGetsNoLinks)
{
    AINetworkLevel level(hallWorld());
    clearAllRegistries();
    X_MovementNodeArray grid;
    // The box is 3.5 long in x and 1 in z, giving one row of three columns. Links within the row
    // can only lie in slots 1 and 3.
    generateGrid(grid, level, 0, 1.0f, {3, 0, 3}, {6.5f, 10, 4});
    ASSERT_EQ(grid.getRowCount(), 1);
    ASSERT_EQ(grid.getColumnCount(), 3);
    for (int cell = 0; cell < 3; ++cell) {
        ASSERT_EQ(grid.getCellNodeCount(cell), 1);
    }
    // The last node pushed against the wall x = 0, closer than the capsule's radius.
    X_MovementNode& stuck = *grid.getCellNode(2, 0);
    stuck.setPosition({0.1f, stuck.getPosition().y, stuck.getPosition().z});
    // Linking has to come after the node is moved, as the walks start from the positions the nodes
    // have at this moment.
    grid.linkGrid();
    // A node whose capsule cannot stand gets no slots at all, unlike a free node with no
    // neighbours, which gets four empty ones.
    EXPECT_EQ(stuck.getLinkCount(), 0);
    const X_MovementNode& first = *grid.getCellNode(0, 0);
    EXPECT_EQ(first.getLinkCount(), 4);
    EXPECT_EQ(first.getLink(1), grid.getCellNode(1, 0)) << "its free neighbour is linked as before";
    EXPECT_EQ(grid.getCellNode(1, 0)->getLink(1), nullptr) << "nothing walks into the wall";
}

// The exit between rooms West and East (East's frame turned a quarter about y) with an exit grid of one node and
// a room grid on each side, every node then set where the case wants it. Positions are given in West's frame.
class XNetworkExitConnectionTest : public ::testing::Test
{
protected:
    // The exit's transform takes points from West's frame to East's. It is copied before inverting
    // because invert changes the matrix in place.
    XNetworkExitConnectionTest() : m_level(twoRooms())
    {
        clearAllRegistries();
        m_toEast = m_level.room(0)->getExit(0)->getTransform();
        m_toWest = m_toEast;
        m_toWest.invert();
    }

    // The exit grid as the calculation leaves it before the connection: one node, the exit's centre and normal.
    X_MovementNode& exitGrid(const V3& position)
    {
        // The box is 0.2 wide, less than the spacing of 0.3, so it yields a single cell. It lies
        // in the middle of West, where the floor is sure to give one node, and the node is moved
        // to the wanted place afterwards.
        generateGrid(m_exit, m_level, 0, 0.3f, {5, 0, 5}, {5.2f, 10, 5.2f}, true);
        m_exit.setExitCentre({10, 1, 5});
        m_exit.setExitNormal(m_level.room(0)->getExit(0)->getNormal());
        m_exit.setRoomTransform(east(), m_toEast);
        EXPECT_EQ(m_exit.getCellCount(), 1);
        EXPECT_EQ(m_exit.getCellNodeCount(0), 1);
        X_MovementNode& node = *m_exit.getCellNode(0, 0);
        node.setPosition(position);
        return node;
    }

    X_LevelRuntimeRoom* west() { return m_level.room(0); }
    X_LevelRuntimeRoom* east() { return m_level.room(1); }

    // A room grid of as many nodes as positions, generated well away from the opening, then moved.
    std::vector<X_MovementNode*> sideGrid(X_MovementNodeArray& grid, int room, float spacing,
                                          const std::vector<V3>& positions)
    {
        // Half a spacing is added so that the count comes out exactly: two positions at spacing 1
        // give a length of 2.5 and two columns. The width of half a spacing gives a single row.
        const float along = spacing * (static_cast<float>(positions.size()) + 0.5f);
        const float across = spacing * 0.5f;
        // The east grid's middle is given in West's frame like the other positions, and is turned
        // into East's frame because the grid is generated there.
        const V3 centre = room == 0 ? V3(5, 0, 5) : m_toEast.transformPoint(V3(15, 0, 5));
        generateGrid(grid, m_level, room, spacing, {centre.x - along / 2, 0, centre.z - across / 2},
                     {centre.x + along / 2, 10, centre.z + across / 2});
        // Each side's grid is told how to reach the other room, so the connection can bring
        // positions of both sides into one frame.
        grid.setRoomTransform(room == 0 ? east() : west(), room == 0 ? m_toEast : m_toWest);
        std::vector<X_MovementNode*> nodes;
        for (int cell = 0; cell < grid.getCellCount(); ++cell) {
            for (int i = 0; i < grid.getCellNodeCount(cell); ++i) {
                nodes.push_back(grid.getCellNode(cell, i));
            }
        }
        // A count that differs is reported here without stopping. The loop below is bounded by
        // both sizes, and the test asserts the counts again before using the nodes.
        EXPECT_EQ(nodes.size(), positions.size());
        for (std::size_t i = 0; i < nodes.size() && i < positions.size(); ++i) {
            nodes[i]->setPosition(room == 0 ? positions[i] : m_toEast.transformPoint(positions[i]));
        }
        return nodes;
    }

    // Declared before the grids and so destroyed after them: the grids are generated from this
    // level's rooms.
    AINetworkLevel m_level;
    M_Matrix4x3Template<float> m_toEast;
    M_Matrix4x3Template<float> m_toWest;
    X_MovementNodeArray m_exit;
    X_MovementNodeArray m_west;
    X_MovementNodeArray m_east;
};

// Each row places the exit node and the candidates on both sides, connects, and checks who was
// chosen and which slots changed. Unless both sides yield a node, nothing at all is linked.
TEST_F(XNetworkExitConnectionTest, eachExitNodeJoinsTheNearestFreeNodeItWalksToOnEitherSide)
{
    // The computed length of a straight 2 along x: a spacing of half of it puts a node exactly at the best
    // distance.
    const float atTwo = V3(2, 0, 0).length();
    const float y = kOverFloor;
    // One side's candidates. The number of filled slots is also the index of the first empty one,
    // where a back-link is expected: with 1 filled it goes into slot 1, and with 4 filled there is
    // no place for it.
    struct Side
    {
        std::vector<V3> nodes;
        std::vector<int> filledSlots; // per node
        int chosen;                   // -1 for none
    };
    struct Row
    {
        const char* name;
        V3 exitNode;
        // Only West's spacing varies; East is always generated with spacing 1.
        float westSpacing;
        Side west, east;
        bool eastFirst; // East passed as the first side
    };
    // The opening lies at x = 10, so this node stands 0.125 in front of it. The value is exact in
    // binary, as are the offsets 2, 1.9375 and 0.4375 used below, so the limits are met without
    // rounding.
    const V3 k(9.875f, y, 5);
    // A candidate must lie nearer than twice the spacing, and the search never shrinks below 0.5.
    // At spacing 0.2 twice is 0.4, so the node at 0.4375 is found only through that minimum. The
    // nodes at x = 9.85 and 10.05 lie 0.15 in front of and 0.05 behind the opening, within the
    // bands of 0.2 and 0.1 where none is chosen.
    const Row rows[] = {
        {"both sides found: back-links in the first empty slots",
         k,
         1.0f,
         {{{9, y, 5}}, {1}, 0},
         {{{11, y, 5}}, {0}, 0},
         false},
        {"a room node with all four slots taken is passed over, though nearest",
         k,
         1.0f,
         {{{9.5f, y, 5}, {9, y, 5.5f}}, {4, 0}, 1},
         {{{11, y, 5}}, {0}, 0},
         false},
        {"a candidate exactly at the best distance is not taken",
         k,
         atTwo / 2.0f,
         {{{k.x - 2.0f, y, 5}}, {0}, -1},
         {{{11, y, 5}}, {0}, 0},
         false},
        {"one just inside it is", k, atTwo / 2.0f, {{{k.x - 1.9375f, y, 5}}, {0}, 0}, {{{11, y, 5}}, {0}, 0}, false},
        {"spacing 0.2 still searches 0.5 around the exit node",
         k,
         0.2f,
         {{{k.x - 0.4375f, y, 5}}, {0}, 0},
         {{{10.5f, y, 5}}, {0}, 0},
         false},
        {"a node less than 0.2 in front of the opening on the exit's own side is never chosen",
         k,
         1.0f,
         {{{9.85f, y, 5.5f}, {9, y, 5}}, {0, 0}, 1},
         {{{11, y, 5}}, {0}, 0},
         false},
        {"a node less than 0.1 behind it on the far side is never chosen",
         k,
         1.0f,
         {{{9, y, 5}}, {0}, 0},
         {{{10.05f, y, 5}, {11, y, 5}}, {0, 0}, 1},
         false},
        {"the exit's own room as the second side swaps the walk modes",
         k,
         1.0f,
         {{{9, y, 5}}, {0}, 0},
         {{{11, y, 5}}, {0}, 0},
         true},
        {"an exit node that cannot stand there gets no links",
         {9.875f, y, 2},
         1.0f,
         {{{9, y, 2}}, {0}, -1},
         {{{11, y, 2}}, {0}, -1},
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The three grids are members and are generated anew for each row, so the node pointers
        // have to be fetched again each time.
        X_MovementNode& exitNode = exitGrid(row.exitNode);
        const std::vector<X_MovementNode*> westNodes = sideGrid(m_west, 0, row.westSpacing, row.west.nodes);
        const std::vector<X_MovementNode*> eastNodes = sideGrid(m_east, 1, 1.0f, row.east.nodes);
        // The lambdas below index the row's slot counts by node, so the sizes must agree first.
        ASSERT_EQ(westNodes.size(), row.west.nodes.size());
        ASSERT_EQ(eastNodes.size(), row.east.nodes.size());
        // As the grid linking leaves them: four slots, the first ones taken (by a node of no interest here).
        X_MovementNode elsewhere;
        elsewhere.init({0, 0, 0}, &m_west);
        const auto fill = [&](const std::vector<X_MovementNode*>& nodes, const Side& side) {
            for (std::size_t i = 0; i < nodes.size(); ++i) {
                for (int slot = 0; slot < X_MovementNode::kLinkSlots; ++slot) {
                    // A null still adds a slot, so every node ends with four. With one filled
                    // these are elsewhere, null, null, null.
                    nodes[i]->addLink(slot < side.filledSlots[i] ? &elsewhere : nullptr);
                }
            }
        };
        fill(westNodes, row.west);
        fill(eastNodes, row.east);

        if (row.eastFirst) {
            m_exit.connectExit(m_east, m_west);
        } else {
            m_exit.connectExit(m_west, m_east);
        }

        // The expected choice on one side counts only if the other side has one too, as an exit
        // node leads into both rooms or nowhere.
        const bool joined = row.west.chosen >= 0 && row.east.chosen >= 0;
        ASSERT_EQ(exitNode.getLinkCount(), joined ? 2 : 0);
        const auto check = [&](const std::vector<X_MovementNode*>& nodes, const Side& side, int exitSlot) {
            for (std::size_t i = 0; i < nodes.size(); ++i) {
                SCOPED_TRACE("node " + std::to_string(i));
                const bool chosen = joined && static_cast<int>(i) == side.chosen;
                EXPECT_EQ(nodes[i]->getLinkCount(), X_MovementNode::kLinkSlots);
                if (side.filledSlots[i] < X_MovementNode::kLinkSlots) {
                    // The same check covers nodes that were passed over: their first empty slot
                    // must still be null.
                    EXPECT_EQ(nodes[i]->getLink(side.filledSlots[i]), chosen ? &exitNode : nullptr);
                }
                if (chosen) {
                    EXPECT_EQ(exitNode.getLink(exitSlot), nodes[i]);
                }
            }
        };
        // The exit node's slot 0 belongs to the side passed first, so the expected slots change
        // places with the arguments.
        check(westNodes, row.west, row.eastFirst ? 1 : 0);
        check(eastNodes, row.east, row.eastFirst ? 0 : 1);
    }
}

// Nodes of an array with its spacing and no grid of its own, linked by hand.
class XNetworkFinishingTest : public ::testing::Test
{
protected:
    XNetworkFinishingTest() : m_level(hallWorld())
    {
        clearAllRegistries();
        // Columns that meet nothing: a grid of empty cells.
        generateGrid(m_grid, m_level, 0, 1.0f, {100, 0, 100}, {101, 1, 101});
    }

    X_MovementNode& node(const V3& position)
    {
        // The nodes are held by pointer so that references already handed out stay valid when the
        // vector grows.
        m_nodes.push_back(std::make_unique<X_MovementNode>());
        m_nodes.back()->init(position, &m_grid);
        return *m_nodes.back();
    }

    AINetworkLevel m_level;
    X_MovementNodeArray m_grid;
    // Declared last, so the nodes are destroyed before the array they were set up with.
    std::vector<std::unique_ptr<X_MovementNode>> m_nodes;
};

TEST_F(XNetworkFinishingTest, opennessCountsTheFreeRunAlongEachSlotWithinItsRange)
{
    // A line of nodes along each of the four directions from the middle one, each linked both ways.
    X_MovementNode& middle = node({0, 0, 0});
    for (int slot = 0; slot < 4; ++slot) {
        X_MovementNode* previous = &middle;
        for (int step = 0; step < 5; ++step) {
            X_MovementNode& next = node({static_cast<float>(slot), 0, static_cast<float>(step + 1)});
            previous->setLink(slot, &next);
            // The way back lies in the opposite slot: a link through slot 1 is answered in slot 3.
            // A run goes on only over links answered like this.
            next.setLink((slot + 2) % 4, previous);
            previous = &next;
        }
    }
    middle.computeOpenness(3.0f);
    for (int slot = 0; slot < 4; ++slot) {
        // Five nodes follow in each direction, but a third spacing would reach 3, which is no
        // longer below the range. The nodes' distances differ from slot to slot while the run does
        // not: it is counted in spacings, not measured between positions.
        EXPECT_FLOAT_EQ(middle.getFreeRun(slot), 2.0f) << "two spacings stay below the range 3";
    }
    // Four runs of 2 make 8, out of four directions times the range 3, which is 12.
    EXPECT_FLOAT_EQ(middle.getOpenness(), 8.0f / 12.0f);

    X_MovementNode& alone = node({9, 0, 9});
    alone.computeOpenness(3.0f);
    EXPECT_EQ(alone.getOpenness(), 0.0f);

    // A neighbour that does not link back ends the run where it starts.
    X_MovementNode& oneWay = node({20, 0, 0});
    X_MovementNode& deaf = node({21, 0, 0});
    oneWay.setLink(1, &deaf);
    oneWay.computeOpenness(3.0f);
    EXPECT_EQ(oneWay.getFreeRun(1), 0.0f);
}

// The nodes are linked through slots 0 and 1 only, one row up and one column right, with no way
// back. A flood that called itself for each node could go tens of thousands of calls deep here.
TEST_F(XNetworkFinishingTest, aLargeFloorFloodsWithoutDeepRecursion)
{
    // A 300 x 300 floor linked as a room grid links: one part of 90,000 nodes, a chain as deep as it can be.
    constexpr int kSide = 300;
    std::vector<X_MovementNode*> floor;
    for (int i = 0; i < kSide * kSide; ++i) {
        floor.push_back(&node({static_cast<float>(i % kSide), 0, static_cast<float>(i / kSide)}));
    }
    for (int i = 0; i < kSide * kSide; ++i) {
        const int row = i / kSide;
        const int column = i % kSide;
        floor[static_cast<std::size_t>(i)]->setLink(0, row > 0 ? floor[static_cast<std::size_t>(i - kSide)] : nullptr);
        floor[static_cast<std::size_t>(i)]->setLink(1, column + 1 < kSide ? floor[static_cast<std::size_t>(i + 1)]
                                                                          : nullptr);
    }
    X_MovementNode& apart = node({-5, 0, -5});
    // From the first node of the last row every node lies up and to the right.
    X_MovementNodeArray::markReachable(*floor[static_cast<std::size_t>(kSide * (kSide - 1))]);
    for (const X_MovementNode* n : floor) {
        // Stops at the first node missed instead of reporting up to 90,000 failures.
        ASSERT_TRUE(n->isReachable());
    }
    EXPECT_FALSE(apart.isReachable());
}

TEST_F(XNetworkFinishingTest, partsAreLabelledByTheirExitsAStoredSetHoldingThemIsReusedAndOnlyTheReachedStay)
{
    // The order matters because parts are labelled in cell order and a stored set is taken if it
    // holds the exits needed, even when it holds more.
    for (const bool widerFirst : {true, false}) {
        SCOPED_TRACE(widerFirst ? "{3, 5} found first" : "{3} found first");
        X_MovementNodeArray exit3;
        X_MovementNodeArray exit5;
        X_MovementNodeArray room;
        // The largest float gives an exit array with an ID of its own but no cells, which is all
        // the labelling needs.
        generateGrid(exit3, m_level, 0, FLT_MAX, {0, 0, 0}, {10, 10, 10}, true);
        generateGrid(exit5, m_level, 0, FLT_MAX, {0, 0, 0}, {10, 10, 10}, true);
        generateGrid(room, m_level, 0, 1.0f, {0, 0, 0}, {10, 10, 10});
        X_MovementNode& door3 = node({0, 0, 0});
        X_MovementNode& door5 = node({0, 0, 0});
        // The helper sets nodes up in the fixture's grid. This second init moves them into the
        // exit arrays, whose IDs then become the labels.
        door3.init({0, 0, 0}, &exit3);
        door5.init({0, 0, 0}, &exit5);
        // Generated without links, every node is a part of its own; the first two in cell order lead to exits.
        std::vector<X_MovementNode*> nodes;
        for (int cell = 0; cell < room.getCellCount(); ++cell) {
            for (int i = 0; i < room.getCellNodeCount(cell); ++i) {
                nodes.push_back(room.getCellNode(cell, i));
            }
        }
        ASSERT_GE(nodes.size(), 3u);
        X_MovementNode& wide = *nodes[widerFirst ? 0 : 1];
        X_MovementNode& narrow = *nodes[widerFirst ? 1 : 0];
        wide.addLink(&door3);
        wide.addLink(&door5);
        narrow.addLink(&door3);
        room.computeRoomAreas();
        const std::vector<int> both = {exit3.getID(), exit5.getID()};
        EXPECT_EQ(wide.getAreaExits(), both);
        EXPECT_EQ(narrow.getAreaExits(), widerFirst ? both : std::vector<int>{exit3.getID()})
            << "a stored set holding the part's exits is taken";
        // The empty set is always there. With {3, 5} stored first, {3} finds it and adds nothing,
        // making 2. With {3} first, {3, 5} does not fit into it and is stored as well, making 3.
        EXPECT_EQ(room.getAreaSetCount(), widerFirst ? 2 : 3);
        EXPECT_EQ(nodes[2]->getArea(), 0) << "a part leading to no exit";

        // Only what a waypoint within twice the spacing of a node reaches is kept.
        room.markReachableFrom(widerFirst ? V3(5, 0, -5) : V3(narrow.getPosition().x, 0, narrow.getPosition().z));
        // Pruning goes by the marks, so it has to follow the flood. In the first pass the waypoint
        // lies 5 outside the floor, beyond twice the spacing, and nothing stays. In the second it
        // stands at the narrow node, the only one kept, since no link leads from it to another
        // node of the room.
        room.pruneUnreachable();
        EXPECT_EQ(room.getNodeCount(), widerFirst ? 0 : 1);
        EXPECT_EQ(door3.isReachable(), !widerFirst) << "the flood goes on into other arrays";
        // Only the wide node leads to this door, and it is not reached in either pass.
        EXPECT_FALSE(door5.isReachable());
    }
}

// The opening's node joins two separate parts of the room, one leading on to exit 4 and the other
// to exit 9. Its own label must name both of those and not the opening itself.
TEST_F(XNetworkFinishingTest, anExitNodeIsLabelledByTheExitsBeyondItsRoomNodesLeavingItsOwnGridOut)
{
    X_MovementNodeArray exit4;
    X_MovementNodeArray exit9;
    X_MovementNodeArray opening;
    X_MovementNodeArray room;
    generateGrid(exit4, m_level, 0, FLT_MAX, {0, 0, 0}, {10, 10, 10}, true);
    generateGrid(exit9, m_level, 0, FLT_MAX, {0, 0, 0}, {10, 10, 10}, true);
    generateGrid(opening, m_level, 0, 1.0f, {4, 0, 4}, {5, 2, 5}, true);
    generateGrid(room, m_level, 0, 1.0f, {0, 0, 0}, {10, 10, 10});
    ASSERT_GT(opening.getCellNodeCount(0), 0);
    X_MovementNode& exitNode = *opening.getCellNode(0, 0);
    X_MovementNode& door4 = node({0, 0, 0});
    X_MovementNode& door9 = node({0, 0, 0});
    door4.init({0, 0, 0}, &exit4);
    door9.init({0, 0, 0}, &exit9);
    ASSERT_GT(room.getCellNodeCount(room.getColumnCount() + 1), 0);
    ASSERT_GT(room.getCellNodeCount(room.getColumnCount() + 3), 0);
    // Row 1, columns 1 and 3. The room grid is generated without links, so the two nodes are
    // separate parts until joined by hand through the exit node.
    X_MovementNode& low = *room.getCellNode(room.getColumnCount() + 1, 0);
    X_MovementNode& high = *room.getCellNode(room.getColumnCount() + 3, 0);
    low.addLink(&door4);
    low.addLink(&exitNode);
    high.addLink(&exitNode);
    high.addLink(&door9);
    exitNode.addLink(&low);
    exitNode.addLink(&high);
    room.computeRoomAreas();
    EXPECT_EQ(low.getAreaExits(), (std::vector<int>{exit4.getID(), opening.getID()}));
    // The exits are listed in the order of the node's slots, not in the order the arrays were
    // generated: the opening was generated last and yet comes first here.
    EXPECT_EQ(high.getAreaExits(), (std::vector<int>{opening.getID(), exit9.getID()}));
    // Must follow the room's pass, because it gathers the labels of the room nodes behind the exit
    // node: {4, opening} and {opening, 9} without the opening leave {4, 9}.
    opening.computeExitAreas();
    EXPECT_EQ(exitNode.getAreaExits(), (std::vector<int>{exit4.getID(), exit9.getID()}));
}

// The test world's rooms A, B and C joined in a row, D apart, with a waypoint on A's floor.
lw::WorldDesc calculatedWorld()
{
    lw::WorldDesc world = testworld::fourRooms();
    // The waypoint is what keeps nodes alive. From A the flood runs through the exits to B and C;
    // D has neither a waypoint nor an exit to the others, so its grid ends up empty.
    world.addStartpoint(0, "Post", {5, 0, 5}, 1);
    return world;
}

// The picture is a static setting that would outlast the test, so the destructor sets it back. The
// loading screen is a member and is therefore in place before a test body starts a level.
class XNetworkCalculationTest : public ::testing::Test
{
protected:
    XNetworkCalculationTest() { X_GlobalAIObject::setCalculationPicture("pictures/calculating.tga"); }
    ~XNetworkCalculationTest() override { X_GlobalAIObject::setCalculationPicture(""); }

    testsupport::RecordingLoadingScreen m_loadingScreen;
};

TEST_F(XNetworkCalculationTest, theLevelStartCalculatesWritesAndReportsEachPhase)
{
    AINetworkLevel level(calculatedWorld());
    // Drops what was recorded while the level was being built, so that only the calculation's
    // steps are compared.
    m_loadingScreen.steps.clear();
    const DumpCapture dump;
    level.init(true, true);
    EXPECT_EQ(dump.text(), "AI movement network successfully calculated\n\n");

    ASSERT_EQ(m_loadingScreen.screens.size(), 1u);
    const testsupport::LoadingScreenRecord& screen = m_loadingScreen.screens[0];
    EXPECT_EQ(screen.picture, "pictures/calculating.tga");
    // Each phase is announced with its share of the bar. The second carries 250 of 370 in all,
    // more than the others together.
    const std::vector<std::pair<std::string, float>> phases = {
        {"DF_GAO_CALC1", 20}, {"DF_GAO_CALC2", 250}, {"DF_GAO_CALC3", 80}, {"DF_GAO_CALC4", 5},
        {"DF_GAO_CALC5", 5},  {"DF_GAO_CALC6", 5},   {"DF_GAO_CALC7", 5},  {"DONE", 0}};
    EXPECT_EQ(screen.phases, phases);
    EXPECT_TRUE(screen.ended);
    std::vector<testsupport::ProgressStep> expected;
    // The first four phases report after each of the four rooms, as 0.25, 0.5, 0.75 and 1. The
    // others report once when complete, which makes 20 steps in all.
    for (const char* phase : {"DF_GAO_CALC1", "DF_GAO_CALC2", "DF_GAO_CALC3", "DF_GAO_CALC4"}) {
        for (int room = 1; room <= 4; ++room) {
            expected.push_back({phase, static_cast<float>(room) / 4.0f});
        }
    }
    for (const char* phase : {"DF_GAO_CALC5", "DF_GAO_CALC6", "DF_GAO_CALC7", "DONE"}) {
        expected.push_back({phase, 1.0f});
    }
    EXPECT_EQ(m_loadingScreen.steps, expected);

    X_GlobalAIObject& ai = level.ai();
    ASSERT_EQ(ai.getRoomNetworkCount(), 4);
    ASSERT_EQ(ai.getExitGridCount(), 2) << "each exit once, though both its rooms list it";
    X_MovementNodeArray& ab = *ai.getExitGrid(0);
    X_MovementNodeArray& bc = *ai.getExitGrid(1);
    EXPECT_EQ(ab.getRoom(), level.room(0)) << "the lower room's";
    EXPECT_EQ(bc.getRoom(), level.room(1));
    const X_LevelDBExit* aToB = level.room(0)->getExit(0);
    const M_Matrix4x3Template<float>& t = aToB->getTransform();
    M_Matrix4x3Template<float> inverse = t;
    inverse.invert();
    // Only the translation part of the transforms is compared, here and for the room grids below.
    EXPECT_EQ(ab.getRoomTransform(level.room(1)).t, t.t);
    EXPECT_EQ(ai.getRoomNetwork(0)->getRoomGrid()->getRoomTransform(level.room(1)).t, t.t);
    EXPECT_EQ(ai.getRoomNetwork(1)->getRoomGrid()->getRoomTransform(level.room(0)).t, inverse.t);
    EXPECT_EQ(ai.getRoomNetwork(0)->getExitLinks().size(), 1u);
    EXPECT_EQ(ai.getRoomNetwork(1)->getExitLinks().size(), 2u);

    // The exits are joined: every exit node kept leads into both rooms, and both rooms' nodes lead back to it.
    for (X_MovementNodeArray* exitGrid : {&ab, &bc}) {
        ASSERT_GT(exitGrid->getNodeCount(), 0);
        for (int i = 0; i < exitGrid->getNodeCount(); ++i) {
            const X_MovementNode& exitNode = *exitGrid->getNode(i);
            ASSERT_EQ(exitNode.getLinkCount(), 2);
            for (int slot = 0; slot < 2; ++slot) {
                const X_MovementNode* roomNode = exitNode.getLink(slot);
                ASSERT_NE(roomNode, nullptr);
                // The back-link may sit in any of the four slots, since it takes the first one the
                // grid linking left empty.
                bool back = false;
                for (int k = 0; k < 4; ++k) {
                    back = back || roomNode->getLink(k) == &exitNode;
                }
                EXPECT_TRUE(back);
            }
            // Slot 0 leads into the exit's own room, the lower of the two: A for the first exit
            // grid and B for the second.
            EXPECT_EQ(exitNode.getLink(0)->getArray(), ai.getRoomNetwork(exitGrid == &ab ? 0 : 1)->getRoomGrid());
        }
    }
    EXPECT_EQ(ai.getRoomNetwork(3)->getRoomGrid()->getNodeCount(), 0) << "no one stands in room D";
    // A node of A walks to C through B.
    X_MovementNode* start = ai.findNode(level.room(0), {5, 0, 5});
    X_MovementNode* goal = ai.findNode(level.room(2), {15, 0, 15});
    ASSERT_NE(start, nullptr);
    ASSERT_NE(goal, nullptr);
    X_MovementPath path;
    ai.findHighLevelPath(start, goal, path);
    EXPECT_EQ(path.size(), 4u) << "start, the entries of the two exit grids, goal";

    // Read back and written again, the file stays the same byte for byte.
    const std::vector<unsigned char> written = level.readFile(level.networkFile());
    ASSERT_FALSE(written.empty());
    // The calculated network is dropped first, so what init brings back and save writes can only
    // come from the file.
    level.ai().release();
    level.init(true, false);
    const std::string again = (level.files().dir().path() / "again.ai").string();
    ASSERT_TRUE(level.ai().save(again));
    EXPECT_EQ(level.readFile(again), written);
}

TEST_F(XNetworkCalculationTest, escapeHeldAbandonsTheCalculationAndTheLevelGoesOnWithoutAI)
{
    AINetworkLevel level(calculatedWorld());
    const DumpCapture dump;
    {
        // The key is held for this block only and is up again before the checks run.
        const HeldKey escape(VK_ESCAPE);
        EXPECT_NO_THROW(level.init(true, true));
    }
    EXPECT_EQ(dump.text(), "AI network calculation aborted!\nAI movement network calculation aborted\n\n");
    EXPECT_FALSE(std::filesystem::exists(level.networkFile()));
    EXPECT_TRUE(level.ai().isInitialised());
    // An abandoned calculation switches AI off but keeps the object initialised, so the level can
    // still be played.
    EXPECT_FALSE(level.ai().isAIEnabled()) << "the enemies' orders are ignored rather than failing";
    EXPECT_EQ(level.ai().getRoomNetworkCount(), 0);
    EXPECT_EQ(level.ai().getExitGridCount(), 0);
    EXPECT_EQ(X_MovementNode::getRegistrySize(), 0);
    ASSERT_EQ(m_loadingScreen.screens.size(), 1u);
    EXPECT_TRUE(m_loadingScreen.screens[0].ended);
    ASSERT_FALSE(m_loadingScreen.steps.empty());
    // The bar is brought to its end even when the calculation is given up.
    EXPECT_EQ(m_loadingScreen.steps.back(), (testsupport::ProgressStep{"DONE", 1.0f}));
}

TEST_F(XNetworkCalculationTest, aQuitRequestAbandonsTheCalculationAndStaysForTheFrameLoop)
{
    AINetworkLevel level(calculatedWorld());
    const DumpCapture dump;
    // The request waits in the thread's message queue before the calculation begins, with 7 as the
    // exit code to recognise it by later.
    PostQuitMessage(7);
    EXPECT_NO_THROW(level.init(true, true));
    EXPECT_EQ(dump.text(), "AI network calculation aborted!\nAI movement network calculation aborted\n\n");
    EXPECT_FALSE(std::filesystem::exists(level.networkFile()));
    MSG message{};
    // The calculation may notice the quit request but must not use it up. It has to be in the
    // queue still, with its exit code, or the frame loop would never learn that the program should
    // end.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(message.wParam, 7u);
    // Empties the queue so that no message reaches a later test.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
}

TEST_F(XNetworkCalculationTest, aNetworkThatCannotBeWrittenServesTheLevelAndTheLineNamesTheFile)
{
    AINetworkLevel level(calculatedWorld());
    // A folder where the file should go: nothing can be written there.
    std::filesystem::create_directory(level.networkFile());
    const DumpCapture dump;
    level.init(true, true);
    EXPECT_EQ(dump.text().find("AI movement network successfully calculated"), std::string::npos);
    // Searched for as a part of the text, so whatever else is printed around the line does not
    // matter.
    EXPECT_NE(dump.text().find("AI movement network not saved: cannot write \"" + level.networkFile() + "\""),
              std::string::npos)
        << dump.text();
    EXPECT_TRUE(level.ai().isAIEnabled());
    EXPECT_EQ(level.ai().getRoomNetworkCount(), 4);
    // The network in memory is used as calculated, although no file could be written for it.
    EXPECT_NE(level.ai().findNode(level.room(0), {5, 0, 5}), nullptr);
}

// Between every two of the docks' waypoints there is a way, over the network shipped with the docks and over the
// one calculated from their geometry alike.
TEST(XNetworkDocksTest, everyPairOfWaypointsIsJoinedOverTheShippedAndTheCalculatedNetwork)
{
    leveltest::SampleLevelRunner docks(DF_CONTENT_DIR, "Docks");
    Duskfall_Level& level = docks.level();
    struct Waypoint
    {
        X_LevelRuntimeRoom* room;
        V3 position;
    };
    std::vector<Waypoint> waypoints;
    for (int r = 0; r < level.getRoomCount(); ++r) {
        for (const X_LevelDBStartpoint* point : level.getRoom(r)->getLevelDBRoom()->getStartpoints()) {
            // The list of startpoints may hold null entries, and other kinds than waypoints are
            // passed over.
            if (point && point->getKind() == X_LevelDBStartpoint::kWaypoint) {
                waypoints.push_back({level.getRoom(r), point->getPosition()});
            }
        }
    }
    ASSERT_GE(waypoints.size(), 3u);
    for (const bool calculated : {false, true}) {
        SCOPED_TRACE(calculated ? "calculated" : "shipped");
        X_GlobalAIObject ai;
        const DumpCapture quiet;
        // Calculated here without the level start, which would write over the content's file.
        ai.init(&level, level.getSharedLevel(), nullptr, kBottom, kTop, kRadius, !calculated, false);
        if (calculated) {
            // The object was started with AI off, so no file was read and there are no networks
            // yet. The links are resolved here because this direct call takes the place of the
            // level start.
            ai.calculate(kBottom, kTop, kRadius);
            X_MovementNode::resolveAllLinks();
        }
        ASSERT_EQ(ai.getRoomNetworkCount(), level.getRoomCount());
        // Covers every ordered pair, because a way there does not prove a way back. A waypoint
        // paired with itself is included and must give a path that is not empty either.
        for (const Waypoint& from : waypoints) {
            for (const Waypoint& to : waypoints) {
                X_MovementNode* start = ai.findNode(from.room, from.position);
                X_MovementNode* goal = ai.findNode(to.room, to.position);
                ASSERT_NE(start, nullptr);
                ASSERT_NE(goal, nullptr);
                X_MovementPath path;
                ai.findHighLevelPath(start, goal, path);
                EXPECT_FALSE(path.empty()) << "room " << from.room->getIndex() << " to room " << to.room->getIndex();
            }
        }
        // Released before the next pass, so the calculated network does not meet the shipped one's
        // nodes in the registries.
        ai.release();
    }
}

} // namespace
