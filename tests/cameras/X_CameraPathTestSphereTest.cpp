// The camera-path probe: its set-up, where it keeps itself while hung on a moving object, leaving the level when the
// object lets go, and staying out of other objects' contact tests.

#include "cameras/X_CameraPathTestSphere.h"

#include "tests/cameras/CameraTestSupport.h"
#include "tests/support/TestWorlds.h"

#include "runtime/X_LevelRuntimeCollisionInfo.h"
#include "runtime/X_LevelRuntimeRecords.h"

#include "leveldb/X_CollisionMask.h"

#include <gtest/gtest.h>

namespace {

using namespace cameratest;

// An object whose origin lies its motion vector behind its position, as a dynamic object's does.
class MovingSource final : public X_LevelRuntimeSphereObjectBase
{
public:
    MovingSource(X_LevelRuntimeRoom* room, const V3& position)
        : X_LevelRuntimeSphereObjectBase(0.5f, room, position, M3(), kNoCollisionClasses)
    {}
    int getClassID() const override { return 9004; }
    // The reference is to a member that standAt leaves alone, so the object's origin is its
    // position less this vector turned by its rotation, (1, 0, 0) unless a test changes it.
    const V3& getMotionVector() override { return motionVector; }
    // Opens the base's place to the tests, which then call the probe's listener methods themselves
    // to choose which piece of news it gets.
    void standAt(X_LevelRuntimeRoom* room, const V3& position, const M3& rotation) { place(room, position, rotation); }
    V3 motionVector{1, 0, 0};
};

void expectNear(const V3& actual, const V3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

class XCameraPathTestSphereTest : public ::testing::Test
{
protected:
    CameraWorld m_world{testworld::corridor(2, 4.0f, false)};
    X_LevelRuntimeRoom* m_room = m_world.room("R0");
};

TEST_F(XCameraPathTestSphereTest, setUpStandsItInTheRoomSensingButUntouchableAndReleaseTakesItOut)
{
    X_CameraPathTestSphere probe;
    EXPECT_FALSE(probe.isActive());
    // Counted before setUp, because the probe enters the room's object list there; the checks
    // below want exactly one more, and the old count again after release.
    const int objects = m_room->getObjectCount();
    probe.setUp(0.1f, m_room, {2, 5, 5}, lookingAlong({1, 0, 0}), X_LevelRuntimeObjectBase::kNoCollisionClasses);
    EXPECT_TRUE(probe.isActive());
    EXPECT_EQ(probe.getRoom(), m_room);
    EXPECT_EQ(probe.getPosition(), V3(2, 5, 5));
    EXPECT_FLOAT_EQ(probe.getRadius(), 0.1f);
    EXPECT_TRUE(probe.sensesContacts());
    EXPECT_FALSE(probe.isTouchable());
    EXPECT_EQ(probe.getCollisionMask(), X_CollisionMask::none);
    EXPECT_EQ(m_room->getObjectCount(), objects + 1);

    probe.release();
    EXPECT_FALSE(probe.isActive());
    EXPECT_EQ(probe.getRoom(), nullptr);
    EXPECT_EQ(m_room->getObjectCount(), objects);
}

TEST_F(XCameraPathTestSphereTest, hungOnAnObjectItKeepsToTheObjectsOriginAndOrientation)
{
    MovingSource source(m_room, {2, 5, 5});
    X_CameraPathTestSphere probe;
    probe.setUp(0.1f, m_room, {2, 5, 5}, M3(), X_LevelRuntimeObjectBase::kNoCollisionClasses);
    // setUp put the probe at the source's position, (2, 5, 5); this call takes it one motion
    // vector back, to x = 2 - 1 = 1.
    probe.placeAtOriginOf(source);
    expectNear(probe.getPosition(), {1, 5, 5});
    source.addMovementListener(&probe);

    struct Row
    {
        const char* name;
        V3 position;
        V3 forward;
        bool rotated;
        V3 origin; // the position less the motion vector (1, 0, 0) turned with the object
    };
    // The rows run in order on one source and one probe, each starting where the last ended. In
    // the second, the quarter turn carries the motion vector (1, 0, 0) to (0, 0, -1), so the
    // origin's z is 6 + 1 = 7 while x stays 2.5.
    const Row rows[] = {
        {"moved", {2.5f, 5, 6}, {0, 0, 1}, false, {1.5f, 5, 6}},
        {"turned a quarter about y", {2.5f, 5, 6}, {1, 0, 0}, true, {2.5f, 5, 7}},
        {"moved and turned back", {2, 4, 5}, {0, 0, 1}, true, {1, 4, 5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        source.standAt(m_room, row.position, lookingAlong(row.forward));
        if (row.rotated) {
            // Rotation news alone has to bring the new position along too: in the third row the
            // source has also moved, from (2.5, 5, 6) to (2, 4, 5), and no movement news is sent.
            probe.onMovementSourceRotated(&source);
        } else {
            // The step handed over is the one standAt has just made, (2.5, 5, 6) less (2, 5, 5).
            probe.onMovementSourceMoved(&source, {0.5f, 0, 1});
        }
        EXPECT_EQ(probe.getRoom(), m_room);
        expectNear(probe.getPosition(), row.origin);
        EXPECT_EQ(probe.getMatrix().R, source.getMatrix().R);
    }

    // Out of the rooms, the object's news change nothing.
    probe.removeFromLevel();
    // The probe is still registered with the source here, so both calls below reach a listener
    // that has no room. They must not put it back into one.
    source.standAt(m_room, {3, 5, 5}, M3());
    probe.onMovementSourceMoved(&source, {1, 0, 0});
    probe.onMovementSourceRotated(&source);
    EXPECT_EQ(probe.getRoom(), nullptr);
    // Leaving the level is less than release: the probe keeps its set-up and stays active, where
    // release ends both.
    EXPECT_TRUE(probe.isActive());
}

TEST_F(XCameraPathTestSphereTest, whenTheObjectLetsGoTheProbeLeavesTheLevel)
{
    MovingSource source(m_room, {2, 5, 5});
    X_CameraPathTestSphere probe;
    probe.setUp(0.1f, m_room, {2, 5, 5}, M3(), X_LevelRuntimeObjectBase::kNoCollisionClasses);
    source.addMovementListener(&probe);
    // The link is cut from the source's side, so the probe has to drop its own record of the
    // source as well as leave its room.
    source.clearMovementListeners();
    EXPECT_EQ(probe.getRoom(), nullptr);
    EXPECT_TRUE(probe.getMovementSources().empty());
    EXPECT_FALSE(source.hasMovementListener(&probe));
}

TEST_F(XCameraPathTestSphereTest, otherObjectsContactTestsNeverFindIt)
{
    X_CameraPathTestSphere probe;
    probe.setUp(0.1f, m_room, {2, 5, 5}, M3(), X_LevelRuntimeObjectBase::kNoCollisionClasses);
    // The mover's way from x = 1 to x = 3 at y = z = 5 passes through both the probe at 2 and this
    // object at 2.2, so either could turn up as a contact.
    TestObject touchable(m_room, {2.2f, 5, 5}, 0.1f);
    touchable.setTouchable(true);
    TestObject mover(m_room, {1, 5, 5}, 0.2f);
    mover.setSensesContacts(true);
    X_LevelRuntimeCollisionInfo record;
    mover.moveTo({3, 5, 5}, record);
    // Without this flag the test would also pass if gatherContacts returned nothing, since the
    // loop's check would then not run.
    bool foundTouchable = false;
    for (const X_LevelRuntimeContact& contact : mover.gatherContacts()) {
        EXPECT_NE(contact.getObject(), &probe);
        foundTouchable |= contact.getObject() == &touchable;
    }
    EXPECT_TRUE(foundTouchable) << "the test sees touchable objects at all";
}

} // namespace
