#include "cameras/Duskfall_CameraBase.h"
#include "cameras/Duskfall_FlyCamera.h"
#include "cameras/Duskfall_PlayerCamera.h"
#include "cameras/X_CameraImplementation.h"

#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_TimeUpdate.h"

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
        place(room, there.t, there.R);
        if (isInRoom()) {
            updateRoomMemberships();
        }
    }
}

void Duskfall_CameraBase::levelSetUp(const S_Listener* listener, float radius, const G_FColor& ambientColour, bool fog,
                                     const G_FColor& fogColour, float fogStart, float fogEnd, X_LevelRuntimeRoom* room,
                                     const M43& transform, const Duskfall_CameraConfig* settings,
                                     X_CameraImplementation* service)
{
    init(listener, radius, ambientColour, fog, fogColour, fogStart, fogEnd, room, transform.t, transform.R);
    m_settings = settings;
    m_service = service;
}

void Duskfall_CameraBase::levelCleanUp()
{
    release();
    m_settings = nullptr;
    m_service = nullptr;
}

int Duskfall_PlayerCamera::getClassID() const
{
    return X_ObjectIDImplementation<Duskfall_PlayerCamera>::getClassID();
}

void Duskfall_PlayerCamera::update(X_CameraTarget* target, const X_TimeUpdate& clock)
{
    // Camera paths and attachments move only here, before the camera places itself.
    if (X_CameraImplementation* service = getService()) {
        service->update(target, clock);
    }
    ++m_updateCount;
    m_lastTarget = target;
    m_lastUpdateTime = clock.getTime();
}

int Duskfall_FlyCamera::getClassID() const
{
    return X_ObjectIDImplementation<Duskfall_FlyCamera>::getClassID();
}
