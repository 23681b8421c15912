/*
 * Turns mouse and keyboard input into the free camera's motion. Each update() takes the last roll
 * off, turns, puts the new roll on and then moves, in that order, so neither the turn nor the move
 * is affected by the tilt. The input class keeps nothing but its owner: it asks the devices at
 * each call, and an absent device reads as no key held and no movement.
 */
#include "cameras/Duskfall_FlyCamera.h"

#include "control/X_InputDeviceKeyboard.h"
#include "control/X_InputDeviceMouse.h"
#include "control/X_InputSystem.h"
#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_TimeUpdate.h"

#include <cfloat>
#include <cmath>

namespace {

bool flyCameraKeyDown(int key)
{
    const X_InputDeviceKeyboard* keyboard = X_InputSystem::getKeyboard();
    return keyboard && keyboard->isKeyDown(key);
}

void flyCameraMouseDelta(float& x, float& y)
{
    x = y = 0.0f;
    if (const X_InputDeviceMouse* mouse = X_InputSystem::getMouse()) {
        mouse->getAxisDelta(x, y);
    }
}

} // namespace

Duskfall_FlyCamera::Duskfall_FlyCamera()
{
    clear();
    release();
}

Duskfall_FlyCamera::~Duskfall_FlyCamera()
{
    release();
}

int Duskfall_FlyCamera::getClassID() const
{
    return X_ObjectIDImplementation<Duskfall_FlyCamera>::getClassID();
}

void Duskfall_FlyCamera::init(const S_Listener* listener, float radius, const G_FColor& ambientColour, bool fogging,
                              const G_FColor& fogColour, float fogStart, float fogEnd, X_LevelRuntimeRoom* room,
                              const V3& position, const M3& orientation)
{
    release();
    try {
        // The base init leaves its own flag and mask set; setUp() runs after it, so m_ready is
        // true only for a camera whose level part is complete.
        Duskfall_CameraBase::init(listener, radius, ambientColour, fogging, fogColour, fogStart, fogEnd, room, position,
                                  orientation);
        setUp();
    } catch (...) {
        release();
        throw;
    }
}

void Duskfall_FlyCamera::setUp()
{
    m_ready = true;
    setCollisions(true);
}

void Duskfall_FlyCamera::release()
{
    if (m_ready) {
        clear();
    }
    Duskfall_CameraBase::release();
}

void Duskfall_FlyCamera::update(X_CameraTarget*, const X_TimeUpdate& clock)
{
    const Duskfall_FlyCameraInput* input = getControlInput();
    // The room test guards the room vector and axes dereferenced below. Returning here leaves
    // m_rollAngle and the tilt together, so the next update that reads the input still knows what
    // to undo.
    if (!input || !input->isEnabled() || !isInRoom()) {
        return;
    }
    // The view axis, row 2, is the axis of the roll and does not change under it, so turning the
    // other two rows back by the same angle restores the level view. Without this a held roll key
    // would add a quarter turn every frame.
    if (std::fabs(m_rollAngle) > FLT_MIN) {
        const M3& current = getMatrix().R;
        M3 undo;
        undo.setRotation(current.row[2], -m_rollAngle);
        setOrientation(M3(M3::rotate(current.row[0], undo), M3::rotate(current.row[1], undo), current.row[2]));
    }
    const V3 up = M3::rotate(*getRoomVector(), *getRoomAxes());
    M43 m = getMatrix();
    const float dt = clock.getRealDelta();
    // An unmodified arrow key gives 1/30, so the camera moves 200/30, about 6.7 units a second.
    // For the mouse, 15 counts in a frame of 0.02 s give 15/150 * 0.02 * 180 = 0.36 radians.
    const float moveScale = dt * 200.0f;
    const float turnScale = dt * 180.0f;
    const float pitch = input->getPitch() * turnScale;
    const float yaw = input->getYaw() * turnScale;
    const float strafe = input->getStrafe() * moveScale;
    const float forward = input->getForward() * moveScale;

    if (std::fabs(pitch) > 1e-5f || std::fabs(yaw) > 1e-5f) {
        const M3 local = m.R * *getRoomAxes();
        M3 pitchRotation;
        pitchRotation.setRotation(V3(1, 0, 0), pitch);
        M3 yawRotation;
        yawRotation.setRotation(V3(0, 1, 0), yaw);
        const M3 turned = yawRotation * (pitchRotation * local);
        // The side axis stays level: what of it points along up goes.
        V3 x = turned.row[0] - up * up.dot(turned.row[0]);
        // Y is built from the view axis and the levelled X, then Z from X and Y. The result is
        // perpendicular again and keeps X level, at the cost of a slight change to the view axis.
        x.normalize();
        V3 y = turned.row[2].cross(x);
        y.normalize();
        V3 z = x.cross(y);
        z.normalize();
        m.R = M3(x, y, z);
        setOrientation(m.R * *getRoomTransform());
    }

    // m was copied after the old roll came off and does not receive the new one, so strafing stays
    // level while a roll key is held.
    m_rollAngle = input->getRoll() * kRollAngle;
    if (std::fabs(m_rollAngle) > FLT_MIN) {
        M3 tilted = getMatrix().R;
        tilted.rotateAboutRow(2, m_rollAngle);
        setOrientation(tilted);
    }

    // Literally the rows of the turned basis, before the room's transform.
    V3 move;
    if (std::fabs(strafe) > 0.001f || std::fabs(forward) > 0.001f) {
        move = m.R.row[2] * forward + m.R.row[0] * strafe;
    }
    if (move.length() > 0.0f) {
        X_LevelRuntimeCollisionInfo record;
        moveAlong(getPosition() + move, record, true);
    }
}

bool Duskfall_FlyCameraInput::isEnabled() const
{
    return m_owner && m_owner->isActive();
}

float Duskfall_FlyCameraInput::getYaw() const
{
    float x = 0.0f, y = 0.0f;
    flyCameraMouseDelta(x, y);
    return x * (1.0f / 150.0f);
}

float Duskfall_FlyCameraInput::getPitch() const
{
    float x = 0.0f, y = 0.0f;
    flyCameraMouseDelta(x, y);
    return y * (1.0f / 150.0f);
}

float Duskfall_FlyCameraInput::getRoll() const
{
    if (flyCameraKeyDown(kKeyRollLeft)) {
        return -1.0f;
    }
    return flyCameraKeyDown(kKeyRollRight) ? 1.0f : 0.0f;
}

float Duskfall_FlyCameraInput::getForward() const
{
    // With both arrows held, forward wins over back; getStrafe() prefers left in the same way.
    if (flyCameraKeyDown(kKeyForward)) {
        return scaleMove(1.0f);
    }
    return flyCameraKeyDown(kKeyBack) ? scaleMove(-1.0f) : 0.0f;
}

float Duskfall_FlyCameraInput::getStrafe() const
{
    if (flyCameraKeyDown(kKeyLeft)) {
        return scaleMove(-1.0f);
    }
    return flyCameraKeyDown(kKeyRight) ? scaleMove(1.0f) : 0.0f;
}

float Duskfall_FlyCameraInput::scaleMove(float x) const
{
    if (flyCameraKeyDown(kKeyFaster)) {
        return x / 15.0f;
    }
    return flyCameraKeyDown(kKeySlower) ? x / 150.0f : x / 30.0f;
}
