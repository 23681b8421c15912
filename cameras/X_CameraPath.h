#pragma once

// The playable form of one camera path of the shared database: the camera's keyframe track read from the path's
// keyframe file, its fades, the messages bound to frames of its animation and the messages sent when it ends. The
// camera-path service owns one per path for the whole run and plays at most one at a time. A camera path receives
// CAM_AnimateAbsolute itself: sent from its exit messages through "this", it starts the next absolute path where
// the camera stands. Paths play in real time. Main thread only.

#include "camerainterface/X_CameraReceiver.h"

#include "animationmessages/X_AnimationMessagePlayer.h"
#include "kf2/KF_NodeKeyframes.h"
#include "kf2/KF_ObjectAnimation.h"
#include "messages/X_MessageNameTable.h"
#include "messages/X_ObjectID.h"

#include "M_Matrix4x3Template.h"

#include <memory>
#include <vector>

class X_AnimationMessages;
class X_CameraInterface;
class X_CameraMessage_AnimateAbsolute;
class X_Message;
class X_SharedDBCameraPath;
class X_TimeUpdate;

class X_CameraPath : public X_CameraReceiver
{
public:
    using M43 = M_Matrix4x3Template<float>;

    // Keeps the last camera track the keyframe reader hands over: the track of a node the loaded object lacks.
    class CopyKeyframeAnimation final : public KF2::KF_ObjectKeyframeAnimationCallback
    {
    public:
        void onTrack(int animation, KF2::KF_NodeKeyframes* track) override;
        KF2::KF_NodeKeyframes& getTrack() { return m_track; }

    private:
        KF2::KF_NodeKeyframes m_track;
    };

    X_CameraPath();
    ~X_CameraPath();
    X_CameraPath(const X_CameraPath&) = delete;
    X_CameraPath& operator=(const X_CameraPath&) = delete;

    // Releases, binds the receiver part to the owner and reads the camera's track from the item's keyframe file
    // (from the item's directory, the working directory restored on every way out). Throws
    // X_CameraException_NoKeyframeAnimation without a camera track, X_CameraException_FadesLongerThanAnimation
    // when the fades outlast the animation, and what the keyframe reader throws; the path is then released.
    void load(X_CameraInterface* owner, const X_SharedDBCameraPath* item);
    // Builds the animation messages and parses the exit messages; once, after every path was loaded. Throws what
    // the animation-message table and the parser throw.
    void prepare();
    void release();
    bool isLoaded() const { return m_loaded; }

    // Plays from time 0, identity transform.
    void start();
    // The transform becomes the track's sample at the path's time, with no time passing and no message sent.
    void sampleTrack();
    // Moves by the update's real time, sending the animation messages of the frames passed; past the end of a
    // path that does not loop it finishes and answers false, the transform keeping its last sample.
    bool advance(const X_TimeUpdate& update);
    // Sends the exit messages, then stops; called again from one of them, it does nothing.
    void finish();
    bool isRunning() const { return m_running; }

    const M43& getTransform() const { return m_transform; }
    // The weight of the path against the follow camera's own place, 0..1 over the fades; 1 for a looping path.
    float getFade() const;
    bool isAbortable() const;
    float getTime() const { return m_time; }
    float getEndTime() const { return m_endTime; }
    bool isLooping() const;
    const X_SharedDBCameraPath* getItem() const { return m_item; }
    X_ObjectID getID() const { return m_id; }
    X_CameraInterface* getOwner() const { return m_owner; }
    int getExitMessageCount() const { return static_cast<int>(m_exitMessages.size()); }

    // CAM_AnimateAbsolute sent to the path: the next absolute path, in the room of the probe's level whose name
    // equals the message's exactly.
    void onAnimateAbsolute(const X_CameraMessage_AnimateAbsolute& message);
    void checkAnimateAbsoluteMessage(const X_CameraMessage_AnimateAbsolute& message);

private:
    void readKeyframes(X_CameraInterface* owner, const X_SharedDBCameraPath* item);
    void restartMessages();

    X_ObjectID m_id;
    X_MessageNameTable m_names;
    const X_SharedDBCameraPath* m_item = nullptr;
    X_CameraInterface* m_owner = nullptr;
    KF2::KF_NodeKeyframes m_track;
    X_AnimationMessagePlayer m_messagePlayer;
    std::unique_ptr<X_AnimationMessages> m_animationMessages;
    std::vector<X_Message*> m_exitMessages;
    bool m_running = false;
    bool m_finishing = false;
    float m_endTime = 0.0f;
    float m_loopStartTime = 0.0f;
    float m_time = 0.0f;
    M43 m_transform;
    bool m_loaded = false;
};
