#pragma once

// The camera-path service as the objects that start camera paths see it: the CAM_ messages' receivers and the
// level hold it through this interface, the game mode and the follow camera through the service itself. At most
// one thing plays at a time: a keyframed path at a place of its own (absolute), around a level object or a camera
// target (parented, player-parented), on the follow camera's own place (in place), or an attachment to a dynamic
// object. Queries return references valid until what they read changes. Main thread only.

#include "M_Matrix4x3Template.h"
#include "M_Vector3Template.h"
#include "O_String.h"

class X_CameraMessage_AnimateAbsolute;
class X_CameraMessage_AnimateInPlace;
class X_CameraMessage_AnimateParented;
class X_CameraMessage_AnimatePlayerParented;
class X_CameraMessage_AttachToDO;
class X_CameraTarget;
class X_LevelRuntimeObjectBase;
class X_LevelRuntimeRoom;
class X_TimeUpdate;

class X_CameraInterface
{
public:
    using V3 = M_Vector3Template<float>;
    using M3 = M_Matrix3Template<float>;
    using M43 = M_Matrix4x3Template<float>;

    virtual ~X_CameraInterface() = default;

    // Prepares every path and parses the message lines sent when an attachment ends.
    virtual void init(int count, const std::os* texts) = 0;
    virtual bool isAttachedToDO() const = 0;
    virtual bool isAbsolutePathRunning() const = 0;
    virtual bool isParentedPathRunning() const = 0;
    virtual bool isPlayerParentedPathRunning() const = 0;
    virtual bool isInPlacePath() const = 0;
    virtual void stopPath() = 0;
    // Stops what the player may skip.
    virtual void abortPath() = 0;
    // The object leaves the level: a path parented to it stops.
    virtual void objectRemoved(X_LevelRuntimeObjectBase* object) = 0;
    virtual const M43& getProbeTransform() const = 0;
    virtual X_LevelRuntimeRoom* getProbeRoom() const = 0;
    virtual X_LevelRuntimeRoom* getParentRoom() const = 0;
    virtual const V3& getParentPosition() const = 0;
    virtual const V3& getParentTargetPoint() const = 0;
    virtual const M43& getProbeOrientation() const = 0;
    virtual const V3& getPathPosition() const = 0;
    virtual const M43& getPathTransform() const = 0;
    virtual float getPathFade() const = 0;
    // Once a frame, from the follow camera, with the target it follows.
    virtual void update(X_CameraTarget* target, const X_TimeUpdate& clock) = 0;
    virtual void release() = 0;

    // The checks throw X_CameraException_MissingAnimation for a path the shared database lacks.
    virtual void checkAnimateAbsolute(const X_CameraMessage_AnimateAbsolute& message) = 0;
    virtual void animateAbsolute(const X_CameraMessage_AnimateAbsolute& message, X_LevelRuntimeRoom* room,
                                 const V3& origin) = 0;
    virtual void checkAnimateParented(const X_CameraMessage_AnimateParented& message) = 0;
    virtual void animateParented(const X_CameraMessage_AnimateParented& message, X_LevelRuntimeObjectBase* object) = 0;
    virtual void checkAnimatePlayerParented(const X_CameraMessage_AnimatePlayerParented& message) = 0;
    virtual void animatePlayerParented(const X_CameraMessage_AnimatePlayerParented& message,
                                       X_CameraTarget* target) = 0;
    virtual void checkAnimateInPlace(const X_CameraMessage_AnimateInPlace& message) = 0;
    virtual void animateInPlace(const X_CameraMessage_AnimateInPlace& message) = 0;
    virtual void attachToDO(const X_CameraMessage_AttachToDO& message, X_LevelRuntimeObjectBase* object) = 0;

protected:
    X_CameraInterface() = default;
    X_CameraInterface(const X_CameraInterface&) = default;
    X_CameraInterface& operator=(const X_CameraInterface&) = default;
};
