/*
 * Tests the runtime rooms of a loaded level: finding a way between rooms through their exits,
 * collecting the geometry inside a box by walking a room's collision tree, queueing debug
 * primitives, and filling the room statistics. Most tests load a small written world, build
 * runtime rooms over it and compare the answers with values worked out from that world's exits,
 * tree and polygons; one runs the box walk over a sample level instead. The debug switch and the
 * statistics record are shared beyond a single test, so the tests that use them restore or
 * baseline them first.
 */
#include "runtime/X_LevelRuntimeRoom.h"

#include "runtime/X_LevelRuntimeObjectBase.h"
#include "runtime/X_LevelRuntimeRecords.h"
#include "runtime/X_LevelRuntimeRoomStatistics.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/TestWorld.h"
#include "tests/support/TestWorlds.h"

#include "leveldb/X_LevelPolygon.h"
#include "levelimport/X_LevelDBImportBSP.h"
#include "levelimport/X_LevelDBImportExit.h"
#include "levelimport/X_LevelDBImportLevel.h"
#include "levelimport/X_LevelDBImportRoom.h"
#include "levelimport/X_LevelQuadtree.h"

#include "O_MemoryFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {
using namespace testworld;
using M3f = M_Matrix3Template<float>;
using M43f = M_Matrix4x3Template<float>;
using Plane = M_Plane3Template<float>;
using Items = std::vector<X_LevelQuadtreeItem>;

constexpr float kRoomWalkPi = 3.14159265358979f;

// Remembers the transform it was asked about.
class Contact final : public X_LevelRuntimeObjectBase
{
public:
    using X_LevelRuntimeObjectBase::X_LevelRuntimeObjectBase;
    std::os describe() const override { return "Contact"; }
    int getClassID() const override { return 3; }
    // The sweeps find nothing and collect nothing, so the contact tests depend on isInSameRoom
    // alone.
    int sweepAgainstRoom(X_LevelDBImportBSP&, const V3&, const V3&, X_CollisionHit&) override { return 0; }
    int sweepThroughExit(X_LevelDBImportBSP&, X_LevelDBExit&, const V3&, const V3&) override { return 0; }
    void collectTouchingPlanes(X_LevelDBImportBSP&, const V3&, std::vector<X_LevelRuntimeContactPlane>&) override {}
    bool isInSameRoom(const M43& transform, X_LevelRuntimeObjectBase&) override
    {
        // Answering true after recording lets a test tell two outcomes apart: true with a new
        // entry means the question got this far, while false with no entry means testContactWith
        // gave up before asking.
        asked.push_back(transform);
        return true;
    }
    std::vector<M43> asked;
};

void roomWalkExpectNear(const V3& a, const V3& b, float tolerance = 1e-4f)
{
    // The tolerance is absolute and applies to each component on its own, not to the distance
    // between the points.
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

void roomWalkExpectNear(const M43f& a, const M43f& b)
{
    for (int r = 0; r < 3; ++r) {
        roomWalkExpectNear(a.R.row[r], b.R.row[r]);
    }
    roomWalkExpectNear(a.t, b.t);
}

// The axis box [min, max] as the walk takes boxes: the z ends, then the x sides, then the y sides.
std::array<Plane, 6> axisBox(const V3& min, const V3& max)
{
    // Each plane is given by its outward normal and a point on it, so one corner serves three
    // sides. For min (4,4,4) and max (6,6,6), entries 0 and 1 are z = 4 and z = 6, entries 2 and 3
    // are x = 4 and x = 6, and entries 4 and 5 are y = 4 and y = 6. A test below replaces entry 4
    // by index, so the order matters.
    return {Plane({0, 0, -1}, min), Plane({0, 0, 1}, max),  Plane({-1, 0, 0}, min),
            Plane({1, 0, 0}, max),  Plane({0, -1, 0}, min), Plane({0, 1, 0}, max)};
}

// Rooms built over a loaded world; they go before the level, as the level runtime takes them down.
class RoomWalkRoomWorld
{
public:
    // The edit callback may alter the written world; by default it changes nothing.
    explicit RoomWalkRoomWorld(
        const WorldDesc& desc, const std::function<void(WrittenWorld&)>& edit = [](WrittenWorld&) {})
        : world(desc, sampleSharedDB(), edit)
    {
        // The rooms are built from a pointer to the level held in world, so world has to be loaded
        // by then; the member order sees to that.
        rooms.build(&world.level(), {0, 1, 0});
    }
    X_LevelRuntimeRoom* room(const char* name) const { return rooms.findRoomByName(name); }

    // Members are constructed from top to bottom and destroyed from bottom to top. The engine
    // therefore exists before the world is loaded and outlives it, and the rooms go first.
    // Reordering these three lines changes that.
    RecordingEngine engine;
    LoadedWorld world;
    X_LevelRuntimeRoomContainer rooms;
};

// ---- room paths

TEST(XLevelRuntimeRoomPathTest, pathsFollowTheExitsAndComposeTheirTransforms)
{
    // Rooms A, B and C are chained by exits in both directions, while D has no way in or out to
    // them.
    RoomWalkRoomWorld w(fourRooms());
    const M43f aToB = w.world.exit("AToB").getTransform();
    const M43f bToC = w.world.exit("BToC").getTransform();
    const M43f marker(M3f(2, 0, 0, 0, 3, 0, 0, 0, 4), V3(7, 8, 9)); // left alone when there is no path
    struct Case
    {
        const char* from;
        const char* to;
        std::vector<std::string> exits;
    };
    // An empty exit list has two meanings here: B to B is a path of no steps, while A to D is no
    // path at all. The flag connected below separates them by comparing the names.
    const Case cases[] = {
        {"A", "C", {"AToB", "BToC"}}, {"C", "A", {"CToB", "BToA"}}, {"B", "B", {}}, {"A", "D", {}}, {"D", "A", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        const bool connected = !c.exits.empty() || std::string(c.from) == c.to;
        // The three null entries show that findExitPath replaces what the vector held: the
        // comparison below expects exactly the listed exits, and an empty vector both for B to B
        // and for a failed search.
        std::vector<X_LevelDBExit*> path{nullptr, nullptr, nullptr};
        EXPECT_EQ(w.room(c.from)->findExitPath(w.room(c.to), path), connected);
        std::vector<X_LevelDBExit*> expectedPath;
        for (const std::string& name : c.exits) {
            expectedPath.push_back(&w.world.exit(name));
        }
        EXPECT_EQ(path, expectedPath);

        M43f out = marker;
        EXPECT_EQ(w.room(c.from)->getRoomPath(w.room(c.to), out), connected);
        // With a path, the expected matrix starts from the default one and takes in one exit after
        // another; B to B multiplies nothing and so expects the default matrix itself. Without a
        // path, the marker must come back unchanged.
        M43f expected = connected ? M43f() : marker;
        for (const std::string& name : c.exits) {
            // The new exit is the right factor, because the left factor acts on a point first. For
            // A to C the product is AToB times BToC, which carries a point through AToB and then
            // through BToC.
            expected.multiply(expected, w.world.exit(name).getTransform());
        }
        roomWalkExpectNear(out, expected);
    }
    // A point of A carried to C lands where the two exits carry it one after the other.
    M43f aToC;
    ASSERT_TRUE(w.room("A")->getRoomPath(w.room("C"), aToC));
    const V3 p(9, 2, 5);
    roomWalkExpectNear(aToC.transformPoint(p), bToC.transformPoint(aToB.transformPoint(p)));
}

TEST(XLevelRuntimeRoomPathTest, exitsWithoutDestinationOrPortalArePassedOver)
{
    struct Case
    {
        const char* what;
        std::function<void(levelwriter::ExitDesc&)> edit;
    };
    // Both edits break BToC in a different way: index 99 names no room among the four, and a
    // cleared outline leaves the exit with no portal to pass through.
    const Case cases[] = {
        {"no destination room", [](levelwriter::ExitDesc& e) { e.destinationRoomIndex = 99; }},
        {"empty outline", [](levelwriter::ExitDesc& e) { e.outline.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RoomWalkRoomWorld w(fourRooms(), [&](WrittenWorld& written) {
            for (levelwriter::ExitDesc& e : written.level.exits) {
                // Just the one exit is changed, so AToB and the two exits leading back keep
                // working and can be checked as well.
                if (e.key == "BToC") {
                    c.edit(e);
                }
            }
        });
        // The translation (1, 2, 3) is a marker: it must survive the failed search from A to C.
        M43f out(M3f(), V3(1, 2, 3));
        EXPECT_FALSE(w.room("A")->getRoomPath(w.room("C"), out));
        roomWalkExpectNear(out.t, V3(1, 2, 3));
        EXPECT_TRUE(w.room("A")->getRoomPath(w.room("B"), out));
        // C still leads back through its own exit.
        EXPECT_TRUE(w.room("C")->getRoomPath(w.room("A"), out));
    }
}

TEST(XLevelRuntimeRoomPathTest, contactTestsCarryTheOtherObjectIntoThisRoomsFrame)
{
    RoomWalkRoomWorld w(fourRooms());
    Contact inA(w.room("A"), V3(8, 1, 5), M3f(), 0);
    Contact inB(w.room("B"), V3(2, 1, 3), M3f(), 0);
    Contact inD(w.room("D"), V3(2, 1, 3), M3f(), 0);

    EXPECT_TRUE(inB.testContactWith(inA));
    ASSERT_EQ(inB.asked.size(), 1u);
    M43f expected;
    // The object's own placement comes first and the exit's transform second, so the result places
    // inA in the frame of room B, where inB stands.
    expected.multiply(inA.getMatrix(), w.world.exit("AToB").getTransform());
    roomWalkExpectNear(inB.asked[0], expected);

    // Tested against itself, the object shares its own room, the path has no steps and the matrix
    // arrives as it is.
    EXPECT_TRUE(inA.testContactWith(inA));
    ASSERT_EQ(inA.asked.size(), 1u);
    roomWalkExpectNear(inA.asked[0], inA.getMatrix());

    // No path joins D and A, so both directions answer false without isInSameRoom being called.
    // The single entry in inA.asked is still the one from the test against itself.
    EXPECT_FALSE(inD.testContactWith(inA));
    EXPECT_FALSE(inA.testContactWith(inD));
    EXPECT_TRUE(inD.asked.empty());
    EXPECT_EQ(inA.asked.size(), 1u);
}

// ---- the box walk

// Items of one side of one node of the tree, all of its quadtree.
Items sideItems(X_LevelDBImportBSP& tree, int node, int side)
{
    Items items;
    // The stamp is advanced before every direct collection, so that reading the front list and
    // then the back list of a node counts as two separate queries.
    X_LevelQuadtree::nextQueryStamp();
    tree.getQuadtree(node, side)->collectInRect(tree, {-1e6f, -1e6f}, {1e6f, 1e6f}, items);
    return items;
}

bool holdsAny(const Items& items, const Items& of)
{
    // An empty second list gives false. The cases below rely on this when they expect
    // !wallBack.empty() for the back list.
    return std::any_of(of.begin(), of.end(), [&](const X_LevelQuadtreeItem& i) {
        return std::find(items.begin(), items.end(), i) != items.end();
    });
}

TEST(XLevelRuntimeRoomWalkTest, theBoxWalkDeliversTheListsOfTheNodesItCuts)
{
    // The wall at x = 5 facing -x is the root; the room's box faces and the pillar lie below it.
    RoomWalkRoomWorld w(classTwoWall());
    X_LevelRuntimeRoom& room = *w.room("A");
    X_LevelDBImportBSP& tree = w.world.tree("A");
    // Checked before sideItems runs, since that follows the quadtree pointer of a node without
    // testing it.
    ASSERT_TRUE(tree.hasQuadtrees());
    // Node 0 is the root, which is the wall. Side 0 is its front, the half with x below 5, and
    // side 1 is its back.
    const Items wallFront = sideItems(tree, 0, 0);
    const Items wallBack = sideItems(tree, 0, 1);
    // With an empty front list, the cases that expect wall items could not be met.
    ASSERT_FALSE(wallFront.empty());

    struct Case
    {
        const char* what;
        V3 min, max, reference;
        bool facingSideOnly;
        bool wallFrontItems, wallBackItems;
        bool anyItems;
    };
    // The wall plane counts as cut as soon as the box touches it: x from 5 to 6 and x from 4 to 5
    // give the same result as x from 4 to 6. With facingSideOnly, the reference point picks the
    // list: x = 2 lies in front and gives the front list, x = 8 lies behind and gives the back
    // list. The last box stays at x from 1 to 3, clear of the wall, and finds geometry by reaching
    // down to y = -1.
    const Case cases[] = {
        {"wholly in front of the wall, touching nothing", {1, 4, 4}, {3, 6, 6}, {2, 5, 5}, false, false, false, false},
        {"wholly behind it, touching nothing", {5.5f, 4, 4}, {6.5f, 6, 6}, {6, 5, 5}, false, false, false, false},
        {"across the wall", {4, 4, 4}, {6, 6, 6}, {2, 5, 5}, false, true, !wallBack.empty(), true},
        {"touching the wall plane from behind", {5, 4, 4}, {6, 6, 6}, {2, 5, 5}, false, true, !wallBack.empty(), true},
        {"touching it from the front", {4, 4, 4}, {5, 6, 6}, {2, 5, 5}, false, true, !wallBack.empty(), true},
        {"facing side only, reference in front", {4, 4, 4}, {6, 6, 6}, {2, 5, 5}, true, true, false, true},
        {"facing side only, reference behind",
         {4, 4, 4},
         {6, 6, 6},
         {8, 5, 5},
         true,
         false,
         !wallBack.empty(),
         !wallBack.empty()},
        {"down to the floor", {1, -1, 1}, {3, 1, 3}, {2, 5, 2}, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::array<Plane, 6> box = axisBox(c.min, c.max);
        Items items;
        // The result says that the box was usable, not that something was found: the first two
        // cases return true and leave items empty.
        EXPECT_TRUE(room.collectGeometryInBox(box.data(), &tree, c.reference, items, c.facingSideOnly));
        EXPECT_EQ(holdsAny(items, wallFront), c.wallFrontItems);
        if (c.facingSideOnly && c.wallFrontItems) {
            // Nothing of the back list unless the front list holds it too.
            for (const X_LevelQuadtreeItem& item : wallBack) {
                // An item may be listed on both sides of the node, and then it rightly arrives
                // through the front list.
                if (std::find(wallFront.begin(), wallFront.end(), item) == wallFront.end()) {
                    EXPECT_EQ(std::find(items.begin(), items.end(), item), items.end());
                }
            }
        }
        EXPECT_EQ(!items.empty(), c.anyItems);
    }
}

// Each triangle at most once; polygons by their polygon. In leaves of polygons only, each polygon once too.
void expectEachItemOnce(const Items& items, bool polygonsOnce, int& triangleCount)
{
    // A triangle is known by its mesh and its index together, since the same index can occur in
    // several meshes.
    std::set<std::pair<int, int>> triangles;
    std::set<const X_LevelPolygon*> polygons;
    for (const X_LevelQuadtreeItem& item : items) {
        if (item.isPolygon()) {
            // A failed ASSERT leaves this helper and not the calling test. The triangle count is
            // then not updated.
            ASSERT_NE(item.getPolygon(), nullptr);
            if (polygonsOnce) {
                EXPECT_TRUE(polygons.insert(item.getPolygon()).second) << "polygon delivered twice";
            }
            continue;
        }
        // Mesh numbers stay below kPolygon, which keeps triangle items distinct from polygon
        // items.
        EXPECT_LT(item.mesh, X_LevelQuadtreeItem::kPolygon);
        EXPECT_TRUE(triangles.insert({item.mesh, item.triangle}).second) << "triangle delivered twice";
    }
    // Added to the caller's total rather than assigned, so one counter can run over several rooms.
    // The caller has to start it at zero.
    triangleCount += static_cast<int>(triangles.size());
}

TEST(XLevelRuntimeRoomWalkTest, aWholeRoomWalkDeliversEachItemOnce)
{
    // The floor, ceiling and side walls straddle the root wall, so both subtrees reach them.
    RoomWalkRoomWorld w(classTwoWall());
    X_LevelDBImportBSP& tree = w.world.tree("A");
    // The box reaches from -1 to 11 on each axis, so that it encloses the room with its boundary
    // faces and does not merely touch them.
    const std::array<Plane, 6> box = axisBox({-1, -1, -1}, {11, 11, 11});
    // The default item in front is a sentinel: it must still be the first entry after the walk,
    // and it is cut off before the found items are counted.
    Items items{X_LevelQuadtreeItem{}}; // appended to, never cleared
    ASSERT_TRUE(w.room("A")->collectGeometryInBox(box.data(), &tree, {2, 5, 5}, items, false));
    EXPECT_EQ(items[0], X_LevelQuadtreeItem{});
    const Items found(items.begin() + 1, items.end());
    int triangles = 0;
    expectEachItemOnce(found, true, triangles);
    // Every polygon of the room: the box faces, the wall and the pillar's four sides.
    EXPECT_EQ(found.size(), static_cast<std::size_t>(tree.getPolygonCount()));
}

TEST(XLevelRuntimeRoomWalkTest, theSampleLevelsCurvedSurfacesComeAsTrianglesOfTheirMeshes)
{
    // The engine comes before the level and the rooms come after it, the same order as in
    // RoomWalkRoomWorld, so the rooms are destroyed first here too.
    RecordingEngine engine;
    O_MemoryFile file(DF_CONTENT_DIR "/data/SharedDB/Levels/Docks/docks.lvl");
    X_LevelDBImportLevel level(sampleSharedDB());
    level.load(file);
    X_LevelRuntimeRoomContainer rooms;
    rooms.build(&level, {0, 1, 0});
    int triangles = 0;
    for (int i = 0; i < rooms.getRoomCount(); ++i) {
        X_LevelRuntimeRoom& room = *rooms.getRoom(i);
        SCOPED_TRACE(room.getName()->c_str());
        X_LevelDBImportBSP* tree = static_cast<X_LevelDBImportRoom*>(room.getLevelDBRoom())->getCollisionTree();
        // The room's own bounds serve as the box, so the walk is asked for everything within the
        // room.
        const std::array<Plane, 6> box = axisBox(room.getBoxMin(), room.getBoxMax());
        V3 centre;
        Items items;
        // getBoxCentre fills its argument and also returns the point, which lets it stand directly
        // in the call as the reference.
        ASSERT_TRUE(room.collectGeometryInBox(box.data(), tree, room.getBoxCentre(centre), items, false));
        EXPECT_FALSE(items.empty());
        // Polygons may repeat here, so just the triangles are held to one delivery per room.
        expectEachItemOnce(items, false, triangles);
    }
    // The total runs over all rooms, so a room without curved surfaces does not fail the test; one
    // triangle anywhere is enough.
    EXPECT_GT(triangles, 0);
}

TEST(XLevelRuntimeRoomWalkTest, aBoxWithParallelSidesIsRefusedAndANullTreeGivesNothing)
{
    RoomWalkRoomWorld w(classTwoWall());
    X_LevelDBImportBSP& tree = w.world.tree("A");
    std::array<Plane, 6> box = axisBox({4, 4, 4}, {6, 6, 6});
    // Entry 4 becomes the plane x = 4, parallel to entries 2 and 3. A z side, an x side and this
    // plane no longer meet in a single point, so the box has no proper corners.
    box[4] = Plane({1, 0, 0}, V3(4, 4, 4)); // a second x side instead of the y floor of the box
    Items items{X_LevelQuadtreeItem{}};
    EXPECT_FALSE(w.room("A")->collectGeometryInBox(box.data(), &tree, {2, 5, 5}, items, false));
    // A refused box adds nothing: the sentinel is still the sole entry.
    EXPECT_EQ(items.size(), 1u);

    const std::array<Plane, 6> good = axisBox({4, 4, 4}, {6, 6, 6});
    // A null tree is not an error. The valid box is accepted, and the list simply does not grow,
    // which keeps false reserved for an unusable box.
    EXPECT_TRUE(w.room("A")->collectGeometryInBox(good.data(), nullptr, {2, 5, 5}, items, false));
    EXPECT_EQ(items.size(), 1u);
}

TEST(XLevelRuntimeRoomWalkTest, threePlanesMeetInOnePointUnlessTwoAreParallel)
{
    V3 out(7, 7, 7);
    // The planes are x = 2, y + z = 3 and z = -1. Putting z into the second gives y = 3 + 1 = 4,
    // so the point is (2, 4, -1). The slanted plane makes y depend on z, which three axis planes
    // would not test.
    ASSERT_TRUE(X_intersectPlanes(out, Plane({1, 0, 0}, V3(2, 0, 0)), Plane({0, 1, 1}, V3(0, 3, 0)),
                                  Plane({0, 0, 1}, V3(0, 0, -1)), 0.0f));
    roomWalkExpectNear(out, V3(2, 4, -1));
    // The first two planes, x = 2 and x = 5, have opposite normals and count as parallel all the
    // same. The earlier result in out must stay as it was.
    EXPECT_FALSE(X_intersectPlanes(out, Plane({1, 0, 0}, V3(2, 0, 0)), Plane({-1, 0, 0}, V3(5, 0, 0)),
                                   Plane({0, 0, 1}, V3(0, 0, -1)), 0.0f));
    roomWalkExpectNear(out, V3(2, 4, -1));
}

// ---- debug primitives

class DebugSwitch
{
public:
    // The switch is static and applies to every room. The destructor turns it on regardless of its
    // earlier state, so a case that ran with it off does not affect later tests.
    explicit DebugSwitch(bool on) { X_LevelRuntimeRoom::setDebugDrawingEnabled(on); }
    ~DebugSwitch() { X_LevelRuntimeRoom::setDebugDrawingEnabled(true); }
};

TEST(XLevelRuntimeRoomDebugTest, primitivesAreQueuedOnlyWithTheSwitchOnInADrawnRoom)
{
    RoomWalkRoomWorld w(fourRooms());
    X_LevelRuntimeRoom& room = *w.room("A");
    const G_Color red(255, 0, 0, 255);
    const G_Color blue(0, 0, 255, 128);
    struct Case
    {
        bool on, drawn;
        int queued;
    };
    // Both conditions are needed: a primitive is queued with the switch on and the room drawn, and
    // dropped otherwise.
    const Case cases[] = {{true, true, 1}, {false, true, 0}, {true, false, 0}, {false, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "switch " << c.on << ", drawn " << c.drawn);
        // Lives for one pass of the loop, so the switch is on again when the next case begins and
        // after the last one.
        DebugSwitch debug(c.on);
        room.setDrawn(c.drawn);
        room.clearDebugPrimitives();
        room.addDebugLine({1, 2, 3}, {4, 5, 6}, red);
        room.addDebugGradientLine({1, 2, 3}, {4, 5, 6}, red, blue);
        room.addDebugCapsule({1, 1, 1}, 0.5f, {1, 3, 1}, blue);
        room.addDebugSphere({2, 2, 2}, 0.25f, red);
        // Plain and gradient lines share one list, so an accepted pass holds two lines but one
        // capsule and one sphere.
        EXPECT_EQ(room.getDebugLineCount(), 2 * c.queued);
        EXPECT_EQ(room.getDebugCapsuleCount(), c.queued);
        EXPECT_EQ(room.getDebugSphereCount(), c.queued);
    }
    // The last case left the room not drawn, and without this the records added next would be
    // dropped.
    room.setDrawn(true);
    room.clearDebugPrimitives();
    room.addDebugLine({1, 2, 3}, {4, 5, 6}, red);
    room.addDebugGradientLine({0, 0, 0}, {0, 1, 0}, red, blue);
    room.addDebugCapsule({1, 1, 1}, 0.5f, {1, 3, 1}, blue);
    room.addDebugSphere({2, 2, 2}, 0.25f, red);

    // Records keep the order in which they were added: the plain line is at index 0, the gradient
    // line at index 1.
    const X_LevelRuntimeDebugLine& plain = *room.getDebugLine(0);
    EXPECT_TRUE(plain.removeAfterDrawing);
    EXPECT_FALSE(plain.hasEndColour);
    // A plain line still carries an end colour, opaque black, so hasEndColour is what tells the
    // two kinds apart.
    EXPECT_EQ(plain.endColour, G_Color(0, 0, 0, 255));
    EXPECT_EQ(plain.colour, red);
    const X_LevelRuntimeDebugLine& gradient = *room.getDebugLine(1);
    EXPECT_TRUE(gradient.removeAfterDrawing);
    EXPECT_TRUE(gradient.hasEndColour);
    EXPECT_EQ(gradient.endColour, blue);
    const X_LevelRuntimeDebugCapsule& capsule = *room.getDebugCapsule(0);
    EXPECT_TRUE(capsule.removeAfterDrawing);
    roomWalkExpectNear(capsule.from, V3(1, 1, 1));
    roomWalkExpectNear(capsule.to, V3(1, 3, 1));
    EXPECT_EQ(capsule.radius, 0.5f);
    EXPECT_TRUE(room.getDebugSphere(0)->removeAfterDrawing);
    EXPECT_EQ(room.getDebugSphere(0)->radius, 0.25f);

    // Removing a record moves the later ones down.
    room.removeDebugLine(0);
    ASSERT_EQ(room.getDebugLineCount(), 1);
    // The gradient line has moved from index 1 to index 0 and is recognised by its end colour.
    EXPECT_TRUE(room.getDebugLine(0)->hasEndColour);

    room.clearDebugPrimitives();
    EXPECT_EQ(room.getDebugLineCount() + room.getDebugCapsuleCount() + room.getDebugSphereCount(), 0);
    // A room stays drawn until the rooms are cleared.
    EXPECT_TRUE(room.isDrawn());
    w.rooms.reset();
}

TEST(XLevelRuntimeRoomDebugTest, polygonOutlinesAreTheEdgesFromTheLastVertexAndTheNormal)
{
    RoomWalkRoomWorld w(classTwoWall());
    X_LevelRuntimeRoom& room = *w.room("A");
    // Outlines go through the debug line list, which accepts nothing while the room is not drawn.
    room.setDrawn(true);
    const X_LevelPolygon& wall = w.world.polygon("Wall");
    // The loop below, its modulo and the weight of 0.25 all assume four vertices.
    ASSERT_EQ(wall.getVertexCount(), 4);
    // A quarter turn about y combined with a shift shows whether points and directions are treated
    // differently: the shift must move the vertices but not the normal.
    const M43f turned(levelwriter::rotation({0, 1, 0}, kRoomWalkPi / 2), V3(10, 0, 3));
    const G_Color green(0, 255, 0, 255);
    room.drawPolygonOutlines({&wall}, turned, green);

    // Four edges and one line for the normal.
    ASSERT_EQ(room.getDebugLineCount(), 5);
    V3 centroid(0, 0, 0);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Edge i runs from the previous vertex to vertex i. For i = 0 the start is (0 + 3) % 4 =
        // 3, the last vertex; for i = 1 it is 4 % 4 = 0.
        roomWalkExpectNear(room.getDebugLine(i)->from, turned.transformPoint(wall.getVertex((i + 3) % 4)));
        roomWalkExpectNear(room.getDebugLine(i)->to, turned.transformPoint(wall.getVertex(i)));
        EXPECT_EQ(room.getDebugLine(i)->colour, green);
        centroid = centroid + wall.getVertex(i) * 0.25f;
    }
    const X_LevelRuntimeDebugLine& normal = *room.getDebugLine(4);
    roomWalkExpectNear(normal.from, turned.transformPoint(centroid));
    // The normal is drawn 0.2 long from the centroid. Taking the difference of the end points
    // removes the shift, which leaves the rotated direction.
    roomWalkExpectNear(normal.to - normal.from, turned.rotateDirection(wall.getNormal()) * 0.2f);
    // The wall faces -x; turned a quarter about y that is +z.
    roomWalkExpectNear(normal.to - normal.from, V3(0, 0, 0.2f));
}

// ---- room statistics

TEST(XLevelRuntimeRoomStatisticsTest, countsTheObjectsOfTheCamerasRoom)
{
    RoomWalkRoomWorld w(fourRooms());
    // Places an object in a room and updates its memberships, so that the room counts it. The
    // returned pointers are declared after the world and are therefore destroyed before it.
    auto place = [&](const char* room, bool touchable) {
        auto o = std::make_unique<Contact>(w.room(room), V3(2, 1, 2), M3f(), 0);
        o->setTouchable(touchable);
        o->updateRoomMemberships();
        return o;
    };
    // Room A holds three objects, of which the camera is not touchable: it counts as an object in
    // the room but not as a collidable one.
    auto camera = place("A", false);
    auto crate = place("A", true);
    auto barrel = place("A", true);
    auto elsewhere = place("B", true);
    // Listeners count for the room of the object they listen to. The crate's two belong to A; the
    // crate itself listens to an object in B and counts there.
    crate->addMovementListener(barrel.get());
    crate->addMovementListener(camera.get());
    elsewhere->addMovementListener(crate.get());

    X_LevelRuntimeRoomStatistics& stats = getRoomStatistics();
    EXPECT_EQ(&stats, &getRoomStatistics());
    // Tests run before this one in the same program may have dispatched: a first fill sets the baseline.
    stats.fill(camera.get(), 17);
    // The check count is the difference between two fills. With no dispatch in between, the second
    // one gives zero whatever ran earlier.
    stats.fill(camera.get(), 17);
    EXPECT_EQ(stats.getObjectsInRoom(), 3);
    EXPECT_EQ(stats.getCollidableObjectsInRoom(), 2);
    EXPECT_EQ(stats.getMovementListenersInRoom(), 2);
    EXPECT_EQ(stats.getObjectsRendered(), 17);
    EXPECT_EQ(stats.getLevelRooms(), 4);
    EXPECT_EQ(stats.getLastDynamicCollisionCount(), X_LevelRuntimeObjectBase::getCollisionDispatchCount());
    EXPECT_EQ(stats.getDynamicCollisionChecks(), 0) << "no dispatch ran since the previous fill";

    // Outside every room: the record stays as it was.
    Contact nowhere(0);
    // The rendered count is passed in by the caller, so finding 17 afterwards and not 99 shows
    // that the whole fill was skipped.
    stats.fill(&nowhere, 99);
    EXPECT_EQ(stats.getObjectsInRoom(), 3);
    EXPECT_EQ(stats.getObjectsRendered(), 17);

    // Two objects that sense contacts ran their collision handlers since the last fill.
    for (Contact* o : {crate.get(), barrel.get()}) {
        o->setSensesContacts(true);
        X_LevelRuntimeCollisionInfo record;
        // The record has to describe the object's current place before it is handed to
        // dispatchCollision.
        o->resetRecordToCurrentPlace(record);
        o->dispatchCollision(record, 0);
    }
    // The camera is now an object in B, so the room counts change to B's single object and its
    // single listener. The two dispatches ran on objects of A and are counted all the same,
    // because the dispatch counter is not kept per room.
    stats.fill(elsewhere.get(), 1);
    EXPECT_EQ(stats.getObjectsInRoom(), 1);
    EXPECT_EQ(stats.getMovementListenersInRoom(), 1);
    EXPECT_EQ(stats.getDynamicCollisionChecks(), 2);
    // The previous fill moved the baseline forward, so the same two dispatches are not reported
    // again.
    stats.fill(elsewhere.get(), 1);
    EXPECT_EQ(stats.getDynamicCollisionChecks(), 0);
}

} // namespace
