/*
 * Passes camera-path messages on to the service in m_service. A path message comes in two steps, a
 * check and a start, and each has its own forward here; attaching to an object has no check. Where
 * a start needs more than the message, the room and origin, the parent object or the camera target
 * goes with it. Nothing is remembered between a check and its start, so keeping their order is up
 * to the caller.
 */
#include "camerainterface/X_CameraReceiver.h"

#include "camerainterface/X_CameraInterface.h"

void X_CameraReceiver::checkAnimateAbsolute(const X_CameraMessage_AnimateAbsolute& message)
{
    // The pointer is tested, not isSet(): after setImplementation(nullptr) the part counts as set
    // but has no service to call.
    if (m_service) {
        m_service->checkAnimateAbsolute(message);
    }
}

void X_CameraReceiver::animateAbsolute(const X_CameraMessage_AnimateAbsolute& message, X_LevelRuntimeRoom* room,
                                       const M_Vector3Template<float>& origin)
{
    if (m_service) {
        m_service->animateAbsolute(message, room, origin);
    }
}

void X_CameraReceiver::checkAnimateParented(const X_CameraMessage_AnimateParented& message)
{
    if (m_service) {
        m_service->checkAnimateParented(message);
    }
}

void X_CameraReceiver::animateParented(const X_CameraMessage_AnimateParented& message, X_LevelRuntimeObjectBase* object)
{
    if (m_service) {
        m_service->animateParented(message, object);
    }
}

void X_CameraReceiver::checkAnimatePlayerParented(const X_CameraMessage_AnimatePlayerParented& message)
{
    if (m_service) {
        m_service->checkAnimatePlayerParented(message);
    }
}

void X_CameraReceiver::animatePlayerParented(const X_CameraMessage_AnimatePlayerParented& message,
                                             X_CameraTarget* target)
{
    if (m_service) {
        m_service->animatePlayerParented(message, target);
    }
}

void X_CameraReceiver::checkAnimateInPlace(const X_CameraMessage_AnimateInPlace& message)
{
    if (m_service) {
        m_service->checkAnimateInPlace(message);
    }
}

void X_CameraReceiver::animateInPlace(const X_CameraMessage_AnimateInPlace& message)
{
    if (m_service) {
        m_service->animateInPlace(message);
    }
}

void X_CameraReceiver::attachToDO(const X_CameraMessage_AttachToDO& message, X_LevelRuntimeObjectBase* object)
{
    if (m_service) {
        m_service->attachToDO(message, object);
    }
}
