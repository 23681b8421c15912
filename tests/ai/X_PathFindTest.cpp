// The two path searches of the level's AI object over networks the network writer laid: the node-level search
// within and across node arrays, and the search over the exit grids between rooms.

#include "ai/navigation/X_GlobalAIObject.h"
#include "ai/network/X_MovementNode.h"
#include "ai/network/X_MovementNodeArray.h"
#include "ai/network/X_RoomMovementNetwork.h"
#include "tests/ai/AINetworkLevel.h"
#include "tests/support/DumpCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {
using namespace aitest;
using V3 = M_Vector3Template<float>;

// Room "Square": 3 x 3 metres, a grid of 3 x 3 nodes.
lw::WorldDesc squareRoom()
{
    lw::WorldDesc world;
    world.addBox(world.addRoom("Square"), {0, 0, 0}, {3, 10, 3});
    world.addStartpoint(0, "Entry", {0.5f, 0, 0.5f}, 2);
    return world;
}

class XPathFindTest : public ::testing::Test
{
protected:
    // The network the writer lays for the world, edited before it is written.
    void load(const lw::WorldDesc& world, const std::function<void(lw::NetworkDesc&)>& edit = nullptr)
    {
        m_level = std::make_unique<AINetworkLevel>(world);
        lw::NetworkDesc network = lw::makeNetwork(world);
        if (edit) {
            edit(network);
        }
        m_level->writeNetworkFile(network);
        try {
            m_level->init();
        } catch (O_Exception* error) {
            FAIL() << error->getErrorMessage();
        }
    }
    X_GlobalAIObject& ai() { return m_level->ai(); }
    // The room node nearest to the position (its room's frame).
    X_MovementNode* at(int room, const V3& position) { return ai().findNode(m_level->room(room), position); }
    static std::vector<V3> positions(const X_MovementPath& path)
    {
        std::vector<V3> out;
        for (const X_MovementNode* node : path) {
            out.push_back(node->getPosition());
        }
        return out;
    }

    std::unique_ptr<AINetworkLevel> m_level;
};

TEST_F(XPathFindTest, theNodeLevelSearchFindsFewStepsOverOpenGround)
{
    load(squareRoom());
    X_MovementNode* corner = at(0, {0.5f, 0, 2.5f});
    X_MovementNode* opposite = at(0, {2.5f, 0, 0.5f});
    X_MovementNode* beside = at(0, {1.5f, 0, 2.5f});
    ASSERT_NE(corner, opposite);
    X_MovementPath path;

    ai().findLowLevelPath(corner, corner, path, false, false);
    EXPECT_TRUE(path.empty()) << "the start is marked before the wave sets out, so it is never reached";

    // Every node here is as open as any other: the equal ways alternate instead of running along one side.
    ai().findLowLevelPath(corner, opposite, path, false, false);
    const float y = 0.75f;
    EXPECT_EQ(positions(path),
              (std::vector<V3>{{0.5f, y, 2.5f}, {1.5f, y, 2.5f}, {1.5f, y, 1.5f}, {2.5f, y, 1.5f}, {2.5f, y, 0.5f}}));

    const X_MovementPath whole = path;
    path.assign(1, beside);
    ai().findLowLevelPath(corner, opposite, path, true, false);
    X_MovementPath expected = whole;
    expected.pop_back();
    expected.push_front(beside);
    EXPECT_EQ(path, expected) << "appended: start up to the goal's predecessor";

    ai().findLowLevelPath(opposite, opposite, path, true, false);
    EXPECT_EQ(path, expected) << "nothing found, nothing appended";
    ai().findLowLevelPath(corner, beside, path, false, false);
    EXPECT_EQ(path, (X_MovementPath{corner, beside}));
}

TEST_F(XPathFindTest, aRestrictedSearchKeepsToTheSharedArrayButEndsAtAGoalOutsideIt)
{
    load(twoRooms());
    X_MovementNodeArray& exitGrid = *ai().getExitGrid(0);
    ASSERT_GT(exitGrid.getNodeCount(), 0);
    X_MovementNode* exitNode = exitGrid.getNode(0);
    X_MovementNode* start = at(0, {2.5f, 0, 5.5f});
    X_MovementPath path;
    ai().findLowLevelPath(start, exitNode, path, false, true);
    ASSERT_GE(path.size(), 3u);
    EXPECT_EQ(path.front(), start);
    EXPECT_EQ(path.back(), exitNode);
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        EXPECT_EQ(path[i]->getArray(), ai().getRoomNetwork(0)->getRoomGrid()) << i;
    }

    // Into the other room, unrestricted: through the exit grid.
    X_MovementNode* east = at(1, {5, 0, 5});
    ai().findLowLevelPath(start, east, path, false, false);
    ASSERT_FALSE(path.empty());
    int throughExit = 0;
    for (const X_MovementNode* node : path) {
        throughExit += node->getArray() == &exitGrid ? 1 : 0;
    }
    EXPECT_EQ(throughExit, 1);
    EXPECT_EQ(path.back(), east);
}

TEST_F(XPathFindTest, theRoomLevelSearchGivesStartTheEntryOfEachExitGridAndGoal)
{
    load(twoRooms());
    X_MovementNode* start = at(0, {2.5f, 0, 2.5f});
    X_MovementNode* goal = at(1, {5, 0, 5});
    X_MovementPath path;
    ai().findHighLevelPath(start, goal, path);
    ASSERT_EQ(path.size(), 3u);
    EXPECT_EQ(path[0], start);
    EXPECT_EQ(path[1]->getArray(), ai().getExitGrid(0));
    EXPECT_EQ(path[2], goal);
    // The entry is the exit node nearest to where the grid was reached from.
    ai().getExitGrid(0)->setAllMarked(false);
    EXPECT_EQ(path[1], ai().getExitGrid(0)->findNearestNode(start->getPosition()));

    // Back the other way, from the east room's frame.
    ai().findHighLevelPath(goal, start, path);
    ASSERT_EQ(path.size(), 3u);
    EXPECT_EQ(path[1]->getArray(), ai().getExitGrid(0));
}

TEST_F(XPathFindTest, ofTwoExitGridsIntoTheGoalsRoomTheFirstInWaveOrderWins)
{
    load(twoRooms(true));
    ASSERT_EQ(ai().getExitGridCount(), 2);
    X_MovementNode* start = at(0, {5.5f, 0, 5.5f});
    ASSERT_EQ(start->getAreaExits().size(), 2u) << "the west room leads into both";
    const int first = start->getAreaExits()[0];
    // The goal lies right behind the other opening: the first grid of the start's set still wins.
    X_MovementNodeArray* other = X_MovementNodeArray::findByID(start->getAreaExits()[1]);
    ASSERT_GT(other->getNodeCount(), 0);
    X_MovementNode* goal = other->getNode(0)->getLink(1);
    ASSERT_EQ(goal->getRoom(), m_level->room(1));
    X_MovementPath path;
    ai().findHighLevelPath(start, goal, path);
    ASSERT_EQ(path.size(), 3u);
    EXPECT_EQ(path[1]->getArray()->getID(), first);
}

TEST_F(XPathFindTest, noWayGivesAnEmptyPath)
{
    // The exit grid and the west room lose their links to each other, and the west room's parts lead nowhere.
    load(twoRooms(), [](lw::NetworkDesc& network) {
        std::vector<lw::NetworkNodeDesc>& westNodes = network.rooms[0].grid.nodes;
        const auto inWest = [&westNodes](int id) {
            return std::any_of(westNodes.begin(), westNodes.end(), [id](const auto& n) { return n.id == id; });
        };
        for (lw::NetworkNodeDesc& node : network.exitGrids[0].nodes) {
            for (lw::NetworkNodeDesc& west : westNodes) {
                std::replace(west.links.begin(), west.links.end(), node.id, 0);
                std::erase(west.incoming, node.id);
                west.area = 0;
            }
            node.links[0] = 0;
            std::erase_if(node.incoming, inWest);
        }
    });
    X_MovementNode* start = at(0, {2.5f, 0, 2.5f});
    X_MovementNode* goal = at(1, {5, 0, 5});
    X_MovementPath path{goal};
    ai().findLowLevelPath(start, goal, path, false, false);
    EXPECT_TRUE(path.empty());
    path.assign(1, goal);
    ai().findHighLevelPath(start, goal, path);
    EXPECT_TRUE(path.empty());
}

TEST_F(XPathFindTest, marksLeftInExitGridsEndTheWalkBackWithADeadlockWithinTheNodeCount)
{
    // Two exit nodes that link to each other and to the same west node, as no calculation makes them.
    int west = 0;
    int p = 0;
    int q = 0;
    load(twoRooms(), [&](lw::NetworkDesc& network) {
        std::vector<lw::NetworkNodeDesc>& exits = network.exitGrids[0].nodes;
        ASSERT_GE(exits.size(), 2u);
        lw::NetworkNodeDesc& a = exits[0];
        lw::NetworkNodeDesc& b = exits[1];
        p = a.id;
        q = b.id;
        west = a.links[0];
        a.links[2] = b.id;
        b.links[2] = a.id;
        b.links[3] = west;
        a.incoming.push_back(b.id);
        b.incoming.push_back(a.id);
        lw::findNetworkNode(network, west)->incoming.push_back(b.id);
    });
    X_MovementNode* goal = X_MovementNode::findByID(west);
    ASSERT_NE(goal, nullptr);
    // What an earlier search left in the exit grid: both marked, at the same low cost.
    for (const int id : {p, q}) {
        X_MovementNode::findByID(id)->setMarked(true);
        X_MovementNode::findByID(id)->setFloatValue(0.25f);
    }
    X_MovementNode* start = at(0, {goal->getPosition().x - 2.0f, 0, goal->getPosition().z});
    const DumpCapture dump;
    X_MovementPath path;
    ai().findLowLevelPath(start, goal, path, false, true);
    EXPECT_EQ(dump.text(), "Path find deadlock - cost 0.250000\n");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back(), goal) << "the partial list keeps the nodes found";
    EXPECT_LE(static_cast<int>(path.size()), X_MovementNode::getRegistrySize() + 1);
}

} // namespace
