#pragma once

// The camera part of a level object that receives CAM_ messages (a character, a projectile, a dynamic object, a
// camera path): it holds the camera-path service and hands each message's check and start to it. The service is
// observed, never owned; it outlives every object that holds it. Unbound, every forward does nothing.

#include "M_Vector3Template.h"

class X_CameraInterface;
class X_CameraMessage_AnimateAbsolute;
class X_CameraMessage_AnimateInPlace;
class X_CameraMessage_AnimateParented;
class X_CameraMessage_AnimatePlayerParented;
class X_CameraMessage_AttachToDO;
class X_CameraTarget;
class X_LevelRuntimeObjectBase;
class X_LevelRuntimeRoom;

class X_CameraReceiver
{
public:
    X_CameraReceiver() = default;
    ~X_CameraReceiver() { release(); }
    // Objects copy their parts with copy(), never through C++ copying.
    X_CameraReceiver(const X_CameraReceiver&) = delete;
    X_CameraReceiver& operator=(const X_CameraReceiver&) = delete;

    // Releases the part, then holds the service.
    void setImplementation(X_CameraInterface* service)
    {
        release();
        m_service = service;
        m_set = true;
    }
    // Takes the other part's service; nothing when other is this part.
    void copy(const X_CameraReceiver& other)
    {
        if (&other != this) {
            setImplementation(other.m_service);
        }
    }
    // Forgets the service, when one is held.
    void release()
    {
        if (m_set) {
            m_service = nullptr;
            m_set = false;
        }
    }

    bool isSet() const { return m_set; }
    X_CameraInterface* getImplementation() const { return m_service; }

    void checkAnimateAbsolute(const X_CameraMessage_AnimateAbsolute& message);
    void animateAbsolute(const X_CameraMessage_AnimateAbsolute& message, X_LevelRuntimeRoom* room,
                         const M_Vector3Template<float>& origin);
    void checkAnimateParented(const X_CameraMessage_AnimateParented& message);
    void animateParented(const X_CameraMessage_AnimateParented& message, X_LevelRuntimeObjectBase* object);
    void checkAnimatePlayerParented(const X_CameraMessage_AnimatePlayerParented& message);
    void animatePlayerParented(const X_CameraMessage_AnimatePlayerParented& message, X_CameraTarget* target);
    void checkAnimateInPlace(const X_CameraMessage_AnimateInPlace& message);
    void animateInPlace(const X_CameraMessage_AnimateInPlace& message);
    void attachToDO(const X_CameraMessage_AttachToDO& message, X_LevelRuntimeObjectBase* object);

private:
    X_CameraInterface* m_service = nullptr;
    bool m_set = false;
};
