#pragma once

// The camera service of the game world: the camera paths of the shared database, which play over the player's
// camera and the objects that carry cameras. Game-mode services and the objects that carry cameras reach it through
// this class. It plays no path yet; what exists is the life of the service as the game-mode base drives it, with
// counts of its constructions. Main thread only.

#include "O_Exception.h"

#include <string_view>

class X_SharedDBCameraPath;
class X_SharedDBCameraPathContainer;

class X_CameraException : public O_Exception
{
};
class X_CameraException_PathNotFound final : public X_CameraException
{
};

class X_CameraImplementation
{
public:
    // The container is observed and outlives the service.
    explicit X_CameraImplementation(const X_SharedDBCameraPathContainer* cameraPaths);
    virtual ~X_CameraImplementation();
    X_CameraImplementation(const X_CameraImplementation&) = delete;
    X_CameraImplementation& operator=(const X_CameraImplementation&) = delete;

    const X_SharedDBCameraPathContainer* getCameraPaths() const { return m_cameraPaths; }
    // The path of that name. Throws X_CameraException_PathNotFound naming it when the database lacks it.
    const X_SharedDBCameraPath* findPath(std::string_view name) const;

    // Services made since the program started, and those alive now.
    static int getCreatedCount();
    static int getLiveCount();

private:
    const X_SharedDBCameraPathContainer* m_cameraPaths;
};
