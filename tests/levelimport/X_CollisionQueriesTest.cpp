/*
 * Checks where spheres, capsules and segments meet collision geometry, mostly on tiny trees whose
 * answers can be worked out by hand. A test adds polygons and nodes to a CollisionTreeFixture,
 * builds the tree, and then asks it either for contacts at a fixed place or for the first hit
 * along a motion. Contact queries fill a list and return its size; casts return 0 for a free path,
 * 1 for a hit and 2 for an overlap at the start, and fill a hit record. The random box test ties
 * the two kinds together by asking for contacts where a cast stopped. The remaining tests cover a
 * loaded room and the swept checks against a portal's outline.
 */
#include "levelimport/X_CollisionPrimitives.h"
#include "levelimport/X_LevelDBImportBSP.h"
#include "levelimport/X_LevelDBImportRoom.h"
#include "tests/levelimport/CollisionTreeFixture.h"
#include "tests/levelimport/ImportTestSupport.h"

#include "leveldb/X_LevelPolygon.h"

#include "shareddb/X_SharedDBSurfaceMaterial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace {
using importtest::CollisionTreeFixture;
using V3 = M_Vector3Template<float>;
using Contacts = std::vector<X_CollisionContact>;

::testing::AssertionResult near(const V3& actual, const V3& expected, float tolerance = 1e-5f)
{
    // Compares each component separately. A NaN fails every <=, so it is reported as a difference
    // instead of slipping through.
    const V3 d = actual - expected;
    if (std::fabs(d.x) <= tolerance && std::fabs(d.y) <= tolerance && std::fabs(d.z) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not ("
                                         << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

// Takes its argument by value, so the caller's vector keeps its length. The argument must not be
// the zero vector, which has no direction.
V3 unit(V3 v)
{
    v.normalize();
    return v;
}

// ---- segment against sphere ----

TEST(XCollisionPrimitivesTest, aSegmentAgainstASphereEntersLeavesOrMisses)
{
    // The results are 0 for no meeting, 1 for a segment wholly inside, 2 for entering and 3 for
    // leaving the sphere.
    struct Case
    {
        const char* what;
        V3 start;
        V3 end;
        int result;
        V3 point; // checked for 2 and 3
    };
    // The sphere has radius 1 around the origin. The entering segment runs from x = 3 to x = 0 and
    // meets the surface at x = 1, two thirds of the way; the leaving one starts at the centre and
    // crosses at z = 1.
    const std::vector<Case> cases = {
        {"zero length inside", {0.5f, 0, 0}, {0.5f, 0, 0}, 1, {}},
        {"zero length outside", {2, 0, 0}, {2, 0, 0}, 0, {}},
        {"both ends inside", {0.5f, 0, 0}, {-0.5f, 0, 0}, 1, {}},
        {"a start on the surface moving in counts as outside", {1, 0, 0}, {0, 0, 0}, 2, {1, 0, 0}},
        {"enters", {3, 0, 0}, {0, 0, 0}, 2, {1, 0, 0}},
        {"leaves", {0, 0, 0}, {0, 0, 3}, 3, {0, 0, 1}},
        {"stops short", {3, 0, 0}, {1.5f, 0, 0}, 0, {}},
        {"passes beside", {3, 1.5f, 0}, {-3, 1.5f, 0}, 0, {}},
        {"starts past it", {-2, 0, 0}, {-3, 0, 0}, 0, {}},
    };
    for (const Case& c : cases) {
        // Values far from the sphere, so an output that was never written fails the comparison
        // below.
        V3 point(9, 9, 9);
        V3 normal(9, 9, 9);
        EXPECT_EQ(testSegmentAgainstSphere(point, normal, V3(), 1.0f, c.start, c.end), c.result) << c.what;
        // Results 0 and 1 have no crossing point, so the outputs are left unchecked for them.
        if (c.result >= 2) {
            EXPECT_TRUE(near(point, c.point)) << c.what;
            // The normal points outwards both on entering and on leaving.
            EXPECT_TRUE(near(normal, c.point)) << c.what << ": the unit sphere's normal is the point";
        }
    }
}

// ---- contacts ----

TEST(XCollisionContactTest, aSphereReachesANodesPolygonsOnlyWithinTheNodeSlack)
{
    // The node plane lies 0.03 below the polygon, so the node's slack decides before the polygon's does.
    CollisionTreeFixture f;
    // With the sphere's centre at height 0.54, the node plane is 0.54 away but the polygon only
    // 0.51, so a miss there can be put down to the node.
    const int quad = f.polygon({{-1, 0.03f, -1}, {-1, 0.03f, 1}, {1, 0.03f, 1}, {1, 0.03f, -1}});
    f.node({0, 1, 0}, {0, 0, 0}, {quad}, -1);
    X_LevelDBImportBSP& tree = f.build();
    const float radius = 0.5f;
    // The reach is the radius plus a slack of 0.04, and the limit itself is already outside.
    const float edge = radius + 0.04f;
    Contacts contacts;
    EXPECT_EQ(tree.collectSphereContacts(V3(0, edge, 0), radius, X_CollisionMask::all, contacts), 0);
    // The largest float below the limit, so the two queries differ by the smallest possible step.
    const float closer = std::nextafter(edge, 0.0f);
    ASSERT_EQ(tree.collectSphereContacts(V3(0, closer, 0), radius, X_CollisionMask::all, contacts), 1);
    // 0.54 - 0.03 - 0.5 leaves about +0.01: a contact may be reported a little before the surfaces
    // meet.
    EXPECT_NEAR(contacts[0].distance, closer - 0.03f - radius, 1e-6f);
}

TEST(XCollisionContactTest, onlyPolygonsFacingTheSphereWithASharedMaskBitTouchIt)
{
    CollisionTreeFixture f;
    CollisionTreeFixture::floorQuad(f);
    X_LevelDBImportBSP& tree = f.build();
    struct Case
    {
        const char* what;
        float height;
        X_CollisionMask mask;
        int contacts;
    };
    // A centre exactly in the plane counts as not in front, though the sphere reaches through the
    // polygon.
    const std::vector<Case> cases = {
        {"behind", -0.1f, X_CollisionMask::all, 0},
        {"in the plane", 0.0f, X_CollisionMask::all, 0},
        {"no shared bit", 0.1f, X_CollisionMask::none, 0},
        {"in front", 0.1f, X_CollisionMask::single(X_CollisionMask::kCamera), 1},
    };
    // Shared by all the cases and read again after the loop, so the one case with a contact has to
    // stay last.
    Contacts contacts;
    for (const Case& c : cases) {
        EXPECT_EQ(tree.collectSphereContacts(V3(0.2f, c.height, 0.3f), 0.25f, c.mask, contacts), c.contacts) << c.what;
        EXPECT_EQ(static_cast<int>(contacts.size()), c.contacts) << c.what;
        // The tree remembers the mask of the latest query even when that query finds nothing.
        EXPECT_EQ(tree.getQueryMask(), c.mask) << c.what;
    }
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts[0].plane.getNormal(), V3(0, 1, 0));
    // The distance runs from the sphere's surface, so a negative value is the depth of the
    // overlap, here -0.15.
    EXPECT_NEAR(contacts[0].distance, 0.1f - 0.25f, 1e-6f);
    EXPECT_EQ(contacts[0].polygon, &f.at(0));
}

TEST(XCollisionContactTest, aSphereTouchesAFaceBeforeAnEdgeBeforeAVertexAndOnlyTheFirstEdge)
{
    // The floor quad and, out of its reach, a thin triangle with a sharp corner at (10, 0, 4).
    CollisionTreeFixture f;
    const int quad = f.polygon({{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}});
    const int sharp = f.polygon({{10, 0, 0}, {10, 0, 4}, {11, 0, 0}});
    // Both polygons hang on the same side of one node, so each query considers the two together.
    f.node({0, 1, 0}, {0, 0, 0}, {quad, sharp}, -1);
    X_LevelDBImportBSP* tree = &f.build();
    const float radius = 0.1f;
    struct Case
    {
        const char* what;
        V3 point;
        V3 normal;
        V3 planePoint;
    };
    // A face contact's plane passes through the polygon's first vertex, an edge contact's through
    // the second vertex of that edge. For the sharp triangle, the centre is 0.005 from the line of
    // the first edge and about 0.029 from that of the second, seen from above; both are within the
    // radius of 0.1, yet one contact comes back.
    const std::vector<Case> cases = {
        {"over the face near an edge: the face only", {0.99f, 0.05f, 0.0f}, {0, 1, 0}, {-1, 0, -1}},
        {"beyond an edge: that edge, through its second vertex",
         {1.01f, 0.01f, 0.0f},
         unit({0.01f, 0.01f, 0}),
         {1, 0, -1}},
        {"beyond a corner: the vertex", {1.01f, 0.01f, 1.01f}, unit({0.01f, 0.01f, 0.01f}), {1, 0, 1}},
        {"within reach of two edges: the first in vertex order",
         {9.995f, 0.01f, 3.9f},
         unit({-0.005f, 0.01f, 0}),
         {10, 0, 4}},
    };
    Contacts contacts;
    for (const Case& c : cases) {
        // Exactly one contact per polygon in reach: over the face at x = 0.99 the edge at x = 1 is
        // near enough too, but isn't added.
        ASSERT_EQ(tree->collectSphereContacts(c.point, radius, X_CollisionMask::all, contacts), 1) << c.what;
        EXPECT_TRUE(near(contacts[0].plane.getNormal(), c.normal)) << c.what;
        EXPECT_TRUE(near(contacts[0].plane.getPoint(), c.planePoint)) << c.what;
    }
    // The vertex contact's distance is measured from the vertex.
    tree->collectSphereContacts(V3(1.01f, 0.01f, 1.01f), radius, X_CollisionMask::all, contacts);
    // The offset is 0.01 on each axis, so the centre is about 0.0173 from the vertex and the
    // distance about -0.083.
    EXPECT_NEAR(contacts[0].distance, std::sqrt(3.0f) * 0.01f - radius, 1e-6f);
}

TEST(XCollisionContactTest, theFarSidesOwnPolygonsAreNeverTestedAndNothingFoundEmptiesTheList)
{
    CollisionTreeFixture f;
    const int up = f.polygon({{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}});
    // Same corners in the same order as the first polygon, so it faces the sphere just as well.
    // Only its place on the node's back side can keep it out.
    const int twin = f.polygon({{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}});
    f.node({0, 1, 0}, {0, 0, 0}, {up}, -1, {twin}, -1);
    X_LevelDBImportBSP& tree = f.build();
    Contacts contacts;
    ASSERT_EQ(tree.collectSphereContacts(V3(0, 0.1f, 0), 0.25f, X_CollisionMask::all, contacts), 1);
    EXPECT_EQ(contacts[0].polygon, &f.at(up));
    // The list still holds the contact found above, so this shows that a query without a result
    // clears it.
    EXPECT_EQ(tree.collectSphereContacts(V3(0, 5, 0), 0.25f, X_CollisionMask::all, contacts), 0);
    EXPECT_TRUE(contacts.empty());
    EXPECT_EQ(tree.collectCapsuleContacts(V3(0, 5, 0), 0.25f, V3(0, 1, 0), X_CollisionMask::all, contacts), 0);
    EXPECT_TRUE(contacts.empty());
}

TEST(XCollisionContactTest, aCapsuleLyingJustAboveAFaceTouchesItThroughTheCentroid)
{
    CollisionTreeFixture f;
    // The centroid is (2, 0, 0), well away from the first vertex (0, 0, -1), so the plane point
    // tells the two apart.
    const int quad = f.polygon({{0, 0, -1}, {0, 0, 1}, {4, 0, 1}, {4, 0, -1}});
    f.node({0, 1, 0}, {0, 0, 0}, {quad}, -1);
    X_LevelDBImportBSP& tree = f.build();
    Contacts contacts;
    ASSERT_EQ(tree.collectCapsuleContacts(V3(1.5f, 0.01f, 0.2f), 0.3f, V3(0.5f, 0, 0), X_CollisionMask::all, contacts),
              1);
    EXPECT_EQ(contacts[0].plane.getNormal(), V3(0, 1, 0));
    // Unlike a sphere's face contact, whose plane passes through the first vertex.
    EXPECT_TRUE(near(contacts[0].plane.getPoint(), V3(2, 0, 0)));
    EXPECT_NEAR(contacts[0].distance, 0.01f - 0.3f, 1e-6f);
    // Tilted: the nearer end measures.
    ASSERT_EQ(
        tree.collectCapsuleContacts(V3(1.5f, 0.1f, 0.2f), 0.3f, V3(0.5f, 0.05f, 0), X_CollisionMask::all, contacts), 1);
    // The ends of the axis are at heights 0.15 and 0.05; the lower one gives 0.05 - 0.3 = -0.25.
    EXPECT_NEAR(contacts[0].distance, 0.05f - 0.3f, 1e-6f);

    // Standing upright beside the quad's edge: the edge, with the normal from the edge to the axis.
    ASSERT_EQ(tree.collectCapsuleContacts(V3(4.1f, 0.3f, 0), 0.25f, V3(0, 0.5f, 0), X_CollisionMask::all, contacts), 1);
    // The axis stands at x = 4.1 and runs from y = -0.2 to 0.8, past the edge at x = 4. The
    // shortest way between them is level and 0.1 long, hence the sideways normal and a distance of
    // -0.15.
    EXPECT_TRUE(near(contacts[0].plane.getNormal(), V3(1, 0, 0)));
    EXPECT_NEAR(contacts[0].distance, 0.1f - 0.25f, 1e-5f);
}

TEST(XCollisionContactTest, aRepeatedVertexBoundsNothingAndLeavesEveryAnswerFinite)
{
    // The floor quad with its corner (-1, 0, 1) listed twice: a zero-length edge.
    CollisionTreeFixture f;
    // Normalising the zero-length edge would divide by zero, so this polygon shows whether such an
    // edge leaks NaN into an answer.
    const int quad = f.polygon({{-1, 0, -1}, {-1, 0, 1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}});
    f.node({0, 1, 0}, {0, 0, 0}, {quad}, -1);
    X_LevelDBImportBSP& tree = f.build();
    Contacts contacts;
    // The centre is inside the outline, 0.1 from both real edges at that corner, so the face has
    // to win.
    ASSERT_EQ(tree.collectSphereContacts(V3(-0.9f, 0.05f, 0.9f), 0.25f, X_CollisionMask::all, contacts), 1);
    EXPECT_EQ(contacts[0].plane.getNormal(), V3(0, 1, 0)) << "the face, next to the repeated corner";
    ASSERT_EQ(tree.collectSphereContacts(V3(-1.01f, 0.01f, 1.01f), 0.25f, X_CollisionMask::all, contacts), 1);
    // The centre lies 0.01 outside both real edges, so the contact is the corner itself, with the
    // normal from the corner to the centre.
    EXPECT_TRUE(near(contacts[0].plane.getNormal(), unit(V3(-0.01f, 0.01f, 0.01f))));
    EXPECT_TRUE(near(contacts[0].plane.getPoint(), V3(-1, 0, 1)));
    // A capsule lying over the face: the repeated corner's edge clips nothing away.
    ASSERT_EQ(tree.collectCapsuleContacts(V3(0, 0.01f, 0), 0.3f, V3(0.5f, 0, 0), X_CollisionMask::all, contacts), 1);
    EXPECT_EQ(contacts[0].plane.getNormal(), V3(0, 1, 0));
    ASSERT_EQ(tree.collectCapsuleContacts(V3(-1.1f, 0.3f, 1.1f), 0.25f, V3(0, 0.3f, 0), X_CollisionMask::all, contacts),
              1);
    // Only a finite answer is asked for here, not a particular one.
    EXPECT_TRUE(std::isfinite(contacts[0].distance));
    X_CollisionHit hit;
    ASSERT_EQ(tree.castSphere(hit, V3(-0.9f, 1, 0.9f), V3(-0.9f, -1, 0.9f), 0.25f, X_CollisionMask::all), 1);
    // Stopped one radius above the face, as for a polygon without the repeated corner.
    EXPECT_TRUE(near(hit.position, V3(-0.9f, 0.25f, 0.9f)));
    ASSERT_EQ(
        tree.castCapsule(hit, V3(-1.2f, 1, 1.2f), V3(-0.8f, -1, 0.8f), 0.25f, V3(0, 0.3f, 0), X_CollisionMask::all), 1);
    EXPECT_TRUE(std::isfinite(hit.position.x) && std::isfinite(hit.normal.y));
}

// ---- casts ----

TEST(XCollisionCastTest, aSphereFallingOnAQuadStopsOnItAndParallelOrZeroMotionNeverHits)
{
    CollisionTreeFixture f;
    CollisionTreeFixture::floorQuad(f);
    X_LevelDBImportBSP& tree = f.build();
    X_CollisionHit hit;
    // The centre falls from height 1 to -1 and stops at 0.25, the radius, which is 0.375 of the
    // way.
    ASSERT_EQ(tree.castSphere(hit, V3(0.2f, 1, 0.1f), V3(0.2f, -1, 0.1f), 0.25f, X_CollisionMask::all), 1);
    EXPECT_TRUE(near(hit.position, V3(0.2f, 0.25f, 0.1f)));
    EXPECT_EQ(hit.normal, V3(0, 1, 0));
    EXPECT_EQ(hit.polygon, &f.at(0));
    // The hit also names the side of the node that held the polygon; the quad lies in front of the
    // root, which is side 0.
    EXPECT_EQ(hit.side, &tree.getRootNode().getSide(0));
    EXPECT_EQ(hit.meshPolygonKey, 0);
    EXPECT_EQ(hit.staticMeshKey, 0);

    struct Case
    {
        const char* what;
        V3 start;
        V3 end;
    };
    // A cast answers only for motion towards a face. Two of these start with the sphere reaching
    // through the quad and still return 0, so a caller who needs to know about a resting overlap
    // has to ask for contacts.
    const std::vector<Case> misses = {
        {"parallel above", {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}},
        {"parallel, already touching", {-0.5f, 0.1f, 0}, {0.5f, 0.1f, 0}},
        {"zero length", {0, 0.1f, 0}, {0, 0.1f, 0}},
        {"moving away", {0, 0.5f, 0}, {0, 2, 0}},
        {"from behind", {0, -1, 0}, {0, 1, 0}},
    };
    for (const Case& c : misses) {
        EXPECT_EQ(tree.castSphere(hit, c.start, c.end, 0.25f, X_CollisionMask::all), 0) << c.what;
        // Without a hit the position is the end of the motion, so it can be used as the new place
        // either way.
        EXPECT_EQ(hit.position, c.end) << c.what;
    }
    EXPECT_EQ(tree.castSphere(hit, V3(0.2f, 1, 0.1f), V3(0.2f, -1, 0.1f), 0.25f, X_CollisionMask::none), 0);
}

TEST(XCollisionCastTest, aSphereAlreadyOverlappingAnEdgeReportsTheOverlapAtTheStart)
{
    CollisionTreeFixture f;
    CollisionTreeFixture::floorQuad(f);
    X_LevelDBImportBSP& tree = f.build();
    X_CollisionHit hit;
    // Beside the edge at x = 1 by 0.1 and above it by 0.05, so about 0.112 away with a radius of
    // 0.25.
    const V3 start(1.1f, 0.05f, 0);
    // 2 sets an overlap at the start apart from a hit along the way.
    EXPECT_EQ(tree.castSphere(hit, start, V3(0.5f, -1, 0), 0.25f, X_CollisionMask::all), 2);
    EXPECT_EQ(hit.position, start);
    // The face's normal, although it is the edge that overlaps; the direction from the edge would
    // lean towards +x.
    EXPECT_EQ(hit.normal, V3(0, 1, 0));
}

TEST(XCollisionCastTest, aSphereSlidingOffTheQuadHitsItsEdgeWithTheNormalFromTheEdge)
{
    CollisionTreeFixture f;
    CollisionTreeFixture::floorQuad(f);
    X_LevelDBImportBSP& tree = f.build();
    X_CollisionHit hit;
    // Falling beside the edge x = 1: the sphere's side meets the edge before its lowest point passes y = 0.
    ASSERT_EQ(tree.castSphere(hit, V3(1.15f, 1, 0), V3(1.15f, -1, 0), 0.25f, X_CollisionMask::all), 1);
    // The centre passes 0.15 beside the edge, so it is one radius away at height sqrt(0.0625 -
    // 0.0225) = 0.2.
    const float rise = std::sqrt(0.25f * 0.25f - 0.15f * 0.15f);
    EXPECT_TRUE(near(hit.position, V3(1.15f, rise, 0)));
    // The way from the edge to the centre, (0.15, 0.2), divided by the radius 0.25.
    EXPECT_TRUE(near(hit.normal, V3(0.6f, 0.8f, 0)));
}

TEST(XCollisionCastTest, anEdgeAndAVertexMetAtTheSameDistanceKeepTheOneFoundFirst)
{
    // The quad's edge x = 1 and the triangle's corner at (1, 0, 0) are met at the same point by a sphere
    // falling beside the quad; binary fractions make both distances exact.
    for (const bool quadFirst : {true, false}) {
        // A new tree for each order; only the order of the two polygons in the node's list
        // changes.
        CollisionTreeFixture f;
        const int quad = f.polygon({{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}});
        const int corner = f.polygon({{1, 0, 0}, {0, 0, -0.5f}, {0, 0, 0.5f}});
        if (quadFirst) {
            f.node({0, 1, 0}, {0, 0, 0}, {quad, corner}, -1);
        } else {
            f.node({0, 1, 0}, {0, 0, 0}, {corner, quad}, -1);
        }
        X_LevelDBImportBSP& tree = f.build();
        X_CollisionHit hit;
        // The centre passes 0.375 beside the meeting point with radius 0.625, so it touches at
        // height 0.5: 0.375, 0.5 and 0.625 are sides of a 3-4-5 triangle.
        ASSERT_EQ(tree.castSphere(hit, V3(1.375f, 1, 0), V3(1.375f, -1, 0), 0.625f, X_CollisionMask::all), 1);
        EXPECT_EQ(hit.position, V3(1.375f, 0.5f, 0));
        EXPECT_TRUE(near(hit.normal, V3(0.6f, 0.8f, 0)));
        // A later polygon at an equal distance must not replace the earlier one, so the answer
        // follows the list order.
        EXPECT_EQ(hit.polygon, &f.at(quadFirst ? quad : corner)) << (quadFirst ? "quad first" : "corner first");
    }
}

TEST(XCollisionCastTest, aFaceHitShortensTheMotionThatLaterSidesSee)
{
    // The root's front holds the upper floor; its back leads to a lower floor, which the full motion would
    // reach and the shortened one does not.
    CollisionTreeFixture f;
    const int upper = f.polygon({{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}});
    const int lower = f.polygon({{-1, -1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, -1, -1}});
    // The last argument is the index of the node behind the plane, so the lower floor's node has
    // to be added second.
    f.node({0, 1, 0}, {0, 0, 0}, {upper}, -1, {}, 1);
    f.node({0, 1, 0}, {0, -1, 0}, {lower}, -1);
    X_LevelDBImportBSP& tree = f.build();
    X_CollisionHit hit;
    // The full motion to y = -2 would meet the lower floor with the centre at -0.75. Cut at 0.25
    // by the upper floor, it ends 1.25 above the lower one, far outside the radius.
    ASSERT_EQ(tree.castSphere(hit, V3(0, 1, 0), V3(0, -2, 0), 0.25f, X_CollisionMask::all), 1);
    EXPECT_EQ(hit.polygon, &f.at(upper));
    EXPECT_TRUE(near(hit.position, V3(0, 0.25f, 0)));
}

TEST(XCollisionCastTest, aCapsuleHitsAWallAStepEdgeAndACorner)
{
    CollisionTreeFixture f;
    const int wall = f.polygon({{2, -1, -1}, {2, -1, 1}, {2, 1, 1}, {2, 1, -1}});
    const int step = f.polygon({{0, 0, -1}, {0, 0, 1}, {2, 0, 1}, {2, 0, -1}});
    // The wall's node is the root and its front leads to node 1, the step, so every cast from x <
    // 2 can come to both polygons.
    f.node({-1, 0, 0}, {2, 0, 0}, {wall}, 1);
    f.node({0, 1, 0}, {0, 0, 0}, {step}, -1);
    X_LevelDBImportBSP& tree = f.build();
    // Half of the capsule's axis, from its centre to one end; the radius comes on top, so the
    // capsule reaches 0.75 up and down.
    const V3 half(0, 0.5f, 0);
    const float radius = 0.25f;
    X_CollisionHit hit;

    // Level into the wall: the face, the capsule's side against it.
    ASSERT_EQ(tree.castCapsule(hit, V3(1, 1.5f, 0), V3(3, 1.5f, 0), radius, half, X_CollisionMask::all), 1);
    EXPECT_EQ(hit.polygon, &f.at(wall));
    // The wall stands at x = 2, so the centre stops one radius before it, at 1.75. The axis runs
    // from y = 1 to 2, its low end level with the wall's top.
    EXPECT_TRUE(near(hit.position, V3(1.75f, 1.5f, 0)));
    EXPECT_EQ(hit.normal, V3(-1, 0, 0));

    // Sinking onto the step's front edge: the lower end's sphere meets the edge line (x = 0, y = 0).
    ASSERT_EQ(tree.castCapsule(hit, V3(-1, 0.7f, 0), V3(1, 0.5f, 0), radius, half, X_CollisionMask::all), 1);
    EXPECT_EQ(hit.polygon, &f.at(step));
    // The centre of the rounded lower end, which travels from (-1, 0.2) to (1, 0) in x and y.
    const V3 lowEnd = hit.position - half;
    // The edge runs along z, so the distance to it involves x and y alone.
    EXPECT_NEAR(std::sqrt(lowEnd.x * lowEnd.x + lowEnd.y * lowEnd.y), radius, 1e-4f);
    EXPECT_TRUE(near(hit.normal, unit(V3(lowEnd.x, lowEnd.y, 0)), 1e-4f));
    // Still outside the quad, so it was the edge that stopped the capsule and not the face.
    EXPECT_LT(lowEnd.x, 0.0f);

    // Sinking past the step's corner from outside both its edges: the corner vertex.
    ASSERT_EQ(tree.castCapsule(hit, V3(-0.6f, 0.8f, -1.6f), V3(0.4f, 0.3f, -0.6f), radius, half, X_CollisionMask::all),
              1);
    const V3 corner(0, 0, -1);
    // Measured in all three axes, because the nearest point is now a single vertex and no longer a
    // line.
    const V3 fromCorner = hit.position - half - corner;
    EXPECT_NEAR(std::sqrt(fromCorner.dot(fromCorner)), radius, 1e-4f);
    EXPECT_TRUE(near(hit.normal, unit(fromCorner), 1e-4f));

    // Already standing on the step's edge: the overlap at the start.
    const V3 start(-0.1f, 0.55f, 0);
    // The lower end starts at (-0.1, 0.05), about 0.112 from the edge and within the radius. As
    // with the sphere, the start position and the face's normal are reported.
    EXPECT_EQ(tree.castCapsule(hit, start, V3(0.5f, -0.5f, 0), radius, half, X_CollisionMask::all), 2);
    EXPECT_EQ(hit.position, start);
    EXPECT_EQ(hit.normal, V3(0, 1, 0));
}

// Random casts inside a closed box: a hit lies inside the walls, a contact query there finds no penetration,
// and a cast without a hit ends clear of every wall.
TEST(XCollisionCastTest, randomCastsInAClosedBoxStayInsideAndAgreeWithTheContacts)
{
    constexpr float kHalf = 3.0f;
    CollisionTreeFixture f;
    CollisionTreeFixture::closedBox(f, kHalf);
    X_LevelDBImportBSP& tree = f.build();
    // A fixed seed, so a failing cast number means the same cast when the test is run again on the
    // same library.
    std::mt19937 random(1234);
    // Ends may fall well outside the box, whose walls are at 3, so many casts have to be stopped;
    // starts use half this range.
    std::uniform_real_distribution<float> any(-6.0f, 6.0f);
    std::uniform_real_distribution<float> size(0.1f, 0.6f);
    Contacts contacts;
    // Gives the room left around the axis, without the radius. For p = (1, 0, -2) and half = (0,
    // 0.5, 0) the axes leave 2, 2.5 and 1, so the result is 1. It turns negative once the axis is
    // outside a wall.
    const auto clearance = [](const V3& p, const V3& half) {
        // Distance from the shape's extreme points to the nearest wall.
        const float reach[3] = {std::fabs(half.x), std::fabs(half.y), std::fabs(half.z)};
        float least = 1e9f;
        for (int axis = 0; axis < 3; ++axis) {
            least = std::min(least, kHalf - std::fabs(p[axis]) - reach[axis]);
        }
        return least;
    };
    int hits = 0;
    for (int i = 0; i < 400; ++i) {
        // Even casts are spheres, with a zero half-axis, and odd ones upright capsules.
        const bool capsule = i % 2 == 1;
        const float radius = size(random);
        const V3 half = capsule ? V3(0, size(random), 0) : V3();
        V3 start;
        // Draws again until the shape stands clear of every wall by 0.05. Even the largest
        // capsule, with radius and half-axis of 0.6, leaves plenty of such places around the
        // middle, so the loop ends.
        do {
            start = V3(any(random) * 0.5f, any(random) * 0.5f, any(random) * 0.5f);
        } while (clearance(start, half) < radius + 0.05f);
        const V3 end(any(random), any(random), any(random));
        X_CollisionHit hit;
        const int result = capsule ? tree.castCapsule(hit, start, end, radius, half, X_CollisionMask::all)
                                   : tree.castSphere(hit, start, end, radius, X_CollisionMask::all);
        // The start was chosen clear of the walls, so an overlap there would be a wrong answer.
        ASSERT_NE(result, 2) << i;
        if (result == 0) {
            // In a closed convex box a free path is possible only if the end, too, lies inside by
            // the radius; 0.001 allows for rounding.
            EXPECT_GE(clearance(end, half), radius - 1e-3f) << "cast " << i << " went through a wall";
            continue;
        }
        ++hits;
        EXPECT_GE(clearance(hit.position, half), radius - 1e-3f) << "cast " << i << " stopped behind a wall";
        if (capsule) {
            tree.collectCapsuleContacts(hit.position, radius, half, X_CollisionMask::all, contacts);
        } else {
            tree.collectSphereContacts(hit.position, radius, X_CollisionMask::all, contacts);
        }
        // A stopped shape must be touching something, so the contact query has to find at least
        // one polygon at that place.
        EXPECT_FALSE(contacts.empty()) << "cast " << i << " stopped short of anything";
        for (const X_CollisionContact& contact : contacts) {
            // Each wall in reach is checked, not just the one that was hit, which also catches
            // stops that push the shape into a neighbouring wall in a corner.
            EXPECT_GE(contact.distance, -1e-3f) << "cast " << i << " ends inside a wall";
        }
    }
    // Keeps the test from passing on free casts alone, for which the contact checks are skipped.
    EXPECT_GT(hits, 100);
}

TEST(XCollisionCastTest, aLoadedRoomsTreeStopsASphereOnItsFloorWithTheFloorsMaterial)
{
    // A named local, because importFile passes it to the file's writer by reference.
    const importtest::ImportDesc desc = importtest::sampleImport();
    const auto file = importtest::importFile("sample.lvl", desc);
    // The shared database gives the polygons the surface materials whose collision bits the
    // character mask is tested against.
    X_LevelDBImportLevel db(importtest::sampleSharedDB());
    db.load(file->file());
    X_LevelDBImportBSP& floor = *static_cast<X_LevelDBImportRoom*>(db.getRoomContainer()->find(0))->getCollisionTree();
    X_CollisionHit hit;
    // The cellar's floor runs from (0, 0, 0) to (10, 0, 10); concrete stops characters.
    const X_CollisionMask character = X_CollisionMask::single(X_CollisionMask::kCharacter);
    // The centre falls from 2 to -2 and rests one radius above the floor, at 0.5.
    ASSERT_EQ(floor.castSphere(hit, V3(3, 2, 4), V3(3, -2, 4), 0.5f, character), 1);
    EXPECT_TRUE(near(hit.position, V3(3, 0.5f, 4)));
    EXPECT_EQ(hit.staticMeshKey, 0);
    ASSERT_NE(hit.polygon, nullptr);
    ASSERT_NE(hit.polygon->getMaterial(), nullptr);
    EXPECT_EQ(hit.polygon->getMaterial()->getName(), "concrete");
    Contacts contacts;
    ASSERT_EQ(floor.collectCapsuleContacts(V3(3, 0.9f, 4), 0.5f, V3(0, 0.5f, 0), character, contacts), 1);
    // The capsule's lower end is at 0.9 - 0.5 = 0.4, which is 0.1 less than the radius.
    EXPECT_NEAR(contacts[0].distance, -0.1f, 1e-5f);
    // A mask without any of the floor's bits passes through.
    EXPECT_EQ(floor.castSphere(hit, V3(3, 2, 4), V3(3, -2, 4), 0.5f, X_CollisionMask::single(4)), 0);
}

// ---- swept tests against an exit portal ----

TEST(XCollisionSweptTest, aSphereOrCapsuleTouchesThePortalWithinTheSweptRadius)
{
    // The portal is the square |x|, |y| <= 1 in the plane z = 0, facing +z; radius 0.2 sweeps 0.235.
    const std::vector<V3> portal{{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    const V3 n(0, 0, 1);
    // A point on the portal's plane; any corner will do, and this is the first.
    const V3 q(-1, -1, 0);
    struct Case
    {
        const char* what;
        V3 start;
        V3 end;
        bool sphere;
        bool capsule; // half-axis (0, 0.5, 0)
    };
    // The limit is 0.235 from the outline. At the corner (1.2, 1.2) a sphere is about 0.283 away
    // and misses, but the capsule's axis spans y from 0.7 to 1.7 and passes the side edge at 0.2,
    // so it touches. At (1.15, 1.15) the distance is about 0.212, near enough for both. At height
    // 1.4 the capsule's low end is at 0.9, inside the square; at 1.8 it is at 1.3, which is 0.3
    // too high.
    const std::vector<Case> cases = {
        {"through the middle", {0, 0, 1}, {0, 0, -1}, true, true},
        {"far behind", {0, 0, -1}, {0, 0, -2}, false, false},
        {"stopping short in front", {0, 0, 1}, {0, 0, 0.3f}, false, false},
        {"stopping within reach in front", {0, 0, 1}, {0, 0, 0.2f}, true, true},
        {"starting within reach behind", {0, 0, -0.2f}, {0, 0, -1}, true, true},
        {"past the side edge, out of reach", {1.3f, 0, 1}, {1.3f, 0, -1}, false, false},
        {"past the side edge, within reach", {1.2f, 0, 1}, {1.2f, 0, -1}, true, true},
        {"past the corner, out of reach", {1.2f, 1.2f, 1}, {1.2f, 1.2f, -1}, false, true},
        {"past the corner, within reach", {1.15f, 1.15f, 1}, {1.15f, 1.15f, -1}, true, true},
        {"above the top, the capsule's lower half through it", {0, 1.4f, 1}, {0, 1.4f, -1}, false, true},
        {"far above the top", {0, 1.8f, 1}, {0, 1.8f, -1}, false, false},
    };
    for (const Case& c : cases) {
        // The plane is handed over as normal and point beside the outline, so both calls must get
        // values that fit the corners.
        EXPECT_EQ(X_LevelPolygon::sweptSphereTouches(portal, n, q, c.start, c.end, 0.2f), c.sphere) << c.what;
        EXPECT_EQ(X_LevelPolygon::sweptCapsuleTouches(portal, n, q, V3(0, 0.5f, 0), c.start, c.end, 0.2f), c.capsule)
            << c.what;
    }
    // An exit without an outline has no portal.
    EXPECT_FALSE(X_LevelPolygon::sweptSphereTouches({}, n, q, V3(0, 0, 1), V3(0, 0, -1), 0.2f));
    EXPECT_FALSE(X_LevelPolygon::sweptCapsuleTouches({}, n, q, V3(0, 0.5f, 0), V3(0, 0, 1), V3(0, 0, -1), 0.2f));
}

} // namespace
