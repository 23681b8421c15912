/*
 * Plays one camera track together with the messages timed to it. The order is load, which reads
 * the track and checks its length, then prepare, which parses the messages, then start and
 * repeated advance calls until finish sends the exit messages. m_time drives the message player,
 * the sampled transform and the fade alike. release undoes load and prepare, and load calls it
 * first, so a path can be loaded again.
 */
#include "cameras/X_CameraPath.h"

#include "camerainterface/X_CameraInterface.h"
#include "camerainterface/X_CameraMessage.h"
#include "cameras/X_CameraException.h"

#include "animationmessages/X_AnimationMessages.h"
#include "messages/X_Dump.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_TimeUpdate.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "shareddb/X_SharedDBCameraPath.h"

#include "O_File.h"
#include "O_Script.h"
#include "O_String.h"

namespace {
// Uninstalls the reader's hook on every way out of a load.
class CameraTrackHookScope
{
public:
    // The destructor sets no hook rather than the earlier one, so two of these must not be nested.
    explicit CameraTrackHookScope(KF2::KF_ObjectKeyframeAnimationCallback* hook)
    {
        KF2::setObjectKeyframeAnimationCallback(hook);
    }
    ~CameraTrackHookScope() { KF2::setObjectKeyframeAnimationCallback(nullptr); }
    CameraTrackHookScope(const CameraTrackHookScope&) = delete;
    CameraTrackHookScope& operator=(const CameraTrackHookScope&) = delete;
};
} // namespace

void X_CameraPath::CopyKeyframeAnimation::onTrack(int, KF2::KF_NodeKeyframes* track)
{
    m_track.copyFrom(*track);
}

X_CameraPath::X_CameraPath() = default;

X_CameraPath::~X_CameraPath()
{
    release();
}

void X_CameraPath::load(X_CameraInterface* owner, const X_SharedDBCameraPath* item)
{
    release();
    setImplementation(owner);
    try {
        readKeyframes(owner, item);
    } catch (...) {
        release();
        throw;
    }
}

void X_CameraPath::readKeyframes(X_CameraInterface* owner, const X_SharedDBCameraPath* item)
{
    // Set before anything can throw, because release skips its cleanup while this is false.
    m_loaded = true;
    m_item = item;
    m_owner = owner;
    // Stands outside the block so that the copied track outlives the reader.
    CopyKeyframeAnimation camera;
    {
        const CameraTrackHookScope hook(&camera);
        const O_FileDirectoryChange directory(item->getDirectory().c_str());
        KF2::KF_ObjectAnimation reader;
        const O_ScriptLock lock(item->getScript(), item->getName().c_str());
        reader.readScriptParameters(item->getScript(), X_SharedDBCameraPath::getAnimationSetBlockName().c_str());
    }
    if (!camera.getTrack().isValid() || !camera.getTrack().getKeys()) {
        O_Exception::raise<X_CameraException_NoKeyframeAnimation>(
            "Camera: No keyframe animation chunk found from \"%s\"", o_printable(item->getName()).c_str());
    }
    m_track.copyFrom(camera.getTrack());
    const int frameRate = m_track.getFrameRate();
    // 150 frames at a rate of 30 give an end time of 5, and a loop start at frame 60 gives 2. A
    // rate of zero or less skips the division and leaves both times as they were.
    if (frameRate > 0) {
        m_endTime = static_cast<float>(m_track.getKeys()->frameCount) / static_cast<float>(frameRate);
        m_loopStartTime = static_cast<float>(m_track.getKeys()->loopStart) / static_cast<float>(frameRate);
    }
    // Keeps the two ramps of getFade from overlapping: on a path of 5, fades of 2 and 3 pass,
    // while 3 and 2.5 are refused.
    if (item->getFadeInTime() + item->getFadeOutTime() > m_endTime) {
        O_Exception::raise<X_CameraException_FadesLongerThanAnimation>(
            "Camera: fade in/out times are longer than animation in camera path \"%s\"",
            o_printable(item->getName()).c_str());
    }
    m_id = X_ObjectIDImplementation<X_CameraPath>::instance().allocateID(this);
    m_names.bind(m_id, "this");
}

// Needs a successful load, since it reads m_item and the names bound there. The exit messages are
// appended, so it should run once per load.
void X_CameraPath::prepare()
{
    m_animationMessages = std::make_unique<X_AnimationMessages>(*m_item->getAnimationSet(),
                                                                m_item->getScript()->getScriptName(), m_names);
    m_messagePlayer.start();
    m_messagePlayer.setOwner(&m_names);
    m_messagePlayer.setOwnerID(m_id);
    restartMessages();
    for (int i = 0; i < m_item->getExitMessageCount(); ++i) {
        m_exitMessages.push_back(
            X_Message::parseOrReportWithNames(m_item->getExitMessage(i).c_str(), m_names, m_item->getName().c_str()));
    }
}

void X_CameraPath::restartMessages()
{
    if (!m_animationMessages) {
        return;
    }
    const KF2::KF_MatrixKeys* keys = m_track.getKeys();
    m_messagePlayer.setAnimationAt(m_animationMessages.get(), m_time, 0, m_endTime, m_loopStartTime,
                                   static_cast<float>(m_track.getFrameRate()),
                                   keys ? static_cast<float>(keys->frameCount) : 0.0f);
}

void X_CameraPath::release()
{
    if (m_loaded) {
        // The player is stopped before the messages it was pointed at are destroyed.
        m_messagePlayer.stop();
        m_animationMessages.reset();
        for (X_Message* message : m_exitMessages) {
            X_Message::release(message);
        }
        m_exitMessages.clear();
        m_names.removeAll();
        if (m_id.isValid()) {
            X_ObjectIDImplementation<X_CameraPath>::instance().freeID(m_id);
        }
        m_track.release();
        m_loaded = false;
        m_id = X_ObjectID();
        m_item = nullptr;
        m_owner = nullptr;
        m_running = false;
        m_endTime = 0.0f;
        m_loopStartTime = 0.0f;
        m_time = 0.0f;
        m_transform = M43();
    }
    X_CameraReceiver::release();
}

void X_CameraPath::start()
{
    m_time = 0.0f;
    // Comes after m_time is reset, because the player is set to the time it finds there.
    restartMessages();
    m_transform = M43();
    m_running = true;
}

void X_CameraPath::sampleTrack()
{
    m_track.sampleAtTime(m_transform, m_time);
}

bool X_CameraPath::isLooping() const
{
    const KF2::KF_MatrixKeys* keys = m_track.getKeys();
    return keys && keys->looping;
}

bool X_CameraPath::advance(const X_TimeUpdate& update)
{
    const float realDelta = update.getRealDelta();
    m_time += realDelta;
    // The exact end time is still sampled; only a later one finishes the path. On a looping track
    // m_time goes on growing past the end and is not wrapped here.
    if (m_time > m_endTime && !isLooping()) {
        finish();
        return false;
    }
    if (m_animationMessages) {
        const X_TimeUpdate step(realDelta, update.getRealTime(), 1.0f);
        m_messagePlayer.update(step, realDelta);
    }
    m_track.sampleAtTime(m_transform, m_time);
    // False if one of the messages just played has stopped this path.
    return m_running;
}

void X_CameraPath::finish()
{
    // An exit message that starts the next path stops this one from inside this loop: the messages go out once.
    if (m_finishing) {
        return;
    }
    m_finishing = true;
    // Resets the flag even when a send throws; otherwise later calls would return at once and the
    // exit messages would stay unsent.
    struct Finishing
    {
        bool& flag;
        ~Finishing() { flag = false; }
    } finishing{m_finishing};
    for (X_Message* message : m_exitMessages) {
        X_MessageQueue::send(message, m_id, &m_names);
    }
    m_running = false;
}

float X_CameraPath::getFade() const
{
    if (isLooping()) {
        return 1.0f;
    }
    const float fadeIn = m_item ? m_item->getFadeInTime() : 0.0f;
    const float fadeOut = m_item ? m_item->getFadeOutTime() : 0.0f;
    // With an end time of 5, a fade in of 1 and a fade out of 2, time 0.25 gives 0.25, time 2
    // gives 1 and time 4 gives (5 - 4) / 2 = 0.5. A fade in of 0 doesn't get as far as the
    // division.
    if (fadeIn > m_time) {
        return m_time / fadeIn;
    }
    if (m_endTime - fadeOut < m_time) {
        return (m_endTime - m_time) / fadeOut;
    }
    return 1.0f;
}

bool X_CameraPath::isAbortable() const
{
    return m_item && m_item->isAbortable();
}

void X_CameraPath::checkAnimateAbsoluteMessage(const X_CameraMessage_AnimateAbsolute& message)
{
    checkAnimateAbsolute(message);
}

void X_CameraPath::onAnimateAbsolute(const X_CameraMessage_AnimateAbsolute& message)
{
    X_CameraInterface* owner = getImplementation();
    // The room is looked up from the probe's room, so an absolute path must still be current. That
    // holds when a path runs out in advance, but stopPath clears the state before its messages go
    // out, so a start among those is turned away here.
    if (!owner || !owner->isAbsolutePathRunning()) {
        X_Dump::printf("Absolute path was not active while trying to start consecutive camera path\n");
        return;
    }
    X_LevelRuntimeRoom* probeRoom = owner->getProbeRoom();
    const int count = probeRoom ? probeRoom->getRoomCount() : 0;
    for (int i = 0; i < count; ++i) {
        X_LevelRuntimeRoom* room = probeRoom->getRoomByIndex(i);
        if (*room->getName() == message.getRoomName()) {
            static const M_Vector3Template<float> kRoomOrigin;
            animateAbsolute(message, room, kRoomOrigin);
            return;
        }
    }
    X_Dump::printf("Room %s not found\n", o_printable(message.getRoomName()).c_str());
}

X_REGISTER_MESSAGE_RECEIVER(X_CameraPath, X_CameraMessage_AnimateAbsolute, &X_CameraPath::onAnimateAbsolute,
                            &X_CameraPath::checkAnimateAbsoluteMessage);
