/*
 * Adds a set-up flag, a collision mask and a hand-over between cameras to the level camera. init()
 * releases first, so it can be called again on a camera already in use. release() can run
 * repeatedly, and does so from the constructor, a failed init() and the destructor.
 */
#include "cameras/Duskfall_CameraBase.h"

#include "messages/X_Dump.h"
#include "runtime/X_LevelRuntimeRoom.h"

Duskfall_CameraBase::Duskfall_CameraBase()
{
    release();
}

Duskfall_CameraBase::~Duskfall_CameraBase()
{
    release();
}

void Duskfall_CameraBase::init(const S_Listener* listener, float radius, const G_FColor& ambientColour, bool fogging,
                               const G_FColor& fogColour, float fogStart, float fogEnd, X_LevelRuntimeRoom* room,
                               const V3& position, const M3& orientation)
{
    release();
    try {
        X_LevelRuntimeCamera::init(listener, radius, ambientColour, fogging, fogColour, fogStart, fogEnd, room,
                                   position, orientation);
        // Set only once the level camera's init has succeeded. A failure before this is still
        // undone, because release() reaches the level camera whatever the flag says.
        m_initialised = true;
        setCollisionMask(X_CollisionMask::single(X_CollisionMask::kCamera));
    } catch (...) {
        release();
        throw;
    }
}

void Duskfall_CameraBase::release()
{
    if (m_initialised) {
        m_controlInput = nullptr;
        m_initialised = false;
    }
    X_LevelRuntimeCamera::release();
}

void Duskfall_CameraBase::takeOver(X_LevelRuntimeObjectBase* previous)
{
    if (!previous) {
        return;
    }
    X_LevelRuntimeRoom* room = previous->getRoom();
    const M43 there = previous->getMatrix();
    try {
        setInitialPosition(room, there.t, there.R);
    } catch (X_LevelRuntimeObjectBase_Exception_InitialPositionCollides* e) {
        X_Dump::printf("%s: the camera stands there all the same\n", e->getErrorMessage());
        // The refused position is set through place() instead, and the memberships follow only if
        // that left the camera in a room.
        place(room, there.t, there.R);
        if (isInRoom()) {
            updateRoomMemberships();
        }
    }
}
