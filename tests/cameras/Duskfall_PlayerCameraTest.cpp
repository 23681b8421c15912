// The follow camera: the spline and the aim, the sniper offset, a target across an exit, backing in and easing
// out at a wall, camera paths, the collision prediction, and its save-game chunk.

#include "cameras/Duskfall_PlayerCamera.h"

#include "tests/cameras/CameraTestSupport.h"
#include "tests/cameras/ChunkForgeries.h"
#include "tests/cameras/PlayerCameraTestSupport.h"
#include "tests/cameras/RecordingCameraService.h"
#include "tests/support/DumpCapture.h"
#include "tests/support/MemoryFileBytes.h"
#include "tests/support/TestWorlds.h"

#include "messages/X_TimeUpdate.h"

#include "O_Memory.h"
#include "O_MemoryFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace cameratest;

// The tolerance is absolute and holds for each component on its own. A failure is reported at
// these lines and not at the caller's, which is why the table tests open a SCOPED_TRACE to tell
// which row it came from.
void expectNearPlayerCamera(const V3& actual, const V3& expected, float tolerance = 1e-3f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// NaN and infinity both count as not finite, in the nine numbers of the rotation and the three of
// the position. The aim test needs this when the aim is straight up or down, where the upright
// part of the basis has no length left to normalise.
bool isFinitePlace(const M43& m)
{
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (!std::isfinite(m.R.row[i][j])) {
                return false;
            }
        }
        if (!std::isfinite(m.t[i])) {
            return false;
        }
    }
    return true;
}

// The basis a camera at from has when it looks at to, up as near to y as that allows.
M3 lookingAt(const V3& from, const V3& to)
{
    // The difference goes in at its full length, and the two points must differ or there is no
    // direction to look along.
    return lookingAlong(to - from);
}

// A level object that refuses to be carried: a rider that makes the camera's moves throw.
class ThrowingRider final : public X_LevelRuntimeSphereObjectBase
{
public:
    // It stands 5 along x from the camera's start at (10, 5, 5) and in no collision class, so it
    // is there to be told of a move and not to block one.
    explicit ThrowingRider(X_LevelRuntimeRoom* room)
        : X_LevelRuntimeSphereObjectBase(0.1f, room, V3(15, 5, 5), M3(), kNoCollisionClasses)
    {}
    int getClassID() const override { return 9004; }
    void onMovementSourceMoved(X_LevelRuntimeObjectBase*, const V3&) override
    {
        // The exception is thrown as a pointer, so a test has to expect
        // X_LevelRuntimeObjectBase_Exception* and not the class itself.
        O_Exception::raise<X_LevelRuntimeObjectBase_Exception>("the rider refuses");
    }
};

// A follow camera set up in the first room of the world, following a target the tests place.
class PlayerCameraFixture : public ::testing::Test
{
protected:
    // The room is looked up in m_world, so m_world must stay declared before m_room: members are
    // built in the order of declaration, whatever the order written here.
    PlayerCameraFixture(const testworld::WorldDesc& world, const char* roomName)
        : m_world(world), m_room(m_world.room(roomName))
    {}
    // A test with settings of its own calls setUp again in its body. That replaces the settings
    // and starts the same camera anew at the given position.
    void SetUp() override { setUp(); }

    void setUp(const CameraSettingsValues& values = {}, X_LevelRuntimeRoom* room = nullptr,
               const V3& position = V3(10, 5, 5))
    {
        // The camera is handed a raw pointer, so the fixture owns the settings. Assigning new ones
        // destroys those of an earlier setUp, and the init that follows directly gives the camera
        // the new pointer before anything else uses it.
        m_settings = makeCameraSettings(values);
        m_camera.init(nullptr, {}, false, {}, 0.0f, 0.0f, room ? room : m_room, position, M3(), m_settings.get(),
                      &m_service);
    }
    // The target stands at the point in the room, its camera point there too, and aims from it along direction.
    void aim(const V3& point, const V3& direction, X_LevelRuntimeRoom* room = nullptr)
    {
        // The direction must have length 1 for the crosshair to be 5 away, which lies between the
        // default look-at limits of 2 and 60. All the target's points are written here, so a test
        // that wants one of them elsewhere changes it after this call.
        m_target.room = room ? room : m_room;
        m_target.matrix = M43(M3(), point);
        m_target.cameraPoint = point;
        m_target.aimOrigin = point;
        m_target.aimTarget = point + direction * 5.0f;
    }
    void frame(float seconds = 0.1f)
    {
        // The clock moves first, so the update sees the time step of this frame. The same clock
        // serves all the frames of a test.
        m_clock.advance(seconds);
        m_camera.update(&m_target, m_clock);
    }
    // The two points are subtracted as they stand, so the result means something only while the
    // camera is in the target's room. The corridor test goes through the target room transform
    // instead.
    V3 offset() const { return m_camera.getPosition() - m_target.cameraPoint; }
    // Blocked at half its follow distance, so with a ratio and a backing-off speed of its own, and zoomed: the
    // camera's chunk as it saves it.
    std::vector<unsigned char> savedBlockedAndZoomed()
    {
        // The offset is 4 long and the target is 2.25 from the wall, which leaves 2.25 - 0.25 = 2
        // for the camera's sphere and so a ratio of about 0.5. None of the saved values is then a
        // plain default that a load could match by doing nothing.
        CameraSettingsValues values;
        values.middle = V3(0, 0, -4);
        setUp(values);
        aim(V3(2.25f, 5, 5), V3(1, 0, 0));
        frame();
        // Set after the frame, so that the frame still follows at the blocked middle offset and
        // the flag is nevertheless saved as true.
        m_camera.setSniperMode(true);
        O_MemoryFile saved;
        m_camera.save(saved);
        return bytesOf(saved);
    }

    CameraWorld m_world;
    // Borrowed from m_world, which owns it.
    X_LevelRuntimeRoom* m_room;
    std::unique_ptr<Duskfall_CameraConfig> m_settings;
    RecordingCameraService m_service;
    TestCameraTarget m_target;
    X_TimeUpdate m_clock;
    Duskfall_PlayerCamera m_camera; // last: released before what it observes goes
};

// The room "Wide", 20 long, 10 high and deep.
class DuskfallPlayerCameraTest : public PlayerCameraFixture
{
protected:
    DuskfallPlayerCameraTest() : PlayerCameraFixture(testworld::wideRoom(20.0f), "Wide") {}
};

// Two rooms in a row, the second's frame 10 along x.
class DuskfallPlayerCameraCorridorTest : public PlayerCameraFixture
{
protected:
    DuskfallPlayerCameraCorridorTest() : PlayerCameraFixture(testworld::corridor(2, 4.0f, false), "R0") {}
};

TEST_F(DuskfallPlayerCameraTest, theAimChoosesTheFollowOffsetAlongTheSplineInTheAimBasis)
{
    // The aim's y runs from -1 to 1 and picks the place on the spline: -1 to 0 is segment 0 from
    // up to middle, 0 to 1 is segment 1 from middle to down. Looking down thus lifts the camera,
    // and looking up lowers it.
    const CameraSettingsValues values;
    const V3 up = values.up, middle = values.middle, down = values.down;
    // Catmull-Rom halfway is (-P0 + 9 P1 + 9 P2 - P3) / 16; segment 0 begins with P0 = up - middle.
    struct Row
    {
        float c;
        V3 local;
    };
    // With up (0, 1, -2), middle (0, 0, -2) and down (0, -1, -2), the row at -0.5 gives y = (-1 +
    // 9 + 0 + 1) / 16 = 0.5625 and z = (0 - 18 - 18 + 2) / 16 = -2.125. The row at 0.5 gives (0,
    // -0.5625, -2), with down standing in twice because the spline has no point after it.
    const Row rows[] = {
        {-1.0f, up},    {-0.5f, ((up - middle) * -1.0f + up * 9.0f + middle * 9.0f - down) * (1.0f / 16.0f)},
        {0.0f, middle}, {0.5f, (up * -1.0f + middle * 9.0f + down * 9.0f - down) * (1.0f / 16.0f)},
        {1.0f, down},
    };
    const V3 point(10, 5, 5);
    for (const Row& row : rows) {
        // The square root makes the aim a unit vector with the wanted y: for 0.5 it is (0, 0.5,
        // 0.866).
        SCOPED_TRACE(row.c);
        // The room vector is y: the cosine between it and the aim is the aim's y.
        const V3 aimDirection(0.0f, row.c, std::sqrt(1.0f - row.c * row.c));
        aim(point, aimDirection);
        frame();
        // A fatal check, since the offsets below compare positions in one room's frame.
        ASSERT_EQ(m_camera.getRoom(), m_room);
        ASSERT_TRUE(isFinitePlace(m_camera.getMatrix())) << "aiming along the room vector stays finite";
        EXPECT_FLOAT_EQ(m_camera.getDistanceRatio(), 1.0f) << "nothing in the way";
        if (std::fabs(row.c) < 1.0f) {
            // Taking the part along the aim out of y leaves the upright axis of the basis. For an
            // aim of (0, 0.5, 0.866) that is (0, 0.75, -0.433), normalised to (0, 0.866, -0.5),
            // and the cross product then gives the side (1, 0, 0). At an aim of exactly up or down
            // nothing would be left to normalise, hence the other branch.
            V3 y = V3(0, 1, 0) - aimDirection * aimDirection.y;
            y.normalize();
            const M3 basis(y.cross(aimDirection), y, aimDirection);
            expectNearPlayerCamera(offset(), M3::rotate(row.local, basis));
        } else {
            // Straight along the room vector the side is the last frame's: only the length and the part along
            // the aim are fixed.
            EXPECT_NEAR(offset().length(), row.local.length(), 1e-3f);
            EXPECT_NEAR(offset().dot(aimDirection), row.local.z, 1e-3f);
        }
        // It looks at the point along the aim at the crosshair's distance (5, within 2..60).
        expectNearPlayerCamera(m_camera.getMatrix().R.row[2],
                               lookingAt(m_camera.getPosition(), point + aimDirection * 5.0f).row[2]);
    }
    // The curve passes through its control points, so the ends of the segments must give the three
    // configured offsets, and the end of segment 0 is where segment 1 begins.
    expectNearPlayerCamera(m_camera.evaluateFollowSpline(0, 0.0f), up);
    expectNearPlayerCamera(m_camera.evaluateFollowSpline(0, 1.0f), middle);
    expectNearPlayerCamera(m_camera.evaluateFollowSpline(1, 1.0f), down);
}

TEST_F(DuskfallPlayerCameraTest, theSniperOffsetTurnsWithTheTarget)
{
    m_camera.setSniperMode(true);
    aim(V3(10, 5, 5), V3(1, 0, 0));
    // This has to follow aim(), which sets the target's rotation back to the identity. Facing
    // along x, the offset (0.1, 0.2, 0.3) becomes (0.3, 0.2, -0.1), and its three different
    // lengths would show up a swapped axis.
    m_target.matrix.R = lookingAlong(V3(1, 0, 0));
    frame();
    expectNearPlayerCamera(offset(), M3::rotate(CameraSettingsValues().sniper, m_target.matrix.R));
}

TEST_F(DuskfallPlayerCameraTest, withoutATargetItPrintsItsLineAndChangesNothing)
{
    // An ordinary frame first gives the camera a place and a transform that a wrong update would
    // visibly change.
    aim(V3(10, 5, 5), V3(0, 0, 1));
    frame();
    const M43 before = m_camera.getMatrix();
    const M43 transform = m_camera.getTargetRoomTransform();
    // Opened after that frame, so the text compared in full holds just what the update without a
    // target prints.
    DumpCapture dump;
    m_clock.advance(0.1f);
    m_camera.update(nullptr, m_clock);
    EXPECT_EQ(dump.take(), "No camera target character, not updating camera\n");
    EXPECT_EQ(m_camera.getMatrix(), before);
    EXPECT_EQ(m_camera.getTargetRoomTransform(), transform);
    EXPECT_EQ(m_camera.getRoom(), m_room);
}

TEST_F(DuskfallPlayerCameraCorridorTest, aTargetPointBeyondAnExitPutsTheCameraInThatRoomAndTheTransformMapsBack)
{
    // Standing before the exit, aiming back into the first room: the point and the offset lie beyond it.
    aim(V3(9, 5, 5), V3(-1, 0, 0));
    // These overwrite what aim() set. The target stays at x = 9 in the first room while its points
    // lie at x = 11, past the exit, and the aim target is again 5 away from the aim origin.
    m_target.cameraPoint = V3(11, 5, 5);
    m_target.aimOrigin = V3(11, 5, 5);
    m_target.aimTarget = V3(6, 5, 5);
    frame();
    ASSERT_EQ(m_camera.getRoom(), m_world.room("R1"));
    // The aim is along -x, so 2 behind it is x = 11 + 2 = 13 in the first room's frame, which is x
    // = 3 in R1. The transform must lead from the camera's room back to the target's, for
    // positions and directions alike.
    expectNearPlayerCamera(m_camera.getTargetRoomTransform().transformPoint(m_camera.getPosition()), V3(13, 5, 5));
    expectNearPlayerCamera(m_camera.getTargetRoomTransform().rotateDirection(m_camera.getMatrix().R.row[2]),
                           V3(-1, 0, 0));
}

TEST_F(DuskfallPlayerCameraTest, aCrosshairAtTheAimOriginFollowsAtTheMiddleAndLooksAlongZ)
{
    aim(V3(10, 5, 5), V3(0, 0, 1));
    // With the target on the origin the aim has no direction, so there is no cosine to choose an
    // offset by and none to build a basis from.
    m_target.aimTarget = m_target.aimOrigin;
    DumpCapture dump;
    frame();
    EXPECT_NE(dump.take().find("camera direction/position undefined (crosshair delta=0)"), std::string::npos);
    // The aim basis is the room frame's.
    expectNearPlayerCamera(offset(), CameraSettingsValues().middle);
    // The look-at distance of 0 is raised to the minimum of 2, so the camera at (10, 5, 3) looks
    // at (10, 5, 7).
    expectNearPlayerCamera(m_camera.getMatrix().R.row[2],
                           lookingAt(m_camera.getPosition(), V3(10, 5, 5 + CameraSettingsValues().lookAtMin)).row[2]);
}

TEST_F(DuskfallPlayerCameraTest, withNoOffsetItStandsAtTheTargetPointAndKeepsItsWayOnTheLookAtPoint)
{
    CameraSettingsValues values;
    // Both the follow offset and the look-at distance become zero here, so the camera ends on the
    // very point it should look at and has no direction to turn to.
    values.up = values.middle = values.down = V3();
    values.lookAtMin = 0.0f;
    setUp(values);
    aim(V3(12, 5, 5), V3(0, 0, 1));
    m_target.aimTarget = m_target.aimOrigin;
    const M3 before = m_camera.getMatrix().R;
    frame();
    expectNearPlayerCamera(m_camera.getPosition(), V3(12, 5, 5));
    // An offset of no length can't be blocked. The ratio has to come out as 1 and not as the
    // result of dividing zero by zero.
    EXPECT_FLOAT_EQ(m_camera.getDistanceRatio(), 1.0f);
    EXPECT_EQ(m_camera.getMatrix().R, before) << "standing on the point it looks at";
}

TEST_F(DuskfallPlayerCameraTest, blockedItBacksInAtOnceAndFreedItEasesOutFasterEachFrame)
{
    CameraSettingsValues values;
    values.middle = V3(0, 0, -4);
    setUp(values);
    // Aiming along x 2.25 from the wall: the sphere of 0.25 stops after half the offset.
    aim(V3(2.25f, 5, 5), V3(1, 0, 0));
    frame();
    // The two tolerances agree: 0.01 of an offset 4 long is 0.04.
    EXPECT_NEAR(m_camera.getDistanceRatio(), 0.5f, 0.01f);
    EXPECT_NEAR(offset().length(), 2.0f, 0.04f);

    aim(V3(10, 5, 5), V3(1, 0, 0));
    // Read from the camera and not set to 2, because the blocked distance is known only to within
    // 0.04 while the steps below are held to 1e-3.
    float previous = m_camera.getDistanceRatio() * 4.0f;
    float speed = values.initialBackwardsSpeed;
    float lastStep = 0.0f;
    // From 2.0 the steps of 0.18, 0.24, 0.30 and so on give 2.18, 2.42, 2.72, 3.08, 3.50 and 3.98,
    // and the seventh frame is cut off at 4. The limit of 20 merely keeps a camera that never gets
    // there from looping for good.
    for (int i = 0; i < 20 && m_camera.getDistanceRatio() < 1.0f; ++i) {
        SCOPED_TRACE(i);
        frame(0.1f);
        // Distance under constant acceleration over 0.1 s: 1.5 * 0.1 + 6 * 0.01 / 2 = 0.18 for the
        // first frame. The speed is raised afterwards, so the next step starts from 2.1.
        const float step = speed * 0.1f + values.backwardsAcceleration * 0.01f * 0.5f;
        speed += values.backwardsAcceleration * 0.1f;
        const float expected = std::min(4.0f, previous + step);
        EXPECT_NEAR(offset().length(), expected, 1e-3f);
        EXPECT_GT(step, lastStep) << "faster each frame";
        lastStep = step;
        previous = expected;
    }
    EXPECT_FLOAT_EQ(m_camera.getDistanceRatio(), 1.0f);
    expectNearPlayerCamera(offset(), V3(-4, 0, 0));
}

TEST_F(DuskfallPlayerCameraTest, cameraPathsPlaceTheCameraOrBlendIntoItsOffset)
{
    const M3 pathTurn = lookingAlong(V3(1, 0, 0));
    const V3 followed(10, 5, 3); // the target at (10, 5, 5) aiming along z, 2 behind
    struct Row
    {
        const char* name;
        void (*play)(RecordingCameraService&, X_LevelRuntimeRoom*);
        V3 position;
        int stops;
        bool pathTurns;
    };
    // The halfway row mixes the follow offset (0, 0, -2) and the path's (2, 0, 0) into (1, 0, -1),
    // added to (10, 5, 5). Faded in fully, the path position is added to the parent's target
    // point: 12 + 2 = 14. In place, it is added to the followed position. The parent at x = 0.1 is
    // nearer to the wall than the sphere's radius of 0.25, so the path is stopped once and the
    // camera follows as usual.
    const Row rows[] = {
        {"absolute", [](RecordingCameraService& s, X_LevelRuntimeRoom*) { s.absolute = true; }, V3(4, 4, 4), 0, false},
        {"attached", [](RecordingCameraService& s, X_LevelRuntimeRoom*) { s.attached = true; }, V3(4, 4, 4), 0, false},
        {"parented halfway faded in",
         [](RecordingCameraService& s, X_LevelRuntimeRoom* room) {
             s.parented = true;
             s.parentRoom = room;
             s.parentPosition = V3(10, 5, 5);
             s.fade = 0.5f;
         },
         V3(11, 5, 4), 0, false},
        {"parented faded in",
         [](RecordingCameraService& s, X_LevelRuntimeRoom* room) {
             s.parented = true;
             s.parentRoom = room;
             s.parentPosition = V3(10, 5, 5);
             s.parentTargetPoint = V3(12, 5, 5);
         },
         V3(14, 5, 5), 0, true},
        {"parented at no valid place",
         [](RecordingCameraService& s, X_LevelRuntimeRoom* room) {
             s.parented = true;
             s.parentRoom = room;
             s.parentPosition = V3(0.1f, 5, 5);
         },
         followed, 1, false},
        {"in place", [](RecordingCameraService& s, X_LevelRuntimeRoom*) { s.inPlace = true; }, V3(12, 5, 3), 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Assigning a fresh service clears the flags and the count of stops of the row before. The
        // object stays at the same address, so the pointer the camera got in init still holds.
        m_service = RecordingCameraService();
        m_service.probeRoom = m_room;
        m_service.probe = M43(M3(), V3(4, 4, 4));
        m_service.pathPosition = V3(2, 0, 0);
        m_service.pathTransform = M43(pathTurn, V3());
        // Runs after the common values, since a row may override them, and before the frame that
        // reads them.
        row.play(m_service, m_room);
        aim(V3(10, 5, 5), V3(0, 0, 1));
        frame();
        EXPECT_EQ(m_camera.getRoom(), m_room);
        expectNearPlayerCamera(m_camera.getPosition(), row.position);
        EXPECT_EQ(m_service.stops, row.stops);
        ASSERT_TRUE(isFinitePlace(m_camera.getMatrix()));
        const M3 followBasis = lookingAt(m_camera.getPosition(), V3(10, 5, 10));
        if (row.pathTurns) {
            // A parented path that is faded in supplies the whole rotation, while one in place
            // turns the view the camera would have had by following. The flag is read after the
            // frame, when a stopped path has already cleared it.
            const M3 expected = row.stops == 0 && m_service.parented ? pathTurn : pathTurn * followBasis;
            for (int i = 0; i < 3; ++i) {
                expectNearPlayerCamera(m_camera.getMatrix().R.row[i], expected.row[i]);
            }
        } else if (!m_service.absolute && !m_service.attached && !m_service.parented) {
            // A stopped path turns nothing.
            expectNearPlayerCamera(m_camera.getMatrix().R.row[2], followBasis.row[2]);
        }
    }
}

TEST_F(DuskfallPlayerCameraTest, thePredictionReachesAsFarAsThePathIsFreeAndPutsEverythingBack)
{
    // The camera starts at (10, 5, 5) and the wall is at x = 0. A probe of 0.35 alone would stop
    // after 9.65, yet 9.75 is expected, where the camera's own sphere of 0.25 touches. The
    // tolerance of 0.02 keeps 9.65, 9.75 and 9.8 apart.
    struct Row
    {
        const char* name;
        unsigned iterations;
        float predictionRadius;
        V3 goal;
        float reach;
    };
    const Row rows[] = {
        {"open space", 4, 0.35f, V3(10, 5, 8), 3.0f},
        {"a wall", 4, 0.35f, V3(-2, 5, 5), 9.75f},
        {"no iterations", 0, 0.35f, V3(-2, 5, 5), 9.75f},
        {"one iteration", 1, 0.35f, V3(-2, 5, 5), 9.75f},
        {"a probe no larger than the sphere moves once, at its own radius", 4, 0.2f, V3(-2, 5, 5), 9.8f},
        {"a goal at the camera", 4, 0.35f, V3(10, 5, 5), 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CameraSettingsValues values;
        values.iterations = row.iterations;
        values.predictionRadius = row.predictionRadius;
        // Each row starts from the same place with the settings of that row.
        setUp(values);
        const M43 before = m_camera.getMatrix();
        EXPECT_NEAR(m_camera.predictReach(row.goal), row.reach, 0.02f);
        // The prediction works by moving the camera itself, so its place, room and radius have to
        // be checked for having been put back.
        EXPECT_EQ(m_camera.getMatrix(), before);
        EXPECT_EQ(m_camera.getRoom(), m_room);
        EXPECT_FLOAT_EQ(m_camera.getRadius(), values.sphereRadius);
    }

    const M43 before = m_camera.getMatrix();
    // The goal is the one reached freely in the first row, so the rider is what makes the move
    // fail. A throw halfway must restore the place and the radius just as a normal return does.
    ThrowingRider rider(m_room);
    m_camera.addMovementListener(&rider);
    EXPECT_THROW(m_camera.predictReach(V3(10, 5, 8)), X_LevelRuntimeObjectBase_Exception*);
    EXPECT_EQ(m_camera.getMatrix(), before) << "put back when a move throws";
    EXPECT_FLOAT_EQ(m_camera.getRadius(), 0.25f);
    // The rider is a local and goes before the camera does, so it is taken off the camera's list
    // first.
    m_camera.clearMovementListeners();
}

TEST(DuskfallPlayerCameraSegmentTest, theDistanceToASegmentClampsAtBothEnds)
{
    struct Row
    {
        const char* name;
        V3 point, a, b;
        float distance;
    };
    // The rows outside the segment form 3-4-5 triangles with the nearer end, so the distance is 5,
    // where the endless line through the segment would give 4. The last row has a squared length
    // of zero, by which the projection must not be divided.
    const Row rows[] = {
        {"beside the middle", V3(1, 2, 0), V3(0, 0, 0), V3(2, 0, 0), 2.0f},
        {"before the start", V3(-3, 4, 0), V3(0, 0, 0), V3(2, 0, 0), 5.0f},
        {"past the end", V3(5, 0, 4), V3(0, 0, 0), V3(2, 0, 0), 5.0f},
        {"a segment of no length", V3(3, 4, 0), V3(0, 0, 0), V3(0, 0, 0), 5.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(Duskfall_PlayerCamera::distanceToSegment(row.point, row.a, row.b), row.distance, 1e-3f);
    }
}

TEST_F(DuskfallPlayerCameraTest, itsChunkReadsBackVersionsOneAndTwoAndRefusesOthersUnchanged)
{
    const std::vector<unsigned char> chunk = savedBlockedAndZoomed();
    O_MemoryFile saved(chunk.data(), static_cast<unsigned>(chunk.size()));

    // This camera was never given a room, settings or service, so loading must do without them.
    Duskfall_PlayerCamera loaded;
    saved.seek(0, O_MemoryFile::kSeekBegin);
    loaded.load(saved);
    // The load has to stop exactly at the end of the chunk, or whatever follows it in a save would
    // be read from the wrong byte.
    EXPECT_EQ(saved.getPosition(), saved.getSize());
    O_MemoryFile again;
    loaded.save(again);
    // Equal sizes are required first, since the comparison of bytes below would otherwise read
    // past the shorter buffer.
    ASSERT_EQ(again.getSize(), saved.getSize());
    EXPECT_EQ(std::memcmp(again.getData(), saved.getData(), saved.getSize()), 0);
    EXPECT_FLOAT_EQ(loaded.getDistanceRatio(), m_camera.getDistanceRatio());
    EXPECT_TRUE(loaded.isSniperMode());

    // Version 1 has no sniper flag: the camera keeps its own.
    O_MemoryFile older;
    older.createChunk(Duskfall_PlayerCamera::kChunk, 1);
    // Written by hand in the order the load expects: the three spline segments, the backing-off
    // motion, then the ratio. The 0.75 differs from the blocked camera's 0.5, so it can have come
    // from this chunk alone.
    for (int s = 0; s < 3; ++s) {
        const Duskfall_PlayerCamera::SplineSegment& segment = m_camera.getSplineSegment(s);
        older << segment.x << segment.y << segment.z;
    }
    m_camera.getBackingOff().save(older);
    older << 0.75f;
    older.closeChunk();
    older.seek(0, O_MemoryFile::kSeekBegin);
    Duskfall_PlayerCamera fromOlder;
    fromOlder.setSniperMode(true);
    fromOlder.load(older);
    EXPECT_TRUE(fromOlder.isSniperMode());
    EXPECT_FLOAT_EQ(fromOlder.getDistanceRatio(), 0.75f);
    EXPECT_EQ(fromOlder.getSplineSegment(0).z, m_camera.getSplineSegment(0).z);

    O_MemoryFile newer;
    newer.createChunk(Duskfall_PlayerCamera::kChunk, 3);
    // The body is no camera data at all, so the version has to be refused before anything behind
    // the header is read.
    newer << 0;
    newer.closeChunk();
    O_MemoryFile shortChunk;
    // Valid up to the end of the motion, with the ratio and the sniper flag left out. The load
    // fails after it has read good values, which shows whether it applies them before it has
    // everything.
    shortChunk.createChunk(Duskfall_PlayerCamera::kChunk, 2);
    for (int s = 0; s < 3; ++s) {
        const Duskfall_PlayerCamera::SplineSegment& segment = m_camera.getSplineSegment(s);
        shortChunk << segment.x << segment.y << segment.z;
    }
    m_camera.getBackingOff().save(shortChunk);
    shortChunk.closeChunk();
    struct Row
    {
        const char* name;
        O_MemoryFile* file;
        const char* message;
    };
    const Row rows[] = {
        {"version 3", &newer, "player camera chunk at byte 0 has version 3"},
        {"short", &shortChunk, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The camera's own save is used as a snapshot, taken before and after the failed load, so
        // a change to any saved value shows as a differing byte.
        O_MemoryFile before;
        loaded.save(before);
        row.file->seek(0, O_MemoryFile::kSeekBegin);
        try {
            loaded.load(*row.file);
            ADD_FAILURE() << "read";
        } catch (O_Exception* e) {
            EXPECT_NE(std::strstr(e->getErrorMessage(), row.message), nullptr) << e->getErrorMessage();
            EXPECT_NE(std::strstr(e->getErrorMessage(), row.file->getFilename()), nullptr) << e->getErrorMessage();
        }
        O_MemoryFile after;
        loaded.save(after);
        ASSERT_EQ(after.getSize(), before.getSize());
        EXPECT_EQ(std::memcmp(after.getData(), before.getData(), before.getSize()), 0) << "unchanged";
    }
}

// Values no running game writes, forged into a camera's chunk where they stand: the chunk is refused naming the
// value's byte, and the camera that reads it stays as it was, its backing-off motion too, which reads itself before
// the distance ratio and the sniper flag. A flag is one byte the game writes as 0 or 1: -1 or 0x7FFFFFFF written over
// one puts 0xFF there.
TEST_F(DuskfallPlayerCameraTest, aValueNoRunningGameWritesIsRefusedNamingItsByteAndTheCameraStaysAsItWas)
{
    const std::vector<unsigned char> chunk = savedBlockedAndZoomed();
    // The header, the spline's 36 floats, the motion's chunk (header, acceleration, velocity, grounded flag), the
    // distance ratio and the sniper flag.
    ASSERT_EQ(chunk.size(), 198u);
    // Counted back from the end of 198 bytes, the sniper flag is byte 197, the ratio bytes 193 to
    // 196 and the grounded flag byte 192. The size check above guards these places: with another
    // layout the forgeries would land on other fields. The two rows that end in true lie within
    // the motion's nested chunk.
    const std::vector<ChunkForgery> forgeries = {
        {"a follow-spline point not a number", 32, bytesOfFloat(std::nanf("")),
         "player camera chunk: follow-spline point at byte 32 holds nan"},
        {"a backing-off velocity beyond any level", 184, bytesOfFloat(1e30f),
         "ballistic-motion chunk 0x0: velocity at byte 184 holds 1e+30", true},
        {"a distance ratio of infinity", 193, bytesOfFloat(INFINITY), "distance ratio at byte 193 holds inf"},
        {"a grounded flag of 2", 192, {2}, "grounded flag at byte 192 holds 2, expected 0 to 1", true},
        {"a sniper flag of -1", 197, {0xFF}, "sniper flag at byte 197 holds 255, expected 0 to 1"},
        {"a sniper flag of 0x7F", 197, {0x7F}, "sniper flag at byte 197 holds 127"},
    };
    Duskfall_PlayerCamera loaded;
    // The load and the save go in as functions on the same camera, so it carries its state from
    // one forgery to the next and a partly applied chunk could not hide behind a fresh object.
    expectEachForgeryRefusedUnchanged(
        chunk, forgeries, [&loaded](O_MemoryFile& f) { loaded.load(f); },
        [&loaded](O_MemoryFile& f) { loaded.save(f); });
}

TEST_F(DuskfallPlayerCameraTest, framesAfterTheFirstAllocateNothing)
{
    if (!allocationsAreCounted()) {
        GTEST_SKIP() << "a sanitizer counts the allocations";
    }
    // Blocked by the wall, so the frames that are counted include the collision work and not just
    // a free follow.
    aim(V3(2.25f, 5, 5), V3(1, 0, 0));
    frame();
    // Two frames run before the count is taken, so memory set up at the start does not enter into
    // it.
    frame();
    const std::int64_t before = O_Memory::getNewCount();
    for (int i = 0; i < 5; ++i) {
        frame();
    }
    EXPECT_EQ(O_Memory::getNewCount(), before);
}

} // namespace
