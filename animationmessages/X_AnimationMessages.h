#pragma once

// The frame-bound messages of one owner's animation set: one shared, frame-sorted list per animation of the set
// (X_AnimationMessageList), and the iteration over a frame range that X_AnimationMessagePlayer sends from. An
// owner builds it from its set, the name of the description the set belongs to (shown as the file in errors) and
// its local names. Main thread only.

#include "O_Exception.h"
#include "O_String.h"

#include <cstddef>
#include <vector>

class X_AnimationMessageList;
class X_LaggedMessage;
class X_MessageNameTable;
class X_SharedDBAnimationSet;

class X_AnimationMessagesException : public O_Exception
{
};
class X_AnimationMessagesException_NotLaggedMessageBased final : public X_AnimationMessagesException
{
};
class X_AnimationMessagesException_MessageParsingFailed final : public X_AnimationMessagesException
{
};

class X_AnimationMessages
{
public:
    X_AnimationMessages() = default;
    // Builds at once; throws what build throws.
    X_AnimationMessages(const X_SharedDBAnimationSet& animationSet, const std::os& sourceName,
                        const X_MessageNameTable& names);
    ~X_AnimationMessages();
    X_AnimationMessages(const X_AnimationMessages&) = delete;
    X_AnimationMessages& operator=(const X_AnimationMessages&) = delete;

    // Releases, then takes one list per animation of the set from the cache, parsing the blocks no other owner
    // with the same local names has parsed. Throws X_AnimationMessagesException_* naming sourceName, and
    // O_MemoryException_Allocation; whatever was taken is then given back and nothing is loaded. The set is
    // observed and must outlive this object.
    void build(const X_SharedDBAnimationSet& animationSet, const std::os& sourceName, const X_MessageNameTable& names);
    // Gives every list back to the cache; nothing when not loaded.
    void release();
    bool isLoaded() const { return m_loaded; }
    const std::os& getName() const { return m_name; }
    const X_SharedDBAnimationSet* getAnimationSet() const { return m_animationSet; }

    // Starts an iteration over the messages of the animation (a number of the set, reverts followed) whose frame
    // f satisfies from <= f < to, in frame order, and answers the first with its frame and the names its list was
    // parsed with; null, with no iteration running, for equal bounds, an animation the set does not know or one
    // without messages. The messages stay owned by the lists.
    X_LaggedMessage* firstMessageBetween(int animation, float from, float to, float& frame,
                                         const X_MessageNameTable*& names);
    // The next message of the running iteration with its frame; null at its end, which ends the iteration.
    X_LaggedMessage* nextMessage(float& frame);
    // The shared list the animation's messages come from (reverts followed); null when it has none.
    X_AnimationMessageList* getList(int animation) const;

    // The frame of the animation's last message; 0 when it has none.
    float lastMessageFrame(int animation) const;
    // The animation's last message (the highest frame, last in block order among equals); null when none.
    X_LaggedMessage* lastMessage(int animation) const;

private:
    const X_AnimationMessageList* listOf(int animation, int& position) const;

    const X_SharedDBAnimationSet* m_animationSet = nullptr;
    std::vector<X_AnimationMessageList*> m_lists; // shared with the cache, one per animation of the set
    int m_cursorAnimation = -1;
    std::os m_name;
    std::size_t m_cursor = 0;
    float m_cursorEnd = 0.0f;
    bool m_loaded = false;
};
