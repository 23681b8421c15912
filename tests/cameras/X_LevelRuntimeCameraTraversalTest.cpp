// The walk of a frame over test worlds: which exits open a node, the nodes' depths, portals and transforms, the
// render order and back plane, the portal clipping, and which objects each node lists.

#include "cameras/X_LevelRuntimeCamera.h"

#include "tests/cameras/CameraTestSupport.h"
#include "tests/support/TestWorlds.h"

#include "levelimport/X_LevelDBImportExit.h"
#include "runtime/X_LevelRuntimeExit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace cameratest;
using Node = X_LevelRuntimeCamera::Node;
using Plane = X_LevelRuntimeCamera::Plane;

// Builds small worlds of rooms joined by exits, stands a camera in one of them, walks a frame and
// reads back what the walk recorded. A node is one room seen along one chain of exits; it refers
// to its portal's points and its listed objects by half-open index ranges into arrays the camera
// holds for all nodes together. Most tests let walkFrame run the whole frame, while two call
// getCamera, getFirstScene and getNextScene themselves. Clipping is tested on bare polygons, with
// no world at all. Rooms have their own frames, so positions often need converting between room,
// level and view.
void expectNearTraversal(const V3& actual, const V3& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The nodes in the order they were made, as "room:depth".
std::vector<std::string> nodesOf(const X_LevelRuntimeCamera& camera)
{
    std::vector<std::string> out;
    // A room reached through two exits gives two equal strings, so the comparison checks how often
    // a room was opened as well as which rooms were.
    for (const Node& node : camera.getNodes()) {
        out.push_back(*node.room->getName() + ":" + std::to_string(node.depth));
    }
    return out;
}

// The exit's plane leans a little off the portal, so that the corner its hull lists last stands in front of the
// plane: with the eye exactly on that corner, the exit opens.
void leanTowardsLastCorner(testworld::WrittenWorld& written, const std::string& exitName)
{
    for (levelwriter::ExitDesc& exit : written.level.exits) {
        if (exit.key != exitName) {
            continue;
        }
        // The mean of the outline's corners; each corner adds its share, so no division is needed
        // at the end.
        V3 centre;
        for (const V3& corner : exit.outline) {
            centre += corner * (1.0f / static_cast<float>(exit.outline.size()));
        }
        // The hull depends on the normal, so which corner comes last is known only once a tilt has
        // been tried. Each corner in turn is leaned towards by a hundredth of its offset from the
        // centre, and the first tilt that puts the hull's last corner in front of the plane
        // through its first is kept. If none does, the normal stays as it was.
        for (const V3& corner : exit.outline) {
            const V3 leaning = exit.normal + (corner - centre) * 0.01f;
            const std::vector<V3> hull = X_LevelDBImportExit::computeHull(exit.outline, leaning);
            if ((hull.back() - hull.front()).dot(leaning) > 0.0f) {
                exit.normal = leaning;
                return;
            }
        }
    }
}

TEST(XLevelRuntimeCameraTraversalTest, anExitOpensANodeOnlyWhenItIsOpenInFrontOfTheEyeAndSeenThroughThePortals)
{
    struct Row
    {
        const char* name;
        V3 eye;
        V3 forward;
        const char* closedExit;
        std::vector<std::string> nodes;
    };
    // The first exit lies in the plane x = 10 and the second at x = 20. An eye at x = 10 has
    // distance 0 to the first plane, which does not count as in front. In the last row the eye is
    // 1 away from the first plane and 11 from the second and looks mostly along z, so a part of
    // the near portal is in view but the far one is off to the side.
    const std::vector<Row> rows = {
        {"seen down the corridor", {5, 5, 5}, {1, 0, 0}, nullptr, {"R0:0", "R1:1", "R2:2"}},
        {"the exit closed", {5, 5, 5}, {1, 0, 0}, "R0ToR1", {"R0:0"}},
        {"a closed exit further on", {5, 5, 5}, {1, 0, 0}, "R1ToR2", {"R0:0", "R1:1"}},
        {"the eye on the exit's plane", {10, 5, 5}, {1, 0, 0}, nullptr, {"R0:0"}},
        {"the eye behind the exit's plane", {11, 5, 5}, {1, 0, 0}, nullptr, {"R0:0"}},
        {"the portal edge-on", {10, 5, 1}, {0, 0, 1}, nullptr, {"R0:0"}},
        {"the portal behind the eye", {5, 5, 5}, {-1, 0, 0}, nullptr, {"R0:0"}},
        {"the far portal outside the near one", {9, 5, 5}, {0.2f, 0, 1}, nullptr, {"R0:0", "R1:1"}},
    };
    // One world serves all rows, so whatever a row changes in it must be undone before the next.
    CameraWorld world(testworld::corridor(3, 4.0f, false));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.closedExit) {
            world.exit(row.closedExit).getRuntimeExit()->setEnabled(false);
        }
        // A new camera for each row, so that no node or portal of an earlier walk can be mistaken
        // for this one's.
        TestCamera camera;
        setUp(camera, world.room("R0"), {3, 5, 5}, {1, 0, 0});
        // The room is named outright rather than found from the position, so an eye at x = 11,
        // beyond the exit, still counts as standing in R0.
        camera.standAt(world.room("R0"), row.eye, row.forward);
        walkFrame(camera);
        EXPECT_EQ(nodesOf(camera), row.nodes);
        if (row.closedExit) {
            // Without this the later rows would find the exit still closed and stop at the room
            // before it.
            world.exit(row.closedExit).getRuntimeExit()->setEnabled(true);
        }
    }
}

TEST(XLevelRuntimeCameraTraversalTest, aPortalCornerAtTheEyeMovesOffItAndThePortalItMakesOpensNothingFurther)
{
    CameraWorld world(testworld::corridor(3, 4.0f, false),
                      [](testworld::WrittenWorld& written) { leanTowardsLastCorner(written, "R0ToR1"); });
    const X_LevelDBImportExit& exit = world.exit("R0ToR1");
    const V3 corner = exit.getHull().back();
    // Since the two frames agree, the corner can be handed to standAt as a position in R0 without
    // conversion.
    ASSERT_NEAR(corner.x, 10.0f, 1e-5f) << "R0's frame is the level's";

    TestCamera camera;
    setUp(camera, world.room("R0"), {3, 5, 5}, {1, 0, 0});
    // Looking along the portal's plane at its middle, wide enough to see all of it: the portal a line down the middle
    // of the picture, which the corner at the eye begins and ends.
    camera.standAt(world.room("R0"), corner, V3(10, 5, 5) - corner);
    // In the view's frame the eye is the origin, so the corner it stands on would be the zero
    // vector, which has no direction and could not span a clipping plane with its neighbour.
    camera.setFOV(2.0f);
    walkFrame(camera);
    ASSERT_EQ(nodesOf(camera), (std::vector<std::string>{"R0:0", "R1:1"}))
        << "R2's portal lies inside R1's, but R1's portal has two points in line with the eye";
    const Node& r1 = camera.getNodes()[1];
    const std::vector<V3>& points = camera.getPortalPoints();
    // Two points in line with the eye have a cross product of zero. The index wraps from endPoint
    // back to firstPoint, so the closing edge is tested too.
    bool inLine = false;
    for (int i = r1.firstPoint; i < r1.endPoint; ++i) {
        inLine = inLine || points[i].cross(points[i + 1 < r1.endPoint ? i + 1 : r1.firstPoint]) == V3();
    }
    EXPECT_TRUE(inLine);
    int moved = 0;
    // The expected place is compared exactly: the corner is set to a fixed small offset from the
    // eye, not to one worked out from the portal's shape.
    for (int i = r1.firstPoint; i < r1.endPoint; ++i) {
        moved += camera.getPortalPoints()[i] == V3(-0.1f, 0.0f, 0.1f) ? 1 : 0;
        EXPECT_FALSE(camera.getPortalPoints()[i] == V3()) << "no portal point at the eye";
    }
    EXPECT_GT(moved, 0) << "the corner at the eye";

    // A step back from the corner, the same portals open down the corridor.
    camera.standAt(world.room("R0"), corner - V3(0.5f, 0, 0), V3(15, 5, 5) - corner);
    // The eye is now at x = 9.5, half a unit in front of the portal, which has become a true
    // polygon again, so R2 can be seen through it.
    walkFrame(camera);
    EXPECT_EQ(nodesOf(camera), (std::vector<std::string>{"R0:0", "R1:1", "R2:2"}));
}

// The limit is 10, so R10 at depth 10 still opens its exit. R11 at depth 11 is made a node but
// neither opens R12 nor lists its objects, hence 12 nodes for 13 rooms.
TEST(XLevelRuntimeCameraTraversalTest, theWalkStopsOneExitBeyondTheMaximumDepthAndRendersDeepestFirst)
{
    CameraWorld world(testworld::corridor(13, 4.0f, false));
    TestObject near(world.room("R1"), {15, 5, 2});
    TestObject far(world.room("R11"), {115, 5, 2});
    TestCamera camera;
    setUp(camera, world.room("R0"), {3, 5, 5}, {1, 0, 0});
    // The frame is begun by hand, getCamera first and then getFirstScene, so that the nodes and
    // their order can be read while it is still running.
    camera.getCamera();
    ASSERT_NE(camera.getFirstScene(), nullptr);

    const std::vector<Node>& nodes = camera.getNodes();
    ASSERT_EQ(nodes.size(), 12u) << "R0 to R11: R12 lies beyond the depth limit";
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(*nodes[i].room->getName(), "R" + std::to_string(i));
        EXPECT_EQ(nodes[i].depth, static_cast<int>(i));
    }
    const Node& deepest = nodes.back();
    EXPECT_EQ(deepest.depth, X_LevelRuntimeCamera::kDefaultMaxDepth + 1);
    EXPECT_EQ(deepest.firstEntry, deepest.endEntry) << "a node past the limit lists nothing, not even R11's object";
    // Looks through one node's own range of the shared entry list; an empty range gives false.
    const auto lists = [&camera](const Node& node, const X_LevelRuntimeObjectBase* object) {
        for (int e = node.firstEntry; e < node.endEntry; ++e) {
            if (camera.getEntries()[e].object == object) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(lists(nodes[1], &near));
    EXPECT_FALSE(lists(nodes[11], &far));

    // The sorted list holds pointers into the node array rather than copies, which is why its last
    // element can be compared with the address of the first node.
    const std::vector<Node*>& order = camera.getSortedNodes();
    ASSERT_EQ(order.size(), nodes.size());
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        EXPECT_GE(order[i]->depth, order[i + 1]->depth) << "deepest first";
    }
    EXPECT_EQ(order.back(), &nodes.front()) << "the camera's own room last";
    // Runs through the remaining scenes until null, which ends the frame begun above.
    while (camera.getNextScene()) {
    }
}

// Room A opens twice into room B, whose frame is turned a quarter: two doors side by side in A's east wall.
testworld::WorldDesc twoDoors()
{
    testworld::WorldDesc world;
    const testworld::Portal left{testworld::Face::East, {10, 5, 2.5f}, 3};
    const testworld::Portal right{testworld::Face::East, {10, 5, 7.5f}, 3};
    const int a = world.addRoom("A");
    world.addBox(a, {0, 0, 0}, {10, 10, 10}, {{}, {left, right}});
    // The frame is turned by half of pi about y and has its origin at (10, 0, 0). The box below is
    // still given in the level's coordinates, from x = 10 to 20, so only B's own coordinates are
    // turned, not the room's place.
    const int b = world.addRoom("B", testworld::frameAt(testworld::rotation({0, 1, 0}, 1.5707964f), {10, 0, 0}));
    world.addBox(b, {10, 0, 0}, {20, 10, 10},
                 {{}, {{testworld::Face::West, left.centre, 3}, {testworld::Face::West, right.centre, 3}}});
    // Each door gets a pair of exits, one for each direction. B's two exits back to A open no
    // further nodes, since the eye in A is behind their planes.
    world.joinRooms(a, b, left, "AToLeft", "LeftToA");
    world.joinRooms(a, b, right, "AToRight", "RightToA");
    return world;
}

TEST(XLevelRuntimeCameraTraversalTest, aRoomSeenThroughTwoExitsIsTwoNodesEachWithTheTransformOfItsOwnExit)
{
    CameraWorld world(twoDoors());
    TestCamera camera;
    setUp(camera, world.room("A"), {2, 5, 5}, {1, 0, 0});
    walkFrame(camera);
    // Both visits to B have depth 1, because each is one exit away from A.
    ASSERT_EQ(nodesOf(camera), (std::vector<std::string>{"A:0", "B:1", "B:1"}));
    const std::vector<Node>& nodes = camera.getNodes();
    EXPECT_NE(nodes[1].firstPoint, nodes[2].firstPoint) << "each node its own portal";
    EXPECT_FALSE(nodes[1].roomToView.R == M3()) << "B's frame is turned";
    const char* exits[] = {"AToLeft", "AToRight"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(exits[i]);
        // The inverse transform is applied first, taking B's coordinates to A's, and A's own node
        // then takes them to the view; the point check below follows the same two steps.
        M43 expected;
        expected.multiply(world.exit(exits[i]).getInverseTransform(), nodes[0].roomToView);
        expectNearTraversal(nodes[i + 1].roomToView.t, expected.t);
        // A point of B lands where its place in A puts it, through either door.
        const V3 inB(5, 5, 5);
        expectNearTraversal(
            nodes[i + 1].roomToView.transformPoint(inB),
            nodes[0].roomToView.transformPoint(world.exit(exits[i]).getInverseTransform().transformPoint(inB)));
    }
    // Both doors lead to the same room in the same place, so the two nodes must agree on where a
    // point of B lies although their portals differ.
    expectNearTraversal(nodes[1].roomToView.transformPoint(V3(5, 5, 5)),
                        nodes[2].roomToView.transformPoint(V3(5, 5, 5)));
}

TEST(XLevelRuntimeCameraTraversalTest, theBackPlaneReachesPastTheFarthestRoomSeenAndNeverBelowTheMinimum)
{
    CameraWorld world(testworld::fourRooms());
    TestCamera camera;
    // Room D stands alone; its frame's origin is its corner, its box (0..10 scaled by 1.2 about the centre) reaches
    // |(11, 11, 11)| from that origin, and the eye stands 3 from the box's centre.
    setUp(camera, world.room("D"), {105, 5, 2}, {0, 0, 1});
    camera.standAt(world.room("D"), {5, 5, 2}, {0, 0, 1});
    EXPECT_FLOAT_EQ(camera.getBackPlane(), 100.0f) << "the engine camera's before the first frame";
    walkFrame(camera);
    // The scaled box runs from -1 to 11 on each axis, so its farthest corner is the square root of
    // 363 away, about 19.05. With the 3 from the eye to the centre this makes about 22.05.
    EXPECT_NEAR(camera.getBackPlane(), 3.0f + std::sqrt(3.0f * 121.0f), 0.02f);
    // The larger of reach and minimum wins: 500 against about 22.05. It takes effect with the next
    // walk, not when it is set.
    camera.setMinimumBackPlane(500.0f);
    walkFrame(camera);
    EXPECT_FLOAT_EQ(camera.getBackPlane(), 500.0f);
}

// With no room to start from the frame has no scenes, and each call of the usual sequence must
// still be allowed, endScenes included.
TEST(XLevelRuntimeCameraTraversalTest, aCameraInNoRoomHasNoSceneAndNoSky)
{
    TestCamera camera;
    setUp(camera, nullptr, {0, 0, 0}, {0, 0, 1});
    camera.getCamera();
    EXPECT_EQ(camera.getFirstScene(), nullptr);
    EXPECT_TRUE(camera.getNodes().empty());
    EXPECT_FALSE(camera.hasSkyScene());
    EXPECT_EQ(camera.getNextScene(), nullptr);
    camera.endScenes();
}

TEST(XLevelRuntimeCameraTraversalTest, theSkyIsDrawnWhenARoomSeenOpensToIt)
{
    // The callback changes the written level before the world is made from it, so B's ceiling is
    // sky from the start.
    CameraWorld world(testworld::fourRooms(), [](testworld::WrittenWorld& written) {
        levelwriter::giveMaterial(written, "B.ceiling", "sky", "Dusk");
    });
    TestCamera camera;
    setUp(camera, world.room("A"), {5, 5, 5}, {-1, 0, 0});
    walkFrame(camera);
    // A lies next to a room open to the sky, but only rooms that became nodes in this walk count,
    // and looking along -x none but A does.
    EXPECT_FALSE(camera.hasSkyScene()) << "A alone, under its roof";
    camera.standAt(world.room("A"), {5, 5, 5}, {1, 0, 0});
    walkFrame(camera);
    EXPECT_TRUE(camera.hasSkyScene()) << "B seen through the exit";
}

TEST(XLevelRuntimeCameraTraversalTest, clippingKeepsWhatLiesBehindThePlaneWithTheEdgesCrossings)
{
    // The plane's normal points along +z and only points strictly behind it are kept; z = 0 is
    // already outside.
    const Plane ground(V3(0, 0, 1), V3(0, 0, 0)); // inside: z below 0
    struct Row
    {
        const char* name;
        std::vector<V3> input;
        std::vector<V3> output;
    };
    const V3 a(0, 0, -1);
    const V3 b(2, 0, -1);
    const V3 c(2, 0, 1);
    const V3 d(0, 0, 1);
    // The output begins with the edge from the last point to the first. For the row with two
    // crossings, d to a crosses at (0, 0, 0), then a and b are kept, b to c crosses at (2, 0, 0),
    // and c to d adds nothing. In the row after it (1, 0, 0) lies on the plane, where two edges
    // meet, yet it must appear once.
    const std::vector<Row> rows = {
        {"all inside, from the last point round", {a, b, {1, 1, -1}}, {{1, 1, -1}, a, b}},
        {"all outside", {c, d, {1, 1, 1}}, {}},
        {"every point on the plane counts as outside", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}},
        {"two edges cross", {a, b, c, d}, {{0, 0, 0}, a, b, {2, 0, 0}}},
        {"a crossing at an end point, not repeated", {a, {1, 0, 0}, {1, 1, -1}}, {{1, 1, -1}, a, {1, 0, 0}}},
        {"nothing in", {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts with a stray point, so a clip that added to its output instead of replacing it
        // would fail in each row, the empty ones too.
        std::vector<V3> output{{9, 9, 9}};
        X_LevelRuntimeCamera::clipPolygon(row.input, output, ground);
        ASSERT_EQ(output.size(), row.output.size());
        for (std::size_t i = 0; i < output.size(); ++i) {
            // A tolerance of 0 asks for exact values, which these whole-number crossings allow.
            expectNearTraversal(output[i], row.output[i], 0.0f);
        }
    }
}

// Which of the test's objects each node lists, node by node; the camera's own sphere left out.
std::vector<std::multiset<std::string>> listings(const X_LevelRuntimeCamera& camera,
                                                 const std::map<const X_LevelRuntimeObjectBase*, std::string>& names)
{
    std::vector<std::multiset<std::string>> out;
    for (const Node& node : camera.getNodes()) {
        // A multiset keeps duplicates, so an object listed twice in one node would show up as a
        // mismatch.
        std::multiset<std::string>& listed = out.emplace_back();
        for (int e = node.firstEntry; e < node.endEntry; ++e) {
            const auto it = names.find(camera.getEntries()[e].object);
            if (it != names.end()) {
                listed.insert(it->second);
            }
        }
    }
    return out;
}

TEST(XLevelRuntimeCameraTraversalTest, eachNodeListsTheObjectsNotSeenBeforeAndPullsInNeighboursThatOverlapThem)
{
    using Flags = X_LevelRuntimeObjectBase;
    // Positions are given in the level's coordinates and converted to the room's own when the
    // object is made.
    struct Placed
    {
        const char* name;
        const char* room;
        V3 position;
        int flags;
    };
    struct Row
    {
        const char* name;
        std::vector<Placed> objects;
        std::vector<std::multiset<std::string>> listed; // R0's node, R1's node, R2's node
    };
    // The doorway object stands in R0 across R1's portal, so it is in both rooms' lists.
    const V3 doorway(10, 5, 5);
    // The guest at 10.8 is 0.8 from the door at 10, less than 0.5 + 0.5, so the two overlap; at 15
    // they are 5 apart. The guest's extent starts at 10.3, so it belongs to R1 alone and reaches
    // R0's node only by being pulled in. Once there it is not listed again in R1's node, unless it
    // is flagged to be listed per room.
    const std::vector<Row> rows = {
        {"in parent and child: the parent lists it", {{"door", "R0", doorway, 0}}, {{"door"}, {}, {}}},
        {"listed per room: in every node once",
         {{"door", "R0", doorway, Flags::kListedPerRoom}},
         {{"door"}, {"door"}, {}}},
        {"pulled in where it overlaps",
         {{"door", "R0", doorway, 0}, {"guest", "R1", {10.8f, 5, 5}, Flags::kJoinsNeighbourScenes}},
         {{"door", "guest"}, {}, {}}},
        {"not pulled in apart",
         {{"door", "R0", doorway, 0}, {"guest", "R1", {15, 5, 5}, Flags::kJoinsNeighbourScenes}},
         {{"door"}, {"guest"}, {}}},
        {"not pulled in without the flag",
         {{"door", "R0", doorway, 0}, {"guest", "R1", {10.8f, 5, 5}, 0}},
         {{"door"}, {"guest"}, {}}},
        {"kept out of overlaps",
         {{"door", "R0", doorway, Flags::kKeepsOverlapsOut},
          {"guest", "R1", {10.8f, 5, 5}, Flags::kJoinsNeighbourScenes}},
         {{"door"}, {"guest"}, {}}},
        {"pulled in, then listed per room as well",
         {{"door", "R0", doorway, 0},
          {"guest", "R1", {10.8f, 5, 5}, Flags::kJoinsNeighbourScenes | Flags::kListedPerRoom}},
         {{"door", "guest"}, {"guest"}, {}}},
    };
    CameraWorld world(testworld::corridor(3, 4.0f, false));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::unique_ptr<TestObject>> objects;
        std::map<const X_LevelRuntimeObjectBase*, std::string> names;
        for (const Placed& placed : row.objects) {
            // Rooms are 10 long, so the digit in the name gives the corner: for R1 it is x = 10,
            // and 10.8 becomes 0.8 in the room. This works for names with a single digit only.
            const V3 corner(10.0f * static_cast<float>(placed.room[1] - '0'), 0, 0);
            // Held by pointer, so an object's address stays the same when the vector grows; the
            // map of names uses that address as its key.
            objects.push_back(
                std::make_unique<TestObject>(world.room(placed.room), placed.position - corner, 0.5f, placed.flags));
            names[objects.back().get()] = placed.name;
        }
        // Declared after the objects, so it is destroyed before them at the end of each row.
        TestCamera camera;
        setUp(camera, world.room("R0"), {3, 5, 5}, {1, 0, 0});
        walkFrame(camera);
        EXPECT_EQ(listings(camera, names), row.listed);
    }
}

TEST(XLevelRuntimeCameraTraversalTest, anObjectInARoomSeenThroughTwoDoorsIsListedInBothNodes)
{
    CameraWorld world(twoDoors());
    TestObject inB(world.room("B"), {5, 5, 5});
    TestCamera camera;
    setUp(camera, world.room("A"), {2, 5, 5}, {1, 0, 0});
    walkFrame(camera);
    ASSERT_EQ(camera.getNodes().size(), 3u);
    // An object already listed is left out only further along the same chain of exits. These two
    // nodes are both opened from A and neither leads to the other, so each lists it.
    EXPECT_EQ(listings(camera, {{&inB, "inB"}}), (std::vector<std::multiset<std::string>>{{}, {"inB"}, {"inB"}}));
}

} // namespace
