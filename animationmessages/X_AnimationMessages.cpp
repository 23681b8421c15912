/*
 * Holds one shared message list per animation slot of a set and walks a frame range of one list at
 * a time. build fills m_lists in the set's own order, so listOf can turn an animation number into
 * a slot through the set and index the lists with it. firstMessageBetween places the single cursor
 * (slot, entry, end frame) and nextMessage moves it on, so a second firstMessageBetween replaces a
 * walk still under way. release gives the lists back and returns the object to its unloaded state.
 */
#include "animationmessages/X_AnimationMessages.h"

#include "animationmessages/X_AnimationMessageList.h"
#include "shareddb/X_SharedDBAnimationSet.h"

#include "O_Memory.h"
#include "O_Profile.h"

X_AnimationMessages::X_AnimationMessages(const X_SharedDBAnimationSet& animationSet, const std::os& sourceName,
                                         const X_MessageNameTable& names)
{
    build(animationSet, sourceName, names);
}

X_AnimationMessages::~X_AnimationMessages()
{
    release();
}

void X_AnimationMessages::build(const X_SharedDBAnimationSet& animationSet, const std::os& sourceName,
                                const X_MessageNameTable& names)
{
    const O_Profile profile("X_AnimationMessages constr");
    const O_MemoryScope scope("X_AnimationMessages");
    release();
    // Set before the first list is taken: release returns at once while this is false, so the
    // catch below would otherwise give nothing back.
    m_loaded = true;
    m_name = sourceName;
    m_animationSet = &animationSet;
    try {
        const int count = animationSet.getAnimationCount();
        // Slots start null, so an animation without a message block, or one not reached before an
        // exception, has no list.
        m_lists.assign(static_cast<std::size_t>(count), nullptr);
        for (int j = 0; j < count; ++j) {
            const X_SharedDBAnimationMessages* block = animationSet.getAnimation(j)->getMessages();
            if (block) {
                m_lists[static_cast<std::size_t>(j)] = X_AnimationMessageList::acquire(*block, m_name.c_str(), names);
            }
        }
    } catch (...) {
        release();
        throw;
    }
}

void X_AnimationMessages::release()
{
    if (!m_loaded) {
        return;
    }
    for (X_AnimationMessageList*& list : m_lists) {
        X_AnimationMessageList::giveBack(list);
        list = nullptr;
    }
    m_lists.clear();
    m_lists.shrink_to_fit();
    m_animationSet = nullptr;
    m_cursorAnimation = -1;
    m_name.clear();
    m_cursor = 0;
    m_cursorEnd = 0.0f;
    m_loaded = false;
}

const X_AnimationMessageList* X_AnimationMessages::listOf(int animation, int& position) const
{
    if (!m_animationSet || !m_animationSet->findAnimation(position, animation)) {
        return nullptr;
    }
    if (position < 0 || static_cast<std::size_t>(position) >= m_lists.size()) {
        return nullptr; // the set grew (a merge) after the lists were built
    }
    return m_lists[static_cast<std::size_t>(position)];
}

X_AnimationMessageList* X_AnimationMessages::getList(int animation) const
{
    int position = -1;
    return listOf(animation, position) ? m_lists[static_cast<std::size_t>(position)] : nullptr;
}

// The end is exclusive so that adjoining windows neither repeat nor skip a message: with entries
// at frames 3, 7 and 12, a walk from 7 to 12 yields 7, and 12 falls to the window that starts
// there. frame is written just when a message is returned.
X_LaggedMessage* X_AnimationMessages::firstMessageBetween(int animation, float from, float to, float& frame,
                                                          const X_MessageNameTable*& names)
{
    m_cursorAnimation = -1;
    int position = -1;
    const X_AnimationMessageList* list = from != to ? listOf(animation, position) : nullptr;
    if (!list || list->getEntries().empty()) {
        return nullptr;
    }
    m_cursorAnimation = position;
    m_cursorEnd = to;
    m_cursor = list->findFirstAtOrAfter(from);
    names = &list->getNames();
    return nextMessage(frame);
}

X_LaggedMessage* X_AnimationMessages::nextMessage(float& frame)
{
    if (m_cursorAnimation >= 0) {
        const auto& entries = m_lists[static_cast<std::size_t>(m_cursorAnimation)]->getEntries();
        if (m_cursor < entries.size() && entries[m_cursor].frame < m_cursorEnd) {
            const X_AnimationMessageList::Entry& entry = entries[m_cursor++];
            frame = entry.frame;
            return entry.message.get();
        }
    }
    m_cursorAnimation = -1;
    return nullptr;
}

float X_AnimationMessages::lastMessageFrame(int animation) const
{
    int position = -1;
    const X_AnimationMessageList* list = listOf(animation, position);
    return list && !list->getEntries().empty() ? list->getEntries().back().frame : 0.0f;
}

X_LaggedMessage* X_AnimationMessages::lastMessage(int animation) const
{
    int position = -1;
    const X_AnimationMessageList* list = listOf(animation, position);
    return list && !list->getEntries().empty() ? list->getEntries().back().message.get() : nullptr;
}
