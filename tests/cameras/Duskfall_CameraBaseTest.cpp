// The game cameras' base: its life (init, release, the control input, the camera collision bit), the hand-over from
// the previous camera, and the two game cameras set up at the level's place and released.

#include "cameras/Duskfall_CameraBase.h"
#include "cameras/Duskfall_FlyCamera.h"
#include "cameras/Duskfall_PlayerCamera.h"

#include "tests/cameras/CameraTestSupport.h"
#include "tests/cameras/PlayerCameraTestSupport.h"
#include "tests/cameras/RecordingCameraService.h"
#include "tests/support/DumpCapture.h"
#include "tests/support/TestWorlds.h"

#include "messages/X_TimeUpdate.h"

#include "S_Listener.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace cameratest;

// A game camera that stands still and counts its updates.
class StubCamera final : public Duskfall_CameraBase
{
public:
    int getClassID() const override { return 9003; }
    void update(X_CameraTarget* target, const X_TimeUpdate&) override
    {
        ++updates;
        lastTarget = target;
    }
    const M43& getTargetRoomTransform() override { return getMatrix(); }
    // At the place without the test init makes, as a flying camera may come to stand.
    void standAt(X_LevelRuntimeRoom* room, const V3& position, const V3& forward)
    {
        // Both steps are needed: the first sets room and matrix, the second brings the room
        // memberships in line with the new position.
        place(room, position, lookingAlong(forward));
        updateRoomMemberships();
    }
    int updates = 0;
    X_CameraTarget* lastTarget = nullptr;
};

class DuskfallCameraBaseTest : public ::testing::Test
{
protected:
    CameraWorld m_world{testworld::corridor(2, 4.0f, false)};
    // Borrowed from the world, so it has to be declared after it; members are initialised in the
    // order they are declared.
    X_LevelRuntimeRoom* m_room = m_world.room("R0");
    Duskfall_FlyCameraInput m_input;

    // Puts the camera in the first room without a listener. The identity rotation makes it look
    // along +z, the third row being the forward axis.
    void initAt(Duskfall_CameraBase& camera, const V3& position, float radius = 0.1f)
    {
        camera.init(nullptr, radius, {}, false, {}, 0.0f, 0.0f, m_room, position, M3());
    }
};

// Each row releases a fresh camera that holds an input. Flags and room are cleared either way; the
// input is dropped only if an init came before.
TEST_F(DuskfallCameraBaseTest, initAndReleaseKeepTheControlInputOnlyWhileNotInitialised)
{
    struct Row
    {
        const char* name;
        bool initFirst;
        bool keepsInput;
    };
    const Row rows[] = {
        {"never initialised: the level camera's release alone", false, true},
        {"initialised: the input goes with it", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StubCamera camera;
        EXPECT_FALSE(camera.isInitialised());
        EXPECT_EQ(camera.getControlInput(), nullptr);
        if (row.initFirst) {
            initAt(camera, {3, 5, 5});
            EXPECT_TRUE(camera.isInitialised());
            EXPECT_TRUE(camera.isSetUp());
            EXPECT_EQ(camera.getCollisionMask(), X_CollisionMask::single(3)) << "only what stops cameras";
        }
        // Set after the init, so the check below depends on what release does with the input and
        // not on what init does.
        camera.setControlInput(&m_input);
        camera.release();
        EXPECT_EQ(camera.getControlInput(), row.keepsInput ? &m_input : nullptr);
        EXPECT_FALSE(camera.isInitialised());
        EXPECT_FALSE(camera.isSetUp());
        EXPECT_EQ(camera.getRoom(), nullptr);
    }
}

TEST_F(DuskfallCameraBaseTest, anInitThatFailsLeavesTheCameraReleased)
{
    StubCamera camera;
    initAt(camera, {3, 5, 5});
    camera.setControlInput(&m_input);
    // Counted while the camera from the first init is still in the room. The failed second init
    // must take it out again, hence one object fewer below and not the same number.
    const int objects = m_room->getObjectCount();
    // Half in the wall: its sphere does not fit there.
    EXPECT_THROW(initAt(camera, {0.05f, 5, 5}, 1.0f), X_LevelRuntimeObjectBase_Exception_InitialPositionCollides*);
    // The first init had succeeded, so these checks show that a failure does not fall back to the
    // earlier place: input, room and both flags are gone as after a release.
    EXPECT_FALSE(camera.isInitialised());
    EXPECT_FALSE(camera.isSetUp());
    EXPECT_EQ(camera.getControlInput(), nullptr);
    EXPECT_EQ(camera.getRoom(), nullptr);
    EXPECT_EQ(m_room->getObjectCount(), objects - 1);
}

TEST_F(DuskfallCameraBaseTest, aCameraTakingOverStandsWhereThePreviousOneStood)
{
    StubCamera previous;
    StubCamera next;
    initAt(previous, {3, 5, 5});
    // Turned to face +x, so that the hand-over has to carry the rotation too; both cameras were
    // set up with the identity, and a copied position alone would not give equal matrices.
    previous.standAt(m_room, {3, 5, 5}, {1, 0, 0});
    initAt(next, {5, 5, 5});
    // Kept as a copy, to compare with after the call that must change nothing.
    const M43 before = next.getMatrix();
    DumpCapture dump;

    next.takeOver(nullptr);
    EXPECT_EQ(next.getMatrix(), before) << "no previous camera: it stays";

    next.takeOver(&previous);
    EXPECT_EQ(next.getRoom(), m_room);
    EXPECT_EQ(next.getMatrix(), previous.getMatrix());
    // A hand-over to a place where the sphere fits writes nothing to the dump, so the text looked
    // for further down can only come from the second one.
    EXPECT_EQ(dump.take(), "");

    // Half in the wall, too close for its sphere: it stands there all the same and says so.
    previous.standAt(m_room, {0.05f, 5, 5}, {0, 0, 1});
    // With radius 1 at x = 0.05 the sphere reaches from -0.95 to 1.05, deep into the wall; at its
    // former 0.1 it would reach only to -0.05.
    next.setRadius(1.0f);
    EXPECT_NO_THROW(next.takeOver(&previous));
    EXPECT_EQ(next.getRoom(), m_room);
    EXPECT_EQ(next.getMatrix(), previous.getMatrix());
    EXPECT_NE(dump.take().find("the camera stands there all the same"), std::string::npos);
}

TEST_F(DuskfallCameraBaseTest, bothCamerasInitAtTheLevelsPlaceAndTheirReleaseForgetsThem)
{
    // The listener, the settings and the service are handed to the cameras by pointer. They are
    // declared before the cameras and so outlive them, locals being destroyed in reverse order.
    S_Listener listener{{0.0f, 0.0f, 0.0f}, M3(), {0.0f, 0.0f, 0.0f}, 1.0f, 1.0f};
    // Rotation and position in one matrix: its two parts go into the inits, and the whole is
    // compared with what the cameras report.
    const M43 place(lookingAlong({0, 0, 1}), V3(3, 5, 5));
    const auto settings = makeCameraSettings();
    RecordingCameraService service;
    Duskfall_FlyCamera fly;
    Duskfall_PlayerCamera player;
    fly.init(&listener, 0.25f, G_FColor(10, 20, 30, 255), true, G_FColor(40, 50, 60, 255), 5.0f, 50.0f, m_room, place.t,
             place.R);
    // Unlike the fly camera, this one is given no radius, yet the loop below expects 0.25 of both.
    player.init(&listener, G_FColor(10, 20, 30, 255), true, G_FColor(40, 50, 60, 255), 5.0f, 50.0f, m_room, place.t,
                place.R, settings.get(), &service);
    EXPECT_TRUE(fly.isSetUp());
    EXPECT_TRUE(player.isSetUp());
    for (Duskfall_CameraBase* camera :
         {static_cast<Duskfall_CameraBase*>(&fly), static_cast<Duskfall_CameraBase*>(&player)}) {
        // Given after the init, so that the releases further down have an input to forget.
        camera->setControlInput(&m_input);
        EXPECT_TRUE(camera->isInitialised());
        EXPECT_EQ(camera->getMatrix(), place);
        EXPECT_EQ(camera->getTargetRoomTransform(), M43(M3(), V3())) << "nothing followed yet";
        EXPECT_FLOAT_EQ(camera->getRadius(), 0.25f);
        EXPECT_EQ(camera->getFogColour(), G_FColor(40, 50, 60, 255));
        EXPECT_EQ(camera->getCollisionMask(), X_CollisionMask::single(X_CollisionMask::kCamera));
    }
    // Switching collisions off empties the mask, and switching them on again must bring back
    // exactly the camera's own bit.
    fly.setCollisions(false);
    EXPECT_EQ(fly.getCollisionMask(), X_CollisionMask::none);
    fly.setCollisions(true);
    EXPECT_EQ(fly.getCollisionMask(), X_CollisionMask::single(X_CollisionMask::kCamera));

    fly.release();
    player.release();
    EXPECT_FALSE(fly.isSetUp());
    EXPECT_FALSE(player.isSetUp());
    for (Duskfall_CameraBase* camera :
         {static_cast<Duskfall_CameraBase*>(&fly), static_cast<Duskfall_CameraBase*>(&player)}) {
        EXPECT_FALSE(camera->isInitialised());
        EXPECT_EQ(camera->getRoom(), nullptr);
        EXPECT_EQ(camera->getControlInput(), nullptr);
        // The fly and the player camera were both initialised with the local listener, so null
        // here shows that release let go of it.
        EXPECT_EQ(camera->getListener(), nullptr);
    }
}

} // namespace
