#pragma once

// One animation's frame-bound messages, parsed and sorted by frame, and the program-wide cache that shares them.
// Every owner of an animation set (a character's animator, a weapon set, a projectile, a camera path) parses its
// blocks through the cache, so a block is parsed once per set of local names that the owners bind: owners of one
// kind share every list, and X_AnimationMessagePlayer sends each message through the list's names and the current
// owner's, so a local name reaches the current owner's object. Main thread only.

#include "messages/X_LaggedMessage.h"
#include "messages/X_MessageNameTable.h"

#include <cstddef>
#include <memory>
#include <vector>

class X_SharedDBAnimationMessages;

class X_AnimationMessageList
{
public:
    struct Entry
    {
        float frame = -1.0f;
        std::unique_ptr<X_LaggedMessage, X_MessageRelease> message;
    };

    X_AnimationMessageList() = default;
    ~X_AnimationMessageList();
    X_AnimationMessageList(const X_AnimationMessageList&) = delete;
    X_AnimationMessageList& operator=(const X_AnimationMessageList&) = delete;

    // Parses every text of the block with the names (copied) and sorts the entries by frame, keeping the block's
    // order within a frame. The object bound to "this" names the sender in parse errors. Throws
    // X_AnimationMessagesException_NotLaggedMessageBased for a message without lag and
    // X_AnimationMessagesException_MessageParsingFailed wrapping any parse error, both naming sourceName; the
    // list is then empty. The block is observed and must outlive the list.
    void load(const X_SharedDBAnimationMessages& block, const char* sourceName, const X_MessageNameTable& names);
    // Releases every message; the list is then not loaded.
    void clear();

    bool isLoaded() const { return m_loaded; }
    const std::vector<Entry>& getEntries() const { return m_entries; }
    // The first entry whose frame is not below the frame; the entry count when none.
    std::size_t findFirstAtOrAfter(float frame) const;
    // The names the messages were parsed with: the first half of the two-table send.
    const X_MessageNameTable& getNames() const { return m_names; }
    const X_SharedDBAnimationMessages* getSource() const { return m_source; }
    int getReferenceCount() const { return m_references; }

    // The cached list of the block parsed with names of this binding pattern, loaded on first use; either way
    // its reference count grows by one. Throws what load throws, and the cache is then unchanged.
    static X_AnimationMessageList* acquire(const X_SharedDBAnimationMessages& block, const char* sourceName,
                                           const X_MessageNameTable& names);
    // Drops one reference; the last one takes the list out of the cache and deletes it. Null does nothing.
    static void giveBack(X_AnimationMessageList* list);
    // One more reference on a list already taken, given back with giveBack; null does nothing. A player keeps the
    // list it sends from while its receivers may give back the owner's references.
    static void hold(X_AnimationMessageList* list);
    // Lists in the cache now.
    static std::size_t getCacheSize();

private:
    bool m_loaded = false;
    std::vector<Entry> m_entries;
    X_MessageNameTable m_names;
    const X_SharedDBAnimationMessages* m_source = nullptr;
    int m_references = 0;
};
