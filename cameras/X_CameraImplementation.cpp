/*
 * Plays camera paths and attachments as a small state machine held in m_currentPath and a few
 * flags: a current path with neither m_parented nor m_inPlace is absolute, and an attachment runs
 * with no current path. A start goes through stopPath, which clears that state, and then sets its
 * own flags. update picks its branch from them and calls stopPath when the path or attachment has
 * run out. Messages sent along the way can start another path from inside these calls, so update
 * compares m_currentPath again after advancing.
 */
#include "cameras/X_CameraImplementation.h"

#include "camerainterface/X_CameraMessage.h"
#include "cameras/X_CameraPath.h"
#include "characters/X_CameraTarget.h"
#include "characters/X_Crosshair.h"

#include "messages/X_Dump.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_TimeUpdate.h"
#include "runtime/X_LevelRuntimeCollisionInfo.h"
#include "shareddb/X_SharedDBCameraPath.h"

#include "O_String.h"

#include <string>

namespace {
int sCameraServicesCreated = 0;
int sCameraServicesLive = 0;
} // namespace

X_CameraImplementation::X_CameraImplementation(const X_SharedDBCameraPathContainer* cameraPaths)
    : m_cameraPaths(cameraPaths)
{
    // Counted after the paths have loaded: a constructor that throws doesn't run the destructor,
    // so counting earlier would leave the live count one too high.
    createPaths();
    ++sCameraServicesCreated;
    ++sCameraServicesLive;
}

X_CameraImplementation::~X_CameraImplementation()
{
    --sCameraServicesLive;
    destroyPaths();
}

int X_CameraImplementation::getCreatedCount()
{
    return sCameraServicesCreated;
}

int X_CameraImplementation::getLiveCount()
{
    return sCameraServicesLive;
}

void X_CameraImplementation::createPaths()
{
    const int count = m_cameraPaths ? m_cameraPaths->getCount() : 0;
    try {
        m_paths.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            // Stored before it is loaded, so index i here matches item i of the container, which
            // findPath relies on.
            m_paths.push_back(std::make_unique<X_CameraPath>());
            m_paths.back()->load(this, m_cameraPaths->getItem(i));
        }
    } catch (...) {
        destroyPaths();
        throw;
    }
}

// Sends no exit messages itself, unlike stopPath. m_currentPath is cleared before the paths it
// points into are destroyed.
void X_CameraImplementation::destroyPaths()
{
    for (X_Message* message : m_doExitMessages) {
        X_Message::release(message);
    }
    m_doExitMessages.clear();
    m_exitMessageTexts.clear();
    m_currentPath = nullptr;
    m_paths.clear();
    m_probe.release();
    m_parentObject = nullptr;
    m_cameraTarget = nullptr;
    m_parented = m_playerParented = m_inPlace = m_attachedToDO = false;
    m_attachTimeLeft = 0.0f;
    m_attachAbortable = false;
}

X_CameraPath* X_CameraImplementation::findPath(std::string_view name) const
{
    int index = -1;
    if (!m_cameraPaths || !m_cameraPaths->findIndex(name, index) || index < 0 || index >= getPathCount()) {
        O_Exception::raise<X_CameraException_MissingAnimation>("Camerapath \"%s\" not found from sharedDB",
                                                               o_printable(name).c_str());
    }
    return m_paths[static_cast<std::size_t>(index)].get();
}

void X_CameraImplementation::init(int count, const std::os* texts)
{
    for (const auto& path : m_paths) {
        path->prepare();
    }
    // Null texts add nothing. The messages are appended, so calling init twice would send each of
    // them twice when an attachment ends.
    for (int i = 0; texts && i < count; ++i) {
        m_doExitMessages.push_back(X_Message::parseOrReport(texts[i].c_str(), "X_CameraImplementation"));
        m_exitMessageTexts.push_back(texts[i]);
    }
}

bool X_CameraImplementation::isAbsolutePathRunning() const
{
    return m_currentPath && !m_parented && !m_inPlace;
}

bool X_CameraImplementation::isParentedPathRunning() const
{
    if (!m_currentPath || !m_parented) {
        return false;
    }
    if (m_playerParented) {
        return m_cameraTarget != nullptr;
    }
    // The object is watched rather than owned: once it is out of its room this turns false, and
    // the next update ends the path.
    return m_parentObject && m_parentObject->isInitialised() && m_parentObject->isInRoom();
}

void X_CameraImplementation::stopPath()
{
    X_Crosshair::setCameraPathPlaying(false);
    const bool wasAttached = m_attachedToDO;
    X_CameraPath* path = m_currentPath;
    m_attachedToDO = false;
    m_attachTimeLeft = 0.0f;
    m_currentPath = nullptr;
    m_probe.release();
    m_parentObject = nullptr;
    m_cameraTarget = nullptr;
    m_parented = m_playerParented = m_inPlace = false;
    // Last: a handler of these messages may start the next path.
    if (wasAttached) {
        for (X_Message* message : m_doExitMessages) {
            X_MessageQueue::send(message, X_ObjectID());
        }
    }
    // A path that ran out in advance has already finished and is skipped here. One that is cut
    // short still sends its exit messages through finish.
    if (path && path->isRunning()) {
        path->finish();
    }
}

void X_CameraImplementation::abortPath()
{
    // In-place paths are not ended by an abort. m_attachAbortable keeps its last value after a
    // stop, so it counts only together with m_attachedToDO.
    if ((m_currentPath && !m_inPlace && m_currentPath->isAbortable()) || (m_attachedToDO && m_attachAbortable)) {
        stopPath();
    }
}

void X_CameraImplementation::objectRemoved(X_LevelRuntimeObjectBase* object)
{
    // An attachment is not ended here, as it leaves m_parented false; update ends it once the
    // probe is in no room.
    if (m_currentPath && m_parented && !m_playerParented && m_parentObject == object) {
        stopPath();
    }
}

X_LevelRuntimeRoom* X_CameraImplementation::getParentRoom() const
{
    if (m_playerParented) {
        return m_cameraTarget ? m_cameraTarget->getTargetRoom() : nullptr;
    }
    // Also answers for an attachment, since attachToDO sets m_parentObject.
    return m_parentObject ? m_parentObject->getRoom() : nullptr;
}

const X_CameraInterface::V3& X_CameraImplementation::getParentPosition() const
{
    if (m_playerParented) {
        return m_cameraTarget ? m_cameraTarget->getTargetMatrix().t : V3::zero();
    }
    return m_parentObject ? m_parentObject->getPosition() : V3::zero();
}

const X_CameraInterface::V3& X_CameraImplementation::getParentTargetPoint() const
{
    if (m_playerParented) {
        return m_cameraTarget ? m_cameraTarget->getCameraPoint() : V3::zero();
    }
    return m_parentObject ? m_parentObject->getPosition() : V3::zero();
}

const X_CameraInterface::V3& X_CameraImplementation::getPathPosition() const
{
    return getPathTransform().t;
}

const X_CameraInterface::M43& X_CameraImplementation::getPathTransform() const
{
    // Static, because the caller gets a reference that must outlive this call.
    static const M43 kNoPath;
    return m_currentPath ? m_currentPath->getTransform() : kNoPath;
}

float X_CameraImplementation::getPathFade() const
{
    // Only a path around the player's character fades; the others report 1, even if their item has
    // fade times.
    return m_playerParented && m_currentPath ? m_currentPath->getFade() : 1.0f;
}

void X_CameraImplementation::update(X_CameraTarget* target, const X_TimeUpdate& clock)
{
    if (m_attachedToDO) {
        if (m_probe.isInRoom()) {
            // With 0.05 left, a delta of 0.1 gives -0.05 and ends the attachment. A time of 0
            // therefore ends at the first update.
            m_attachTimeLeft -= clock.getDelta();
            if (m_attachTimeLeft <= 0.0f) {
                stopPath();
            }
        } else {
            stopPath();
        }
        return;
    }
    X_CameraPath* path = m_currentPath;
    if (!path) {
        return;
    }
    if (m_inPlace) {
        // A path started by its own messages has taken over and stays.
        if (!path->advance(clock) && m_currentPath == path) {
            stopPath();
        }
        return;
    }
    if (isParentedPathRunning()) {
        // The path belongs to the target it was started with, so a different one, or none, ends
        // it.
        if (m_playerParented && target != m_cameraTarget) {
            stopPath();
            return;
        }
        const bool running = path->advance(clock);
        // If a message changed the current path during advance, the new state is left alone.
        // Otherwise the path stops when it has run out or its parent is gone.
        if (m_currentPath != path || (running && isParentedPathRunning())) {
            return;
        }
        stopPath();
        return;
    }
    if (isAbsolutePathRunning()) {
        updateAbsolute(clock);
        return;
    }
    // Reached when a parented path has lost its object or target: m_parented is still set, so it
    // doesn't count as absolute either.
    stopPath();
}

void X_CameraImplementation::updateAbsolute(const X_TimeUpdate& clock)
{
    X_CameraPath* path = m_currentPath;
    float time = clock.getRealTime();
    float left = clock.getRealDelta();
    while (left > 0.0f) {
        // A real delta of 0.25 is played as 0.1, 0.1 and about 0.05.
        const float step = left <= kAbsoluteStep ? left : kAbsoluteStep;
        const X_TimeUpdate part(step, time, 1.0f);
        left -= step;
        time += step;
        // Read before advance overwrites the transform. The probe is moved by the difference, not
        // set to the track's position, so whatever the level held back stays as an offset.
        const V3 before = path->getTransform().t;
        if (!path->advance(part)) {
            if (m_currentPath == path) {
                stopPath();
            }
            return;
        }
        if (m_currentPath != path) {
            return; // one of its animation messages started another
        }
        stepProbe(path->getTransform().t - before, path->getTransform().R);
    }
}

void X_CameraImplementation::stepProbe(const V3& delta, const M3& orientation)
{
    X_LevelRuntimeCollisionInfo record;
    if (m_probe.moveTo(m_probe.getPosition() + delta, record)) {
        X_Dump::printf("Absolute camera path collides to level\n");
    }
    m_probe.setOrientation(orientation);
}

X_CameraPath* X_CameraImplementation::startPath(const std::os& name)
{
    X_CameraPath* path = findPath(name);
    // Comes after findPath, so an unknown name throws while the running path goes on undisturbed.
    stopPath();
    m_currentPath = path;
    path->start();
    return path;
}

void X_CameraImplementation::checkAnimateAbsolute(const X_CameraMessage_AnimateAbsolute& message)
{
    (void)findPath(message.getPathName());
}

void X_CameraImplementation::animateAbsolute(const X_CameraMessage_AnimateAbsolute& message, X_LevelRuntimeRoom* room,
                                             const V3& origin)
{
    X_CameraPath* path = startPath(message.getPathName());
    m_probe.setUp(kProbeRadius, room, origin, M3::identity(), kProbeFlags);
    m_parented = false;
    X_Crosshair::setCameraPathPlaying(true);
    // The probe stands at the track's first key from the start rather than from the first step: a path started by
    // another's animation messages is drawn once before its first step, and a room's origin is often a corner of
    // it, the view from there mostly outside the room.
    path->sampleTrack();
    // The probe still stands at origin, so the first key's position is itself the step: origin
    // (10,0,0) and key (1,2,0) aim for (11,2,0).
    stepProbe(path->getTransform().t, path->getTransform().R);
}

void X_CameraImplementation::checkAnimateParented(const X_CameraMessage_AnimateParented& message)
{
    (void)findPath(message.getPathName());
}

void X_CameraImplementation::animateParented(const X_CameraMessage_AnimateParented& message,
                                             X_LevelRuntimeObjectBase* object)
{
    startPath(message.getPathName());
    const M43& place = object->getMatrix();
    // The probe is placed once, where the object stands now. update doesn't move it for parented
    // paths; the path's own transform carries the motion.
    m_probe.setUp(kProbeRadius, object->getRoom(), place.t, place.R, kProbeFlags);
    m_parentObject = object;
    m_parented = true;
    m_playerParented = false;
    X_Crosshair::setCameraPathPlaying(true);
}

void X_CameraImplementation::checkAnimatePlayerParented(const X_CameraMessage_AnimatePlayerParented& message)
{
    (void)findPath(message.getPathName());
}

void X_CameraImplementation::animatePlayerParented(const X_CameraMessage_AnimatePlayerParented& message,
                                                   X_CameraTarget* target)
{
    startPath(message.getPathName());
    m_probe.setUp(kProbeRadius, target->getTargetRoom(), target->getCameraPoint(), target->getTargetMatrix().R,
                  kProbeFlags);
    m_cameraTarget = target;
    m_parented = true;
    m_playerParented = true;
    X_Crosshair::setCameraPathPlaying(true);
}

void X_CameraImplementation::checkAnimateInPlace(const X_CameraMessage_AnimateInPlace& message)
{
    (void)findPath(message.getPathName());
}

void X_CameraImplementation::animateInPlace(const X_CameraMessage_AnimateInPlace& message)
{
    // A path that holds the view, or an attachment, wins and the request is dropped without a
    // message. Another in-place path is replaced. The probe and the crosshair flag are not set for
    // this kind.
    if (isAttachedToDO() || isAbsolutePathRunning() || isParentedPathRunning()) {
        return;
    }
    startPath(message.getPathName());
    m_inPlace = true;
}

void X_CameraImplementation::attachToDO(const X_CameraMessage_AttachToDO& message, X_LevelRuntimeObjectBase* object)
{
    // Must come first, as it clears the fields set below and releases the probe.
    stopPath();
    m_attachTimeLeft = message.getTime();
    m_attachAbortable = message.isAbortable();
    m_parentObject = object;
    const M43& place = object->getMatrix();
    m_probe.setUp(kProbeRadius, object->getRoom(), place.t, place.R, kProbeFlags);
    m_probe.placeAtOriginOf(*object);
    // The probe hears of the object's moves from here on, so update has just the time and the room
    // to watch.
    object->addMovementListener(&m_probe);
    m_attachedToDO = true;
    X_Crosshair::setCameraPathPlaying(true);
}
