/*
 * Sweeps a ball, a point and a capsule against a crate that carries its own collision geometry,
 * and checks how far each one gets and what the contact record says. A mover is placed in a
 * runtime room built from a small test level, its record is reset to where it stands, and move
 * then shortens the motion in place and fills the record on a hit. The crate's room reaches the
 * mover's frame through a matrix passed with the call. The last test moves nothing: it asks for
 * contact planes and penetration at given placements.
 */
#include "runtime/X_LevelRuntimeRoom.h"
#include "runtime/X_LevelRuntimeShapes.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/TestWorld.h"
#include "tests/support/TestWorlds.h"

#include "levelimport/X_LevelDBImportBSP.h"
#include "levelimport/X_LevelDBImportDynamicMesh.h"
#include "levelimport/X_LevelDBImportExit.h"
#include "levelimport/X_LevelDBImportLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {
using namespace testworld;
using M3f = M_Matrix3Template<float>;
using M43f = M_Matrix4x3Template<float>;
using Info = X_LevelRuntimeCollisionInfo;
using Planes = std::vector<X_LevelRuntimeContactPlane>;

// Compares axis by axis, so the tolerance bounds each component and not the length of the
// difference.
void objectSweepsExpectNear(const V3& a, const V3& b, float tolerance = 1e-3f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

class ObjectSweepsBall final : public X_LevelRuntimeSphereObjectBase
{
public:
    using X_LevelRuntimeSphereObjectBase::X_LevelRuntimeSphereObjectBase;
    int getClassID() const override { return 51; }
};

class ObjectSweepsDot final : public X_LevelRuntimePointObjectBase
{
public:
    using X_LevelRuntimePointObjectBase::X_LevelRuntimePointObjectBase;
    int getClassID() const override { return 52; }
};

class ObjectSweepsPill final : public X_LevelRuntimeCapsuleObjectBase
{
public:
    // The base starts out empty and reinitialise supplies radius, half axis and place. The half
    // axis runs from the centre to one end of the core line, so (0, 0.5, 0) with radius 0.3 stands
    // upright and is 1.6 high.
    ObjectSweepsPill(float radius, const V3& halfAxis, X_LevelRuntimeRoom* room, const V3& position)
    {
        reinitialise(radius, halfAxis, room, position, M3f(), 0);
    }
};

// The crate of the dynamic box world as an object with collision geometry; its bounding reach is a parameter so
// that a test can tell a pre-test from the sweep.
class Crate final : public X_LevelRuntimeSphereObjectBase
{
public:
    Crate(X_LevelDBImportBSP* geometry, float reach, X_LevelRuntimeRoom* room)
        : X_LevelRuntimeSphereObjectBase(reach, room, V3(5, 1, 5), M3f(), kNoCollisionClasses), geometry_(geometry),
          reach_(reach)
    {
        // Both flags start on, so a test that leaves them alone has only the mover's side to set
        // up.
        setTouchable(true);
        setSensesContacts(true);
    }
    int getClassID() const override { return 53; }
    bool hasCollisionGeometry() override { return true; }
    X_LevelDBImportBSP* getCollisionGeometry() override { return geometry_; }
    float getBoundingRadius() override { return reach_; }

private:
    X_LevelDBImportBSP* geometry_;
    float reach_;
};

struct ObjectSweepsCrateWorld
{
    ObjectSweepsCrateWorld() : world(dynamicBox(), sampleSharedDB()) { rooms.build(&world.level(), {0, 1, 0}); }
    X_LevelRuntimeRoom* a() const { return rooms.findRoomByName("A"); }
    X_LevelDBImportBSP* tree() const { return world.dynamicMesh("Crate").getCollisionTree(); }

    // Members are destroyed in reverse order: the rooms go before the level they were built from,
    // and the engine goes last.
    RecordingEngine engine;
    LoadedWorld world;
    X_LevelRuntimeRoomContainer rooms;
};

TEST(XLevelRuntimeObjectSweepTest, movesStopAtTheOthersGeometry)
{
    ObjectSweepsCrateWorld w;
    Crate crate(w.tree(), std::sqrt(3.0f), w.a());
    ObjectSweepsBall ball(0.5f, w.a(), V3(2, 1, 5), M3f(), 0);
    ball.setSensesContacts(true);

    // A stopped move, also with the crate's room placed one back along x in the working frame.
    for (const M43f& F : {M43f(), M43f(M3f(), V3(-1, 0, 0))}) {
        SCOPED_TRACE(F.t.x);
        // Motion and record are made anew on each pass, because move cuts the motion down and
        // writes into the record.
        V3 motion(3, 0, 0);
        Info record;
        ball.resetRecordToCurrentPlace(record);
        ball.move(ball.getMatrix(), motion, crate, F, record);
        // The crate's west face is at x = 4, so the ball of radius 0.5 stops with its centre at
        // 3.5, which is 1.5 from its start at 2. Shifted by -1 the face is met at 3 and only 0.5
        // is left.
        const float travelled = 1.5f + F.t.x;
        objectSweepsExpectNear(motion, V3(travelled, 0, 0));
        ASSERT_TRUE(record.isHit());
        EXPECT_EQ(record.hitObject, &crate);
        EXPECT_NEAR(record.distanceSquared, travelled * travelled, 1e-3f);
        // The contact place is kept twice: position is in the frame of the crate's room and does
        // not change with F, while startFramePosition is in the frame the ball started in and
        // shifts with it.
        objectSweepsExpectNear(record.position, V3(3.5f, 1, 5));
        objectSweepsExpectNear(record.startFramePosition, V3(3.5f, 1, 5) + F.t);
        objectSweepsExpectNear(record.normal, V3(-1, 0, 0));
        EXPECT_EQ(record.polygon, &w.world.polygon("Crate.west"));
        EXPECT_EQ(record.room, w.a()->getLevelDBRoom());
    }

    // A motion that misses the bounding sphere leaves motion and record as they were.
    V3 motion(0, 0, -1);
    // The odd position (7, 7, 7) serves as a marker: a move that wrote to the record without a hit
    // would show.
    Info record(V3(7, 7, 7), M43f(), nullptr);
    ball.move(ball.getMatrix(), motion, crate, M43f(), record);
    EXPECT_EQ(motion, V3(0, 0, -1));
    EXPECT_EQ(record.position, V3(7, 7, 7));
    EXPECT_FALSE(record.isHit());
}

TEST(XLevelRuntimeObjectSweepTest, aCrateInTheNeighbouringRoomIsMetThroughTheRoomLink)
{
    // The crate's tree comes with room A; the runtime crate stands in B, whose frame is turned a quarter.
    WorldDesc desc = fourRooms();
    desc.addDynamicBox(0, "Crate", {5, 1, 5}, {1, 1, 1});
    RecordingEngine engine;
    LoadedWorld world(desc, sampleSharedDB());
    X_LevelRuntimeRoomContainer rooms;
    rooms.build(&world.level(), {0, 1, 0});
    X_LevelRuntimeRoom* a = rooms.findRoomByName("A");
    X_LevelRuntimeRoom* b = rooms.findRoomByName("B");
    const M43f& aToB = world.exit("AToB").getTransform();
    const M43f& bToA = world.exit("BToA").getTransform();
    Crate crate(world.dynamicMesh("Crate").getCollisionTree(), std::sqrt(3.0f), b);
    // The crate stands at x = 13 as seen from A, and aToB turns that into B's own coordinates,
    // since a place is given in the frame of its room.
    crate.place(b, aToB.transformPoint(V3(13, 1, 5)), M3f());
    ObjectSweepsBall ball(0.5f, a, V3(9, 1, 5), M3f(), 0);
    ball.setSensesContacts(true);

    V3 motion(4, 0, 0);
    Info record;
    ball.resetRecordToCurrentPlace(record);
    ball.move(ball.getMatrix(), motion, crate, bToA, record);
    // In A's frame the near face is at x = 12, so the ball stops at 11.5 after 2.5 of its 4 units;
    // the squared distance is 6.25.
    objectSweepsExpectNear(motion, V3(2.5f, 0, 0));
    ASSERT_TRUE(record.isHit());
    EXPECT_EQ(record.hitObject, &crate);
    EXPECT_NEAR(record.distanceSquared, 6.25f, 1e-3f);
    EXPECT_EQ(record.room, b->getLevelDBRoom());
    objectSweepsExpectNear(record.position, aToB.transformPoint(V3(11.5f, 1, 5)));
    objectSweepsExpectNear(record.startFramePosition, V3(11.5f, 1, 5));
    objectSweepsExpectNear(record.startFrameNormal, V3(-1, 0, 0));
    EXPECT_NE(record.polygon, nullptr);
}

TEST(XLevelRuntimeObjectSweepTest, thePointsPreTestAndTheCapsulesContactFlags)
{
    ObjectSweepsCrateWorld w;
    // A bounding reach too small for the crate: only a move without the pre-test finds it.
    Crate small(w.tree(), 0.2f, w.a());
    ObjectSweepsDot dot(0);
    dot.place(w.a(), V3(2, 1, 5), M3f());
    dot.setSensesContacts(true);
    for (const bool preTest : {true, false}) {
        SCOPED_TRACE(preTest);
        // The path ends at x = 4.5, still 0.5 from the crate's centre and so outside the reach of
        // 0.2, yet 0.5 past the real face at x = 4.
        V3 motion(2.5f, 0, 0);
        Info record;
        dot.resetRecordToCurrentPlace(record);
        dot.move(dot.getMatrix(), motion, small, M43f(), record, preTest);
        EXPECT_EQ(record.isHit(), !preTest);
        // The point comes to rest 0.04 in front of the face, not on it: 2 + 1.96 = 3.96.
        EXPECT_NEAR(motion.x, preTest ? 2.5f : 1.96f, 1e-3f);
    }

    Crate crate(w.tree(), std::sqrt(3.0f), w.a());
    ObjectSweepsPill pill(0.3f, V3(0, 0.5f, 0), w.a(), V3(2, 1, 5));
    struct Case
    {
        bool direction;
        bool pillTouchable, pillSenses, crateTouchable, crateSenses;
        bool hit;
    };
    // With direction true a hit needs a touchable pill and a crate that senses contacts; with
    // false it needs a pill that senses and a touchable crate. Each half of the table has one hit
    // and then two misses, each with one of the two needed flags off.
    const Case cases[] = {
        {true, true, false, false, true, true},  {true, false, true, true, true, false},
        {true, true, true, true, false, false},  {false, false, true, true, false, true},
        {false, true, false, true, true, false}, {false, true, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.direction << c.pillTouchable << c.pillSenses << c.crateTouchable
                                        << c.crateSenses);
        pill.setTouchable(c.pillTouchable);
        pill.setSensesContacts(c.pillSenses);
        crate.setTouchable(c.crateTouchable);
        crate.setSensesContacts(c.crateSenses);
        V3 motion(3, 0, 0);
        Info record;
        pill.resetRecordToCurrentPlace(record);
        pill.move(pill.getMatrix(), motion, crate, M43f(), record, c.direction);
        EXPECT_EQ(record.isHit(), c.hit);
        // The pill's side meets the face at x = 4 when its centre is at 3.7, which is 1.7 from the
        // start.
        EXPECT_NEAR(motion.x, c.hit ? 1.7f : 3.0f, 1e-3f);
    }
}

TEST(XLevelRuntimeObjectSweepTest, capsulePlanesAndPenetration)
{
    ObjectSweepsCrateWorld w;
    const float rA = 0.3f;
    const float rB = 0.4f;
    ObjectSweepsPill b(rB, V3(0, 0.5f, 0), w.a(), V3(5, 5, 8));
    ObjectSweepsPill a(rA, V3(0, 0.5f, 0), w.a(), V3(2, 5, 2));
    struct Case
    {
        const char* what;
        V3 at;
        bool plane;
        float distance;
        V3 normal;
        V3 point;
    };
    // The normal points from B towards A, and the point lies on B's surface. Stacked, B's core
    // line ends at y = 5.5 and A's begins at 6.21; less the radii 0.3 and 0.4 that leaves a gap of
    // 0.01. A gap of 0.01 yields a plane and one of 0.03 does not.
    const Case cases[] = {
        {"side by side", {5 - (rA + rB + 0.01f), 5, 8}, true, 0.01f, {-1, 0, 0}, {5 - rB, 5, 8}},
        {"side by side, 0.03 apart", {5 - (rA + rB + 0.03f), 5, 8}, false, 0, {}, {}},
        {"stacked", {5, 5 + 1 + rA + rB + 0.01f, 8}, true, 0.01f, {0, 1, 0}, {5, 5.5f + rB, 8}},
        {"far apart", {5, 5, 3}, false, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Planes planes;
        // A is tested at the matrix passed in, not at the place it was constructed with, so one
        // capsule serves all cases.
        a.collectCapsulePlanes(M43f(M3f(), c.at), b, M43f(), planes);
        ASSERT_EQ(planes.size(), c.plane ? 1u : 0u);
        if (c.plane) {
            EXPECT_NEAR(planes[0].distance, c.distance, 2e-3f);
            objectSweepsExpectNear(planes[0].plane.getNormal(), c.normal);
            objectSweepsExpectNear(planes[0].plane.getPoint(), c.point, 3e-3f);
            EXPECT_EQ(planes[0].object, &b);
        }
    }

    // Far apart nothing, whatever the axes: A lying along z and pointing at B.
    M3f lying;
    // These rows turn A's upright half axis onto z.
    lying.row[0] = V3(1, 0, 0);
    lying.row[1] = V3(0, 0, 1);
    lying.row[2] = V3(0, -1, 0);
    Planes none;
    // A's tip reaches z = 7.0 and B's surface begins at 7.6, so 0.6 stays open.
    a.collectCapsulePlanes(M43f(lying, V3(5, 5, 6.2f)), b, M43f(), none);
    EXPECT_TRUE(none.empty());

    // Against the crate's east face (x = 6): touching is no penetration.
    Crate crate(w.tree(), std::sqrt(3.0f), w.a());
    a.setSensesContacts(true);
    // With radius 0.3 a centre at x = 6.3 just touches the face, while 6.2 sinks 0.1 into it. The
    // final false selects the capsule as the sensing side, which is why its flag is set first.
    EXPECT_FALSE(a.isPenetrating(M43f(M3f(), V3(6.3f, 1, 5)), crate, M43f(), false));
    EXPECT_TRUE(a.isPenetrating(M43f(M3f(), V3(6.2f, 1, 5)), crate, M43f(), false));
    Planes planes;
    EXPECT_NE(a.collectObjectPlanes(M43f(M3f(), V3(6.2f, 1, 5)), crate, M43f(), planes, false), 0);
    ASSERT_FALSE(planes.empty());
    EXPECT_EQ(planes[0].object, &crate);
    EXPECT_NE(planes[0].polygon, nullptr);
    // The vector still holds the earlier planes when it is passed in again, so the return value is
    // what tells that nothing was found here.
    EXPECT_EQ(a.collectObjectPlanes(M43f(M3f(), V3(9, 1, 9)), crate, M43f(), planes, false), 0);
}

} // namespace
