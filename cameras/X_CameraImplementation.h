#pragma once

// The camera service of the game world: the cameras of a level, their paths and the camera the player looks
// through. Game-mode services and the objects that carry cameras reach it through this class.

class X_CameraImplementation
{
public:
    X_CameraImplementation() = default;
    X_CameraImplementation(const X_CameraImplementation&) = delete;
    X_CameraImplementation& operator=(const X_CameraImplementation&) = delete;
    virtual ~X_CameraImplementation() = default;
};
