// The movement network's nodes and their registry: IDs, links and incoming lists before and after they are resolved.
// Nodes made in code stand alone here; arrays with nodes come from network files (X_NetworkFileTest.cpp).

#include "ai/network/X_MovementNode.h"
#include "ai/network/X_MovementNodeArray.h"
#include "ai/network/X_RoomMovementNetwork.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {
using V3 = M_Vector3Template<float>;

// The node registry is static and outlives a test, so it is cleared on both sides: before, so that
// IDs count from 1, and after, so that the next test finds nothing left over.
class XMovementNodeTest : public ::testing::Test
{
protected:
    XMovementNodeTest() { X_MovementNode::clearRegistry(); }
    ~XMovementNodeTest() override { X_MovementNode::clearRegistry(); }
};

struct Scenario
{
    const char* name;
    std::function<void()> run;
};

// Each scenario's nodes are locals of its lambda and are gone when it returns. The expected IDs
// follow from the order of the init calls alone, the first node being 1.
TEST_F(XMovementNodeTest, idsLinksAndIncomingListsBehaveAsTheRegistrySays)
{
    const Scenario scenarios[] = {
        {"after a clear the first node is ID 1 and ID 0 is no node",
         [] {
             X_MovementNode a;
             a.init(V3(1, 2, 3), nullptr);
             EXPECT_EQ(a.getID(), 1);
             EXPECT_EQ(X_MovementNode::findByID(1), &a);
             EXPECT_EQ(X_MovementNode::findByID(0), nullptr);
             EXPECT_EQ(a.getPosition(), V3(1, 2, 3));
             EXPECT_EQ(a.getIncomingCount(), -1) << "the list still grows";
         }},
        {"a released node's ID is not given again until a clear",
         [] {
             X_MovementNode a;
             X_MovementNode b;
             X_MovementNode c;
             a.init(V3(), nullptr);
             b.init(V3(), nullptr);
             a.release();
             c.init(V3(), nullptr);
             EXPECT_EQ(a.getID(), 0);
             // IDs 1 and 2 went to a and b. Releasing a frees no number, so c gets 3, and the
             // registry holds two nodes, b and c.
             EXPECT_EQ(c.getID(), 3);
             EXPECT_EQ(X_MovementNode::findByID(1), nullptr);
             EXPECT_EQ(X_MovementNode::getRegistrySize(), 2);
         }},
        {"freezing an empty incoming list gives count 0",
         [] {
             X_MovementNode a;
             a.init(V3(), nullptr);
             a.freezeIncoming();
             EXPECT_EQ(a.getIncomingCount(), 0);
         }},
        {"incoming nodes are kept in order and found once resolved",
         [] {
             X_MovementNode a;
             X_MovementNode b;
             X_MovementNode c;
             for (X_MovementNode* n : {&a, &b, &c}) {
                 n->init(V3(), nullptr);
             }
             // Added as c then b, against the order of their IDs, so a list sorted by ID would
             // fail the checks below.
             a.addIncoming(&c);
             a.addIncoming(&b);
             a.freezeIncoming();
             ASSERT_EQ(a.getIncomingCount(), 2);
             EXPECT_EQ(a.getIncomingID(0), 3);
             // Freezing stores the IDs only. The pointers appear after resolveAllLinks, which has
             // to run once the nodes named are registered.
             EXPECT_EQ(a.getIncoming(0), nullptr) << "not resolved yet";
             X_MovementNode::resolveAllLinks();
             EXPECT_EQ(a.getIncoming(0), &c);
             EXPECT_EQ(a.getIncoming(1), &b);
         }},
        {"an empty slot leads nowhere before and after resolution",
         [] {
             X_MovementNode a;
             X_MovementNode b;
             a.init(V3(), nullptr);
             b.init(V3(), nullptr);
             // addLink returns the new number of slots, and a null link takes a slot too: the null
             // gives 1 and b gives 2, so b sits in slot 1. Slot 3 was never added and reads as
             // null.
             EXPECT_EQ(a.addLink(nullptr), 1);
             EXPECT_EQ(a.addLink(&b), 2);
             EXPECT_EQ(a.getLink(0), nullptr);
             EXPECT_EQ(a.getLink(3), nullptr);
             EXPECT_EQ(a.getLink(1), &b);
             X_MovementNode::resolveAllLinks();
             EXPECT_EQ(a.getLinkID(0), 0);
             EXPECT_EQ(a.getLink(0), nullptr);
             EXPECT_EQ(a.getLink(3), nullptr);
             EXPECT_EQ(a.getLink(1), &b);
         }},
        {"links and incoming entries naming a node gone resolve to none and add nothing to the registry",
         [] {
             X_MovementNode a;
             X_MovementNode b;
             a.init(V3(), nullptr);
             b.init(V3(), nullptr);
             a.setLink(2, &b);
             a.addIncoming(&b);
             a.freezeIncoming();
             // Released after a has stored its ID, so both the link and the incoming entry name ID
             // 2 with no node behind it. Resolution keeps the stored ID but yields null, and the
             // lookup must not insert an entry for the missing ID.
             b.release();
             const int registered = X_MovementNode::getRegistrySize();
             X_MovementNode::resolveAllLinks();
             EXPECT_EQ(a.getLinkID(2), 2);
             EXPECT_EQ(a.getLink(2), nullptr);
             EXPECT_EQ(a.getIncoming(0), nullptr);
             EXPECT_EQ(X_MovementNode::getRegistrySize(), registered);
             EXPECT_EQ(X_MovementNode::findByID(2), nullptr);
         }},
        {"a node that outlives a clear leaves the ID's new holder registered",
         [] {
             X_MovementNode old;
             old.init(V3(), nullptr);
             X_MovementNode::clearRegistry();
             X_MovementNode fresh;
             fresh.init(V3(), nullptr);
             ASSERT_EQ(fresh.getID(), 1);
             // Both old and fresh hold ID 1 here. Release must check that the registered node is
             // the one being released, since erasing by ID alone would drop fresh.
             old.release();
             EXPECT_EQ(X_MovementNode::findByID(1), &fresh);
         }},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        // The fixture clears once per test, not per scenario, so the count is set back here.
        X_MovementNode::clearRegistry();
        scenario.run();
    }
}

TEST(XMovementNodeSearchStateTest, searchFieldsAreThePathSearchesOwn)
{
    // This test has no fixture and clears the registry itself, at the start and at the end.
    X_MovementNode::clearRegistry();
    X_MovementNode a;
    X_MovementNode b;
    a.init(V3(), nullptr);
    b.init(V3(), nullptr);
    a.setMarked(true);
    a.setFloatValue(2.5f);
    a.setSearchParent(&b);
    EXPECT_TRUE(a.isMarked());
    EXPECT_FLOAT_EQ(a.getFloatValue(), 2.5f);
    EXPECT_EQ(a.getSearchParent(), &b);
    // A second init without a release between takes a new ID: 1 and 2 are given, so a becomes 3.
    // It also drops the mark and the search parent.
    a.init(V3(), nullptr);
    EXPECT_FALSE(a.isMarked()) << "a new init starts afresh";
    EXPECT_EQ(a.getSearchParent(), nullptr);
    EXPECT_EQ(a.getID(), 3);
    X_MovementNode::clearRegistry();
}

TEST(XMovementNodeArrayTest, anArrayNeverSetUpHasNoIDAndGivesTheIdentityForAnyRoom)
{
    // Cleared first so that the lookup of ID 0 below cannot find an array of an earlier test.
    X_MovementNodeArray::clearRegistry();
    X_MovementNodeArray array;
    EXPECT_EQ(array.getID(), -1);
    EXPECT_EQ(array.getNodeCount(), 0);
    EXPECT_EQ(array.findNearestNode(V3()), nullptr);
    // Even a null room gives the identity rather than a failure, as no transform has been set.
    EXPECT_EQ(array.getRoomTransform(nullptr), M_Matrix4x3Template<float>::identity());
    EXPECT_THROW(array.getAreaSet(0), std::out_of_range) << "no set at all";
    EXPECT_EQ(X_MovementNodeArray::findByID(0), nullptr);
    EXPECT_EQ(X_RoomMovementNetwork::findByID(0), nullptr);
}

} // namespace
