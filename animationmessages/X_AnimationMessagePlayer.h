#pragma once

// The per-object cursor over frame-bound messages: it follows one animation of a keyframe object with a clock of
// its own and, on every update, sends the messages of the frames the clock passes, each with the lag that puts
// it at its exact moment in the step. The owner (a character's animator, a weapon set, a projectile, a camera
// path) keeps the X_AnimationMessages it reads and sets the owner's ID and local names that each send uses.
// Main thread only.

#include "control/X_AnimationClock.h"
#include "messages/X_ObjectID.h"

#include "O_Exception.h"

class O_MemoryFile;
class X_AnimationMessages;
class X_MessageNameTable;
class X_TimeUpdate;

namespace KF2 {
class KF_VirtualObject;
}

class X_AnimationMessageUpdateException : public O_Exception
{
};
class X_AnimationMessageUpdateException_AnimationFrameOutOfLimits final : public X_AnimationMessageUpdateException
{
};

class X_AnimationMessagePlayer
{
public:
    X_AnimationMessagePlayer();
    ~X_AnimationMessagePlayer();
    X_AnimationMessagePlayer(const X_AnimationMessagePlayer&) = delete;
    X_AnimationMessagePlayer& operator=(const X_AnimationMessagePlayer&) = delete;

    // Stops, then runs again on a fresh looping clock.
    void start();
    // Only while running: clears the clock and forgets the messages, animation, keyframe object and owner
    // table; the owner's ID stays.
    void stop();
    bool isRunning() const { return m_running; }

    // The sender of every message.
    void setOwnerID(X_ObjectID ownerID) { m_ownerID = ownerID; }
    // The owner's local names (observed): a message whose receiver the list resolved through a local name goes to
    // the object this table binds to that name. Without it messages go to the objects they were parsed for.
    void setOwner(const X_MessageNameTable* owner) { m_owner = owner; }
    // Observed; setAnimation asks it for the animation's length, loop start, frame rate and frame count.
    void setKeyframeObject(KF2::KF_VirtualObject* keyframeObject) { m_keyframeObject = keyframeObject; }

    // Follows the animation (a number of the owner's set) from startTime (seconds, may be negative: a delay),
    // reading its timing from the keyframe object (all 0 without one). messages is observed; null sends nothing.
    // Throws X_AnimationMessageUpdateException_AnimationFrameOutOfLimits, and changes nothing, when the
    // animation's last message lies at or beyond its frame count.
    void setAnimation(X_AnimationMessages* messages, float startTime, int animation);
    // The same with the timing given: end and loop start in seconds (a loop start past the end is taken as the
    // end, so the clock stops there), frames per second, frames.
    void setAnimationAt(X_AnimationMessages* messages, float startTime, int animation, float endTime,
                        float loopStartTime, float frameRate, float frameCount);

    float getTime() const { return m_clock.getTime(); }
    int getAnimationIndex() const { return m_animationIndex; }
    const X_AnimationClock& getClock() const { return m_clock; }

    // Sends the messages of the frames from the clock's time to its time plus the step, then advances the clock.
    // A message at time s into the step gets the lag (lagBase - s, step time + s, scale 1): with the step's delta
    // as lagBase, the part of the step after the message's moment. A step that starts before 0 looks from frame
    // 0; one that wraps a looping clock sends the frames up to the end and then those from the loop start up to
    // the wrapped time. A receiver's exception passes out before the clock moves. A receiver may give back the
    // messages or delete this player meanwhile: what the step found is still sent, while the player lives.
    void update(const X_TimeUpdate& timeUpdate, float lagBase);

    // Chunk 0, version 1: whether there are no messages, frame rate, frame count, animation, then the clock's
    // chunk. load takes messages (observed) as the owner's when the chunk says there were some. It refuses another
    // version, and a frame rate, frame count or time no running game writes, with O_MemoryFileException_WrongChunk
    // naming the file, and changes the player only once the whole chunk was read. Running state, owner, owner ID and
    // keyframe object are not stored.
    void save(O_MemoryFile& file) const;
    void load(O_MemoryFile& file, X_AnimationMessages* messages);

private:
    class DeletionWatch;

    void collect(float fromFrame, float toFrame, float offset);

    bool m_running = false;
    X_AnimationMessages* m_messages = nullptr;
    X_AnimationClock m_clock;
    float m_frameRate = 0.0f;
    float m_frameCount = 0.0f;
    int m_animationIndex = 0;
    X_ObjectID m_ownerID;
    const X_MessageNameTable* m_owner = nullptr;
    KF2::KF_VirtualObject* m_keyframeObject = nullptr;
    bool* m_deletionWatch = nullptr; // the running update's flag, marked by the destructor
};
