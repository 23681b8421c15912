#include "animationmessages/X_AnimationMessagePlayer.h"

#include "animationmessages/X_AnimationMessageList.h"
#include "animationmessages/X_AnimationMessages.h"
#include "kf2/KF_VirtualObject.h"
#include "messages/X_LaggedMessage.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_SavedNumbers.h"
#include "messages/X_TimeUpdate.h"

#include "O_ChunkVersions.h"
#include "O_MemoryFile.h"
#include "O_String.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace {
constexpr unsigned kChunk = 0;
constexpr unsigned kVersion = 1;
// Whole loops one step may pass; a loop far shorter than a frame would otherwise send without end.
constexpr int kMaxLoopPasses = 64;

// Frame numbers for the error text; a frame count passed in by a caller may lie outside an int.
int frameNumber(float frame)
{
    constexpr float kLimit = 2147483520.0f; // the largest float below 2^31
    return frame >= -kLimit && frame <= kLimit ? static_cast<int>(frame) : (frame > 0.0f ? 2147483647 : -2147483647);
}

struct Pending
{
    X_LaggedMessage* message;
    const X_MessageNameTable* names;
    float offset; // seconds into the step
};

// Messages found for the running updates, shared by every player so that nested updates stack in one storage. A
// receiver may update another player (or this one) while it handles a message, so each update keeps to the part
// it pushed and drops it on every exit; positions, not pointers, since a nested update may grow the storage.
std::vector<Pending>& pendingMessages()
{
    static std::vector<Pending> pending;
    return pending;
}

// A reference on the list a step sends from, for as long as the step sends.
class ListHold
{
public:
    explicit ListHold(X_AnimationMessageList* list) : m_list(list) { X_AnimationMessageList::hold(list); }
    ~ListHold() { X_AnimationMessageList::giveBack(m_list); }
    ListHold(const ListHold&) = delete;
    ListHold& operator=(const ListHold&) = delete;

private:
    X_AnimationMessageList* m_list;
};

class PendingMark
{
public:
    PendingMark() : m_mark(pendingMessages().size()) {}
    ~PendingMark() { pendingMessages().resize(m_mark); }
    PendingMark(const PendingMark&) = delete;
    PendingMark& operator=(const PendingMark&) = delete;
    std::size_t get() const { return m_mark; }

private:
    std::size_t m_mark;
};
} // namespace

// Points the player's watch at its own flag while an update sends; a deleted player marks it instead of the update
// finding out by touching freed memory. Updates of one player may nest: each passes a deletion on to the one around
// it, and otherwise puts the outer watch back.
class X_AnimationMessagePlayer::DeletionWatch
{
public:
    explicit DeletionWatch(bool*& watch) : m_watch(watch), m_outer(watch) { watch = &m_deleted; }
    ~DeletionWatch()
    {
        if (!m_deleted) {
            m_watch = m_outer;
        } else if (m_outer) {
            *m_outer = true;
        }
    }
    DeletionWatch(const DeletionWatch&) = delete;
    DeletionWatch& operator=(const DeletionWatch&) = delete;
    bool deleted() const { return m_deleted; }

private:
    bool*& m_watch;
    bool* m_outer;
    bool m_deleted = false;
};

X_AnimationMessagePlayer::X_AnimationMessagePlayer()
{
    m_clock.reset();
    start();
}

X_AnimationMessagePlayer::~X_AnimationMessagePlayer()
{
    if (m_deletionWatch) {
        *m_deletionWatch = true;
    }
    stop();
    m_clock.release();
}

void X_AnimationMessagePlayer::start()
{
    stop();
    m_running = true;
    m_clock.reset();
    m_clock.start();
    m_clock.setLooping(true);
}

void X_AnimationMessagePlayer::stop()
{
    if (!m_running) {
        return;
    }
    m_clock.clear();
    m_running = false;
    m_messages = nullptr;
    m_animationIndex = 0;
    m_keyframeObject = nullptr;
    m_frameRate = 0.0f;
    m_frameCount = 0.0f;
    m_owner = nullptr;
}

void X_AnimationMessagePlayer::setAnimation(X_AnimationMessages* messages, float startTime, int animation)
{
    float endTime = 0.0f;
    float loopStartTime = 0.0f;
    float frameRate = 0.0f;
    float frameCount = 0.0f;
    if (m_keyframeObject) {
        endTime = m_keyframeObject->getAnimationLength(animation);
        loopStartTime = m_keyframeObject->getAnimationLoopStartTime(animation);
        frameRate = m_keyframeObject->getAnimationFrameRate(animation);
        frameCount = static_cast<float>(m_keyframeObject->getAnimationFrameCount(animation));
    }
    setAnimationAt(messages, startTime, animation, endTime, loopStartTime, frameRate, frameCount);
}

void X_AnimationMessagePlayer::setAnimationAt(X_AnimationMessages* messages, float startTime, int animation,
                                              float endTime, float loopStartTime, float frameRate, float frameCount)
{
    if (messages) {
        const X_LaggedMessage* last = messages->lastMessage(animation);
        const float lastFrame = messages->lastMessageFrame(animation);
        if (last && lastFrame >= frameCount) {
            O_Exception::raise<X_AnimationMessageUpdateException_AnimationFrameOutOfLimits>(
                "Animation message \"%s\" sent in frame %i (script \"%s\") but the KF animation has only %i frames",
                last->getName(), frameNumber(lastFrame), o_printable(messages->getName()).c_str(),
                frameNumber(frameCount));
        }
    }
    m_messages = messages;
    m_animationIndex = animation;
    m_clock.setTime(startTime);
    m_clock.setEndTime(endTime);
    m_clock.setLoopStart(std::min(loopStartTime, endTime));
    m_frameRate = frameRate;
    m_frameCount = frameCount;
}

void X_AnimationMessagePlayer::collect(float fromFrame, float toFrame, float offset)
{
    if (!(fromFrame < m_frameCount && toFrame > fromFrame)) {
        return;
    }
    float frame = 0.0f;
    const X_MessageNameTable* names = nullptr;
    for (X_LaggedMessage* message = m_messages->firstMessageBetween(m_animationIndex, fromFrame, toFrame, frame, names);
         message; message = m_messages->nextMessage(frame)) {
        pendingMessages().push_back({message, names, offset + (frame - fromFrame) / m_frameRate});
    }
}

void X_AnimationMessagePlayer::update(const X_TimeUpdate& timeUpdate, float lagBase)
{
    const float dt = timeUpdate.getDelta();
    const float t = m_clock.getTime();
    const float reached = t + dt;
    if (m_messages && reached >= 0.0f) {
        const PendingMark mark;
        const float endTime = m_clock.getEndTime();
        const float loopStart = m_clock.getLoopStart();
        const float loopLength = endTime - loopStart;
        const bool wraps = m_clock.isLooping() && reached >= endTime && loopLength != 0.0f;
        const float from = std::max(t, 0.0f);
        const float toFrame = m_frameRate * (wraps ? endTime : reached);
        collect(m_frameRate * from, toFrame, from - t);
        if (wraps) {
            // Where the clock lands decides the last window, so the next step begins exactly where this one ends.
            X_AnimationClock next = m_clock;
            next.advance(timeUpdate);
            const float wrapped = next.getTime();
            const float passes = std::round((reached - endTime - (wrapped - loopStart)) / loopLength);
            const int wholeLoops = passes > 0.0f ? static_cast<int>(std::min(passes, float(kMaxLoopPasses))) : 0;
            float offset = endTime - t;
            for (int pass = 0; pass < wholeLoops; ++pass, offset += loopLength) {
                collect(m_frameRate * loopStart, m_frameRate * endTime, offset);
            }
            collect(m_frameRate * loopStart, m_frameRate * wrapped, offset);
        }
        // A receiver may give the owner's messages back, or delete the owner with this player, while the step
        // sends: the list stays until the step has sent what it found, and a deleted player is left alone.
        const ListHold hold(pendingMessages().size() > mark.get() ? m_messages->getList(m_animationIndex) : nullptr);
        const DeletionWatch watch(m_deletionWatch);
        const float time = timeUpdate.getTime();
        for (std::size_t i = mark.get(); i < pendingMessages().size() && !watch.deleted(); ++i) {
            const Pending pending = pendingMessages()[i];
            pending.message->setLag(X_TimeUpdate(lagBase - pending.offset, time + pending.offset, 1.0f));
            X_MessageQueue::send(pending.message, m_ownerID, pending.names, m_owner);
        }
        if (watch.deleted()) {
            return;
        }
    }
    m_clock.advance(timeUpdate);
}

void X_AnimationMessagePlayer::save(O_MemoryFile& file) const
{
    file.createChunk(kChunk, kVersion);
    file << (m_messages == nullptr) << m_frameRate << m_frameCount << m_animationIndex;
    m_clock.save(file);
    file.closeChunk();
}

void X_AnimationMessagePlayer::load(O_MemoryFile& file, X_AnimationMessages* messages)
{
    // Another layout read as this one would follow a wrong animation at a wrong time without a word.
    O_ChunkVersions::only(kVersion).open<O_MemoryFileException_WrongChunk>(
        file, kChunk, O_STR("animation-message player chunk 0x%X", kChunk));
    bool noMessages = true;
    float frameRate = 0.0f;
    float frameCount = 0.0f;
    int animationIndex = 0;
    X_SavedValues<O_MemoryFileException_WrongChunk> values(file, "animation-message player chunk");
    noMessages = values.readFlag("no messages flag");
    values.read(frameRate, "frame rate");
    values.read(frameCount, "frame count");
    // The animation stays unchecked: the messages look it up, and one without a list of them sends nothing.
    file >> animationIndex;
    X_AnimationClock clock = m_clock;
    clock.load(file);
    file.skipChunk();
    m_messages = noMessages ? nullptr : messages;
    m_frameRate = frameRate;
    m_frameCount = frameCount;
    m_animationIndex = animationIndex;
    m_clock = clock;
}
