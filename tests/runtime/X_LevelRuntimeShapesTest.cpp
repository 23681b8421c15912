/*
 * Exercises the runtime's sphere, point and capsule objects against small levels that are built,
 * loaded and turned into rooms inside each test. The tests work from single sweeps against a
 * room's tree up to sweeps that pass through exits, then to room memberships and teleports. A
 * typical sweep test resets a record to the object's current place, sweeps with it, inspects it
 * and only then applies it, because the sweep itself leaves the object where it was. The shape
 * classes add recording hooks, and a text sink catches warnings. Sink, debug flags and dispatch
 * counter are shared by the whole process, so tests put them back or compare differences.
 */
#include "runtime/X_LevelRuntimeShapes.h"

#include "runtime/X_LevelRuntimeRoom.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/TestWorld.h"
#include "tests/support/TestWorlds.h"

#include "leveldb/X_LevelDBRoom.h"
#include "levelimport/X_LevelDBImportExit.h"
#include "levelimport/X_LevelDBImportLevel.h"
#include "messages/X_Dump.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {
using namespace testworld;
using M3f = M_Matrix3Template<float>;
using M43f = M_Matrix4x3Template<float>;
using Info = X_LevelRuntimeCollisionInfo;

// Used halved, as the angle of a quarter turn.
constexpr float kShapesPi = 3.14159265358979f;

// Collects the dumped text for as long as it lives. The destructor clears the sink instead of
// restoring an earlier one, so two of these must not overlap in one test.
class ShapesDumpSink final : public X_VerboseObjectInterface
{
public:
    ShapesDumpSink() { X_Dump::setSink(this); }
    ~ShapesDumpSink() override { X_Dump::setSink(nullptr); }
    void print(const char* text) override { m_text += text; }
    std::string m_text;
};

// Shapes that record what the base tells them.
struct Record
{
    // One entry per onCollision call, in call order, so the size also tells how often the handler
    // ran.
    std::vector<int> collisionModes;
    int transforms = 0;
    std::vector<V3> sourcePositionsSeen; // where the source stood when it told its move
    // Lets a test rewrite the motion inside the handler. Left empty, the motion passes through
    // unchanged.
    std::function<void(V3&)> redirect;
};

class Ball final : public X_LevelRuntimeSphereObjectBase
{
public:
    using X_LevelRuntimeSphereObjectBase::X_LevelRuntimeSphereObjectBase;
    using X_LevelRuntimeSphereObjectBase::operator=;
    int getClassID() const override { return 21; }
    // The mode is noted before the redirect runs. The check for an empty function is needed
    // because calling an empty std::function throws.
    void onCollision(const M43&, V3& motion, Info&, int mode) override
    {
        seen.collisionModes.push_back(mode);
        if (seen.redirect) {
            seen.redirect(motion);
        }
    }
    void transformBy(const M43&) override { ++seen.transforms; }
    // Reads the source's position during the call, not afterwards. That is what lets the teleport
    // test prove that listeners are told while the source still stands at its old place.
    void onMovementSourceMoved(X_LevelRuntimeObjectBase* source, const V3&) override
    {
        seen.sourcePositionsSeen.push_back(source->getPosition());
    }
    Record seen;
};

class Dot final : public X_LevelRuntimePointObjectBase
{
public:
    using X_LevelRuntimePointObjectBase::X_LevelRuntimePointObjectBase;
    int getClassID() const override { return 22; }
};

// Does not override getClassID, so the ID checked in the first test is the one the capsule base
// supplies.
class Pill final : public X_LevelRuntimeCapsuleObjectBase
{
public:
    using X_LevelRuntimeCapsuleObjectBase::X_LevelRuntimeCapsuleObjectBase;
};

void shapesExpectNear(const V3& a, const V3& b, float tolerance = 1e-3f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Compares the three rotation rows and then the translation, each component within the default
// tolerance of 0.001.
void shapesExpectNear(const M43f& a, const M43f& b)
{
    for (int r = 0; r < 3; ++r) {
        shapesExpectNear(a.R.row[r], b.R.row[r]);
    }
    shapesExpectNear(a.t, b.t);
}

// Rooms A (0..10) and B (x 10..20) in one frame, joined by the 4x4 portal at (10, 2, 5), with the post "Post"
// in B just behind the portal.
WorldDesc postBehindPortal()
{
    WorldDesc world;
    // The size of 4 is the full edge length, so around the centre (10, 2, 5) the opening covers y
    // 0 to 4 and z 3 to 7.
    const levelwriter::Portal portal{levelwriter::Face::East, {10, 2, 5}, 4};
    const int a = world.addRoom("A");
    world.addBox(a, {0, 0, 0}, {10, 10, 10}, {{}, {portal}});
    const int b = world.addRoom("B");
    // Both rooms are written in the same coordinates, so B's side can reuse the centre of A's
    // portal as it stands.
    world.addBox(b, {10, 0, 0}, {20, 10, 10}, {{}, {{levelwriter::Face::West, portal.centre, 4}}});
    // The west face lies only 0.2 behind the portal plane, so a ball of radius 0.5 touches it
    // while its centre is still in A. In z the post ends at 5.5, which leaves the portal free from
    // there up to 7.
    world.addBlock(b, "Post", {10.2f, 0, 4.5f}, {11, 10, 5.5f});
    world.joinRooms(a, b, portal, "AToB", "BToA");
    return world;
}

class ShapesRoomWorld
{
public:
    // The edit callback gets the written level, so a test can damage exits that the description
    // itself cannot express. The default changes nothing.
    explicit ShapesRoomWorld(
        const WorldDesc& desc, const std::function<void(WrittenWorld&)>& edit = [](WrittenWorld&) {})
        : world(desc, sampleSharedDB(), edit)
    {
        rooms.build(&world.level(), {0, 1, 0});
    }
    // The flag is static and outlives the fixture, so it is set back to on for the tests that
    // follow.
    ~ShapesRoomWorld() { X_LevelRuntimeRoom::setDebugDrawingEnabled(true); }
    X_LevelRuntimeRoom* room(const char* name) const { return rooms.findRoomByName(name); }
    X_LevelDBRoom* db(const char* name) const { return room(name)->getLevelDBRoom(); }

    // The order of these members matters. The engine is constructed before the level is loaded,
    // and the rooms, which are built from the level, are destroyed before it.
    RecordingEngine engine;
    LoadedWorld world;
    X_LevelRuntimeRoomContainer rooms;
};

// ---- shapes

TEST(XLevelRuntimeShapesTest, describeTextsBoundingRadiiAndMoves)
{
    ShapesRoomWorld w(fourRooms());
    Ball ball(0.5f, w.room("A"), V3(2, 2, 2), M3f(), 0);
    Dot dot(0);
    Pill pill(0.3f, V3(0, 1, 0), 0);
    Pill round(0.3f, V3(0, 0, 0), 0);
    // An unnamed sphere leaves the place of its name empty, hence the two spaces after the word
    // Sphere.
    EXPECT_EQ(ball.describe(), "Sphere  <radius=0.50, type=class (anonymous namespace)::Ball>");
    ball.setName("ball");
    dot.setName("dot");
    EXPECT_EQ(ball.describe(), "Sphere ball <radius=0.50, type=class (anonymous namespace)::Ball>");
    EXPECT_EQ(dot.describe(), "Point dot <type=class (anonymous namespace)::Dot>");
    EXPECT_EQ(pill.describe(),
              "Capsule <halfaxis=(0.00 1.00 0.00) radius=0.30, type=class (anonymous namespace)::Pill>");

    EXPECT_FLOAT_EQ(ball.getBoundingRadius(), 0.5f);
    EXPECT_FLOAT_EQ(dot.getBoundingRadius(), 0.0f);
    // The length of the half axis plus the radius: 1 + 0.3 = 1.3. With a zero half axis only the
    // radius of 0.3 remains, as the next check shows.
    EXPECT_NEAR(pill.getBoundingRadius(), 1.3f, 1e-4f);
    EXPECT_FLOAT_EQ(round.getBoundingRadius(), 0.3f);
    EXPECT_EQ(pill.getClassID(), round.getClassID());
    EXPECT_GE(pill.getClassID(), 0);

    // Size changes mark the object moved without a new check.
    Info record;
    // Dispatching clears the moved flag. Without this the flag could still be set from
    // construction, and the checks after the size changes would prove nothing.
    ball.dispatchCollision(record, 0);
    pill.dispatchCollision(record, 0);
    ASSERT_FALSE(ball.isMoved());
    ball.setRadius(0.75f);
    // The new half axis has the same length as the old one, so a change of direction alone must
    // also count as a move.
    pill.setHalfAxis(V3(1, 0, 0));
    EXPECT_TRUE(ball.isMoved());
    EXPECT_TRUE(pill.isMoved());
    EXPECT_FLOAT_EQ(ball.getBoundingRadius(), 0.75f);

    // A sphere assigned to itself keeps everything.
    auto& same = ball; // through a reference, as a caller would reach it
    ball = same;
    EXPECT_EQ(ball.getRoom(), w.room("A"));
    EXPECT_TRUE(ball.isShapeSet());
    EXPECT_FLOAT_EQ(ball.getRadius(), 0.75f);
    EXPECT_EQ(ball.getName(), "ball");
}

TEST(XLevelRuntimeShapesTest, shapesSweepWithTheirRadiusAndPassTheTreesCodesOn)
{
    ShapesRoomWorld w(fourRooms());
    X_LevelDBImportBSP& tree = w.world.tree("A");
    Ball ball(0.5f, 0);
    Dot dot(0);
    Pill round(0.5f, V3(0, 0, 0), 0);
    Pill upright(0.5f, V3(0, 2, 0), 0);
    struct Case
    {
        const char* what;
        X_LevelRuntimeObjectBase* shape;
        V3 start, end;
        // The sweep's answer as the rows show it: 0 for a free path, 1 for a stop on the way, 2
        // for a start that is already inside.
        int code;
        // Compared only for code 1. In the other rows the value is not checked.
        float stopX;
    };
    // Towards the wall x = 0 of A.
    const Case cases[] = {
        {"sphere", &ball, {5, 5, 5}, {-1, 5, 5}, 1, 0.5f},
        {"capsule without half axis", &round, {5, 5, 5}, {-1, 5, 5}, 1, 0.5f},
        {"point", &dot, {5, 5, 5}, {-1, 5, 5}, 1, 0.04f},
        {"free", &ball, {5, 5, 5}, {6, 5, 5}, 0, 6.0f},
        {"capsule stands on the floor sooner", &upright, {5, 5, 5}, {5, 1, 5}, 1, 5.0f},
        {"start inside the corner", &ball, {0.2f, 0.2f, 5}, {-1, -1, 5}, 2, 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        X_CollisionHit hit;
        EXPECT_EQ(c.shape->sweepAgainstRoom(tree, c.start, c.end, hit), c.code);
        if (c.code == 1) {
            // The radius keeps the centre 0.5 off the wall at x = 0, while the point, which has no
            // radius, still stops 0.04 short of it.
            EXPECT_NEAR(hit.position.x, c.stopX, 1e-3f);
            EXPECT_NE(hit.polygon, nullptr);
        }
    }
    X_CollisionHit hit;
    // The table compares x alone, and x stays 5 on a vertical path, so the height of the stop
    // needs a sweep of its own.
    ASSERT_EQ(upright.sweepAgainstRoom(tree, {5, 5, 5}, {5, 1, 5}, hit), 1);
    EXPECT_NEAR(hit.position.y, 2.5f, 1e-3f) << "half axis 2 and radius 0.5 above the floor";

    // Portals and planes: the capsule without half axis answers as the sphere.
    X_LevelDBExit& aToB = w.world.exit("AToB");
    // Start and end are equal, so this asks what the shape reaches where it stands. With radius
    // 0.5, x = 9.6 is 0.4 from the portal plane and in reach, x = 9.4 is 0.6 away and out of
    // reach, and z = 7.6 lies 0.6 past the portal's edge at z = 7.
    for (const V3& p : {V3(9.6f, 2, 5), V3(9.4f, 2, 5), V3(9.6f, 2, 7.6f)}) {
        EXPECT_EQ(round.sweepThroughExit(tree, aToB, p, p), ball.sweepThroughExit(tree, aToB, p, p));
    }
    EXPECT_EQ(ball.sweepThroughExit(tree, aToB, V3(9.6f, 2, 5), V3(9.6f, 2, 5)), 1);
    EXPECT_EQ(ball.sweepThroughExit(tree, aToB, V3(5, 2, 5), V3(5, 2, 5)), 0);
    std::vector<X_LevelRuntimeContactPlane> spherePlanes, capsulePlanes;
    // The point is 0.3 from both x = 0 and y = 0, within the radius of 0.5, and far from the other
    // sides, so exactly two planes are due.
    ball.collectTouchingPlanes(tree, V3(0.3f, 0.3f, 5), spherePlanes);
    round.collectTouchingPlanes(tree, V3(0.3f, 0.3f, 5), capsulePlanes);
    EXPECT_EQ(spherePlanes.size(), 2u) << "the wall and the floor";
    ASSERT_EQ(capsulePlanes.size(), spherePlanes.size());
    for (const X_LevelRuntimeContactPlane& plane : spherePlanes) {
        // A plane taken from the room's own geometry names its polygon and leaves the object null.
        EXPECT_NE(plane.polygon, nullptr);
        EXPECT_EQ(plane.object, nullptr);
    }
}

TEST(XLevelRuntimeShapesTest, debugShapesAreQueuedInADrawnRoom)
{
    ShapesRoomWorld w(fourRooms());
    X_LevelRuntimeRoom& room = *w.room("A");
    room.setDrawn(true);
    Ball ball(0.5f, 0);
    Dot dot(0);
    Pill pill(0.3f, V3(0, 1, 0), 0);
    const M43f turned(levelwriter::rotation({0, 0, 1}, kShapesPi / 2), V3(5, 5, 5));
    const G_Color blue(0, 0, 255, 255);
    ball.drawDebugShape(&room, turned, blue);
    pill.drawDebugShape(&room, turned, blue);
    // The point is expected to queue nothing: the counts below stay at one sphere, one capsule and
    // no lines.
    dot.drawDebugShape(&room, turned, blue);
    ASSERT_EQ(room.getDebugSphereCount(), 1);
    shapesExpectNear(room.getDebugSphere(0)->centre, V3(5, 5, 5));
    EXPECT_EQ(room.getDebugSphere(0)->radius, 0.5f);
    ASSERT_EQ(room.getDebugCapsuleCount(), 1);
    // The half axis (0, 1, 0) turned a quarter about z points along -x.
    shapesExpectNear(room.getDebugCapsule(0)->from, V3(6, 5, 5));
    // The ends are the centre minus and plus the turned half axis: 5 + 1 = 6 for the first and 5 -
    // 1 = 4 for the second.
    shapesExpectNear(room.getDebugCapsule(0)->to, V3(4, 5, 5));
    EXPECT_EQ(room.getDebugLineCount(), 0);
}

// ---- the sweep through rooms and exits

TEST(XLevelRuntimeSweepTest, crossingAnExitIsOneSidedWithSlackAndInsideThePortal)
{
    ShapesRoomWorld w(fourRooms());
    const X_LevelDBExit& aToB = w.world.exit("AToB"); // plane x = 10, portal y 0..4, z 3..7, facing into A
    struct Case
    {
        const char* what;
        V3 from, to;
        bool crosses;
    };
    // The end must lie truly behind the plane, so x = 10 fails and 10.0001 passes, while the start
    // may already be slightly behind it. The two slanted rows differ only in the start's distance.
    // From x = 9.99 the path meets the plane at about z = 7.4, outside the portal, but the start's
    // own z of 6.95 decides and is inside. From x = 9.9 the meeting point counts, at about z =
    // 10.8, so the exit is missed.
    const Case cases[] = {
        {"through the middle", {9, 2, 5}, {11, 2, 5}, true},
        {"from the back", {11, 2, 5}, {9, 2, 5}, false},
        {"ending on the plane", {9, 2, 5}, {10, 2, 5}, false},
        {"ending just behind it", {9, 2, 5}, {10.0001f, 2, 5}, true},
        {"starting 0.01 behind the plane", {10.01f, 2, 5}, {11, 2, 5}, true},
        {"starting 0.02 behind the plane", {10.02f, 2, 5}, {11, 2, 5}, false},
        {"near the plane the start is projected", {9.99f, 2, 6.95f}, {10.5f, 2, 30}, true},
        {"farther out the path's crossing counts", {9.9f, 2, 6.95f}, {10.5f, 2, 30}, false},
        {"parallel to the plane", {10, 2, 5}, {10, 2, 6}, false},
        {"beside the portal", {9, 2, 1}, {11, 2, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Called without an object: the decision rests on the two points and the exit alone, and
        // no radius enters into it.
        EXPECT_EQ(X_LevelRuntimeObjectBase::crossesExit(c.from, c.to, aToB), c.crosses);
    }
}

TEST(XLevelRuntimeSweepTest, sweepsEndInTheRoomTheCentreReaches)
{
    ShapesRoomWorld w(fourRooms());
    const M43f& aToB = w.world.exit("AToB").getTransform();
    struct Case
    {
        const char* what;
        V3 target;
        const char* room;
        bool hit;
        // The rooms the sweep looked into, in order. In the first row the centre ends on the plane
        // and stays in A, yet B is listed because the ball reaches 0.5 beyond the portal.
        std::vector<const char*> swept;
    };
    const Case cases[] = {
        {"on the portal plane", {10, 2, 5}, "A", false, {"A", "B"}},
        {"just beyond it", {10.0001f, 2, 5}, "B", false, {"A", "B"}},
        {"far from the portal", {5, 2, 5}, "A", false, {"A"}},
        {"into B's far wall", {25, 2, 5}, "B", true, {"A", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ball ball(0.5f, w.room("A"), V3(8, 2, 5), M3f(), 0);
        Info record;
        // The sweep starts from a record that describes the current place, so this has to come
        // first.
        ball.resetRecordToCurrentPlace(record);
        EXPECT_EQ(ball.sweep(c.target, record), c.hit);
        EXPECT_EQ(record.room, w.db(c.room));
        std::vector<X_LevelRuntimeRoom*> swept;
        for (const X_LevelRuntimeSweptRoom& s : ball.getSweptRooms()) {
            swept.push_back(s.room);
        }
        std::vector<X_LevelRuntimeRoom*> expected;
        for (const char* name : c.swept) {
            expected.push_back(w.room(name));
        }
        EXPECT_EQ(swept, expected);
        if (!c.hit) {
            shapesExpectNear(record.startFramePosition, c.target);
        } else {
            // startFramePosition stays in A's coordinates even when the sweep ends in B. The
            // radius of 0.5 holds the centre at 19.5, short of a wall at x = 20.
            shapesExpectNear(record.startFramePosition, V3(19.5f, 2, 5));
        }
        if (std::string(c.room) == "B") {
            // The position is given in the frame of the room reached, so it equals the start-frame
            // position carried through the exit. The swept room's transform leads the other way,
            // from B back to A, and its inverse from A to B.
            shapesExpectNear(record.position, aToB.transformPoint(record.startFramePosition));
            shapesExpectNear(ball.getSweptRooms()[1].transform, w.world.exit("BToA").getTransform());
            shapesExpectNear(ball.getSweptRooms()[1].inverse, aToB);
        }
        EXPECT_EQ(ball.getPosition(), V3(8, 2, 5)) << "a sweep does not move";
        // Applying a result that neither moves nor hits does nothing.
        Info here;
        ball.resetRecordToCurrentPlace(here);
        EXPECT_FALSE(ball.applySweepResult(here));
    }
}

TEST(XLevelRuntimeSweepTest, throughTwoRoomsTheTransformIsBothReverseExits)
{
    ShapesRoomWorld w(fourRooms());
    Dot dot(0);
    // The slanted path to the target meets the plane x = 10 at about z = 3.8, inside the portal's
    // range of 3 to 7, so it enters B before going on to C.
    dot.setInitialPosition(w.room("A"), V3(9.8f, 2, 3.5f), M3f());
    Info record;
    dot.resetRecordToCurrentPlace(record);
    const V3 target(15, 2, 12);
    EXPECT_FALSE(dot.sweep(target, record));
    EXPECT_EQ(record.room, w.db("C"));
    M43f cToA;
    // Leads from C to B and then from B to A, the way back along the path the sweep took.
    cToA.multiply(w.world.exit("CToB").getTransform(), w.world.exit("BToA").getTransform());
    shapesExpectNear(record.resultToStart, cToA);
    shapesExpectNear(record.startFramePosition, target);
    ASSERT_EQ(dot.getSweptRooms().size(), 3u);
    EXPECT_EQ(dot.getSweptRooms()[2].room, w.room("C"));

    // Applied, the object stands in C with its axes in C's frame, and is told the change once.
    EXPECT_TRUE(dot.applySweepResult(record));
    EXPECT_EQ(dot.getRoom(), w.room("C"));
    shapesExpectNear(dot.getPosition(), record.position);
    // The dot was placed with a default matrix, so once the result is applied its axes are just
    // the rotation from the start room to the end room.
    for (int r = 0; r < 3; ++r) {
        shapesExpectNear(dot.getMatrix().R.row[r], record.startToResult.R.row[r]);
    }
}

TEST(XLevelRuntimeSweepTest, aWallBeyondThePortalStopsTheShapeInItsOwnRoom)
{
    ShapesRoomWorld w(postBehindPortal());
    Ball ball(0.5f, w.room("A"), V3(8, 2, 5), M3f(), 0);
    Info record;
    ball.resetRecordToCurrentPlace(record);
    // The target itself is still in front of the portal. The ball would reach x = 10.4 there, but
    // the post's face at 10.2 stops its centre at 10.2 - 0.5 = 9.7.
    EXPECT_TRUE(ball.sweep(V3(9.9f, 2, 5), record));
    EXPECT_EQ(record.room, w.db("A"));
    shapesExpectNear(record.position, V3(9.7f, 2, 5));
    // The polygon hit belongs to B's post although the record's room is A: the room follows the
    // centre, not the contact.
    EXPECT_EQ(record.polygon, &w.world.polygon("Post.west"));

    // Through the portal beside the post the centre passes into B.
    Ball other(0.3f, w.room("A"), V3(8, 2, 6.5f), M3f(), 0);
    other.resetRecordToCurrentPlace(record);
    EXPECT_FALSE(other.sweep(V3(12, 2, 6.5f), record));
    EXPECT_EQ(record.room, w.db("B"));
}

TEST(XLevelRuntimeSweepTest, aStartInsideAWallIsReportedAndOutlinedInRed)
{
    ShapesRoomWorld w(fourRooms());
    ShapesDumpSink sink;
    X_LevelRuntimeObjectBase::setDrawInvalidCollisions(true);
    w.room("A")->setDrawn(true);
    // A place the checked placements refuse.
    Ball ball(0.5f, w.room("A"), V3(5, 5, 5), M3f(), 0);
    // Must come before the placement. At 0.2 from two walls a ball of radius 0.5 cuts into both,
    // and a checked placement would refuse it.
    ball.setValidatePlacement(false);
    ball.setInitialPosition(w.room("A"), V3(0.2f, 0.2f, 5), M3f());
    ball.setName("stuck");
    Info record;
    ball.resetRecordToCurrentPlace(record);
    EXPECT_TRUE(ball.sweep(V3(-1, -1, 5), record));
    // The flag is static, so it is switched off as soon as the one sweep that needs it is done.
    X_LevelRuntimeObjectBase::setDrawInvalidCollisions(false);
    EXPECT_EQ(record.distanceSquared, 0.0f);
    EXPECT_NE(
        sink.m_text.find("Warning: Object stuck of (anonymous namespace)::Ball (ID=none) start point already inside!\n"
                         "  Room A [0], position (0.20 0.20 5.00)\n"),
        std::string::npos)
        << sink.m_text;
    ASSERT_NE(record.polygon, nullptr);
    // The outline is closed, with one line for each edge, so there are as many lines as the
    // polygon has vertices.
    EXPECT_EQ(w.room("A")->getDebugLineCount(), record.polygon->getVertexCount());
    EXPECT_EQ(w.room("A")->getDebugLine(0)->colour, G_Color(255, 0, 0, 255));

    // A zero-length sweep of an object that has not moved since leaves the record as the caller filled it.
    Ball still(0.5f, w.room("A"), V3(5, 5, 5), M3f(), 0);
    // Clears the moved flag that the construction left set, which makes the ball count as unmoved
    // for the sweep below.
    still.dispatchCollision(record, 0);
    // Filled with a place and room that differ from the ball's own, so any write by the sweep
    // would show.
    Info untouched(V3(1, 2, 3), M43f(), nullptr);
    EXPECT_FALSE(still.sweep(V3(5, 5, 5), untouched));
    EXPECT_EQ(untouched.position, V3(1, 2, 3));
    EXPECT_EQ(untouched.room, nullptr);
}

TEST(XLevelRuntimeSweepTest, exitsWithoutPortalOrDestinationAreNeitherCrossedNorEntered)
{
    // Two ways to make the exit unusable: an outline without points, and a destination index that
    // matches no room.
    const std::function<void(levelwriter::ExitDesc&)> edits[] = {
        [](levelwriter::ExitDesc& e) { e.outline.clear(); },
        [](levelwriter::ExitDesc& e) { e.destinationRoomIndex = 99; },
    };
    for (const auto& edit : edits) {
        // The change is made to the written level before it is loaded, so the rooms are built with
        // the faulty exit already in place.
        ShapesRoomWorld w(fourRooms(), [&](WrittenWorld& written) {
            for (levelwriter::ExitDesc& e : written.level.exits) {
                if (e.key == "AToB") {
                    edit(e);
                }
            }
        });
        ShapesDumpSink sink;
        Ball ball(0.5f, w.room("A"), V3(8, 2, 5), M3f(), 0);
        Info record;
        ball.resetRecordToCurrentPlace(record);
        ball.sweep(V3(12, 2, 5), record);
        EXPECT_EQ(record.room, w.db("A"));
        // The ball's path leads straight at the exit, yet only the start room may be searched.
        EXPECT_EQ(ball.getSweptRooms().size(), 1u);
        EXPECT_FALSE(X_LevelRuntimeObjectBase::crossesExit(V3(9, 2, 5), V3(11, 2, 5), w.world.exit("AToB")));
    }
}

// ---- memberships

int linksOf(const X_LevelRuntimeRoom& room, const X_LevelRuntimeObjectBase* object)
{
    // Counts the links to one object, while the total covers the whole chain and is checked
    // against the room's own count. A chain cut or joined wrongly therefore fails in whichever
    // test calls this.
    int n = 0;
    int total = 0;
    for (const X_LevelRuntimeRoomMembership* link = room.getFirstObjectLink(); link; link = link->getNext()) {
        n += link->getObject() == object ? 1 : 0;
        ++total;
    }
    EXPECT_EQ(total, room.getObjectCount());
    return n;
}

TEST(XLevelRuntimeMembershipTest, shapesBelongToEveryRoomTheyReachThroughPortals)
{
    ShapesRoomWorld w(fourRooms());
    const M43f& aToB = w.world.exit("AToB").getTransform();
    struct Case
    {
        const char* what;
        V3 position;
        std::vector<const char*> rooms;
    };
    const Case cases[] = {
        {"far from exits", {2, 2, 2}, {"A"}},
        {"over the portal", {9.8f, 2, 5}, {"A", "B"}},
        {"beside the portal", {9.8f, 2, 1}, {"A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Beside the portal the ball dips into the wall, which a checked placement refuses.
        Ball ball(0.5f, w.room("A"), V3(2, 2, 2), M3f(), 0);
        ball.setValidatePlacement(false);
        ball.setInitialPosition(w.room("A"), c.position, M3f());
        // Asserted rather than expected, because the loop below uses the same index in the table's
        // room list.
        ASSERT_EQ(ball.getRoomMembershipCount(), static_cast<int>(c.rooms.size()));
        for (int i = 0; i < ball.getRoomMembershipCount(); ++i) {
            M43f transform;
            EXPECT_EQ(ball.getRoomMembership(i, &transform), w.room(c.rooms[i]));
            // Entry 0 is the object's own room with the identity. The entry reached through the
            // portal carries the transform from A to B.
            shapesExpectNear(transform, i == 0 ? M43f() : aToB);
            EXPECT_EQ(linksOf(*w.room(c.rooms[i]), &ball), 1);
        }
    }
}

TEST(XLevelRuntimeMembershipTest, aRotationAloneRecomputesNothingUntilTheListIsCleared)
{
    ShapesRoomWorld w(fourRooms());
    // Along z the capsule stays clear of the portal; turned along x it reaches through.
    Pill pill(0.3f, V3(0, 0, 2), 0);
    pill.setInitialPosition(w.room("A"), V3(8, 2, 5), M3f());
    EXPECT_EQ(pill.getRoomMembershipCount(), 1);
    // Before the turn the capsule reaches x = 8.3. Afterwards its half axis of 2 lies along x and
    // it reaches 8 + 2 + 0.3 = 10.3, past the portal plane at 10, but the list still holds one
    // room.
    pill.setOrientation(levelwriter::rotation({0, 1, 0}, kShapesPi / 2));
    EXPECT_EQ(pill.getRoomMembershipCount(), 1);
    // An update alone would keep the old list, since the position is unchanged. Clearing first
    // forces the recomputation.
    pill.clearRoomMemberships();
    pill.updateRoomMemberships();
    EXPECT_EQ(pill.getRoomMembershipCount(), 2);
}

TEST(XLevelRuntimeMembershipTest, growingAndCopyingKeepTheRoomListsWhole)
{
    ShapesRoomWorld w(fourRooms());
    Ball other(0.2f, w.room("A"), V3(2, 2, 2), M3f(), 0);
    Ball ball(0.2f, w.room("A"), V3(3, 2, 2), M3f(), 0);
    // Together with the ball's own entry for A this makes five. A is added a second time on
    // purpose: entries are not merged, so A's chain holds two links to the ball.
    for (const char* name : {"B", "C", "D", "A"}) {
        ball.addRoomMembership(w.room(name), M43f(M3f(), V3(1, 1, 1)));
    }
    EXPECT_EQ(ball.getRoomMembershipCount(), 5);
    EXPECT_EQ(linksOf(*w.room("A"), &ball), 2);
    // The other ball shares A's chain, so its link must survive while entries are added around it.
    EXPECT_EQ(linksOf(*w.room("A"), &other), 1);
    for (const char* name : {"B", "C", "D"}) {
        EXPECT_EQ(linksOf(*w.room(name), &ball), 1) << name;
    }

    // In one room the entries are copied as they are; across rooms they are recomputed.
    Ball follower(0.2f, w.room("A"), V3(4, 2, 2), M3f(), 0);
    follower.copyRoomMemberships(ball);
    EXPECT_EQ(follower.getRoomMembershipCount(), 5);
    M43f transform;
    // The order is kept by the copy: A, B, C, D, A, which puts D at index 3.
    EXPECT_EQ(follower.getRoomMembership(3, &transform), w.room("D"));
    shapesExpectNear(transform.t, V3(1, 1, 1));
    Ball elsewhere(0.2f, w.room("B"), V3(2, 2, 2), M3f(), 0);
    elsewhere.copyRoomMemberships(ball);
    // The source stands in A and this ball in B, so none of the five entries is taken over.
    EXPECT_EQ(elsewhere.getRoomMembershipCount(), 1);
    EXPECT_EQ(elsewhere.getRoomMembership(0), w.room("B"));
}

// ---- teleports

TEST(XLevelRuntimeTeleportTest, teleportsGoThroughWallsAndExitsAndTellTheRidersFirst)
{
    ShapesRoomWorld w(fourRooms());
    ShapesDumpSink sink;
    Ball ball(0.5f, w.room("A"), V3(5, 2, 5), M3f(), 0);
    Ball rider(0.2f, w.room("A"), V3(2, 2, 2), M3f(), 0);
    ball.addMovementListener(&rider);
    ball.setSensesContacts(true);
    Info record;

    // Into B through the portal.
    ball.setPositionAndUpdate(V3(12, 2, 5), record, true);
    EXPECT_FALSE(record.isHit());
    EXPECT_EQ(ball.getRoom(), w.room("B"));
    // The target was given in A's frame, but the ball now belongs to B, so its position is the
    // target carried through the exit.
    shapesExpectNear(ball.getPosition(), w.world.exit("AToB").getTransform().transformPoint(V3(12, 2, 5)));
    EXPECT_EQ(ball.seen.transforms, 1);
    EXPECT_EQ(ball.seen.collisionModes, std::vector<int>{0});
    ASSERT_EQ(rider.seen.sourcePositionsSeen.size(), 1u);
    // The rider saw the ball at its old place, so it was told before the move was carried out.
    shapesExpectNear(rider.seen.sourcePositionsSeen[0], V3(5, 2, 5));
    EXPECT_EQ(sink.m_text, "");

    // Through B's far wall, out of every room's box: reached anyway, with the warning.
    const V3 outside = w.world.exit("AToB").getTransform().transformPoint(V3(25, 2, 5));
    ball.setPosition(outside, record, false);
    EXPECT_FALSE(record.isHit());
    EXPECT_EQ(ball.getRoom(), w.room("B"));
    shapesExpectNear(ball.getPosition(), outside);
    EXPECT_EQ(ball.seen.collisionModes.size(), 1u) << "no dispatch asked";
    EXPECT_EQ(ball.seen.transforms, 1) << "told only when the room changes";
    EXPECT_NE(
        sink.m_text.find(
            "Warning: Object  of (anonymous namespace)::Ball (ID=none) out of room bounding box!\n  From room B [1]"),
        std::string::npos)
        << sink.m_text;
}

TEST(XLevelRuntimeTeleportTest, aHandlerThatChangesTheMotionRedirectsTheResult)
{
    ShapesRoomWorld w(fourRooms());
    Ball ball(0.5f, w.room("A"), V3(5, 2, 5), M3f(), 0);
    ball.setSensesContacts(true);
    ball.seen.redirect = [](V3& motion) { motion = V3(0, 0, 2); };
    // The counter is static and keeps the dispatches of earlier tests, so only the difference is
    // meaningful.
    const int before = X_LevelRuntimeObjectBase::getCollisionDispatchCount();
    Info record;
    ball.setPosition(V3(6, 2, 5), record, true);
    EXPECT_EQ(X_LevelRuntimeObjectBase::getCollisionDispatchCount(), before + 1);
    EXPECT_TRUE(record.isHit());
    // The handler replaces the motion (1, 0, 0) with (0, 0, 2). The squared length becomes 4, the
    // record counts as a hit, and the ball ends at (5, 2, 5) + (0, 0, 2) = (5, 2, 7) instead of
    // the requested place.
    EXPECT_FLOAT_EQ(record.distanceSquared, 4.0f);
    shapesExpectNear(ball.getPosition(), V3(5, 2, 7));
}

} // namespace
