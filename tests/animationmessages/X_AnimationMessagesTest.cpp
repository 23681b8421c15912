/*
 * Reads animation sets into X_AnimationMessages and checks the lists behind it: their order by
 * frame, lookup by frame range, sharing between owners and cleanup after a failed parse. Lists are
 * kept in a cache that counts one entry for each animation and pattern of names, so the cache size
 * shows whether two owners share. The tests keep their messages in locals, which give their lists
 * back before the base TearDown expects an empty cache.
 */
#include "animationmessages/X_AnimationMessages.h"

#include "animationmessages/X_AnimationMessageList.h"
#include "tests/animationmessages/AnimationMessageTestSupport.h"
#include "tests/scripting/ScriptTestReceiver.h"

#include "O_Exception.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {
using namespace animtest;

struct Found
{
    float frame;
    int value;
    // Compares the frames exactly, which is fine because they are small whole numbers that a float
    // holds without rounding.
    bool operator==(const Found&) const = default;
};

std::vector<Found> between(X_AnimationMessages& messages, int animation, float from, float to)
{
    std::vector<Found> found;
    float frame = -1.0f;
    const X_MessageNameTable* names = nullptr;
    // The iteration's position lives in the messages object, as nextMessage is passed nothing but
    // the frame to fill in. One object therefore runs one iteration at a time.
    for (X_LaggedMessage* m = messages.firstMessageBetween(animation, from, to, frame, names); m;
         m = messages.nextMessage(frame)) {
        found.push_back({frame, static_cast<const ScriptTestLagged*>(m)->m_value});
    }
    return found;
}

// The names the animation's list was parsed with: lists of one cache entry hand out one table.
const X_MessageNameTable* listNames(X_AnimationMessages& messages, int animation)
{
    float frame = 0.0f;
    const X_MessageNameTable* names = nullptr;
    // The upper bound lies far beyond the frames used here, so the first message is found wherever
    // it sits. For an animation without messages, names stays null.
    messages.firstMessageBetween(animation, 0.0f, 1e6f, frame, names);
    return names;
}

// Adds nothing of its own; it takes the cleared journal and the leak checks of TearDown from its
// base.
class XAnimationMessagesTest : public AnimationMessageTest
{
};

TEST_F(XAnimationMessagesTest, entriesSortByFrameKeepingBlockOrderAndIterateHalfOpen)
{
    const ScriptTestReceiver alice("Alice");
    // The blocks are out of frame order on purpose: frame 10 comes first, and the two messages at
    // frame 3 differ in their value, so their order can be seen. The revert block lets animation 5
    // use the messages of animation 1.
    const auto set =
        readSet(animation(1, {{10, "this->ST_Lagged(1);"}, {3, "this->ST_Lagged(2);"}, {3, "this->ST_Lagged(3);"}}) +
                animation(2, {}) + "[revert]\n{\nfrom = 5\nto = 1\n}\n");
    X_AnimationMessages messages(*set, "Skins/Thug", namesOf({{"this", &alice}}));
    ASSERT_TRUE(messages.isLoaded());

    struct Row
    {
        const char* name;
        int animation;
        float from;
        float to;
        std::vector<Found> expected;
    };
    const Row rows[] = {
        {"all, equal frames in block order", 1, 0.0f, 11.0f, {{3, 2}, {3, 3}, {10, 1}}},
        {"the end frame is left out", 1, 3.0f, 10.0f, {{3, 2}, {3, 3}}},
        {"from a fraction", 1, 3.5f, 10.5f, {{10, 1}}},
        {"equal bounds give nothing", 1, 10.0f, 10.0f, {}},
        {"a revert reaches its animation", 5, 0.0f, 4.0f, {{3, 2}, {3, 3}}},
        {"an animation without messages", 2, 0.0f, 100.0f, {}},
        {"an animation the set does not have", 7, 0.0f, 100.0f, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(between(messages, row.animation, row.from, row.to), row.expected);
    }
    float frame = -1.0f;
    EXPECT_EQ(messages.nextMessage(frame), nullptr) << "no iteration runs after the last one ended";

    EXPECT_EQ(messages.lastMessageFrame(1), 10.0f);
    ASSERT_NE(messages.lastMessage(1), nullptr);
    EXPECT_EQ(static_cast<const ScriptTestLagged*>(messages.lastMessage(1))->m_value, 1);
    // 0 would also be the answer for a last message at frame 0, so only the null from lastMessage
    // tells that there is none.
    EXPECT_EQ(messages.lastMessageFrame(2), 0.0f);
    EXPECT_EQ(messages.lastMessage(2), nullptr);
    EXPECT_EQ(messages.lastMessage(7), nullptr);
    ASSERT_NE(listNames(messages, 1), nullptr);
    // The table was passed in as a temporary and is long gone, so the name must come from one the
    // lists keep themselves.
    EXPECT_STREQ(listNames(messages, 1)->lookupName(alice.getObjectID()), "this");
}

TEST_F(XAnimationMessagesTest, manyMessagesOfOneFrameKeepTheirBlockOrder)
{
    // Long enough that an unstable sort would reorder equal frames.
    const ScriptTestReceiver alice("Alice");
    std::vector<Message> block;
    std::vector<Found> expected;
    for (int i = 0; i < 40; ++i) {
        // Odd values go to frame 1 and even ones to frame 5, alternating in the block.
        block.push_back({i % 2 ? 1 : 5, "this->ST_Lagged(" + std::to_string(i) + ");"});
    }
    // Frame 1 sorts first, so the expected order is 1, 3 up to 39, followed by 0, 2 up to 38.
    for (int parity : {1, 0}) {
        for (int i = parity; i < 40; i += 2) {
            expected.push_back({parity ? 1.0f : 5.0f, i});
        }
    }
    const auto set = readSet(animation(3, block));
    X_AnimationMessages messages(*set, "Skins/Thug", namesOf({{"this", &alice}}));
    EXPECT_EQ(between(messages, 3, 0.0f, 6.0f), expected);
}

TEST_F(XAnimationMessagesTest, ownersWithTheSameNamesShareEveryListAndTheLastReleaseEmptiesTheCache)
{
    const ScriptTestReceiver alice("Alice");
    const ScriptTestReceiver bob("Bob");
    const ScriptTestReceiver carol("Carol");
    const ScriptTestReceiver gun("Gun");
    // Two animations with messages, so each new pattern of names adds two lists to the cache.
    const auto set = readSet(animation(1, framed({2, 4})) + animation(2, framed({1})));

    X_AnimationMessages first(*set, "Skins/Thug", namesOf({{"this", &alice}}));
    EXPECT_EQ(X_AnimationMessageList::getCacheSize(), 2u);
    X_AnimationMessages second(*set, "Skins/Thug", namesOf({{"this", &bob}}));
    EXPECT_EQ(X_AnimationMessageList::getCacheSize(), 2u) << "parsed once for both";
    for (int animation : {1, 2}) {
        // Equal pointers prove that both owners use the very same list, which equal contents would
        // not.
        EXPECT_EQ(listNames(first, animation), listNames(second, animation)) << animation;
    }

    // Other local names, or the same names bound in another pattern, parse lists of their own.
    X_AnimationMessages armed(*set, "Skins/Thug", namesOf({{"this", &carol}, {"RightHandWeapon", &gun}}));
    EXPECT_EQ(X_AnimationMessageList::getCacheSize(), 4u);
    EXPECT_NE(listNames(armed, 1), listNames(first, 1));
    X_AnimationMessages selfArmed(*set, "Skins/Thug", namesOf({{"this", &carol}, {"RightHandWeapon", &carol}}));
    EXPECT_EQ(X_AnimationMessageList::getCacheSize(), 6u) << "one object under two names is another pattern";

    first.release();
    EXPECT_FALSE(first.isLoaded());
    EXPECT_EQ(X_AnimationMessageList::getCacheSize(), 6u) << "the second owner still holds the lists";
    EXPECT_EQ(between(second, 1, 0.0f, 5.0f), (std::vector<Found>{{2, 2}, {4, 4}}));
    second.release();
    // The last owner of the plain "this" pattern is gone, and the two lists each of armed and
    // selfArmed remain.
    EXPECT_EQ(X_AnimationMessageList::getCacheSize(), 4u);

    // Building again gives back what was held first.
    armed.build(*set, "Skins/Thug", namesOf({{"this", &alice}}));
    selfArmed.release();
    EXPECT_EQ(X_AnimationMessageList::getCacheSize(), 2u);
    armed.release();
}

TEST_F(XAnimationMessagesTest, aBadMessageNamesTheSourceAndLeavesNothingBehind)
{
    const ScriptTestReceiver alice("Alice");
    struct Row
    {
        const char* name;
        const char* line;
        bool notLagged;
        // The first fragment is the whole text for a message without lag and the beginning of the
        // text otherwise; the others may stand anywhere in it.
        std::vector<std::string> fragments;
        const char* source = "Weapons/Pistol";
    };
    const Row rows[] = {
        {"a message without lag",
         "this->ST_Plain(1);",
         true,
         {"Message \"this->ST_Plain(1);\"\nin file \"Weapons/Pistol\"\nis not X_LaggedMessage based."}},
        {"an unknown message",
         "this->ST_Nothing(1);",
         false,
         {"Message translation in file \"Weapons/Pistol\" failed:\n", "this->ST_Nothing(1);", "by \"Alice\""}},
        {"an unknown receiver",
         "nobody->ST_Lagged(1);",
         false,
         {"Message translation in file \"Weapons/Pistol\" failed:\n", "nobody->ST_Lagged(1);"}},
        {"a bad argument", "this->ST_Lagged(one);", false, {"Message translation in file \"Weapons/Pistol\""}},
        // The source's name is repeated with its unprintable bytes escaped.
        {"a message without lag from a source named with control bytes",
         "this->ST_Plain(1);",
         true,
         {"Message \"this->ST_Plain(1);\"\nin file \"Weapons/\\x1b[2JPistol\\xff\"\nis not X_LaggedMessage based."},
         "Weapons/\x1b[2JPistol\xff"},
        {"an unknown message from a source named with control bytes",
         "this->ST_Nothing(1);",
         false,
         {"Message translation in file \"Weapons/\\x1b[2JPistol\" failed:\n"},
         "Weapons/\x1b[2JPistol"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The good first animation is parsed and cached before the bad one fails.
        const auto set =
            readSet(animation(1, framed({1, 2})) + animation(2, {{0, "this->ST_Lagged(0);"}, {3, row.line}}));
        // Built empty and filled by build, so that the object is still there to be checked after
        // the throw.
        X_AnimationMessages messages;
        try {
            messages.build(*set, row.source, namesOf({{"this", &alice}}));
            ADD_FAILURE() << "nothing thrown";
        } catch (O_Exception* e) {
            const std::string text = e->getErrorMessage();
            if (row.notLagged) {
                EXPECT_NE(dynamic_cast<X_AnimationMessagesException_NotLaggedMessageBased*>(e), nullptr) << text;
                EXPECT_EQ(text, row.fragments.front());
            } else {
                EXPECT_NE(dynamic_cast<X_AnimationMessagesException_MessageParsingFailed*>(e), nullptr) << text;
                // rfind with position 0 can match at the start of the text only, which makes this
                // a test for a prefix.
                EXPECT_EQ(text.rfind(row.fragments.front(), 0), 0u) << text;
            }
            for (const std::string& fragment : row.fragments) {
                EXPECT_NE(text.find(fragment), std::string::npos) << text;
            }
            EXPECT_EQ(text.find('\x1b'), std::string::npos) << "a raw control byte in the refusal";
        }
        EXPECT_FALSE(messages.isLoaded());
        // The list of the good first animation has to be given back as well when the second one
        // fails.
        EXPECT_EQ(X_AnimationMessageList::getCacheSize(), 0u);
    }
}

} // namespace
