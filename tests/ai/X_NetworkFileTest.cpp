// The movement network file read into the level's AI object and written back: what it keeps, and every file it
// refuses, with the object left released, the registries empty and every allocation given back.

#include "ai/navigation/X_GlobalAIObject.h"
#include "ai/network/X_MovementNode.h"
#include "ai/network/X_MovementNodeArray.h"
#include "ai/network/X_RoomMovementNetwork.h"
#include "tests/ai/AINetworkLevel.h"

#include "O_Memory.h"

#include <gtest/gtest.h>

#include <cmath>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
using namespace aitest;
using Bytes = std::vector<unsigned char>;

// One room with two nodes a metre apart linked to each other: 240 bytes.
lw::NetworkDesc oneRoomNetwork()
{
    lw::NetworkDesc network;
    lw::NetworkRoomDesc room;
    room.grid.boxMin = {-1, -1, -1};
    room.grid.boxMax = {11, 11, 11};
    // Nodes 1 and 2 name each other in links and in incoming, so each link has its matching entry
    // at the far end. A 0 in links is an empty slot. The refusal rows edit this description, so it
    // has to load unedited or they could fail for another reason.
    lw::NetworkNodeDesc a;
    a.id = 1;
    a.linkCount = 1;
    a.position = {2, 0.75f, 2};
    a.links = {2, 0, 0, 0};
    a.freeRuns = {1, 0, 0, 0};
    a.openness = 1.0f / 12.0f;
    a.incoming = {2};
    // The copy takes over link count, free runs and openness; only the ID, the position and the
    // two references to the neighbour differ.
    lw::NetworkNodeDesc b = a;
    b.id = 2;
    b.position = {3, 0.75f, 2};
    b.links = {1, 0, 0, 0};
    b.incoming = {1};
    room.grid.nodes = {a, b};
    network.rooms.push_back(room);
    return network;
}

// A lone node: no links, nothing links to it.
lw::NetworkDesc loneNodeNetwork()
{
    lw::NetworkDesc network = oneRoomNetwork();
    lw::NetworkNodeDesc& node = network.rooms[0].grid.nodes[0];
    // The link and the incoming entry both name node 2, which the resize below drops. Either one
    // left behind would name a missing node, and the reader refuses that.
    node.links = {0, 0, 0, 0};
    node.linkCount = 0;
    node.incoming.clear();
    network.rooms[0].grid.nodes.resize(1);
    return network;
}

// Overwrites four bytes in the machine's own byte order. There is no bounds check: the offset plus
// four must lie within the vector. memcpy is used because a byte offset need not be aligned for an
// int.
void setInt(Bytes& bytes, std::size_t offset, int value)
{
    std::memcpy(&bytes[offset], &value, sizeof value);
}

// Nodes are counted, while arrays and room networks are probed at ID 0 alone. That is enough for a
// loaded file because both numberings start there: exit grids come first, then room grids, and
// room networks count from 0 on their own.
bool registriesEmpty()
{
    return X_MovementNode::getRegistrySize() == 0 && !X_MovementNodeArray::findByID(0) &&
           !X_RoomMovementNetwork::findByID(0);
}

// Loads each file and saves it under another name. Comparing whole files also covers the order of
// records and the exact bits of each float, which the getter checks in the other tests do not
// reach.
TEST(XNetworkFileTest, aFileReadIsWrittenBackByteForByte)
{
    struct Row
    {
        const char* name;
        // Plain function pointers suffice here, as none of the lambdas in the rows captures
        // anything.
        lw::WorldDesc (*world)();
        lw::NetworkDesc (*network)();
        std::size_t size; // 0: any
    };
    // The lone node's size follows from the one-room file: 240 bytes less the 68 of the second
    // node and the 4 of the first node's single incoming ID leaves 168.
    const Row rows[] = {
        {"the one-room network", [] { return hallWorld(); }, &oneRoomNetwork, 240},
        {"a node without incoming links (C = 0)", [] { return hallWorld(); }, &loneNodeNetwork, 240 - 68 - 4},
        {"two rooms as the writer lays them", [] { return twoRooms(); }, [] { return lw::makeNetwork(twoRooms()); }, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AINetworkLevel level(row.world());
        const Bytes bytes = networkBytes(row.network());
        if (row.size) {
            EXPECT_EQ(bytes.size(), row.size);
        }
        level.writeNetworkFile(bytes);
        // The engine throws pointers, so the handler catches one and reports its message. FAIL
        // returns from the whole test, so the rows after a file that does not load are not run.
        try {
            level.init();
        } catch (O_Exception* error) {
            FAIL() << error->getErrorMessage();
        }
        const std::string copy = (level.files().dir().path() / "copy.ai").string();
        ASSERT_TRUE(level.ai().save(copy));
        EXPECT_EQ(level.readFile(copy), bytes);
    }
}

TEST(XNetworkFileTest, aNodeWithoutIncomingLinksHasNone)
{
    AINetworkLevel level(hallWorld());
    level.writeNetworkFile(loneNodeNetwork());
    level.init();
    const X_MovementNode* node = X_MovementNode::findByID(1);
    ASSERT_NE(node, nullptr);
    // The stored count is zero here, so the reader has to take no IDs at all and go straight on to
    // the data that follows the node.
    EXPECT_EQ(node->getIncomingCount(), 0);
    EXPECT_EQ(node->getLinkCount(), 0);
}

TEST(XNetworkFileTest, twoRoomsKeepTheirIDsLinksRunsOpennessAreasAndTransforms)
{
    AINetworkLevel level(twoRooms());
    const lw::NetworkDesc network = lw::makeNetwork(twoRooms());
    level.writeNetworkFile(network);
    try {
        level.init();
    } catch (O_Exception* error) {
        FAIL() << error->getErrorMessage();
    }
    X_GlobalAIObject& ai = level.ai();
    // This count is also the ID offset of the room grids: with one exit grid, the grids of rooms 0
    // and 1 have the array IDs 1 and 2.
    const int exitGrids = static_cast<int>(network.exitGrids.size());
    ASSERT_EQ(exitGrids, 1) << "one opening";
    ASSERT_EQ(ai.getExitGridCount(), exitGrids);
    ASSERT_EQ(ai.getRoomNetworkCount(), 2);

    // Shared by exit grids and room grids. A failed ASSERT in the lambda leaves only the lambda,
    // so the remaining arrays are still checked; the ASSERTs on counts come before the loops that
    // index by them.
    const auto checkArray = [&](const X_MovementNodeArray& array, const lw::NetworkArrayDesc& desc, int id) {
        EXPECT_EQ(array.getID(), id);
        EXPECT_EQ(X_MovementNodeArray::findByID(id), &array);
        EXPECT_EQ(array.getRoom(), level.room(desc.room));
        EXPECT_FLOAT_EQ(array.getFloatValue(), desc.spacing);
        ASSERT_EQ(array.getNodeCount(), static_cast<int>(desc.nodes.size()));
        ASSERT_EQ(array.getAreaSetCount(), static_cast<int>(desc.areaSets.size()));
        EXPECT_TRUE(array.getAreaSet(0).empty()) << "the empty set comes from the file";
        for (int s = 0; s < array.getAreaSetCount(); ++s) {
            EXPECT_EQ(array.getAreaSet(s), desc.areaSets[static_cast<std::size_t>(s)]);
        }
        // The two indices just outside the valid range, one on either side: with two sets these
        // would be -1 and 2.
        for (const int outside : {-1, array.getAreaSetCount()}) {
            EXPECT_THROW(array.getAreaSet(outside), std::out_of_range) << "set " << outside;
        }
        ASSERT_EQ(array.getRoomTransformCount(), static_cast<int>(desc.transforms.size()));
        for (const auto& [room, transform] : desc.transforms) {
            EXPECT_EQ(array.getRoomTransform(level.room(room)), transform);
        }
        for (std::size_t n = 0; n < desc.nodes.size(); ++n) {
            const lw::NetworkNodeDesc& expected = desc.nodes[n];
            const X_MovementNode& node = *array.getNode(static_cast<int>(n));
            SCOPED_TRACE(expected.id);
            EXPECT_EQ(node.getID(), expected.id);
            EXPECT_EQ(node.getArray(), &array);
            EXPECT_TRUE(node.isReachable());
            EXPECT_EQ(node.getPosition(), expected.position);
            EXPECT_EQ(node.getLinkCount(), expected.linkCount);
            for (int slot = 0; slot < 4; ++slot) {
                const int linked = expected.links[static_cast<std::size_t>(slot)];
                // The file stores IDs and the loaded node holds pointers, so each ID is looked up
                // in the registry; the stored 0 has to become a null link.
                EXPECT_EQ(node.getLink(slot), linked ? X_MovementNode::findByID(linked) : nullptr);
                EXPECT_FLOAT_EQ(node.getFreeRun(slot), expected.freeRuns[static_cast<std::size_t>(slot)]);
            }
            EXPECT_FLOAT_EQ(node.getOpenness(), expected.openness);
            EXPECT_EQ(node.getArea(), expected.area);
            // The area is an index into the sets of the node's own array, not an ID valid across
            // arrays.
            EXPECT_EQ(node.getAreaExits(), desc.areaSets[static_cast<std::size_t>(expected.area)]);
            ASSERT_EQ(node.getIncomingCount(), static_cast<int>(expected.incoming.size()));
            for (std::size_t i = 0; i < expected.incoming.size(); ++i) {
                EXPECT_EQ(node.getIncoming(static_cast<int>(i)), X_MovementNode::findByID(expected.incoming[i]));
            }
        }
    };
    for (int x = 0; x < exitGrids; ++x) {
        SCOPED_TRACE("exit grid");
        checkArray(*ai.getExitGrid(x), network.exitGrids[static_cast<std::size_t>(x)], x);
    }
    for (int r = 0; r < 2; ++r) {
        SCOPED_TRACE(r);
        const X_RoomMovementNetwork& roomNetwork = *ai.getRoomNetwork(r);
        const lw::NetworkRoomDesc& desc = network.rooms[static_cast<std::size_t>(r)];
        EXPECT_EQ(roomNetwork.getID(), r);
        EXPECT_EQ(roomNetwork.getRoom(), level.room(r));
        checkArray(*roomNetwork.getRoomGrid(), desc.grid, exitGrids + r);
        ASSERT_EQ(roomNetwork.getExitLinks().size(), desc.exitLinks.size());
        for (std::size_t e = 0; e < desc.exitLinks.size(); ++e) {
            const X_RoomMovementNetwork::ExitLink& link = roomNetwork.getExitLinks()[e];
            // Each exit link is a pair: first is the index of the exit grid to pass through,
            // second the index of the room network it leads into.
            EXPECT_EQ(link.getExitGrid(), ai.getExitGrid(desc.exitLinks[e].first));
            EXPECT_EQ(link.getNetwork(), ai.getRoomNetwork(desc.exitLinks[e].second));
        }
    }

    // What the writer laid: a node per metre of each floor, the exit grid joining the two room grids both ways.
    EXPECT_EQ(ai.getRoomNetwork(0)->getRoomGrid()->getNodeCount(), 100);
    EXPECT_EQ(ai.getRoomNetwork(1)->getRoomGrid()->getNodeCount(), 100);
    const X_MovementNodeArray& exitGrid = *ai.getExitGrid(0);
    ASSERT_GT(exitGrid.getNodeCount(), 0);
    for (int n = 0; n < exitGrid.getNodeCount(); ++n) {
        const X_MovementNode& node = *exitGrid.getNode(n);
        ASSERT_EQ(node.getLinkCount(), 2);
        EXPECT_EQ(node.getLink(0)->getArray(), ai.getRoomNetwork(0)->getRoomGrid()) << "the lower room first";
        EXPECT_EQ(node.getLink(1)->getArray(), ai.getRoomNetwork(1)->getRoomGrid());
        for (int side = 0; side < 2; ++side) {
            const X_MovementNode* roomNode = node.getLink(side);
            bool linksBack = false;
            // The room node may hold its link back in any of its four slots, so all of them are
            // searched.
            for (int slot = 0; slot < 4; ++slot) {
                linksBack = linksBack || roomNode->getLink(slot) == &node;
            }
            EXPECT_TRUE(linksBack);
        }
    }
}

// One damaged file and the refusal it must cause. An edit changes the description before it is
// turned into bytes, editBytes changes the finished bytes; a null one is skipped. The fragment is
// the part of the message that tells this fault from the others.
struct Refusal
{
    const char* name;
    bool twoRoomLevel;
    // A std::function, since some rows capture the node helper of the test, which a plain function
    // pointer could not hold.
    std::function<void(lw::NetworkDesc&)> edit;
    std::function<void(Bytes&)> editBytes;
    const char* fragment;
};

// Offsets in the one-room network's 240 bytes.
constexpr std::size_t kNodeCount = 12;
// The first node starts at byte 16, right after the node count, and its incoming count lies 60
// bytes in, at byte 76. The single ID follows at 80, and the node ends at 84, which is 16 + 68.
constexpr std::size_t kFirstIncomingCount = 16 + 60;
// The length of the only area set, right after the number of sets at byte 224.
constexpr std::size_t kAreaSetSize = 228;
// The last four bytes of the file, so a count above zero here has no data behind it.
constexpr std::size_t kExitLinkCount = 236;

TEST(XNetworkFileTest, everyFaultAFileCanHoldIsRefusedNamingTheFileAndLeavesNothing)
{
    using Desc = lw::NetworkDesc;
    // Takes an index into the first room's grid, while messages name node IDs: index 1 is node 2.
    const auto node = [](Desc& d, int i) -> lw::NetworkNodeDesc& { return d.rooms[0].grid.nodes[std::size_t(i)]; };
    // The byte rows rest on the one-room layout. Cut to 84 bytes, the file promises 2 nodes with
    // 68 bytes left, too few for both. An area set of 3 IDs needs 12 bytes, but from byte 232 only
    // 8 remain. In the two-room rows the only exit grid has ID 0, so 1 and 2 are IDs of room
    // grids, and an area set may not name those either.
    const Refusal refusals[] = {
        {"a mark of 122", false, [](Desc& d) { d.mark = 122; }, nullptr, "does not start with the mark 123"},
        {"an array in room 5", false, [](Desc& d) { d.rooms[0].grid.room = 5; }, nullptr,
         "the node array names room 5"},
        {"an array in room -1", false, [](Desc& d) { d.rooms[0].grid.room = -1; }, nullptr,
         "the node array names room -1"},
        {"a transform for room 1 of a one-room level", false,
         [](Desc& d) {
             // Room indices start at 0, so 1 is the first index outside a level with one room.
             d.rooms[0].grid.transforms.push_back({1, lw::M43()});
         },
         nullptr, "a room transform names room 1"},
        {"a room network for room 3", false, [](Desc& d) { d.rooms[0].room = 3; }, nullptr,
         "the room network names room 3"},
        {"a file cut after its first node", false, nullptr, [](Bytes& b) { b.resize(16 + 68); },
         "2 nodes at byte 12 cannot fit in the 68 bytes left"},
        {"a file cut inside its area sets", false, nullptr, [](Bytes& b) { b.resize(kAreaSetSize + 2); },
         "1 area sets at byte 224 cannot fit in the 2 bytes left"},
        {"a file cut inside its last count", false, nullptr, [](Bytes& b) { b.resize(kExitLinkCount + 2); },
         "cut short at byte"},
        {"a node count of -1", false, nullptr, [](Bytes& b) { setInt(b, kNodeCount, -1); }, "-1 nodes"},
        {"an incoming count of 0x7fffffff", false, nullptr,
         [](Bytes& b) { setInt(b, kFirstIncomingCount, 0x7fffffff); }, "2147483647 incoming links"},
        {"an area set longer than the bytes left", false, nullptr, [](Bytes& b) { setInt(b, kAreaSetSize, 3); },
         "3 exit IDs of an area set"},
        {"more exit links than the bytes left", false, nullptr, [](Bytes& b) { setInt(b, kExitLinkCount, 1); },
         "1 exit links"},
        {"a link count of 5", false, [&](Desc& d) { node(d, 1).linkCount = 5; }, nullptr, "link count 5 of node 2"},
        {"an area index beyond the sets", false, [&](Desc& d) { node(d, 0).area = 1; }, nullptr,
         "node 1 names area set 1"},
        {"a link to no node", false, [&](Desc& d) { node(d, 0).links[3] = 99; }, nullptr, "node 1 links to node 99"},
        {"an incoming entry of no node", false, [&](Desc& d) { node(d, 1).incoming = {77}; }, nullptr,
         "node 2 lists node 77"},
        {"a node ID stored twice", false, [&](Desc& d) { node(d, 1).id = 1; }, nullptr, "node ID 1 stored twice"},
        {"node ID 0", false, [&](Desc& d) { node(d, 0).id = 0; }, nullptr, "node ID 0"},
        {"a node at not-a-number", false, [&](Desc& d) { node(d, 1).position.x = std::nanf(""); }, nullptr,
         "node 2 holds nan from byte"},
        {"a free run beyond any level", false, [&](Desc& d) { node(d, 0).freeRuns[2] = 1e30f; }, nullptr,
         "node 1 holds 1e+30 from byte"},
        {"an array's spacing that is no number", false, [](Desc& d) { d.rooms[0].grid.spacing = std::nanf(""); },
         nullptr, "node array"},
        {"an array's box beyond any level", false, [](Desc& d) { d.rooms[0].grid.boxMax.y = -1e30f; }, nullptr,
         "holds -1e+30 from byte"},
        {"an exit link through no exit grid", true, [](Desc& d) { d.rooms[0].exitLinks[0].first = 9; }, nullptr,
         "through grid 9"},
        {"an exit link into no network", true, [](Desc& d) { d.rooms[1].exitLinks[0].second = 4; }, nullptr,
         "into network 4"},
        {"an area set naming no exit grid", true, [](Desc& d) { d.rooms[0].grid.areaSets.back() = {2}; }, nullptr,
         "names exit grid 2"},
        {"an area set naming a room grid", true, [](Desc& d) { d.exitGrids[0].areaSets.push_back({1}); }, nullptr,
         "names exit grid 1"},
        {"fewer network records than rooms", true, [](Desc& d) { d.roomCount = 1; }, nullptr,
         "1 room networks at byte"},
        {"a network record missing", true,
         [](Desc& d) {
             // The count still says 2, which matches the level, so the reader gets past the check
             // that the row above triggers and runs out of bytes at the second record.
             d.rooms.pop_back();
             d.roomCount = 2;
         },
         nullptr, "cut short"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        // Level and network must have the same number of rooms, or the file would be refused for
        // that instead of for the fault under test.
        AINetworkLevel level(refusal.twoRoomLevel ? twoRooms() : hallWorld());
        lw::NetworkDesc network = refusal.twoRoomLevel ? lw::makeNetwork(twoRooms()) : oneRoomNetwork();
        if (refusal.edit) {
            refusal.edit(network);
        }
        Bytes bytes = networkBytes(network);
        if (refusal.editBytes) {
            refusal.editBytes(bytes);
        }
        level.writeNetworkFile(bytes);
        // The second attempt is measured: the first may make what lives till the end of the process.
        std::int64_t before = 0;
        std::string text;
        for (int attempt = 0; attempt < 2; ++attempt) {
            before = O_Memory::getNewCount() - O_Memory::getDeleteCount();
            // Emptied each time so that the second attempt has to produce the message itself. If
            // init threw nothing, the text would stay empty and the prefix check below would fail.
            text.clear();
            try {
                level.init();
            } catch (X_GlobalAIObjectException_IncompatibleFile* error) {
                text = error->getErrorMessage();
            }
        }
        // Measured before anything else allocates: a failed expectation keeps its message.
        const std::int64_t after = O_Memory::getNewCount() - O_Memory::getDeleteCount();
        EXPECT_EQ(after, before) << "every allocation given back";
        // Searching backwards from position 0 can match only at the very start, so a result of 0
        // means the message begins with this text.
        EXPECT_EQ(text.rfind("AI network file \"" + level.networkFile() +
                                 "\" is incompatible\nYou need to recalculate the network.\n",
                             0),
                  0u)
            << text;
        EXPECT_NE(text.find(refusal.fragment), std::string::npos) << text;
        // The level is still alive here, so the clean-up seen by these checks was done by the
        // failing init and not by a destructor.
        EXPECT_FALSE(level.ai().isInitialised());
        EXPECT_EQ(level.ai().getRoomNetworkCount(), 0);
        EXPECT_TRUE(registriesEmpty());
    }
}

// The network file is named after the level, whose name comes from content: both the file's own checks and the
// check of its mark repeat the name with its unprintable bytes escaped.
TEST(XNetworkFileTest, aRefusalRepeatsTheFileNameWithItsUnprintableBytesEscaped)
{
    struct Row
    {
        const char* name;
        void (*edit)(lw::NetworkDesc&);
    };
    const Row rows[] = {
        {"a mark of 122", [](lw::NetworkDesc& d) { d.mark = 122; }},
        {"an array in room 5", [](lw::NetworkDesc& d) { d.rooms[0].grid.room = 5; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AINetworkLevel level(hallWorld(), "Bad\x1b[2J.lvl");
        lw::NetworkDesc network = oneRoomNetwork();
        row.edit(network);
        level.writeNetworkFile(network);
        std::string text;
        try {
            level.init();
        } catch (X_GlobalAIObjectException_IncompatibleFile* error) {
            text = error->getErrorMessage();
        }
        // The doubled backslash stands for one real backslash: the message must spell the byte out
        // as four visible characters, and the next check makes sure the raw byte is gone.
        EXPECT_NE(text.find("Bad\\x1b[2J.ai\" is incompatible"), std::string::npos) << text;
        EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    }
}

TEST(XNetworkFileTest, theNodesOfAnArrayAreFoundNearestFirstSkippingMarkedOnes)
{
    AINetworkLevel level(hallWorld());
    lw::NetworkDesc network = oneRoomNetwork();
    // Nodes 1, 2 and 3 now stand at x = 2, 3 and 4 with the same height and z, so only the
    // distance along x decides which is nearest.
    lw::NetworkNodeDesc third = network.rooms[0].grid.nodes[0];
    third.id = 3;
    third.position = {4, 0.75f, 2};
    third.links = {0, 0, 0, 0};
    third.incoming.clear();
    network.rooms[0].grid.nodes.push_back(third);
    level.writeNetworkFile(network);
    level.init();
    X_MovementNodeArray& grid = *level.ai().getRoomNetwork(0)->getRoomGrid();
    // Gives 0 for no node, which cannot be mistaken for a real one because the reader refuses a
    // node ID of 0.
    const auto id = [](const X_MovementNode* node) { return node ? node->getID() : 0; };

    EXPECT_EQ(id(grid.findNearestNode({3.9f, 0, 2})), 3);
    EXPECT_EQ(id(grid.findNearestNode({3, 0.75f, 2})), 2);
    // At x = 3.5 nodes 2 and 3 are both half a metre away, so this pins down the tie rule: array
    // order decides.
    EXPECT_EQ(id(grid.findNearestNode({3.5f, 0.75f, 2})), 2) << "of two as near, the earlier";
    // Index 1 is node 2, the one standing exactly at the position asked for, so the search has to
    // pass over a perfect match.
    grid.getNode(1)->setMarked(true);
    EXPECT_EQ(id(grid.findNearestNode({3, 0.75f, 2})), 1) << "of 1 and 3, as near, the earlier";
    grid.setAllMarked(true);
    EXPECT_EQ(grid.findNearestNode({3, 0.75f, 2}), nullptr) << "every node marked";
    // The marks set on the whole grid above are still in place, so a result here shows that
    // findNode resets them, unlike findNearestNode, which obeys them.
    EXPECT_EQ(id(level.ai().findNode(level.room(0), {3.9f, 0, 2})), 3) << "the lookup clears the marks first";
}

} // namespace
