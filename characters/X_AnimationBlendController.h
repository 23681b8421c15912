#pragma once

// Plays the keyframe animations of one body half of a character on its animated object, restricted to that
// half's bone set: starts animations by cut, by crossfade from a captured pose, or by a crossfade that keeps the
// time or phase of the animation it leaves; blends a secondary animation in by a weight; and turns the movement
// blocks of the animation set into the root translation and rotation of each step. The character's animator
// owns two (upper body, lower body) and the bone sets and poses they use. Main thread only.

#include "characters/X_RootMotionTrack.h"
#include "control/X_AnimationClock.h"

#include "messages/X_TimeUpdate.h"

#include "O_Exception.h"

class O_MemoryFile;
class X_SharedDBAnimationMovement;

namespace KF2 {
class KF_BoneSet;
class KF_Pose;
class KF_VirtualObject;
} // namespace KF2

class X_AnimationBlendControllerException : public O_Exception
{
};
// A saved pose of another node count than the object's: it would pose nodes the object does not have.
class X_AnimationBlendControllerException_PoseCount final : public X_AnimationBlendControllerException
{
};
// A saved number or state no running game writes: not a number, infinite, beyond any level or outside its range.
class X_AnimationBlendControllerException_BadValue final : public X_AnimationBlendControllerException
{
};

class X_AnimationBlendController
{
public:
    using V3 = M_Vector3Template<float>;
    static constexpr int kNone = 2147483647;

    // Observed: the pose crossfades capture into and the bone set (null: every node); the animator owns both.
    X_AnimationBlendController(KF2::KF_Pose* pose, KF2::KF_BoneSet* boneSet);
    X_AnimationBlendController(const X_AnimationBlendController&) = delete;
    X_AnimationBlendController& operator=(const X_AnimationBlendController&) = delete;

    // release, then valid with these two.
    void init(KF2::KF_Pose* pose, KF2::KF_BoneSet* boneSet);
    // A valid controller lets go of its object, bone set and pose and resets.
    void release();
    // The playback back to its start: no animation, clocks at 0, no root motion.
    void reset();
    // Resets, then plays on the object (observed) until detachObject.
    void attachObject(KF2::KF_VirtualObject* object);
    void detachObject() { m_object = nullptr; }
    void setBoneGroup(KF2::KF_BoneSet* boneSet) { m_boneSet = boneSet; }

    // The starts; times in seconds.
    void cut(int animation, float start);
    // Captures the pose and fades from it over crossfadeTime; holding the first frame, the new animation waits
    // at its start until the fade has ended, then plays from 0.
    void crossfade(int animation, float start, float crossfadeTime, bool holdFirstFrame);
    // Fades from the running animation while it keeps playing; the new one starts where the old one stands, at
    // the same time or (keepPhase) the same fraction of its length.
    void crossfadeSynced(int animation, float start, float crossfadeTime, bool keepPhase);
    void cutWithSecondary(int animation, float primaryWeight, int secondary, float start);
    void cutKeepingSecondary(int animation, float start);
    void crossfadeKeepingSecondary(int animation, float start, float crossfadeTime, bool holdFirstFrame);
    // The start an animation request asks for by its blend mode (0 to 5; others do nothing): keepSecondary is the
    // animator's keep, otherPlaybackTime the other half's playback time that mode 5 starts from.
    void startByBlendMode(int blendMode, int animation, float start, float crossfadeTime, bool keepSecondary,
                          float otherPlaybackTime);

    // Per step, in this order: the weights and animations, then advance, updateRootMotion, applyPose.
    void setPrimaryWeight(float weight) { m_primaryWeight = weight; }
    void setSecondaryAnimation(int animation) { m_secondaryAnimation = animation; }
    void setCurrentAnimation(int animation) { m_currentAnimation = animation; }
    // The lower body's root motion when a new animation starts: the current track becomes the previous one.
    void startRootMotion(const X_SharedDBAnimationMovement& movement, bool blendRootMotion, bool directionBlend);
    // The two dodge directions blended by the primary weight.
    void startDirectionRootMotion(const X_SharedDBAnimationMovement& a, const X_SharedDBAnimationMovement& b);
    void advance(const X_TimeUpdate& timeUpdate);
    void updateRootMotion();
    // Poses the object's nodes of the bone set; ends a crossfade whose progress reached 1. Without an object it
    // changes nothing.
    void applyPose();

    // Seconds to the end of the current animation (a held first frame: the rest of the fade plus the whole
    // animation); 0 in no blend state.
    float getTimeToEnd() const;
    // Seconds played of the current animation; negative while a held first frame waits.
    float getPlaybackTime() const;
    float getFrameRate() const;
    float getCurrentFrame() const { return getFrameRate() * getPlaybackTime(); }
    // The last step's root motion; the rotation in degrees.
    const V3& getTranslationDelta() const { return m_translationDelta; }
    const V3& getRotationDelta() const { return m_rotationDelta; }

    int getBlendState() const { return m_blendState; }
    float getBlendProgress() const { return m_blendProgress; }
    float getCrossfadeTime() const { return m_crossfadeTime; }
    int getCurrentAnimation() const { return m_currentAnimation; }
    int getPreviousAnimation() const { return m_previousAnimation; }
    int getSecondaryAnimation() const { return m_secondaryAnimation; }
    bool isSecondaryActive() const { return m_secondaryActive; }
    float getPrimaryWeight() const { return m_primaryWeight; }
    const X_AnimationClock& getClock() const { return m_clock; }
    const X_AnimationClock& getPreviousClock() const { return m_previousClock; }
    bool isValid() const { return m_valid; }

    // Chunk 0, version 1, with the time update, clocks and tracks nested, then the pose. load refuses another
    // version or a short chunk with O_MemoryFileException_WrongChunk, a pose of another node count (the object's,
    // else the pose's own) with X_AnimationBlendControllerException_PoseCount, a number or blend state no running
    // game writes with X_AnimationBlendControllerException_BadValue naming its byte, each naming the file. The
    // controller changes only once the whole chunk was read.
    void save(O_MemoryFile& file) const;
    void load(O_MemoryFile& file);

private:
    void restartClocks(float start);
    void setUpClock();
    void keepSecondarySlot();

    bool m_valid = false;
    X_TimeUpdate m_timeUpdate;
    int m_blendState = 0;
    KF2::KF_VirtualObject* m_object = nullptr;
    KF2::KF_BoneSet* m_boneSet = nullptr;
    KF2::KF_Pose* m_pose = nullptr;
    X_AnimationClock m_clock;
    X_AnimationClock m_previousClock;
    float m_crossfadeTime = 1.0f;
    float m_blendProgress = 0.0f;
    int m_currentAnimation = kNone;
    int m_previousAnimation = kNone;
    X_RootMotionTrack m_currentTrack;
    X_RootMotionTrack m_secondTrack;
    X_RootMotionTrack m_previousTrack;
    V3 m_translationDelta;
    V3 m_rotationCurrent; // the movement's Rotation: degrees over the whole animation
    V3 m_rotationSecond;
    V3 m_rotationPrevious;
    V3 m_rotationDelta;
    bool m_blendRootMotion = false;
    bool m_directionBlend = false;
    bool m_secondaryActive = false;
    float m_primaryWeight = 1.0f;
    int m_secondaryAnimation = kNone;
};
