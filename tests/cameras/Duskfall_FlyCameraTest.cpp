// The fly camera steered by the keyboard and the mouse through its input: speeds by real time, the roll keys,
// input taken away, the level side axis, and flying through walls with collisions off.

#include "cameras/Duskfall_FlyCamera.h"

#include "tests/cameras/CameraTestSupport.h"
#include "tests/support/TestWorlds.h"

#include "control/X_InputDeviceKeyboard.h"
#include "control/X_InputSystem.h"
#include "messages/X_TimeUpdate.h"

#include "dinputtest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

namespace {

using namespace cameratest;

// Seconds of one test frame, fed to the input devices and to the clock alike. A speed of 200/30
// units a second thus moves the camera about 0.667 units.
constexpr float kFlyFrame = 0.1f;

// Drives the camera along the whole input path: simulated key and mouse events, the device update
// that reads them, the input system, the fly-camera input on top of it, and last the camera's
// update.
class DuskfallFlyCameraTest : public ::testing::Test
{
protected:
    DuskfallFlyCameraTest()
    {
        DInput_Test::setFocus(true);
        X_InputSystem::enableAll();
        m_input.activate();
        m_flyInput.init(&m_input);
    }
    ~DuskfallFlyCameraTest() override
    {
        // The camera lets go of its room and input while both still exist. The typed keys and the
        // simulated devices are shared by all tests in the process, so they are cleared for the
        // next one.
        m_camera.release();
        X_InputDeviceKeyboard::flushTypedKeys();
        DInput_Test::reset();
    }

    // In the room, looking along the direction, steered by the fly-camera input.
    void standAt(const V3& position, const V3& forward = V3(0, 0, 1), const char* room = "R0")
    {
        m_camera.init(nullptr, 0.25f, {}, false, {}, 0.0f, 0.0f, m_world.room(room), position, lookingAlong(forward));
        // Follows the init, and is repeated at each call, because a test may have taken the input
        // away or set the camera up anew.
        m_camera.setControlInput(&m_flyInput);
    }
    void keys(std::initializer_list<int> scanCodes, bool down)
    {
        for (const int key : scanCodes) {
            // The stamp grows by one with each event and runs on between calls, so that no two
            // events of a test share one.
            DInput_Test::key(key, down, m_stamp++);
        }
    }
    // The devices read, then the camera flies for a frame of real time.
    void frame(float timeScale = 1.0f)
    {
        // The order matters: key and mouse events reach the camera only once the devices have been
        // read, and the scale has to be set before the clock advances for this frame to be scaled.
        X_InputSystem::update(kFlyFrame);
        m_clock.setScale(timeScale);
        m_clock.advance(kFlyFrame);
        m_camera.update(nullptr, m_clock);
    }

    CameraWorld m_world{testworld::corridor(2, 4.0f, false)};
    X_InputSystem m_input{nullptr, nullptr};
    Duskfall_FlyCameraInput m_flyInput;
    X_TimeUpdate m_clock;
    DWORD m_stamp = 1;
    // Declared last and so destroyed first, before the world and the inputs it points to.
    Duskfall_FlyCamera m_camera;
};

TEST_F(DuskfallFlyCameraTest, theArrowKeysFlyByRealTimeShiftFasterCtrlSlower)
{
    using In = Duskfall_FlyCameraInput;
    struct Row
    {
        const char* name;
        std::initializer_list<int> held;
        float timeScale;
        V3 perSecond;
    };
    // Looking along +z the side axis is +x, so right is positive x. In one frame the plain speed
    // gives 0.667 units, Shift 1.333 and Ctrl 0.133. The bullet-time row expects the full 0.667,
    // where scaled time would give 0.167.
    const Row rows[] = {
        {"up arrow", {In::kKeyForward}, 1.0f, V3(0, 0, 200.0f / 30.0f)},
        {"right Shift", {In::kKeyForward, In::kKeyFaster}, 1.0f, V3(0, 0, 200.0f / 15.0f)},
        {"right Ctrl", {In::kKeyForward, In::kKeySlower}, 1.0f, V3(0, 0, 200.0f / 150.0f)},
        {"both: Shift wins", {In::kKeyForward, In::kKeyFaster, In::kKeySlower}, 1.0f, V3(0, 0, 200.0f / 15.0f)},
        {"bullet time", {In::kKeyForward}, 0.25f, V3(0, 0, 200.0f / 30.0f)},
        {"down arrow", {In::kKeyBack}, 1.0f, V3(0, 0, -200.0f / 30.0f)},
        {"left arrow", {In::kKeyLeft}, 1.0f, V3(-200.0f / 30.0f, 0, 0)},
        {"right arrow", {In::kKeyRight}, 1.0f, V3(200.0f / 30.0f, 0, 0)},
    };
    const V3 start(5, 5, 5);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        standAt(start);
        keys(row.held, true);
        frame(row.timeScale);
        keys(row.held, false);
        // Lets the devices read the key releases before the next row. The camera is not updated,
        // so the position measured below is still that of the one frame.
        X_InputSystem::update(kFlyFrame);
        const V3 moved = m_camera.getPosition() - start;
        EXPECT_NEAR(moved.x, row.perSecond.x * kFlyFrame, 1e-4f);
        EXPECT_NEAR(moved.y, 0.0f, 1e-4f);
        EXPECT_NEAR(moved.z, row.perSecond.z * kFlyFrame, 1e-4f);
    }
}

TEST_F(DuskfallFlyCameraTest, aHeldRollKeyTiltsAQuarterTurnAtOnceAndReleasedItStraightens)
{
    using In = Duskfall_FlyCameraInput;
    // The side axis' height for each key, about 1 or -1. Their product is negative only if the
    // signs differ, which leaves open which key tilts which way.
    float tilts[2] = {};
    int i = 0;
    for (const int key : {In::kKeyRollLeft, In::kKeyRollRight}) {
        SCOPED_TRACE(key);
        standAt(V3(5, 5, 5));
        keys({key}, true);
        frame();
        tilts[i] = m_camera.getMatrix().R.row[0].y;
        EXPECT_NEAR(std::fabs(tilts[i]), 1.0f, 1e-5f) << "the side axis stands upright";
        EXPECT_NEAR(m_camera.getMatrix().R.row[2].z, 1.0f, 1e-5f) << "about the forward axis";
        keys({key}, false);
        // One frame is enough to go back: the devices read the release, and the same update
        // straightens the camera.
        frame();
        EXPECT_NEAR(m_camera.getMatrix().R.row[0].x, 1.0f, 1e-5f) << "straight again";
        ++i;
    }
    EXPECT_LT(tilts[0] * tilts[1], 0.0f) << "the two keys tilt opposite ways";
}

TEST_F(DuskfallFlyCameraTest, withoutItsInputItStandsAndAHeldRollStays)
{
    using In = Duskfall_FlyCameraInput;
    standAt(V3(5, 5, 5));
    keys({In::kKeyRollLeft}, true);
    frame();
    const M43 tilted = m_camera.getMatrix();
    // Roll released, forward pressed and mouse moved: each of these would change the matrix if the
    // camera still read its input.
    keys({In::kKeyRollLeft}, false);
    keys({In::kKeyForward}, true);
    DInput_Test::mouseMove(40, 10);

    m_input.deactivate(); // a menu or the console holds the input
    frame();
    EXPECT_EQ(m_camera.getMatrix(), tilted);
    // Active again, so that in the second half only the missing input can hold the camera still.
    m_input.activate();
    m_camera.setControlInput(nullptr); // the input back with the player
    frame();
    EXPECT_EQ(m_camera.getMatrix(), tilted);
    // The roll key has long been released, but the camera never got to read that, so the angle
    // stays at the left key's negative value.
    EXPECT_FLOAT_EQ(m_camera.getRollAngle(), -Duskfall_FlyCamera::kRollAngle);
}

TEST_F(DuskfallFlyCameraTest, theMouseTurnsItKeepingTheSideAxisLevelAndNoMovementReLevelsNothing)
{
    // Tilted by hand: with the mouse still the tilt stays.
    M3 leaning = lookingAlong(V3(0, 0, 1));
    // About the forward axis by 0.3 radians, which lifts or lowers the end of the side axis by sin
    // 0.3, about 0.296. The mouse movement below has to bring that to 0.
    leaning.rotateAboutRow(2, 0.3f);
    m_camera.init(nullptr, 0.25f, {}, false, {}, 0.0f, 0.0f, m_world.room("R0"), V3(5, 5, 5), leaning);
    m_camera.setControlInput(&m_flyInput);
    frame();
    // Compared exactly: a frame without movement must not even rebuild the rotation with rounding
    // errors.
    EXPECT_EQ(m_camera.getMatrix().R, leaning);

    DInput_Test::mouseMove(60, -25);
    frame();
    const M3& turned = m_camera.getMatrix().R;
    EXPECT_GT(std::fabs(turned.row[2].x), 1e-3f) << "it turned";
    EXPECT_NEAR(turned.row[0].y, 0.0f, 1e-5f) << "the side axis is level";
    // Turning and levelling must leave a rotation without scale, so each axis keeps length 1.
    for (int r = 0; r < 3; ++r) {
        EXPECT_NEAR(turned.row[r].length(), 1.0f, 1e-3f);
    }
}

// With Shift the camera covers 1.333 units a frame, 4 in three frames: from x = 8 to 12, well past
// the wall at 10 unless that stops it. Starting at z = 8.5, its sphere of radius 0.25 is clear of
// the opening, which ends at 7; at z = 5 it goes through the middle.
TEST_F(DuskfallFlyCameraTest, withCollisionsOffItFliesThroughWallsAndStillChangesRoomsAtExits)
{
    using In = Duskfall_FlyCameraInput;
    struct Row
    {
        const char* name;
        bool collisions;
        V3 start;
        const char* room;
        bool beyondTheWall;
    };
    // The wall between the rooms lies at x = 10; the exit's opening spans z 3..7 around (10, 5, 5).
    const Row rows[] = {
        {"collisions on, at the wall", true, V3(8, 5, 8.5f), "R0", false},
        {"collisions off, through the wall", false, V3(8, 5, 8.5f), "R0", true},
        {"collisions off, through the exit", false, V3(8, 5, 5), "R1", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        standAt(row.start, V3(1, 0, 0));
        // Set in every row, also to on, so that no row depends on the one before it.
        m_camera.setCollisions(row.collisions);
        keys({In::kKeyForward, In::kKeyFaster}, true);
        for (int i = 0; i < 3; ++i) {
            frame();
        }
        keys({In::kKeyForward, In::kKeyFaster}, false);
        X_InputSystem::update(kFlyFrame);
        // Beyond the solid wall the camera still belongs to R0, at x = 12 in that room's frame;
        // only the way through the exit hands it to R1, where the same spot is x = 2.
        EXPECT_EQ(m_camera.getRoom(), m_world.room(row.room));
        // The second room's frame starts at x = 10.
        const float x = m_camera.getPosition().x + (m_camera.getRoom() == m_world.room("R1") ? 10.0f : 0.0f);
        // Compares both ways: the row with collisions must stay short of the wall, the others must
        // be past it.
        EXPECT_EQ(x > 10.0f, row.beyondTheWall) << x;
    }
}

} // namespace
