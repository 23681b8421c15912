// The movement network's debug view as a developer sees it: with "developerkeys", F7 held draws the links and F8
// the nodes of every room's network into the rooms the camera drew, and a path draws as crosses and segments.

#include "ai/navigation/X_GlobalAIObject.h"
#include "ai/network/X_MovementNode.h"
#include "ai/network/X_MovementNodeArray.h"
#include "ai/network/X_RoomMovementNetwork.h"
#include "messages/X_TimeUpdate.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "settings/DuskfallCommandLine.h"
#include "tests/ai/AINetworkLevel.h"
#include "tests/support/HeldKey.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {
using namespace aitest;
using V3 = M_Vector3Template<float>;

// The middle colours are a fifth of the full ones with alpha left at 255: 255 becomes 51 and 80
// becomes 16.
constexpr G_Color kWhite(255, 255, 255, 255);
constexpr G_Color kWhiteMiddle(51, 51, 51, 255);
constexpr G_Color kGreen(80, 255, 80, 255);
constexpr G_Color kGreenMiddle(16, 51, 16, 255);

// Full saturation and value put each channel at 0, 255 or a ramp between them. Hue 330 is halfway
// through the last sector, so blue is half of 255, 127.5, and is expected rounded up to 128.
TEST(HsvToColorTest, theSixSectorsOfTheHueCircle)
{
    const struct
    {
        float hue;
        G_Color colour;
    } rows[] = {
        {0, {255, 0, 0, 255}},     {60, {255, 255, 0, 255}}, {120, {0, 255, 0, 255}},
        {180, {0, 255, 255, 255}}, {240, {0, 0, 255, 255}},  {330, {255, 0, 128, 255}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.hue);
        EXPECT_EQ(hsvToColor(row.hue, 1.0f, 1.0f), row.colour);
    }
    // With zero saturation the hue of 120 must have no effect, and a value of 0.5 gives 128 in all
    // three channels.
    EXPECT_EQ(hsvToColor(120, 0.0f, 0.5f), G_Color(128, 128, 128, 255)) << "no saturation: grey";
    // A huge hue must give the colour found at the start of the last sector, so the distance past
    // the circle may not leak into the ramp.
    EXPECT_EQ(hsvToColor(1e30f, 1.0f, 1.0f), hsvToColor(300, 1.0f, 1.0f)) << "beyond the circle: the last sector";
}

class XNetworkDebugViewTest : public ::testing::Test
{
protected:
    // The network file is written before init so that it is in place when the level starts up. No
    // camera runs here, so both rooms are marked as drawn by hand; the debug view only draws into
    // such rooms.
    XNetworkDebugViewTest()
    {
        m_level.writeNetworkFile(lw::makeNetwork(twoRooms()));
        m_level.init();
        for (int r = 0; r < 2; ++r) {
            m_level.room(r)->setDrawn(true);
        }
    }
    // The options outlive the local command line object that parsed them. Without this reset the
    // developer keys would stay on for the next test, and the one that expects no lines could
    // fail.
    ~XNetworkDebugViewTest() override { DuskfallCommandLine::resetOptions(); }

    static void developerKeys()
    {
        DuskfallCommandLine line;
        line.ParseParam("developerkeys", FALSE, FALSE);
    }
    // The frame's AI step with the keys held.
    void drawWith(std::initializer_list<int> keys)
    {
        // The holders live until the function returns, so every key is still down while drawDebug
        // runs.
        std::vector<std::unique_ptr<HeldKey>> held;
        for (const int key : keys) {
            held.push_back(std::make_unique<HeldKey>(key));
        }
        X_TimeUpdate update;
        m_level.ai().drawDebug(update);
    }
    // Returns copies, so a caller can keep one frame's lines and compare them with what a later
    // draw leaves in the room.
    std::vector<X_LevelRuntimeDebugLine> lines(int room)
    {
        std::vector<X_LevelRuntimeDebugLine> out;
        for (int i = 0; i < m_level.room(room)->getDebugLineCount(); ++i) {
            out.push_back(*m_level.room(room)->getDebugLine(i));
        }
        return out;
    }
    const X_MovementNodeArray& grid(int room) { return *m_level.ai().getRoomNetwork(room)->getRoomGrid(); }
    const X_MovementNodeArray& exitGrid() { return *m_level.ai().getExitGrid(0); }

    AINetworkLevel m_level{twoRooms()};
};

TEST_F(XNetworkDebugViewTest, nothingIsDrawnWithoutTheDevelopersKeysOrWithNoKeyHeld)
{
    // The case without the option has to come first, because developerKeys cannot be undone within
    // a test.
    drawWith({VK_F7, VK_F8});
    EXPECT_TRUE(lines(0).empty());
    developerKeys();
    drawWith({});
    EXPECT_TRUE(lines(0).empty());
    EXPECT_TRUE(lines(1).empty());
}

TEST_F(XNetworkDebugViewTest, f7DrawsEachLinkAsAHalfLineFadingToAFifthOfItsColour)
{
    developerKeys();
    drawWith({VK_F7});
    for (int room = 0; room < 2; ++room) {
        SCOPED_TRACE(room);
        X_LevelRuntimeRoom* drawnInto = m_level.room(room);
        // The room grid's links in white, then the exit grid's links into this room in green.
        std::vector<X_LevelRuntimeDebugLine> expected;
        // Builds the expected lines in drawing order: by node, then by slot. With ownRoomOnly a
        // link counts only if its target lies in this room; its source may lie in the other one,
        // which is why both ends are converted to this room's frame.
        const auto add = [&](const X_MovementNodeArray& array, G_Color colour, G_Color middle, bool ownRoomOnly) {
            for (int n = 0; n < array.getNodeCount(); ++n) {
                const X_MovementNode& node = *array.getNode(n);
                for (int slot = 0; slot < 4; ++slot) {
                    const X_MovementNode* target = node.getLink(slot);
                    if (!target || (ownRoomOnly && target->getRoom() != drawnInto)) {
                        continue;
                    }
                    const V3 from = X_MovementNodeArray::positionIn(node, drawnInto);
                    const V3 to = X_MovementNodeArray::positionIn(*target, drawnInto);
                    expected.push_back({from, (from + to) * 0.5f, colour, middle, true, true});
                }
            }
        };
        add(grid(room), kWhite, kWhiteMiddle, false);
        const std::size_t roomLinks = expected.size();
        add(exitGrid(), kGreen, kGreenMiddle, true);
        // These two checks keep the comparison from passing on empty lists, for the room grid and
        // for the exit grid separately.
        ASSERT_GT(roomLinks, 0u);
        ASSERT_GT(expected.size(), roomLinks) << "the exit grid has links into each room";
        const std::vector<X_LevelRuntimeDebugLine> drawn = lines(room);
        ASSERT_EQ(drawn.size(), expected.size());
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(drawn[i].colour, expected[i].colour);
            EXPECT_EQ(drawn[i].endColour, expected[i].endColour);
            EXPECT_TRUE(drawn[i].hasEndColour);
            EXPECT_TRUE(drawn[i].removeAfterDrawing);
            for (int k = 0; k < 3; ++k) {
                // Positions get a tolerance because converting between room frames can round; the
                // colours must match exactly.
                EXPECT_NEAR(drawn[i].from[k], expected[i].from[k], 1e-4f);
                EXPECT_NEAR(drawn[i].to[k], expected[i].to[k], 1e-4f);
            }
        }
    }
    // A pair of mutual links shows as one line: the two halves meet in the middle.
    const X_MovementNode& node = *grid(0).getNode(0);
    // The first line drawn belongs to the lowest linked slot of node 0. Comparing it with slot 1
    // relies on slot 0 of that node being empty.
    ASSERT_NE(node.getLink(1), nullptr);
    EXPECT_EQ(lines(0)[0].to, (node.getPosition() + node.getLink(1)->getPosition()) * 0.5f);
}

TEST_F(XNetworkDebugViewTest, f8DrawsACrossAtEachNodeColouredByItsOpenness)
{
    developerKeys();
    drawWith({VK_F8});
    const std::vector<X_LevelRuntimeDebugLine> drawn = lines(0);
    // Each node takes three lines, one per axis. Unlike the links under F7, the exit grid's nodes
    // are not filtered by room: all of them are expected in room 0, after the room's own.
    ASSERT_EQ(static_cast<int>(drawn.size()), 3 * (grid(0).getNodeCount() + exitGrid().getNodeCount()));
    const X_MovementNode& first = *grid(0).getNode(0);
    const V3 p = first.getPosition();
    EXPECT_EQ(drawn[0].from, p + V3(0.1f, 0, 0));
    EXPECT_EQ(drawn[0].to, p - V3(0.1f, 0, 0));
    EXPECT_EQ(drawn[1].from, p + V3(0, 0.1f, 0));
    EXPECT_EQ(drawn[2].to, p - V3(0, 0, 0.1f));
    for (std::size_t i = 0; i < 3; ++i) {
        // Openness scales the hue from 0 to 240: 0 gives red, 0.5 gives green at 120 and 1 gives
        // blue. A cross has one colour throughout, so no end colour is set.
        EXPECT_EQ(drawn[i].colour, hsvToColor(first.getOpenness() * 240.0f, 1, 1));
        EXPECT_FALSE(drawn[i].hasEndColour);
    }
    EXPECT_NE(drawn[0].colour, G_Color(255, 0, 0, 255)) << "a corner node is not closed in";

    drawWith({VK_F7, VK_F8});
    // The earlier copy still holds the count from F8 alone. If that were 30 lines, at least 61
    // would be needed here.
    EXPECT_GT(lines(0).size(), 2 * drawn.size()) << "both at once";
}

TEST_F(XNetworkDebugViewTest, aPathDrawsYellowCrossesAndBlueSegmentsInTheRoomsItCrosses)
{
    X_GlobalAIObject& ai = m_level.ai();
    X_MovementNode* start = ai.findNode(m_level.room(0), {2.5f, 0, 2.5f});
    X_MovementNode* goal = ai.findNode(m_level.room(1), {5, 0, 5});
    X_MovementPath path;
    ai.findHighLevelPath(start, goal, path);
    // The three nodes are the start, the entry between the rooms and the goal. This must hold
    // before path[1] is read below.
    ASSERT_EQ(path.size(), 3u);
    // Neither the developer option nor a key is set in this test, so drawPath has to draw without
    // them.
    ai.drawPath(path);
    const G_Color yellow(255, 255, 0, 255);
    const G_Color blue(0, 0, 255, 255);
    const std::vector<X_LevelRuntimeDebugLine> west = lines(0);
    const std::vector<X_LevelRuntimeDebugLine> east = lines(1);
    // West: the entry's cross, the segment to it, and the segment on to the goal; east: the goal's cross and its
    // segment from the entry.
    ASSERT_EQ(west.size(), 5u);
    // A cross is three lines, so west has 3 + 2 segments and east 3 + 1. The start gets no cross,
    // and the segment from entry to goal appears in both rooms, once in each frame.
    ASSERT_EQ(east.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(west[i].colour, yellow);
        EXPECT_EQ(east[i].colour, yellow);
    }
    EXPECT_EQ(west[3].colour, blue);
    EXPECT_EQ(west[3].from, start->getPosition());
    EXPECT_EQ(west[3].to, path[1]->getPosition());
    EXPECT_EQ(east[3].colour, blue);
    EXPECT_EQ(east[3].to, goal->getPosition());
    EXPECT_EQ(west[4].colour, blue);
    EXPECT_EQ(west[4].from, path[1]->getPosition());
    // Lines are held in the coordinates of the room they are drawn into, so a node of the other
    // room is converted first and compared with a tolerance.
    const V3 goalInWest = X_MovementNodeArray::positionIn(*goal, m_level.room(0));
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(west[4].to[k], goalInWest[k], 1e-4f);
        EXPECT_NEAR(east[3].from[k], X_MovementNodeArray::positionIn(*path[1], m_level.room(1))[k], 1e-4f);
    }
    // The goal was looked up at x = 5 in the east room's own frame, so a position left unconverted
    // would fall short of 10.
    EXPECT_GT(goalInWest.x, 10.0f) << "beyond the wall, in the west room's frame";
}

} // namespace
