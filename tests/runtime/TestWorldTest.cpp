// The test world that the runtime's tests stand in: every catalogue world must load through the importer and
// answer the collision queries where its description says its geometry is.

#include "tests/support/TestWorld.h"
#include "tests/support/TestWorlds.h"

#include "leveldb/X_LevelDBFSM.h"
#include "leveldb/X_LevelDBStartpoint.h"
#include "leveldb/X_LevelDBStaticMesh.h"
#include "leveldb/X_LevelDBTrigger.h"
#include "leveldb/X_LevelPolygon.h"
#include "levelimport/X_LevelDBImportBSP.h"
#include "levelimport/X_LevelDBImportDynamicMesh.h"
#include "levelimport/X_LevelDBImportExit.h"
#include "levelimport/X_LevelDBImportLevel.h"
#include "levelimport/X_LevelDBImportRoom.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testworld::V3;

// Compares each component on its own and only records a failure, so a mismatch in x still shows
// what y and z were. The default tolerance leaves room for the rounding of turned and tilted room
// frames.
void testWorldExpectNear(const V3& actual, const V3& expected, const std::string& what, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// Arithmetic mean of the points. The list must not be empty, since the sum is scaled by 1 / size,
// and the summing relies on a default V3 being zero.
V3 centroid(const std::vector<V3>& points)
{
    V3 sum;
    for (const V3& p : points) {
        sum += p;
    }
    return sum * (1.0f / static_cast<float>(points.size()));
}

// Loads each description twice, without and with the sample database, because the only difference
// allowed between the two runs is whether the polygons carry a material.
TEST(TestWorldTest, everyCatalogueWorldLoadsThroughTheImporter)
{
    for (const bool withSharedDB : {false, true}) {
        for (const auto& [name, desc] : testworld::catalogue()) {
            const std::string what = name + (withSharedDB ? " with the sample database" : "");
            testworld::LoadedWorld world(desc, withSharedDB ? testworld::sampleSharedDB() : nullptr);
            // Fatal on purpose: the loop below looks rooms up by the plan's names, which makes no
            // sense once the counts differ.
            ASSERT_EQ(world.level().getRoomContainer()->getCount(), desc.getRoomCount()) << what;
            for (int r = 0; r < desc.getRoomCount(); ++r) {
                const testworld::RoomPlan& plan = desc.room(r);
                const X_LevelDBImportRoom& room = world.room(plan.name);
                // Room numbers must follow the order of the description, since other tests address
                // a room by its index there.
                EXPECT_EQ(room.getRoomNumber(), r) << what;
                // The tree has to report each planned polygon once. One lost on the way, or
                // counted again for lying on both sides of a splitting plane, breaks the equality.
                EXPECT_EQ(room.getCollisionTree()->getPolygonCount(), static_cast<int>(plan.polygons.size())) << what;
                for (const testworld::NamedPolygon& p : plan.polygons) {
                    // Compares two truth values: a material must be present with the database and
                    // absent without it, so a stray material in the plain run fails too.
                    EXPECT_EQ(world.polygon(p.name).getMaterial() != nullptr, withSharedDB) << what << ", " << p.name;
                }
            }
        }
    }
}

// Works on the two doorways A-B and B-C. An exit's outline is in its own room's frame and its
// transform leads into the frame of the room beyond, so applying the paired exit's transform to
// the result must give back the starting point.
TEST(TestWorldTest, eachExitCarriesItsPortalOntoThePairedPortalAndBack)
{
    testworld::LoadedWorld world(testworld::fourRooms());
    struct Pair
    {
        const char* name;
        const char* paired;
        const char* room;
        const char* beyond;
        // The inward normal of the own room's wall in level axes. A's doorway to B is in its east
        // wall, so the normal pointing back into A is (-1, 0, 0), while B's side of the same
        // doorway has (1, 0, 0).
        V3 levelNormal;
    };
    // Each doorway is listed from both sides, so the round trip is also checked starting from
    // either room.
    for (const Pair& pair : {Pair{"AToB", "BToA", "A", "B", {-1, 0, 0}}, Pair{"BToA", "AToB", "B", "A", {1, 0, 0}},
                             Pair{"BToC", "CToB", "B", "C", {0, 0, -1}}, Pair{"CToB", "BToC", "C", "B", {0, 0, 1}}}) {
        const char* name = pair.name;
        const char* paired = pair.paired;
        const X_LevelDBImportExit& exit = world.exit(name);
        const X_LevelDBImportExit& back = world.exit(paired);
        // Compared by address: the exit must refer to the loaded room itself, not to an equal one.
        ASSERT_EQ(exit.getDestinationRoom(), &world.room(pair.beyond)) << name;
        EXPECT_EQ(exit.getPairedExit(), &back) << name;
        const V3 p = centroid(exit.getOutline());
        const V3 there = exit.getTransform().transformPoint(p);
        testWorldExpectNear(there, centroid(back.getOutline()), std::string(name) + ": portal centre beyond");
        testWorldExpectNear(back.getTransform().transformPoint(there), p, std::string(name) + ": and back");
        // Corner onto corner: the two outlines are the same square seen from either side.
        const V3 corner = exit.getTransform().transformPoint(exit.getOutline().front());
        bool found = false;
        for (const V3& q : back.getOutline()) {
            const V3 d = q - corner;
            // A squared distance below 1e-8 means closer than 1e-4, the same tolerance as the
            // helper's default.
            found = found || d.dot(d) < 1e-8f;
        }
        EXPECT_TRUE(found) << name << ": the first corner lands on no corner of " << paired;
        // Each side's normal points back into its own room: carried into the level frame it is the inward
        // normal of the own room's wall.
        const testworld::M43& frame = world.room(pair.room).getStaticMeshes().front()->getTransform();
        testWorldExpectNear(frame.rotateDirection(exit.getNormal()), pair.levelNormal, std::string(name) + ": normal");
    }
}

// Casts a sphere of radius 0.5 from inside a room to a point beyond the wall. All coordinates are
// in the room's own frame, since that is what its tree works in.
TEST(TestWorldTest, aSphereCastAcrossARoomHitsTheFarWall)
{
    testworld::LoadedWorld world(testworld::fourRooms());
    struct Cast
    {
        const char* room;
        // The position is the sphere's centre at the moment of contact, one radius short of the
        // wall: A's west wall at x = 0 gives 0.5, its east wall at x = 10 gives 9.5.
        V3 start, end, position, normal;
        const char* wall;
    };
    // Room B's frame is a quarter turn about y at (10, 0, 0): level (x, y, z) is room (-z, y, x - 10), so the
    // level cast from (15, 5, 5) along +x is the room cast along +z, and B's east wall x = 20 is room z = 10.
    const Cast casts[] = {
        {"A", {5, 5, 5}, {-5, 5, 5}, {0.5f, 5, 5}, {1, 0, 0}, "A.west"},
        {"A", {5, 7, 5}, {15, 7, 5}, {9.5f, 7, 5}, {-1, 0, 0}, "A.east.0"},
        {"B", {-5, 5, 5}, {-5, 5, 15}, {-5, 5, 9.5f}, {0, 0, -1}, "B.east"},
    };
    for (const Cast& c : casts) {
        X_CollisionHit hit;
        ASSERT_EQ(world.tree(c.room).castSphere(hit, c.start, c.end, 0.5f, X_CollisionMask::all), 1) << c.wall;
        testWorldExpectNear(hit.position, c.position, c.wall);
        testWorldExpectNear(hit.normal, c.normal, c.wall);
        // Compared by address, so the hit must name the very polygon that the world lists under
        // that name.
        EXPECT_EQ(hit.polygon, &world.polygon(c.wall));
    }
}

// Each centre is 0.4 from three walls and the radius is 0.5, so exactly three contacts are due.
// C's centre (19.6, 0.4, 19.6) sits by the walls x = 20 and z = 20 and the floor.
TEST(TestWorldTest, aSphereInACornerTouchesItsThreeWalls)
{
    testworld::LoadedWorld world(testworld::fourRooms());
    struct Corner
    {
        const char* room;
        V3 levelCentre;
    };
    // C is tilted, so its contacts come back in a frame whose axes are not the level's; carried into the level
    // frame they must be the box's own normals.
    for (const Corner& c : {Corner{"A", {0.4f, 0.4f, 0.4f}}, Corner{"C", {19.6f, 0.4f, 19.6f}}}) {
        const X_LevelDBImportRoom& room = world.room(c.room);
        const testworld::M43& frame = room.getStaticMeshes().front()->getTransform();
        // The frame leads from room to level, but the query wants room coordinates. The inversion
        // works in place, hence the copy; the original is still needed to carry the normals back.
        testworld::M43 toRoom = frame;
        toRoom.invert();
        std::vector<X_CollisionContact> contacts;
        ASSERT_EQ(world.tree(c.room).collectSphereContacts(toRoom.transformPoint(c.levelCentre), 0.5f,
                                                           X_CollisionMask::all, contacts),
                  3)
            << c.room;
        // Adding the normals up makes the check independent of the order in which the contacts are
        // returned.
        V3 sum;
        for (const X_CollisionContact& contact : contacts) {
            // The contact distance is signed and negative on overlap: 0.4 from the wall less the
            // radius 0.5 gives -0.1.
            EXPECT_NEAR(contact.distance, -0.1f, 1e-4f) << c.room;
            sum += frame.rotateDirection(contact.plane.getNormal());
        }
        // Low x means the walls push towards +x and +z, high x the reverse. So A expects the sum
        // (1, 1, 1) and C expects (-1, 1, -1), the floor giving +1 in y both times.
        const float sx = c.levelCentre.x < 5 ? 1.0f : -1.0f;
        testWorldExpectNear(sum, V3(sx, 1, sx), c.room);
    }
}

TEST(TestWorldTest, slopesAndTheStepStopAFallingSphereOnTheirSurface)
{
    testworld::LoadedWorld world(testworld::slopes());
    struct Drop
    {
        const char* polygon;
        float x, z, restingY;
        V3 normal;
    };
    // The centre rests where its distance from the surface's plane is the radius 0.5.
    const Drop drops[] = {
        {"Ramp30", 3.5f, 2.5f, 1.44338f, {-0.5f, 0.866025f, 0}},
        {"Ramp60", 2.5f, 7.5f, 1.86603f, {-0.866025f, 0.5f, 0}},
        {"Step.ceiling", 11.0f, 2.5f, 0.8f, {0, 1, 0}},
        {"Slopes.floor", 15.0f, 15.0f, 0.5f, {0, 1, 0}},
    };
    for (const Drop& d : drops) {
        X_CollisionHit hit;
        // The drop is vertical and ends below the floor, so a surface the tree missed shows up as
        // a lower stop or a wrong polygon.
        ASSERT_EQ(world.tree("Slopes").castSphere(hit, V3(d.x, 8, d.z), V3(d.x, -1, d.z), 0.5f, X_CollisionMask::all),
                  1)
            << d.polygon;
        // A cast stops at the first contact and does not slide along the slope, so x and z stay
        // those of the drop.
        testWorldExpectNear(hit.position, V3(d.x, d.restingY, d.z), d.polygon);
        testWorldExpectNear(hit.normal, d.normal, d.polygon);
        EXPECT_EQ(hit.polygon, &world.polygon(d.polygon)) << d.polygon;
    }
}

// The wall stands at x = 5 across the path from x = 2 to x = 12. A query that sees it stops at
// 4.5; one that does not goes on to A's east wall and stops at 9.5.
TEST(TestWorldTest, aClassTwoWallAnswersOnlyQueriesWithBitTwo)
{
    testworld::LoadedWorld world(testworld::classTwoWall(), testworld::sampleSharedDB());
    // The class is set on the loaded polygon, after the tree was built, so queries must read the
    // mask at the time of the cast.
    world.setMask("Wall", X_CollisionMask::single(2));
    X_LevelDBImportBSP& tree = world.tree("A");
    struct Query
    {
        X_CollisionMask mask;
        const char* stopsAt;
        float x;
    };
    // The third mask has every flag on except the one for bit 2, so it must pass the wall yet
    // still stop at the room's own walls.
    const Query queries[] = {
        {X_CollisionMask::single(2), "Wall", 4.5f},
        {X_CollisionMask::all, "Wall", 4.5f},
        {X_CollisionMask(true, true, false, true, true, true), "A.east", 9.5f},
    };
    for (const Query& q : queries) {
        X_CollisionHit hit;
        ASSERT_EQ(tree.castSphere(hit, V3(2, 5, 5), V3(12, 5, 5), 0.5f, q.mask), 1) << q.stopsAt;
        EXPECT_EQ(hit.polygon, &world.polygon(q.stopsAt)) << q.stopsAt;
        EXPECT_NEAR(hit.position.x, q.x, 1e-4f) << q.stopsAt;
        std::vector<X_CollisionContact> contacts;
        // At x = 4.6 the sphere reaches 0.1 into the wall and is clear of all other geometry, so
        // the contact count tells only whether the mask admits the wall.
        const int touching = tree.collectSphereContacts(V3(4.6f, 5, 5), 0.5f, q.mask, contacts);
        // An expected stop before x = 5 marks the queries that see the wall, so the same table
        // drives both checks.
        EXPECT_EQ(touching, q.x < 5 ? 1 : 0) << q.stopsAt;
    }
    // The floor straddles the wall's plane, so it answers on both sides of it.
    for (const float x : {2.0f, 8.0f}) {
        std::vector<X_CollisionContact> contacts;
        ASSERT_EQ(tree.collectSphereContacts(V3(x, 0.4f, 2), 0.5f, X_CollisionMask::all, contacts), 1) << x;
        EXPECT_EQ(contacts.front().polygon, &world.polygon("A.floor")) << x;
    }
}

TEST(TestWorldTest, theObjectsOfLaterTestsAreListedInTheirRoomsAndLinked)
{
    testworld::WorldDesc desc = testworld::fourRooms();
    // Must be added before the world is loaded, since the load reads the description. Index 1 is
    // room B.
    desc.addStartpoint(1, "Corner", {19, 0, 1}, 2);
    testworld::LoadedWorld world(desc);
    const X_LevelDBImportRoom& a = world.room("A");
    ASSERT_EQ(a.getStartpoints().size(), 2u);
    // Level objects are placed in their room's frame; B's is turned, so its start point is checked there too.
    for (const X_LevelDBStartpoint* point : a.getStartpoints()) {
        EXPECT_EQ(point->getKind(), point->getName() == "Entry" ? 2 : 1) << point->getName().c_str();
        EXPECT_EQ(point->getTransform().t, point->getName() == "Entry" ? V3(2, 0, 2) : V3(8, 5, 8));
    }
    ASSERT_EQ(world.room("B").getStartpoints().size(), 1u);
    const X_LevelDBStartpoint* corner = world.room("B").getStartpoints().front();
    // The level point (19, 0, 1) becomes (-z, y, x - 10) = (-1, 0, 9) in B's turned frame.
    testWorldExpectNear(corner->getTransform().t, V3(-1, 0, 9), "B's start point");
}

// Checks the links around the crate first, then casts against its tree in the crate's own frame,
// where the box is centred on the origin whatever its place in the room.
TEST(TestWorldTest, theDynamicBoxAnswersInItsOwnFrame)
{
    testworld::LoadedWorld world(testworld::dynamicBox());
    X_LevelDBImportDynamicMesh& crate = world.dynamicMesh("Crate");
    ASSERT_NE(crate.getStateMachine(), nullptr);
    EXPECT_EQ(crate.getTransform().t, V3(5, 1, 5));
    const X_LevelDBImportRoom& room = world.room("A");
    ASSERT_EQ(room.getTriggers().size(), 1u);
    EXPECT_EQ(room.getTriggers().front()->getFSM(), world.level().getFSMContainer()->find(std::os("Switch")));
    // Needed beside the comparison above, which would also hold if the lookup and the trigger both
    // gave null.
    EXPECT_NE(room.getTriggers().front()->getFSM(), nullptr);
    EXPECT_EQ(room.getFSMs().size(), 3u);
    X_CollisionHit hit;
    ASSERT_EQ(crate.getCollisionTree()->castSphere(hit, V3(-5, 0, 0), V3(0, 0, 0), 0.5f, X_CollisionMask::all), 1);
    // The box's west face is at x = -1 in its own frame, so the centre stops at -1.5. With the
    // crate at (5, 1, 5), the same cast given in room coordinates would miss this.
    testWorldExpectNear(hit.position, V3(-1.5f, 0, 0), "crate");
    testWorldExpectNear(hit.normal, V3(-1, 0, 0), "crate");
    EXPECT_EQ(hit.polygon, &world.polygon("Crate.west"));
}

} // namespace
