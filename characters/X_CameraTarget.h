#pragma once

// What a camera or a camera path follows: an object's place in the rooms and the points the follow camera pivots
// on and aims along. The character answers it; cameras hold it only through this interface, so they need nothing
// else of the character. The slots keep this order; none is owned and no one deletes through it.

#include "M_Matrix4x3Template.h"
#include "M_Vector3Template.h"

class X_LevelRuntimeRoom;

class X_CameraTarget
{
public:
    // The world transform: rotation, then position, in the frame of getTargetRoom.
    virtual const M_Matrix4x3Template<float>& getTargetMatrix() const = 0;
    virtual X_LevelRuntimeRoom* getTargetRoom() const = 0;
    // The point the follow camera pivots on, room frame, updated with the crosshair each frame.
    virtual const M_Vector3Template<float>& getCameraPoint() const = 0;
    virtual const M_Vector3Template<float>& getAimOrigin() const = 0;
    virtual const M_Vector3Template<float>& getAimTarget() const = 0;
    // The room vector of the current room; null outside the rooms.
    virtual const M_Vector3Template<float>* getRoomVector() const = 0;
    // True when the active weapon narrows the view (its FOV multiplier is below 1).
    virtual bool isWeaponZoomed() const = 0;

protected:
    X_CameraTarget() = default;
    X_CameraTarget(const X_CameraTarget&) = default;
    X_CameraTarget& operator=(const X_CameraTarget&) = default;
    ~X_CameraTarget() = default;
};
