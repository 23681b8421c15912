#pragma once

// Helpers of the animation-message tests: animation sets read from script text written in the test, owners'
// name tables, and the journal of what the scripting test receivers got.

#include "animationmessages/X_AnimationMessageList.h"
#include "messages/X_MessageAllocator.h"
#include "messages/X_MessageNameTable.h"
#include "messages/X_MessageRegistration.h"
#include "shareddb/X_SharedDBAnimationSet.h"
#include "tests/scripting/ScriptTestReceiver.h"

#include "O_Script.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace animtest {

using Journal = std::vector<ScriptTestDelivery>;

struct Message
{
    int frame;
    std::string text;
};

// "[animation] ... [properties]" of one animation with its message blocks in the order given.
inline std::string animation(int index, const std::vector<Message>& messages, const std::string& file = "a.kf")
{
    std::string text =
        "[animation]\n{\nindex = " + std::to_string(index) + "\nFilename = " + file + "\n}\n[properties]\n{\n";
    for (const Message& m : messages) {
        text += "[message]\n{\nFrame = " + std::to_string(m.frame) + "\nString = " + m.text + "\n}\n";
    }
    return text + "}\n";
}

// ST_Lagged(f) to "this" at each frame f.
inline std::vector<Message> framed(std::initializer_list<int> frames)
{
    std::vector<Message> messages;
    for (int f : frames) {
        messages.push_back({f, "this->ST_Lagged(" + std::to_string(f) + ");"});
    }
    return messages;
}

inline std::vector<Message> everyFrame(int count)
{
    std::vector<Message> messages;
    for (int f = 0; f < count; ++f) {
        messages.push_back({f, "this->ST_Lagged(" + std::to_string(f) + ");"});
    }
    return messages;
}

// An animation set as the shared database reads it from the block [Set] of a script.
inline std::unique_ptr<X_SharedDBAnimationSet> readSet(const std::string& body)
{
    O_Script script("set.txt", "[Set]\n{\n" + body + "}\n");
    O_ScriptLock lock(script, "Set");
    return std::make_unique<X_SharedDBAnimationSet>(&script);
}

// A name table binding each name to its receiver.
inline X_MessageNameTable namesOf(std::initializer_list<std::pair<const char*, const ScriptTestReceiver*>> bindings)
{
    X_MessageNameTable names;
    for (const auto& binding : bindings) {
        names.bind(binding.second->getObjectID(), binding.first);
    }
    return names;
}

inline Journal deliveries()
{
    Journal taken;
    taken.swap(ScriptTestReceiver::journal());
    return taken;
}

inline ScriptTestDelivery lagged(const char* receiver, int value, float lag)
{
    return {receiver, "ST_Lagged(" + std::to_string(value) + ")", lag};
}

// Messages out of their pools now, over every registered class.
inline int usedMessages()
{
    int used = 0;
    for (X_MessageRegistration* r = X_MessageRegistry::first(); r; r = X_MessageRegistry::next(*r)) {
        used += r->allocator->getUsedCount();
    }
    return used;
}

// Every test leaves the cache as it found it: empty.
class AnimationMessageTest : public ::testing::Test
{
protected:
    AnimationMessageTest() : m_usedBefore(usedMessages()) { ScriptTestReceiver::journal().clear(); }

    void TearDown() override
    {
        EXPECT_EQ(X_AnimationMessageList::getCacheSize(), 0u) << "every list given back";
        EXPECT_EQ(usedMessages(), m_usedBefore) << "every parsed message released";
        ScriptTestReceiver::journal().clear();
    }

private:
    int m_usedBefore;
};

} // namespace animtest
