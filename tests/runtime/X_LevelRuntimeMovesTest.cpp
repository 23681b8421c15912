/*
 * Drives sphere and capsule objects through small worlds and checks how they move, slide, find
 * ground, get placed and are pushed out of what they penetrate. A Mover stands in for a game
 * object: it logs the handlers the moves call and can feed in contact planes of its own, while a
 * Block supplies collision geometry to touch. Distances follow from a few numbers: walls and floor
 * at 0, the portal from A to B at x = 10, and a clearance of 0.015 after a push-out. A fresh
 * object counts as moved, so tests that need one at rest first clear that mark.
 */
#include "runtime/X_LevelRuntimeRoom.h"
#include "runtime/X_LevelRuntimeShapes.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/TestWorld.h"
#include "tests/support/TestWorlds.h"

#include "leveldb/X_LevelDBRoom.h"
#include "levelimport/X_LevelDBImportBSP.h"
#include "levelimport/X_LevelDBImportDynamicMesh.h"
#include "levelimport/X_LevelDBImportExit.h"
#include "levelimport/X_LevelDBImportLevel.h"
#include "levelimport/X_LevelDBImportRoom.h"
#include "messages/X_Dump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {
using namespace testworld;
using M3f = M_Matrix3Template<float>;
using M43f = M_Matrix4x3Template<float>;
using Info = X_LevelRuntimeCollisionInfo;
using Planes = std::vector<X_LevelRuntimeContactPlane>;

constexpr float kMovesPi = 3.14159265358979f;

// While it lives, dump output collects in text_. The destructor sets the sink to null and not to
// an earlier one, so two of these must not be nested.
class QuietDump final : public X_VerboseObjectInterface
{
public:
    QuietDump() { X_Dump::setSink(this); }
    ~QuietDump() override { X_Dump::setSink(nullptr); }
    void print(const char* text) override { text_ += text; }
    std::string text_;
};

void movesExpectNear(const V3& a, const V3& b, float tolerance = 1e-3f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// The distance is stored beside the plane and is not derived from the point, so a test can claim
// any depth it likes. The null object marks a plane that belongs to no object.
X_LevelRuntimeContactPlane planeOf(const V3& normal, const V3& point = V3(0, 0, 0), float distance = 0.0f)
{
    return {M_Plane3Template<float>(normal, point), distance, nullptr, nullptr};
}

// A sphere that records what the moves tell it; it takes the planes of touchable objects with collision
// geometry in its room, as the shapes that sense contacts do, and may add planes of its own.
class Mover final : public X_LevelRuntimeSphereObjectBase
{
public:
    using X_LevelRuntimeSphereObjectBase::clearMovedMark;
    using X_LevelRuntimeSphereObjectBase::X_LevelRuntimeSphereObjectBase;
    int getClassID() const override { return 31; }
    // The mode is logged before the redirect runs. Mode 0 comes from a real move and mode 1 from a
    // test move.
    void onCollision(const M43&, V3& motion, Info&, int mode) override
    {
        modes.push_back(mode);
        if (redirect) {
            redirect(motion);
        }
    }
    void onMovementSourceMoved(X_LevelRuntimeObjectBase* source, const V3& delta) override
    {
        // Read before the callback gets a chance to move anything, so the list shows where the
        // source stood at the moment of the notice.
        sourcePositionsSeen.push_back(source->getPosition());
        if (onSourceMoved) {
            onSourceMoved(delta);
        }
    }
    void onMovementSourceRotated(X_LevelRuntimeObjectBase*) override { ++rotationsHeard; }
    // Counts how often a change of room re-expresses the object in another frame.
    void transformBy(const M43&) override { ++transforms; }
    // Supplies the object planes only; the planes of the room's own geometry follow them in the
    // gathered list. The tree passed in is therefore not used.
    int reduceContactPlanes(X_LevelDBImportBSP&, const V3& position, Planes& planes) override
    {
        ++reductions;
        // Replaces whatever the list held, so this has to come before the loop that appends to it.
        planes = extraPlanes;
        // Visits only the objects linked in the mover's own room; each link's transform is handed
        // on with its object.
        for (X_LevelRuntimeRoomMembership* link = getRoom()->getFirstObjectLink(); link; link = link->getNext()) {
            X_LevelRuntimeObjectBase* other = link->getObject();
            if (other != this) {
                // Uses the position under test with the current rotation, since a place can be
                // checked without the object standing there.
                collectSphereObjectPlanes(getRadius(), M43(getMatrix().R, position), *other, link->getTransform(),
                                          planes);
            }
        }
        return static_cast<int>(planes.size());
    }

    std::vector<int> modes;
    // When set, may rewrite the motion the move is about to make.
    std::function<void(V3&)> redirect;
    std::function<void(const V3&)> onSourceMoved;
    std::vector<V3> sourcePositionsSeen;
    int rotationsHeard = 0;
    int transforms = 0;
    // Tells a list that was computed again from one that was kept.
    int reductions = 0;
    Planes extraPlanes;
};

// An object with collision geometry (a dynamic box's tree), placed without a test of its own.
class Block final : public X_LevelRuntimeSphereObjectBase
{
public:
    // The reach serves as both sphere radius and bounding radius, and a test may choose it smaller
    // than the geometry. The tree is only pointed to, so the world that holds it has to outlive
    // the block.
    Block(X_LevelDBImportBSP* geometry, float reach, X_LevelRuntimeRoom* room, const V3& position)
        : X_LevelRuntimeSphereObjectBase(reach, room, position, M3f(), kNoCollisionClasses), geometry_(geometry),
          reach_(reach)
    {}
    int getClassID() const override { return 32; }
    bool hasCollisionGeometry() override { return true; }
    X_LevelDBImportBSP* getCollisionGeometry() override { return geometry_; }
    float getBoundingRadius() override { return reach_; }

private:
    X_LevelDBImportBSP* geometry_;
    float reach_;
};

class MovesRoomWorld
{
public:
    explicit MovesRoomWorld(const WorldDesc& desc) : world(desc, sampleSharedDB())
    {
        rooms.build(&world.level(), {0, 1, 0});
    }
    X_LevelRuntimeRoom* room(const char* name) const { return rooms.findRoomByName(name); }

    // Members are destroyed in reverse order, so the rooms go before the level they were built
    // from, and the engine goes last.
    RecordingEngine engine;
    LoadedWorld world;
    X_LevelRuntimeRoomContainer rooms;
};

// The crate of the dynamic box world as an object the movers can touch.
struct MovesCrateWorld
{
    // The crate's centre is at (5, 1, 5), with a side face at z = 4 and its top at y = 2. √3 is
    // the distance from the centre to a corner of a cube with half side 1. The block is built from
    // w, which therefore has to be declared first.
    MovesCrateWorld()
        : w(dynamicBox()),
          crate(w.world.dynamicMesh("Crate").getCollisionTree(), std::sqrt(3.0f), w.room("A"), V3(5, 1, 5))
    {
        crate.setTouchable(true);
    }
    MovesRoomWorld w;
    Block crate;
};

// ---- moves

TEST(XLevelRuntimeMoveTest, movesSweepDispatchTellTheRidersAndApply)
{
    MovesRoomWorld w(fourRooms());
    QuietDump quiet;
    Info record;

    // Right after a placement a move to the same place still runs once; the next does nothing.
    Mover ball(0.5f, w.room("A"), V3(5, 2, 5), M3f(), 0);
    ball.setSensesContacts(true);
    // Drops anything logged during the setup, so the counts below belong to the moves alone.
    ball.modes.clear();
    EXPECT_FALSE(ball.move(V3(5, 2, 5), record, false));
    EXPECT_EQ(ball.modes, std::vector<int>{0});
    EXPECT_FALSE(ball.isMoved());
    EXPECT_FALSE(ball.move(V3(5, 2, 5), record, false));
    EXPECT_EQ(ball.modes.size(), 1u);
    // A move with nothing to do leaves a record that reads as no hit at the current place.
    EXPECT_FALSE(record.isHit());
    EXPECT_EQ(record.position, V3(5, 2, 5));
    EXPECT_EQ(record.room, w.room("A")->getLevelDBRoom());

    // An object that does not sense contacts never sees the handler, yet its moves clear the mark.
    Mover deaf(0.5f, w.room("A"), V3(2, 2, 2), M3f(), 0);
    // The count is shared by all objects, so the check below compares it with this starting value.
    const int dispatches = X_LevelRuntimeObjectBase::getCollisionDispatchCount();
    EXPECT_TRUE(deaf.move(V3(-3, 2, 2), record, false));
    EXPECT_FALSE(deaf.isMoved());
    deaf.markMoved();
    deaf.move(V3(2, 3, 2), record, false);
    EXPECT_FALSE(deaf.isMoved());
    EXPECT_TRUE(deaf.modes.empty());
    EXPECT_EQ(X_LevelRuntimeObjectBase::getCollisionDispatchCount(), dispatches);

    // A test move into the wall: the hit is reported, the object stays, mode 1, the riders hear nothing.
    Mover rider(0.2f, w.room("A"), V3(7, 2, 7), M3f(), 0);
    ball.addMovementListener(&rider);
    ball.modes.clear();
    // The wall is at z = 0 and the radius is 0.5, so the centre can get no further than z = 0.5.
    // The record shows that place although the ball has not left z = 5.
    EXPECT_TRUE(ball.moveToward(V3(5, 2, -3), record));
    movesExpectNear(record.position, V3(5, 2, 0.5f));
    EXPECT_EQ(ball.getPosition(), V3(5, 2, 5));
    EXPECT_EQ(ball.modes, std::vector<int>{1});
    EXPECT_TRUE(rider.sourcePositionsSeen.empty());

    // A real move into the wall stops there (pushed out a little); the rider heard of it while the source still
    // stood at its old place.
    EXPECT_TRUE(ball.move(V3(5, 2, -3), record, false));
    // The sweep stops at 0.5, just touching, and the push-out adds the clearance of 0.015.
    movesExpectNear(ball.getPosition(), V3(5, 2, 0.515f));
    // The push-out after it is a second displacement the rider hears.
    ASSERT_EQ(rider.sourcePositionsSeen.size(), 2u);
    // The first notice comes before the sweep's displacement is applied, the second before that of
    // the push-out.
    EXPECT_EQ(rider.sourcePositionsSeen[0], V3(5, 2, 5));
    movesExpectNear(rider.sourcePositionsSeen[1], V3(5, 2, 0.5f));

    // A handler that redirects the motion is followed without a geometry test, through the wall.
    Mover ghost(0.5f, w.room("A"), V3(5, 2, 1), M3f(), 0);
    ghost.setSensesContacts(true);
    // The move asks for z = 2 and the handler turns it into 3 back, so the ghost goes from z = 1
    // to -2.
    ghost.redirect = [](V3& motion) { motion = V3(0, 0, -3); };
    EXPECT_TRUE(ghost.move(V3(5, 2, 2), record, false));
    // The squared length of the redirected motion, 3 × 3. The move also counts as a hit although
    // no wall stopped it.
    EXPECT_FLOAT_EQ(record.distanceSquared, 9.0f);
    movesExpectNear(ghost.getPosition(), V3(5, 2, -2));
}

TEST(XLevelRuntimeMoveTest, pathsPushOutAndMemberships)
{
    MovesRoomWorld w(fourRooms());
    QuietDump quiet;
    Info record;
    const M43f& aToB = w.world.exit("AToB").getTransform();

    // With the centre's path followed the result lies in the room the centre reaches.
    Mover ball(0.5f, w.room("A"), V3(8, 2, 5), M3f(), 0);
    // The last argument asks for the centre's path to be followed. The centre crosses the portal
    // at x = 10, so the position is then given in B's frame.
    EXPECT_FALSE(ball.move(V3(12, 2, 5), record, true));
    EXPECT_EQ(ball.getRoom(), w.room("B"));
    EXPECT_EQ(record.room, w.room("B")->getLevelDBRoom());
    movesExpectNear(ball.getPosition(), aToB.transformPoint(V3(12, 2, 5)));

    // Near a wall a move is pushed out to 0.015; a move without collisions is not.
    Mover nearWall(0.5f, w.room("A"), V3(0.51f, 2, 2), M3f(), 0);
    // The gap to the wall is 0.51 - 0.5 = 0.01, less than the clearance a push-out would restore.
    nearWall.moveWithoutCollisions(V3(0.51f, 2, 3), record);
    EXPECT_FLOAT_EQ(nearWall.getPosition().x, 0.51f);
    // Collisions are off only for the duration of that move.
    EXPECT_TRUE(nearWall.areCollisionsEnabled());
    nearWall.move(V3(0.51f, 2, 4), record, false);
    EXPECT_NEAR(nearWall.getPosition().x, 0.515f, 1e-4f);

    // moveTo and moveAlong keep the room memberships up to date.
    Mover walker(0.5f, w.room("A"), V3(5, 2, 5), M3f(), 0);
    ASSERT_EQ(walker.getRoomMembershipCount(), 1);
    // At x = 9.8 the sphere reaches to 10.3, past the portal, so it is linked in B as well while
    // its centre stays in A.
    walker.moveTo(V3(9.8f, 2, 5), record);
    EXPECT_EQ(walker.getRoomMembershipCount(), 2);
    walker.moveAlong(V3(5, 2, 5), record, false);
    EXPECT_EQ(walker.getRoomMembershipCount(), 1);
}

// ---- clipping

TEST(XLevelRuntimeClipTest, exactAndIterativeClipping)
{
    const Planes axes = {planeOf({1, 0, 0}), planeOf({0, 1, 0}), planeOf({0, 0, 1})};
    struct Case
    {
        const char* what;
        V3 motion;
        Planes planes;
        V3 expected;
        // True when the planes leave nothing of the motion.
        bool blocked;
    };
    const Case cases[] = {
        {"into three axis planes", {-1, -1, -1}, axes, {0, 0, 0}, true},
        {"along the crease of two", {-1, -1, 1}, {axes[0], axes[1]}, {0, 0, 1}, false},
        {"away from every plane", {1, 1, 1}, axes, {1, 1, 1}, false},
        {"along one plane", {-1, 2, 0}, {axes[0]}, {0, 2, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy, because the clipping rewrites the motion in place.
        V3 v = c.motion;
        EXPECT_EQ(clipToPlanes(v, c.planes), c.blocked);
        movesExpectNear(v, c.expected, 1e-6f);
    }

    const Planes floor = {planeOf({0, 1, 0})};
    V3 slant(1, -1, 0);
    clipAgainstPlanes(slant, floor);
    movesExpectNear(slant, V3(1, 0, 0), 1e-6f);
    V3 upward(1, 1, 0);
    clipAgainstPlanes(upward, floor);
    // Motion that already leads away is not touched, hence the exact comparison.
    EXPECT_EQ(upward, V3(1, 1, 0));
    // Two planes meeting at an acute crease: the passes leave nothing pointing into either.
    V3 wedge(0, -1, 0);
    V3 tilted(1, 1, 0);
    // Made unit length, so that the dot product below measures how far the result points into the
    // plane.
    tilted.normalize();
    clipAgainstPlanes(wedge, {floor[0], planeOf(tilted)});
    EXPECT_GE(wedge.y, -1e-5f);
    EXPECT_GE(wedge.dot(tilted), -1e-5f);

    // This direction is level, along -z, and at right angles to the tilted normal, so the slope
    // alone has to decide.
    V3 down(0, 0, -1);
    EXPECT_TRUE(isWalkableContact({0, 1, 0}, {1, 0, 0}, 45.0f, {0, 1, 0}));
    EXPECT_FALSE(isWalkableContact({0, 1, 0}, {0, 1, 0}, 45.0f, {0, 1, 0})) << "leaving the surface";
    // The cosine against the up axis is 0.6, an angle of about 53°, which is over the limit of
    // 45°.
    EXPECT_FALSE(isWalkableContact({0, 1, 0}, down, 45.0f, {0.8f, 0.6f, 0})) << "too steep";
}

TEST(XLevelRuntimeClipTest, slidesAlongAWallAndStopsInACorner)
{
    MovesRoomWorld w(fourRooms());
    Info record;
    Mover ball(0.5f, w.room("A"), V3(0.51f, 2, 5), M3f(), 0);
    // The wall takes away the part of the motion along x and the part along z survives in full, so
    // z reaches 6. The push-out then widens the gap at x from 0.01 to 0.015.
    ball.slideTo(V3(-1, 2, 6), record, false);
    EXPECT_NEAR(ball.getPosition().x, 0.515f, 1e-4f);
    EXPECT_NEAR(ball.getPosition().z, 6.0f, 1e-4f);

    Mover cornered(0.5f, w.room("A"), V3(0.51f, 2, 0.51f), M3f(), 0);
    cornered.slideTo(V3(-1, 2, -1), record, false);
    // Clipped to nothing: it stays clear of both walls (pushed out or not, as the empty move decides).
    EXPECT_NEAR(cornered.getPosition().x, 0.5125f, 0.003f);
    // The middle of 0.51 and 0.515 with a tolerance of 0.003 accepts both outcomes.
    EXPECT_NEAR(cornered.getPosition().z, 0.5125f, 0.003f);
    EXPECT_FLOAT_EQ(cornered.getPosition().y, 2.0f);

    // Inside both walls and at rest, a slide they block entirely still pushes it out, as any other slide would.
    Mover stuck(0.5f, w.room("A"), V3(0.52f, 2, 0.52f), M3f(), 0);
    // Puts the sphere 0.05 deep into both walls, which a move with collisions would not allow.
    stuck.moveWithoutCollisions(V3(0.45f, 2, 0.45f), record);
    // Without the mark the slide finds an object at rest, so the push-out cannot be owed to an
    // earlier move.
    stuck.clearMovedMark();
    stuck.slideTo(V3(-1, 2, -1), record, false);
    // The push along each axis is 0.065: the depth of 0.05 and the clearance of 0.015.
    EXPECT_NEAR(stuck.getPosition().x, 0.515f, 1e-4f);
    EXPECT_NEAR(stuck.getPosition().z, 0.515f, 1e-4f);
    EXPECT_FLOAT_EQ(stuck.getPosition().y, 2.0f);
}

// ---- contact planes

TEST(XLevelRuntimeContactPlaneTest, objectPlanesFirstFilteredAndCachedPerFrame)
{
    MovesCrateWorld c;
    // The frame number is global and decides whether a cached list is still good, so it is set
    // here and put back at the end.
    setGameFrameNumber(1);
    // The sphere is 0.005 deep in the crate's face at z = 4 and 0.01 above the floor, so both
    // planes are near enough to count.
    Mover ball(0.5f, c.w.room("A"), V3(5, 0.51f, 3.505f), M3f(), 0);
    ball.setSensesContacts(true);
    const Planes& planes = ball.gatherContactPlanes();
    ASSERT_EQ(planes.size(), 2u);
    EXPECT_EQ(planes[0].object, &c.crate);
    movesExpectNear(planes[0].plane.getNormal(), V3(0, 0, -1));
    // The floor belongs to the room's geometry and not to an object.
    EXPECT_EQ(planes[1].object, nullptr);
    movesExpectNear(planes[1].plane.getNormal(), V3(0, 1, 0));

    // With object planes the list is computed once per frame.
    const int reductions = ball.reductions;
    ball.gatherContactPlanes();
    EXPECT_EQ(ball.reductions, reductions);
    setGameFrameNumber(2);
    ball.gatherContactPlanes();
    // The crate's plane makes the list expire with the frame, even though the ball has not moved.
    EXPECT_GT(ball.reductions, reductions);

    // Without object planes a resting object keeps its list in later frames.
    Mover resting(0.5f, c.w.room("A"), V3(2, 0.51f, 2), M3f(), 0);
    resting.setSensesContacts(true);
    ASSERT_EQ(resting.gatherContactPlanes().size(), 1u);
    const int restingReductions = resting.reductions;
    setGameFrameNumber(3);
    resting.gatherContactPlanes();
    EXPECT_EQ(resting.reductions, restingReductions);

    // Planes whose normals lie 0.3° apart are one plane; the first stays. A plane the centre is not in front of
    // is dropped.
    const float a = 0.3f * kMovesPi / 180.0f;
    // With the centre at z = 2 and a radius of 0.5, the first plane at z = 1.6 is 0.4 - 0.5 = -0.1
    // away and the second, at 1.4, is 0.1 away. The third lies at x = 2.2 and faces +x, which
    // leaves the centre 0.2 behind it, so its distance is -0.2 - 0.5 = -0.7.
    resting.extraPlanes = {planeOf({0, 0, 1}, V3(2, 0.51f, 1.6f), -0.1f),
                           planeOf({std::sin(a), 0, std::cos(a)}, V3(2, 0.51f, 1.4f), 0.1f),
                           planeOf({1, 0, 0}, V3(2.2f, 0.51f, 2), -0.7f)};
    // New extra planes alone do not make the cached list stale; the mark does.
    resting.markMoved();
    const Planes& filtered = resting.gatherContactPlanes();
    // What remains is the first extra plane and the floor.
    ASSERT_EQ(filtered.size(), 2u);
    EXPECT_FLOAT_EQ(filtered[0].distance, -0.1f);
    movesExpectNear(filtered[1].plane.getNormal(), V3(0, 1, 0));
    setGameFrameNumber(1);
}

TEST(XLevelRuntimeContactPlaneTest, objectGeometryPlanesNeedATouchableOtherASensingSelfAndReach)
{
    MovesCrateWorld c;
    // The sphere reaches z = 4.05, which is 0.05 inside the crate's face at z = 4.
    Mover ball(0.5f, c.w.room("A"), V3(5, 0.6f, 3.55f), M3f(), 0);
    struct Case
    {
        const char* what;
        bool touchable;
        bool senses;
        float reach;
        std::size_t planes;
    };
    // The centres are about 1.504 apart. That is inside 0.5 + √3, but just outside the 0.5 + 1.0
    // of the last row, which therefore finds nothing although the surfaces overlap.
    const Case cases[] = {
        {"touching", true, true, std::sqrt(3.0f), 1},
        {"the other not touchable", false, true, std::sqrt(3.0f), 0},
        {"not sensing", true, false, std::sqrt(3.0f), 0},
        {"beyond the bounding reach", true, true, 1.0f, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A block of its own for each row, handed over directly, so the crate of the fixture plays
        // no part.
        Block crate(c.w.world.dynamicMesh("Crate").getCollisionTree(), k.reach, c.w.room("A"), V3(5, 1, 5));
        crate.setTouchable(k.touchable);
        ball.setSensesContacts(k.senses);
        Planes planes;
        // The identity serves as transform because both objects are in room A.
        ball.collectSphereObjectPlanes(0.5f, ball.getMatrix(), crate, M43f(), planes);
        ASSERT_EQ(planes.size(), k.planes);
        if (k.planes) {
            EXPECT_EQ(planes[0].object, &crate);
            movesExpectNear(planes[0].plane.getNormal(), V3(0, 0, -1));
            EXPECT_NEAR(planes[0].distance, -0.05f, 1e-4f);
        }
    }
}

// ---- ground

V3 onRamp(float degrees, float x, float z, float gap)
{
    const float r = degrees * kMovesPi / 180.0f;
    const V3 surface(x, (x - 2) * std::tan(r), z);
    // Steps off the surface along its normal. For 30° and x = 3.5 the surface is 0.866 high, and a
    // gap of 0.51 leads to about (3.245, 1.308). A sphere of radius 0.5 there is 0.01 clear of the
    // ramp.
    return surface + V3(-std::sin(r), std::cos(r), 0) * gap;
}

TEST(XLevelRuntimeGroundTest, supportOnSlopesAndObjects)
{
    MovesRoomWorld w(slopes());
    QuietDump quiet;
    struct Case
    {
        const char* what;
        V3 position;
        V3 direction;
        bool supported;
    };
    // The limit passed below is 45°, which lies between the two ramps.
    const Case cases[] = {
        {"30° slope, walking into it", onRamp(30, 3.5f, 2.5f, 0.51f), {1, 0, 0}, true},
        {"60° slope", onRamp(60, 2.5f, 7.5f, 0.51f), {1, 0, 0}, false},
        {"flat floor", {15, 0.51f, 15}, {1, 0, 0}, true},
        {"flat floor, leaving it upwards: the probe finds it", {15, 0.51f, 15}, {0, 1, 0}, true},
        {"in the air", {15, 5, 15}, {1, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mover ball(0.5f, w.room("Slopes"), c.position, M3f(), 0);
        // Starts as something other than null, so the check shows that the call itself clears it.
        // Level geometry gives support without naming an object.
        X_LevelRuntimeObjectBase* support = &ball;
        EXPECT_EQ(ball.findSupport({0, 1, 0}, 45.0f, c.direction, support), c.supported);
        EXPECT_EQ(support, nullptr);
    }

    // The probe leaves no trace: place, flags, riders and handlers are as before.
    Mover ball(0.5f, w.room("Slopes"), V3(15, 0.51f, 15), M3f(), 0);
    Mover rider(0.2f, w.room("Slopes"), V3(15, 3, 15), M3f(), 0);
    ball.addMovementListener(&rider);
    ball.setSensesContacts(true);
    Info record;
    // Uses up the mark left by the placement; otherwise the check that the ball is not moved would
    // fail whatever the probe did.
    ball.move(V3(15, 0.51f, 15), record, false);
    // Brings the cached planes up to date, so that a probe which left them dirty would show.
    ball.gatherContactPlanes();
    const M43f before = ball.getMatrix();
    const int memberships = ball.getRoomMembershipCount();
    const int dispatches = X_LevelRuntimeObjectBase::getCollisionDispatchCount();
    // The rider may have heard rotations before, so only a change from this value counts.
    const int rotations = rider.rotationsHeard;
    ball.modes.clear();
    X_LevelRuntimeObjectBase* support = nullptr;
    // Moving straight up rules out the contact the ball already has, which forces the probe.
    EXPECT_TRUE(ball.findSupport({0, 1, 0}, 45.0f, {0, 1, 0}, support));
    EXPECT_EQ(ball.getMatrix().t, before.t);
    EXPECT_EQ(ball.getMatrix().R.row[1], before.R.row[1]);
    EXPECT_EQ(ball.getRoom(), w.room("Slopes"));
    EXPECT_FALSE(ball.isMoved());
    EXPECT_FALSE(ball.arePlanesDirty());
    EXPECT_EQ(ball.getRoomMembershipCount(), memberships);
    EXPECT_TRUE(rider.sourcePositionsSeen.empty());
    EXPECT_EQ(rider.rotationsHeard, rotations);
    EXPECT_TRUE(ball.modes.empty());
    EXPECT_EQ(X_LevelRuntimeObjectBase::getCollisionDispatchCount(), dispatches);
}

// Lying on its side against the portal from A to B, the object's probe goes up its own y axis into room B and back.
TEST(XLevelRuntimeGroundTest, aProbeThroughAnExitLeavesTheObjectInItsOwnRoomsFrame)
{
    MovesRoomWorld w(fourRooms());
    QuietDump quiet;
    // The second row carries the object's y axis to level +x, so its own up points at the portal.
    const M3f onItsSide(V3(0, -1, 0), V3(1, 0, 0), V3(0, 0, 1));
    // The centre is only 0.03 short of the portal at x = 10, so a small step along +x takes it
    // into B.
    Mover ball(0.5f, w.room("A"), V3(9.97f, 0.51f, 5), onItsSide, 0);
    Info record;
    ball.move(ball.getPosition(), record, false);
    const M43f before = ball.getMatrix();
    const int transforms = ball.transforms;
    X_LevelRuntimeObjectBase* support = nullptr;
    // The answer is not looked at; the test is about what the probe leaves behind.
    ball.findSupport({0, 1, 0}, 45.0f, {0, 1, 0}, support);
    EXPECT_EQ(ball.transforms, transforms) << "no room change of the probe reaches the object";
    EXPECT_EQ(ball.getRoom(), w.room("A"));
    EXPECT_EQ(ball.getMatrix().t, before.t);
    EXPECT_EQ(ball.getMatrix().R, before.R);

    // A real move through the portal is re-expressed once.
    ball.move(ball.getPosition() + V3(0.1f, 0, 0), record, true);
    EXPECT_EQ(ball.getRoom(), w.room("B"));
    EXPECT_EQ(ball.transforms, transforms + 1);
}

TEST(XLevelRuntimeGroundTest, standingOnTheCrateNamesIt)
{
    MovesCrateWorld c;
    // The sphere's lowest point is at 2.01, which is 0.01 above the crate's top.
    Mover ball(0.5f, c.w.room("A"), V3(5, 2.51f, 5), M3f(), 0);
    ball.setSensesContacts(true);
    X_LevelRuntimeObjectBase* support = nullptr;
    EXPECT_TRUE(ball.findSupport({0, 1, 0}, 45.0f, {1, 0, 0}, support));
    EXPECT_EQ(support, &c.crate);
}

TEST(XLevelRuntimeGroundTest, followGroundStepsDownAndRefusesSteepFaces)
{
    MovesRoomWorld w(slopes());
    QuietDump quiet;
    struct Case
    {
        const char* what;
        V3 position;
        bool putDown;
        float endY;
    };
    // The first ball comes down to its radius and the clearance, 0.5 + 0.015. On the 60° face the
    // surface at x = 2.5 is 0.866 high, and a centre 1.05 above it is 1.05 × cos 60° = 0.525 from
    // the plane. That is well within reach, so steepness alone refuses it, and a refusal leaves
    // the height as it was.
    const Case cases[] = {
        {"down from the step", {13, 0.81f, 2.5f}, true, 0.515f},
        {"over the 60° face",
         {2.5f, std::tan(kMovesPi / 3) * 0.5f + 1.05f, 7.5f},
         false,
         std::tan(kMovesPi / 3) * 0.5f + 1.05f},
        {"nothing below within reach", {15, 5, 15}, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mover ball(0.5f, w.room("Slopes"), c.position, M3f(), 0);
        Info record;
        EXPECT_EQ(ball.followGround({0, 1, 0}, 0.5f, {0.1f, 0, 0}, 45.0f, 45.0f, record), c.putDown);
        EXPECT_NEAR(ball.getPosition().y, c.endY, 1e-3f);
        // The motion passed in is not carried out; only the height may change.
        EXPECT_FLOAT_EQ(ball.getPosition().x, c.position.x);
    }
}

// ---- placement

TEST(XLevelRuntimePlacementTest, placesAreCheckedAgainstTheirContactPlanes)
{
    MovesRoomWorld w(fourRooms());
    X_LevelRuntimeRoom* a = w.room("A");
    Mover ball(0.5f, a, V3(5, 5, 5), M3f(), 0);
    // The floor is at 0 and the radius is 0.5, so the depth is 0.5 - y. A depth of 0.01 is still
    // accepted.
    EXPECT_TRUE(ball.isValidPlace(a, V3(5, 0.49f, 5), M3f())) << "0.01 deep";
    EXPECT_FALSE(ball.isValidPlace(a, V3(5, 0.4899f, 5), M3f())) << "0.0101 deep";
    // Checking a place does not move the object there.
    EXPECT_EQ(ball.getPosition(), V3(5, 5, 5));

    ball.setValidatePlacement(false);
    EXPECT_TRUE(ball.isValidPlace(a, V3(5, 0, 5), M3f()));
    ball.setValidatePlacement(true);
    // An object with no collision classes fits anywhere, just like one whose validation is
    // switched off.
    Mover maskless(0.5f, a, V3(5, 5, 5), M3f(), X_LevelRuntimeObjectBase::kNoCollisionClasses);
    EXPECT_TRUE(maskless.isValidPlace(a, V3(5, 0, 5), M3f()));

    try {
        // With x = 0.2 the sphere is 0.3 deep in the wall. The refused placement throws and keeps
        // the old position.
        ball.setInitialPosition(a, V3(0.2f, 5, 5), M3f());
        FAIL() << "no exception";
    } catch (X_LevelRuntimeObjectBase_Exception_InitialPositionCollides* e) {
        EXPECT_NE(
            std::string(e->getErrorMessage()).find("initial position (0.20 5.00 5.00) in room A [0] is not valid"),
            std::string::npos)
            << e->getErrorMessage();
    }
    EXPECT_EQ(ball.getPosition(), V3(5, 5, 5));

    X_LevelRuntimeCapsuleObjectBase pill(0.3f, V3(0, 0.5f, 0), 0);
    pill.reinitialise(0.3f, V3(0, 0.5f, 0), a, V3(5, 5, 5), M3f(), 0);
    ASSERT_TRUE(pill.isShapeSet());
    try {
        // The capsule reaches 0.5 + 0.3 = 0.8 below its centre, so at y = 0.5 it is 0.3 deep in
        // the floor.
        pill.reinitialise(0.3f, V3(0, 0.5f, 0), a, V3(5, 0.5f, 5), M3f(), 0);
        FAIL() << "no exception";
    } catch (X_LevelRuntimeObjectBase_Exception_InitialPositionCollides* e) {
        EXPECT_NE(std::string(e->getErrorMessage()).find("(5.00 0.50 5.00)"), std::string::npos)
            << e->getErrorMessage();
    }
    // Unlike the sphere above, which keeps its old place, a capsule whose reinitialise is refused
    // loses its shape and has to be set up again before use.
    EXPECT_FALSE(pill.isShapeSet());
    EXPECT_EQ(pill.getRadius(), 0.0f);
    EXPECT_EQ(pill.getHalfAxis(), V3(0, 0, 0));
}

// The object's and the room's names come from the level: the refusal repeats them with their unprintable bytes
// escaped.
TEST(XLevelRuntimePlacementTest, aRefusedPlaceRepeatsTheNamesWithTheirUnprintableBytesEscaped)
{
    WorldDesc desc;
    desc.addBox(desc.addRoom("A\x1b[2J"), {0, 0, 0}, {10, 10, 10});
    MovesRoomWorld w(desc);
    // Taken by index, so the odd name is not needed for the lookup.
    X_LevelRuntimeRoom* a = w.rooms.getRoom(0);
    Mover ball(0.5f, a, V3(5, 5, 5), M3f(), 0);
    ball.setName("Ball\x1b[2J");
    try {
        ball.setInitialPosition(a, V3(0.2f, 5, 5), M3f());
        FAIL() << "no exception";
    } catch (X_LevelRuntimeObjectBase_Exception_InitialPositionCollides* e) {
        const std::string text = e->getErrorMessage();
        EXPECT_EQ(text.rfind("Sphere Ball\\x1b[2J <radius=0.50", 0), 0u) << text;
        EXPECT_NE(text.find("in room A\\x1b[2J [0] is not valid"), std::string::npos) << text;
        // The raw byte must be gone altogether, not merely accompanied by its escaped form.
        EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    }
}

// ---- push-out

TEST(XLevelRuntimePushOutTest, pushesOutOfWhatItPenetrates)
{
    MovesRoomWorld w(fourRooms());
    struct Case
    {
        const char* what;
        std::vector<float> distances;
        float push;
    };
    // The push is the depth plus 0.015. For the two parallel planes the deeper one decides, 0.1 +
    // 0.015, and that clears the other as well, so the pushes do not add up. Both limits are
    // exclusive: at exactly 0.02 away or exactly 2 deep nothing happens.
    const Case cases[] = {
        {"two parallel planes", {-0.1f, -0.05f}, 0.115f},
        {"exactly 0.02 away", {0.02f}, 0.0f},
        {"exactly 2 deep", {-2.0f}, 0.0f},
        {"just touching", {0.0f}, 0.015f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // In the middle of the room no wall or floor is near, so the extra planes are the only
        // ones.
        Mover ball(0.5f, w.room("A"), V3(5, 5, 5), M3f(), 0);
        ball.setSensesContacts(true);
        for (float d : c.distances) {
            ball.extraPlanes.push_back(planeOf({1, 0, 0}, V3(4, 5, 5), d));
        }
        Info record;
        // The push-out keeps the record in step with the object, so the record has to describe the
        // current place beforehand.
        ball.resetRecordToCurrentPlace(record);
        ball.pushOutOfPlanes(record);
        EXPECT_NEAR(ball.getPosition().x, 5 + c.push, 1e-5f);
        EXPECT_EQ(record.position, ball.getPosition());
        EXPECT_EQ(record.room, w.room("A")->getLevelDBRoom());
    }

    Mover off(0.5f, w.room("A"), V3(5, 5, 5), M3f(), 0);
    off.setSensesContacts(true);
    off.extraPlanes = {planeOf({1, 0, 0}, V3(4, 5, 5), -0.1f)};
    // With collisions off, the same plane that would push by 0.115 does nothing.
    off.setCollisionsEnabled(false);
    Info record;
    off.pushOutOfPlanes(record);
    EXPECT_EQ(off.getPosition(), V3(5, 5, 5));
}

TEST(XLevelRuntimePushOutTest, ridersGoAlongAndCannotMoveTheirSource)
{
    MovesRoomWorld w(fourRooms());
    Mover platform(0.5f, w.room("A"), V3(5, 5, 5), M3f(), 0);
    platform.setSensesContacts(true);
    platform.extraPlanes = {planeOf({1, 0, 0}, V3(4, 5, 5), -0.1f)};
    Mover rider(0.2f, w.room("A"), V3(5, 5.8f, 5), M3f(), 0);
    platform.addMovementListener(&rider);
    std::vector<V3> heard;
    // The rider follows its source with moves of its own, which push out and dispatch in turn.
    rider.onSourceMoved = [&](const V3& delta) {
        heard.push_back(delta);
        // A record of its own, since the platform's is still in use while the rider moves.
        Info own;
        rider.moveTo(rider.getPosition() + delta + V3(0, 0, 1), own);
    };
    Info record;
    platform.resetRecordToCurrentPlace(record);
    platform.pushOutOfPlanes(record);
    movesExpectNear(platform.getPosition(), V3(5.115f, 5, 5), 1e-5f);
    movesExpectNear(record.position, V3(5.115f, 5, 5), 1e-5f);
    // The rider's nested move must not cause the platform to push or report a second time.
    ASSERT_EQ(heard.size(), 1u);
    movesExpectNear(heard[0], V3(0.115f, 0, 0), 1e-5f);
    movesExpectNear(rider.getPosition(), V3(5.115f, 5.8f, 6), 1e-5f);
}

// ---- proximity queries

TEST(XLevelRuntimeQueryTest, geometryWithinASphereAcrossAnExit)
{
    WorldDesc desc = fourRooms();
    // The three boxes are there to lend three distinct trees, which lets a result be told apart by
    // its geometry. The blocks that use them are placed elsewhere.
    desc.addDynamicBox(0, "Crate1", {2, 1, 2}, {0.5f, 0.5f, 0.5f});
    desc.addDynamicBox(0, "Crate2", {4, 1, 2}, {0.5f, 0.5f, 0.5f});
    desc.addDynamicBox(0, "Crate3", {6, 1, 2}, {0.5f, 0.5f, 0.5f});
    MovesRoomWorld w(desc);
    X_LevelDBImportBSP* g1 = w.world.dynamicMesh("Crate1").getCollisionTree();
    X_LevelDBImportBSP* g2 = w.world.dynamicMesh("Crate2").getCollisionTree();
    X_LevelDBImportBSP* g3 = w.world.dynamicMesh("Crate3").getCollisionTree();
    const V3 centre(9.5f, 2, 5);
    Block overPortal(g1, 1.0f, w.room("A"), V3(10, 2, 5));
    ASSERT_EQ(overPortal.getRoomMembershipCount(), 2) << "linked in A and B";
    // At 1.9 it is left out, although the two radii add up to 2, while the next one at 1.4 is
    // taken. Being listed therefore needs more than two spheres that touch.
    Block tooFar(g2, 1.0f, w.room("A"), centre + V3(0, 0, 1.9f));
    Block nearEnough(g3, 1.0f, w.room("A"), centre + V3(0, 0, -1.4f));

    std::vector<X_LevelRuntimeGeometryEntry> result;
    X_LevelRuntimeObjectBase::gatherObjectsInSphere(w.room("A"), centre, 1.0f, result);
    using Key = std::pair<X_LevelDBImportBSP*, const void*>;
    std::set<Key> found;
    for (const X_LevelRuntimeGeometryEntry& e : result) {
        // An entry without an object stands for a room's own tree, so the room identifies it.
        found.insert({e.geometry, e.object ? static_cast<const void*>(e.object) : static_cast<const void*>(e.room)});
    }
    const std::set<Key> expected = {
        {&w.world.tree("A"), w.room("A")}, {&w.world.tree("B"), w.room("B")}, {g1, &overPortal}, {g3, &nearEnough}};
    EXPECT_EQ(found, expected);
    // The set would hide duplicates. Comparing the counts shows that the object linked in both
    // rooms is listed once.
    EXPECT_EQ(result.size(), expected.size());
    for (const X_LevelRuntimeGeometryEntry& e : result) {
        if (e.room == w.room("B")) {
            // From the query's frame into B's: A's frame carried through the exit.
            movesExpectNear(e.transform.transformPoint(centre),
                            w.world.exit("AToB").getTransform().transformPoint(centre));
        }
        if (e.object == &nearEnough) {
            // The transform leads from the query's frame into the object's, so the centre appears
            // on the side opposite to the object's offset of -1.4.
            movesExpectNear(e.transform.transformPoint(centre), V3(0, 0, 1.4f));
        }
    }

    // The list still holds the earlier entries, and a count of 1 shows that the query replaces
    // them.
    X_LevelRuntimeObjectBase::gatherObjectsInSphere(w.room("A"), V3(5, 5, 5), 1.0f, result);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].room, w.room("A"));
}

TEST(XLevelRuntimeQueryTest, neighboursExitsAndTriangles)
{
    MovesRoomWorld w(fourRooms());
    Mover self(0.5f, w.room("A"), V3(5, 5, 5), M3f(), 0);
    // The two radii add up to 1, so 0.99 away is near and the next one, 1.01 away, is not.
    Mover near(0.5f, w.room("A"), V3(5, 5, 5.99f), M3f(), 0);
    Mover far(0.5f, w.room("A"), V3(5, 5, 6.01f), M3f(), 0);
    Info record;
    for (Mover* m : {&self, &near, &far}) {
        // A dispatch clears the mark of a fresh object, so any mark seen later comes from the call
        // under test.
        m->dispatchCollision(record, 0);
        ASSERT_FALSE(m->isMoved());
    }
    self.markNearbyObjectsMoved();
    EXPECT_TRUE(self.isMoved());
    EXPECT_TRUE(near.isMoved());
    EXPECT_FALSE(far.isMoved());

    Mover walker(0.5f, w.room("A"), V3(9, 2, 5), M3f(), 0);
    EXPECT_TRUE(walker.crossesAnyExit(V3(11, 2, 5)));
    EXPECT_FALSE(walker.crossesAnyExit(V3(9.5f, 2, 5)));
    // The path meets x = 10 halfway, at z = 2, and misses the opening there.
    EXPECT_FALSE(walker.crossesAnyExit(V3(11, 2, -1))) << "beside the portal";

    const V3 A(0, 0, 0), B(1, 0, 0), C(0, 0, 1);
    struct Case
    {
        const char* what;
        V3 start;
        V3 direction;
        bool hit;
        float fraction;
        V3 point;
    };
    // The triangle lies in the plane y = 0. Falling 4 from a height of 1 meets it after a quarter
    // of the way. A segment that ends exactly on it is no hit, and neither is one lying in its
    // plane. Beyond BC, x + z is 1.2 and exceeds 1.
    const Case cases[] = {
        {"through the inside", {0.25f, 1, 0.25f}, {0, -4, 0}, true, 0.25f, {0.25f, 0, 0.25f}},
        {"from below", {0.25f, -1, 0.25f}, {0, 2, 0}, true, 0.5f, {0.25f, 0, 0.25f}},
        {"lying in the plane", {0.25f, 0, 0.25f}, {0.1f, 0, 0}, false, 0, {}},
        {"ending on it", {0.25f, 1, 0.25f}, {0, -1, 0}, false, 0, {}},
        {"beyond AB", {0.25f, 1, -0.1f}, {0, -2, 0}, false, 0, {}},
        {"beyond BC", {0.6f, 1, 0.6f}, {0, -2, 0}, false, 0, {}},
        {"beyond CA", {-0.1f, 1, 0.25f}, {0, -2, 0}, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float t = -1;
        V3 point;
        V3 normal;
        EXPECT_EQ(intersectSegmentTriangle(c.start, c.direction, A, B, C, &t, &point, &normal), c.hit);
        if (c.hit) {
            EXPECT_NEAR(t, c.fraction, 1e-6f);
            movesExpectNear(point, c.point, 1e-6f);
            // The normal follows the order of the corners, AB × AC = (0, -1, 0), and is the same
            // whichever side the segment comes from.
            movesExpectNear(normal, V3(0, -1, 0), 1e-6f);
            // Each output may be null when the caller wants only the answer.
            EXPECT_TRUE(intersectSegmentTriangle(c.start, c.direction, A, B, C, nullptr, nullptr, nullptr));
        }
    }
}

} // namespace
