/*
 * Plays an object's animations, fades from one to the next and works out the movement of each
 * step. The cut and crossfade methods choose the animation, restart the clocks and set a blend
 * state that the later steps branch on. advance moves the clocks and the fade's progress,
 * updateRootMotion turns them into deltas, and applyPose poses the object. They belong in that
 * order, because applyPose ends a finished fade with a cut, which replaces the state and clocks
 * that updateRootMotion reads. Root motion is started after its animation, since the tracks are
 * built from the new clock.
 */
#include "characters/X_AnimationBlendController.h"

#include "kf2/KF_BoneSet.h"
#include "kf2/KF_VirtualObject.h"
#include "messages/X_SavedNumbers.h"
#include "shareddb/X_SharedDBAnimationSet.h"

#include "O_ChunkVersions.h"
#include "O_MemoryFile.h"
#include "O_String.h"

#include <algorithm>
#include <cfloat>
#include <vector>

namespace {
constexpr unsigned kChunk = 0;
// load accepts this version only, so a changed layout in save needs a new number.
constexpr unsigned kVersion = 1;
// Blend states: 0 plays without a fade, 1 and 2 fade from a captured pose, 3 and 4 fade keeping time or phase.
constexpr int kLastBlendState = 4;

// Degrees of a movement's whole rotation that fall into a step of dt; none for an animation without length,
// whose rotation would otherwise divide by 0.
M_Vector3Template<float> rotationStep(const M_Vector3Template<float>& rotation, float dt, float endTime)
{
    // Written as a negated comparison, so that a length of NaN also gives no rotation.
    if (!(endTime > FLT_MIN)) {
        return {};
    }
    // A rotation of 90 degrees over a length of 1.5 with a step of 0.1 gives 90 * 0.1 / 1.5 = 6
    // degrees.
    const M_Vector3Template<float> turned = rotation * dt;
    return {turned.x / endTime, turned.y / endTime, turned.z / endTime};
}
} // namespace

X_AnimationBlendController::X_AnimationBlendController(KF2::KF_Pose* pose, KF2::KF_BoneSet* boneSet)
{
    m_clock.reset();
    m_previousClock.reset();
    init(pose, boneSet);
}

void X_AnimationBlendController::init(KF2::KF_Pose* pose, KF2::KF_BoneSet* boneSet)
{
    // On a controller in use this also drops the object, so attachObject has to come after init.
    release();
    m_valid = true;
    m_pose = pose;
    m_boneSet = boneSet;
}

// The object, pose and bone set are only forgotten here, not deleted.
void X_AnimationBlendController::release()
{
    if (!m_valid) {
        return;
    }
    m_valid = false;
    m_object = nullptr;
    m_boneSet = nullptr;
    m_pose = nullptr;
    reset();
}

// The object, pose and bone set stay bound. The progress of 0 has an effect beyond the fade
// itself: crossfadeSynced reads it and picks state 4 until some fade has brought it to 1.
void X_AnimationBlendController::reset()
{
    m_timeUpdate = X_TimeUpdate();
    m_blendState = 0;
    m_clock.reset();
    m_previousClock.reset();
    m_crossfadeTime = 1.0f;
    m_blendProgress = 0.0f;
    m_currentAnimation = kNone;
    m_previousAnimation = kNone;
    m_translationDelta = V3();
    m_rotationCurrent = V3();
    m_rotationSecond = V3();
    m_rotationPrevious = V3();
    m_rotationDelta = V3();
    m_blendRootMotion = false;
    m_directionBlend = false;
    m_secondaryActive = false;
    m_primaryWeight = 1.0f;
    m_secondaryAnimation = kNone;
}

void X_AnimationBlendController::attachObject(KF2::KF_VirtualObject* object)
{
    // The animation numbers and clock times belong to the former object, so they go before the new
    // one is bound.
    reset();
    m_object = object;
}

// The running clock becomes the previous one before it is moved to the new start. The length of
// the new animation is not set here; setUpClock has to follow once m_currentAnimation has changed.
void X_AnimationBlendController::restartClocks(float start)
{
    m_previousClock.assign(m_clock);
    m_clock.setStartOffset(start);
    m_clock.setTime(start);
}

// Reads m_currentAnimation, so callers set that first. Without an object the length is 0, for
// which rotationStep gives no rotation.
void X_AnimationBlendController::setUpClock()
{
    m_clock.setLoopStart(m_object ? m_object->getAnimationLoopStartTime(m_currentAnimation) : 0.0f);
    m_clock.setEndTime(m_object ? m_object->getAnimationLength(m_currentAnimation) : 0.0f);
}

// m_blendProgress is left alone: after a finished fade it stays at 1, which tells a following
// crossfadeSynced that no fade was cut short.
void X_AnimationBlendController::cut(int animation, float start)
{
    m_secondaryActive = false;
    m_previousAnimation = m_currentAnimation;
    m_currentAnimation = animation;
    restartClocks(start);
    m_crossfadeTime = 1.0f;
    m_blendState = 0;
    setUpClock();
    m_clock.setLooping(true);
}

void X_AnimationBlendController::crossfade(int animation, float start, float crossfadeTime, bool holdFirstFrame)
{
    if (m_object && m_pose) {
        // The pose is taken as the object stands now, mixed or not, so a new fade can begin in the
        // middle of another without a jump.
        m_object->getPose(*m_pose, nullptr);
    }
    m_secondaryActive = false;
    m_previousAnimation = m_currentAnimation;
    m_currentAnimation = animation;
    m_crossfadeTime = crossfadeTime;
    restartClocks(start);
    setUpClock();
    // In state 1 the clock only times the fade while the first frame is shown, so it must not
    // loop. In state 2 the animation already plays while it fades in.
    m_blendState = holdFirstFrame ? 1 : 2;
    m_clock.setLooping(!holdFirstFrame);
}

// Starts the new animation where the old one stands: at the same time or, with keepPhase, at the
// same fraction of its length.
void X_AnimationBlendController::crossfadeSynced(int animation, float start, float crossfadeTime, bool keepPhase)
{
    m_secondaryActive = false;
    if (m_object && m_pose) {
        m_object->getPose(*m_pose, nullptr);
    }
    m_previousAnimation = m_currentAnimation;
    m_currentAnimation = animation;
    m_crossfadeTime = crossfadeTime;
    // Has to come before m_previousClock is read below, because this call hands it the old
    // animation's time and length.
    restartClocks(start);
    // A fade that had not ended goes on from the captured pose.
    m_blendState = m_blendProgress >= 1.0f ? 3 : 4;
    float time = m_previousClock.getTime();
    if (keepPhase) {
        const float length = m_object ? m_object->getAnimationLength(animation) : 0.0f;
        const float previousLength = m_previousClock.getEndTime();
        // At 0.5 of an old length of 2, a new animation of length 1.2 starts at 0.5 * 1.2 / 2 =
        // 0.3. An old animation without length has no phase, so the new one starts at 0.
        time = previousLength > FLT_MIN ? time * length / previousLength : 0.0f;
    }
    m_clock.setTime(time);
    // The offset moves along with the time, so that advance measures the fade from 0 and not from
    // the kept time.
    m_clock.setStartOffset(time);
    // The new end time must be in place before the advance below, which wraps against it.
    setUpClock();
    m_clock.setLooping(true);
    // A kept time past the new animation's end wraps into it.
    m_clock.advance(X_TimeUpdate());
}

void X_AnimationBlendController::cutWithSecondary(int animation, float primaryWeight, int secondary, float start)
{
    cut(animation, start);
    // Set after the cut, because cut switches the secondary off.
    m_primaryWeight = primaryWeight;
    m_secondaryAnimation = secondary;
    m_secondaryActive = true;
}

// Leaves the slot active but empty: applyPose takes its two-animation calls with the whole weight
// on the primary.
void X_AnimationBlendController::keepSecondarySlot()
{
    m_primaryWeight = 1.0f;
    m_secondaryAnimation = kNone;
    m_secondaryActive = true;
}

void X_AnimationBlendController::cutKeepingSecondary(int animation, float start)
{
    cut(animation, start);
    keepSecondarySlot();
}

void X_AnimationBlendController::crossfadeKeepingSecondary(int animation, float start, float crossfadeTime,
                                                           bool holdFirstFrame)
{
    crossfade(animation, start, crossfadeTime, holdFirstFrame);
    keepSecondarySlot();
}

// Mode 0 fades in a held first frame, 1 fades into the playing animation, 2 keeps the old time, 3
// keeps the old phase, 4 cuts, and 5 is mode 1 begun at otherPlaybackTime. Any other mode leaves
// the running animation as it is.
void X_AnimationBlendController::startByBlendMode(int blendMode, int animation, float start, float crossfadeTime,
                                                  bool keepSecondary, float otherPlaybackTime)
{
    switch (blendMode) {
    case 0:
    case 1:
    case 5: {
        const bool hold = blendMode == 0;
        const float from = blendMode == 5 ? otherPlaybackTime : start;
        if (keepSecondary) {
            crossfadeKeepingSecondary(animation, from, crossfadeTime, hold);
        } else {
            crossfade(animation, from, crossfadeTime, hold);
        }
        break;
    }
    case 2:
    case 3:
        // The synced fades switch the secondary off, whatever keepSecondary says.
        crossfadeSynced(animation, start, crossfadeTime, blendMode == 3);
        break;
    case 4:
        if (keepSecondary) {
            cutKeepingSecondary(animation, start);
        } else {
            cut(animation, start);
        }
        break;
    default:
        break;
    }
}

void X_AnimationBlendController::startRootMotion(const X_SharedDBAnimationMovement& movement, bool blendRootMotion,
                                                 bool directionBlend)
{
    // The old track and rotation are saved before they are overwritten, so that updateRootMotion
    // can fade the former movement out.
    m_previousTrack.copyFrom(m_currentTrack);
    m_currentTrack.build(m_clock.getTime(), m_clock.getEndTime(), movement);
    // Both tracks get the same movement, so a direction blend gives the plain result until
    // startDirectionRootMotion supplies two different ones.
    m_secondTrack.build(m_clock.getTime(), m_clock.getEndTime(), movement);
    m_rotationPrevious = m_rotationCurrent;
    m_rotationCurrent = movement.getRotation();
    m_rotationSecond = movement.getRotation();
    m_blendRootMotion = blendRootMotion;
    m_directionBlend = directionBlend;
}

// Replaces only the two current movements. The previous track, the previous rotation and both
// flags stay as startRootMotion left them, so a fade from the former movement goes on.
void X_AnimationBlendController::startDirectionRootMotion(const X_SharedDBAnimationMovement& a,
                                                          const X_SharedDBAnimationMovement& b)
{
    m_currentTrack.build(m_clock.getTime(), m_clock.getEndTime(), a);
    m_secondTrack.build(m_clock.getTime(), m_clock.getEndTime(), b);
    m_rotationCurrent = a.getRotation();
    m_rotationSecond = b.getRotation();
}

void X_AnimationBlendController::advance(const X_TimeUpdate& timeUpdate)
{
    // Kept because updateRootMotion needs the length of this same step for the rotation.
    m_timeUpdate = timeUpdate;
    m_clock.advance(timeUpdate);
    m_previousClock.advance(timeUpdate);
    // Progress keeps its last value while nothing fades. The start of a fade does not reset it
    // either, so advance has to run once before applyPose, or an old value of 1 would end the new
    // fade at once.
    if (m_blendState == 0) {
        return;
    }
    float played = m_clock.getTime() - m_clock.getStartOffset();
    if (played < 0.0f) {
        // A looping clock may have wrapped below its start offset: with a length of 1, an offset
        // of 0.9 and a time of 0.1, -0.8 + 1 = 0.2 has been played.
        played += m_clock.getEndTime();
    }
    // A fade of no time is over at once, also on a step that passes no time.
    m_blendProgress = m_crossfadeTime > 0.0f ? std::min(played / m_crossfadeTime, 1.0f) : 1.0f;
}

void X_AnimationBlendController::updateRootMotion()
{
    const float dt = m_timeUpdate.getDelta();
    const float w = m_primaryWeight;
    const float p = m_blendProgress;
    // A clock that stands before 0 is evaluated at the start of the movement.
    const float time = std::max(m_clock.getTime(), 0.0f);
    V3 a = m_currentTrack.evaluate(time);
    V3 r = rotationStep(m_rotationCurrent, dt, m_clock.getEndTime());
    if (m_directionBlend) {
        // The primary weight also divides the movement between the two directions, so the root
        // follows the same mix as the pose in applyPose.
        a = a * w + m_secondTrack.evaluate(time) * (1.0f - w);
        r = r * w + rotationStep(m_rotationSecond, dt, m_clock.getEndTime()) * (1.0f - w);
    }
    const V3 c = m_previousTrack.evaluate(std::max(m_previousClock.getTime(), 0.0f));
    const V3 rp = rotationStep(m_rotationPrevious, dt, m_previousClock.getEndTime());
    if (m_blendState == 0) {
        m_translationDelta = a;
        m_rotationDelta = r;
    } else if (m_blendState >= 1 && m_blendState <= 4) {
        // With an old step of 8, a new one of 4 and p = 0.25, blending gives 8 * 0.75 + 4 * 0.25 =
        // 7. Without it the old movement stops at once and the new one grows in from 0, here
        // giving 1.
        if (m_blendRootMotion) {
            m_translationDelta = c * (1.0f - p) + a * p;
            m_rotationDelta = rp * (1.0f - p) + r * p;
        } else {
            m_translationDelta = a * p;
            m_rotationDelta = r * p;
        }
    }
}

// Poses the object for the current state first and only then ends a finished fade, so the last
// step of a fade is still shown with its full weights.
void X_AnimationBlendController::applyPose()
{
    if (!m_object || m_blendState < 0 || m_blendState > 4) {
        return;
    }
    KF2::KF_VirtualObject& object = *m_object;
    const float p = m_blendProgress;
    const float t = m_clock.getTime();
    const float t0 = std::max(t, 0.0f);
    const float w = m_primaryWeight;
    const int a = m_currentAnimation;
    const int s = m_secondaryAnimation;
    const float tp = m_previousClock.getTime();
    KF2::KF_BoneSet* const bones = m_boneSet;
    switch (m_blendState) {
    case 0:
        if (m_secondaryActive) {
            object.blendTwoAnimationsByTime(a, t, w, s, t, bones);
        } else {
            object.setAnimationTime(a, t, bones);
        }
        return;
    case 1:
    case 2: {
        // A held first frame stays at 0 until the fade has ended.
        const float at = m_blendState == 1 ? 0.0f : t0;
        // Without a pose there is nothing to fade from and the object is left alone, yet the fade
        // still ends below.
        if (!m_pose) {
            break;
        }
        if (m_secondaryActive) {
            // The three weights add up to 1: p = 0.5 and w = 0.8 give 0.5 for the captured pose,
            // 0.4 for the primary and 0.1 for the secondary.
            object.crossFadeTwoAnimationsByTime(*m_pose, 1.0f - p, a, at, p * w, s, at, p * (1.0f - w), bones);
        } else {
            object.crossFadeAnimationByTime(*m_pose, 1.0f - p, a, at, bones);
        }
        break;
    }
    case 3:
        // No captured pose is needed here: the old animation plays on by its own clock while the
        // new one takes over.
        object.blendTwoAnimationsByTime(m_previousAnimation, tp, 1.0f - p, a, t, bones);
        break;
    case 4:
        if (m_pose) {
            // The captured pose fades out by 1 - p, and the remaining p is split between old and
            // new animation by the same progress. At p = 0.5 the weights are 0.5, 0.25 and 0.25;
            // at p = 1 only the new animation is left.
            object.crossFadeTwoAnimationsByTime(*m_pose, 1.0f - p, m_previousAnimation, tp, p - p * p, a, t, p * p,
                                                bones);
        }
        break;
    }
    // The cut goes back to state 0 with a looping clock, so the next step plays the animation
    // without fade weights.
    if (p >= 1.0f) {
        // After a held first frame the animation plays from its start; otherwise on from where it stands.
        const float start = m_blendState == 1 ? 0.0f : t;
        if (m_secondaryActive) {
            // A plain cut would switch the secondary off, so its weight and number are handed on.
            cutWithSecondary(a, w, s, start);
        } else {
            cut(a, start);
        }
    }
}

float X_AnimationBlendController::getTimeToEnd() const
{
    switch (m_blendState) {
    case 1:
        // While the first frame is held, the animation has yet to play in full once the fade ends.
        // Begun at 0 with a length of 2 and a fade of 0.3, it has 2 + 0.3 - 0.1 = 2.2 left at time
        // 0.1.
        return m_clock.getEndTime() + m_crossfadeTime - m_clock.getTime();
    case 0:
    case 2:
    case 3:
    case 4:
        return m_clock.getEndTime() - m_clock.getTime();
    default:
        return 0.0f;
    }
}

float X_AnimationBlendController::getPlaybackTime() const
{
    if (m_blendState == 1) {
        // Negative while the first frame is held: 0.1 into a fade of 0.3 gives -0.2, and 0 is
        // reached when the animation starts to play.
        return m_clock.getTime() - m_clock.getStartOffset() - m_crossfadeTime;
    }
    return m_clock.getTime();
}

float X_AnimationBlendController::getFrameRate() const
{
    return m_object ? m_object->getAnimationFrameRate(m_currentAnimation) : 0.0f;
}

void X_AnimationBlendController::save(O_MemoryFile& file) const
{
    file.createChunk(kChunk, kVersion);
    m_timeUpdate.save(file);
    m_clock.save(file);
    m_previousClock.save(file);
    // load reads in this same order. The object and the bone set are not written, so they must be
    // bound again by the caller.
    file << m_blendState << m_crossfadeTime << m_blendProgress << static_cast<unsigned>(m_currentAnimation)
         << static_cast<unsigned>(m_previousAnimation) << m_translationDelta << m_rotationCurrent << m_rotationSecond
         << m_rotationPrevious << m_rotationDelta << m_blendRootMotion << m_directionBlend << m_secondaryActive
         << m_primaryWeight << static_cast<unsigned>(m_secondaryAnimation);
    m_currentTrack.save(file);
    m_secondTrack.save(file);
    m_previousTrack.save(file);
    // The count goes before the transforms and again before the flags, and load checks both.
    // Without a pose both are 0 and no entries follow.
    const int count = m_pose ? m_pose->getCount() : 0;
    file << count;
    for (int i = 0; i < count; ++i) {
        file << m_pose->transform(i);
    }
    file << count;
    for (int i = 0; i < count; ++i) {
        file << m_pose->isStored(i);
    }
    file.closeChunk();
}

void X_AnimationBlendController::load(O_MemoryFile& file)
{
    const unsigned at = file.getPosition();
    const unsigned version = O_ChunkVersions::only(kVersion).open<O_MemoryFileException_WrongChunk>(
        file, kChunk, O_STR("animation-controller chunk 0x%X", kChunk));
    try {
        // Clocks, tracks and values are loaded into locals. The members change only after
        // skipChunk has returned, so a chunk that fails to read leaves the controller as it was.
        X_TimeUpdate timeUpdate = m_timeUpdate;
        X_AnimationClock clock = m_clock;
        X_AnimationClock previousClock = m_previousClock;
        timeUpdate.load(file);
        clock.load(file);
        previousClock.load(file);
        int blendState = 0;
        float crossfadeTime = 0.0f;
        float blendProgress = 0.0f;
        unsigned current = 0;
        unsigned previous = 0;
        V3 translationDelta, rotationCurrent, rotationSecond, rotationPrevious, rotationDelta;
        bool blendRootMotion = false;
        bool directionBlend = false;
        bool secondaryActive = false;
        float primaryWeight = 0.0f;
        unsigned secondary = 0;
        X_SavedValues<X_AnimationBlendControllerException_BadValue> values(file, "animation-controller chunk");
        // The animations stay unchecked: they index the object's own animations, which answer any other as none.
        values.read(blendState, "blend state", 0, kLastBlendState);
        values.read(crossfadeTime, "crossfade time");
        values.read(blendProgress, "blend progress");
        file >> current >> previous;
        values.read(translationDelta, "translation delta");
        values.read(rotationCurrent, "current rotation");
        values.read(rotationSecond, "second rotation");
        values.read(rotationPrevious, "previous rotation");
        values.read(rotationDelta, "rotation delta");
        blendRootMotion = values.readFlag("blend root motion flag");
        directionBlend = values.readFlag("direction blend flag");
        secondaryActive = values.readFlag("secondary active flag");
        values.read(primaryWeight, "primary weight");
        file >> secondary;
        X_RootMotionTrack currentTrack = m_currentTrack;
        X_RootMotionTrack secondTrack = m_secondTrack;
        X_RootMotionTrack previousTrack = m_previousTrack;
        currentTrack.load(file);
        secondTrack.load(file);
        previousTrack.load(file);

        // The pose must fit the object it will be applied to; a count taken on trust would also size the
        // allocation.
        const int nodes = !m_pose ? 0 : (m_object ? m_object->getNodeCount() : m_pose->getCount());
        const auto readCount = [&](const char* what) {
            const unsigned countAt = file.getPosition();
            int count = 0;
            file >> count;
            if (count != nodes) {
                O_Exception::raise<X_AnimationBlendControllerException_PoseCount>(
                    "%s: animation-controller chunk at byte %u holds %d pose %s at byte %u, the object has %d nodes",
                    file.getFilename(), at, count, what, countAt, nodes);
            }
        };
        readCount("transforms");
        std::vector<M_Matrix4x3Template<float>> transforms(static_cast<std::size_t>(nodes));
        for (M_Matrix4x3Template<float>& transform : transforms) {
            values.read(transform, "pose transform");
        }
        readCount("flags");
        std::vector<bool> stored(static_cast<std::size_t>(nodes));
        for (int i = 0; i < nodes; ++i) {
            stored[static_cast<std::size_t>(i)] = values.readFlag("pose flag");
        }
        file.skipChunk();

        m_timeUpdate = timeUpdate;
        m_clock = clock;
        m_previousClock = previousClock;
        m_blendState = blendState;
        m_crossfadeTime = crossfadeTime;
        m_blendProgress = blendProgress;
        m_currentAnimation = static_cast<int>(current);
        m_previousAnimation = static_cast<int>(previous);
        m_translationDelta = translationDelta;
        m_rotationCurrent = rotationCurrent;
        m_rotationSecond = rotationSecond;
        m_rotationPrevious = rotationPrevious;
        m_rotationDelta = rotationDelta;
        m_blendRootMotion = blendRootMotion;
        m_directionBlend = directionBlend;
        m_secondaryActive = secondaryActive;
        m_primaryWeight = primaryWeight;
        m_secondaryAnimation = static_cast<int>(secondary);
        m_currentTrack = currentTrack;
        m_secondTrack = secondTrack;
        m_previousTrack = previousTrack;
        if (m_pose) {
            // The pose may still have the size of another object; it is resized before the entries
            // are copied in, so that each index below exists.
            if (m_pose->getCount() != nodes) {
                m_pose->init(nodes);
            }
            for (int i = 0; i < nodes; ++i) {
                m_pose->accessTransform(i) = transforms[static_cast<std::size_t>(i)];
                m_pose->setStored(i, stored[static_cast<std::size_t>(i)]);
            }
        }
    } catch (O_MemoryFileException* e) {
        // Adds the file, the chunk's start and its version to an error that by itself tells only
        // what went wrong in the read.
        O_Exception::raiseWrapping<O_MemoryFileException_WrongChunk>(
            *e, "%s: animation-controller chunk at byte %u, version %u, cannot be read: %s", file.getFilename(), at,
            version, e->getErrorMessage());
    }
}
