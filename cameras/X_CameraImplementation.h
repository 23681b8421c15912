#pragma once

// The camera service of the game world: the camera paths of the shared database, which play over the player's
// camera and the objects that carry cameras. Game-mode services and the objects that carry cameras reach it through
// this class. It plays no path yet: it finds paths by name, answers whether one plays (none does unless set) and
// counts its constructions. Main thread only.

#include "O_Exception.h"

#include "O_String.h"

#include <string_view>
#include <vector>

class X_CameraMessage_AnimatePlayerParented;
class X_Character;
class X_SharedDBCameraPath;
class X_SharedDBCameraPathContainer;

class X_CameraException : public O_Exception
{
};
class X_CameraException_MissingAnimation final : public X_CameraException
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
    // The path of that name. Throws X_CameraException_MissingAnimation naming it when the database lacks it.
    const X_SharedDBCameraPath* findPath(std::string_view name) const;

    // Whether a path plays: one at a place of its own, one parented to a character, one attached to a dynamic
    // object. No path plays until the paths come; a test may set them.
    bool isAbsolutePathRunning() const { return m_absoluteRunning; }
    bool isParentedPathRunning() const { return m_parentedRunning; }
    bool isAttachedToDO() const { return m_attachedToDO; }
    // A path at a place, around a character or on a dynamic object holds the view.
    bool isPathRunning() const { return m_absoluteRunning || m_parentedRunning || m_attachedToDO; }
    void setRunningPaths(bool absolute, bool parented, bool attachedToDO);
    // Ends whatever path plays.
    void stopPath();
    // Ends a path that the player may skip; none plays yet, so it only counts the requests.
    void abortPath() { ++m_abortRequests; }
    int getAbortRequests() const { return m_abortRequests; }

    // The message lines sent when a camera attached to a dynamic object lets go of it (the camera settings'
    // DOExitMessages), kept as texts until paths run.
    void init(int count, const std::os* texts);
    const std::vector<std::os>& getExitMessages() const { return m_exitMessages; }

    // The check a CAM_AnimatePlayerParented passes before its path starts: the path exists. Throws
    // X_CameraException_MissingAnimation naming it.
    void checkAnimatePlayerParented(const X_CameraMessage_AnimatePlayerParented& message) const;

    // A character leaves the level: no path may follow it any longer. Noted until paths run (observed).
    void objectRemoved(const X_Character* object) { m_removedObjects.push_back(object); }
    const std::vector<const X_Character*>& getRemovedObjects() const { return m_removedObjects; }

    // Services made since the program started, and those alive now.
    static int getCreatedCount();
    static int getLiveCount();

private:
    const X_SharedDBCameraPathContainer* m_cameraPaths;
    bool m_absoluteRunning = false;
    bool m_parentedRunning = false;
    bool m_attachedToDO = false;
    int m_abortRequests = 0;
    std::vector<std::os> m_exitMessages;
    std::vector<const X_Character*> m_removedObjects;
};
